/*
 * Declares the QR invitation screen, whose two labels are made in the constructor and whose
 * measurements stay 0 until the first layout.
 */
#pragma once

#include "ui/CommonViewController.h"

class QLabel;

// "推荐一下": a QR code another teacher scans to get the app.
class LQRecommendViewController final : public CommonViewController
{
    Q_OBJECT

public:
    explicit LQRecommendViewController(QWidget *parent = nullptr);

    [[nodiscard]] QLabel *qrImageView() const { return m_qrImageView; }
    [[nodiscard]] QLabel *desLabel() const { return m_desLabel; }
    // Unrounded values of the last layout; the geometry given to the labels uses their rounded
    // forms.
    [[nodiscard]] qreal qrImageViewTopMargin() const { return m_qrImageViewTopMargin; }
    [[nodiscard]] qreal qrImageViewWidth() const { return m_qrImageViewWidth; }
    [[nodiscard]] qreal qrImageViewHeight() const { return m_qrImageViewHeight; }
    [[nodiscard]] qreal desLabelBottomMargin() const { return m_desLabelBottomMargin; }

    void goBack() override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    // The code is placed below topLayoutGuide(), so a change of the guides must repeat the layout
    // even when the view's size stays the same.
    void viewLayoutGuidesChanged() override { layoutByScreenHeight(); }

private:
    void layoutByScreenHeight();

    QLabel *const m_qrImageView;
    QLabel *const m_desLabel;
    qreal m_qrImageViewTopMargin = 0;
    qreal m_qrImageViewWidth = 0;
    qreal m_qrImageViewHeight = 0;
    qreal m_desLabelBottomMargin = 0;
};
