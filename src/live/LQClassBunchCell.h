/*
 * Declares a table row that keeps the record it shows and exposes its labels and picture for
 * reading.
 */
#pragma once

#include "live/LiveRecords.h"

#include "platform/ui/TableViewCell.h"

class QLabel;

namespace platform {
class ImageView;
} // namespace platform

// A watched recorded video in "我的学堂": head image, title, introduction
// and a "观看" action.
class LQClassBunchCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    // The table must register its factory under this same name, since the cell it hands back is
    // cast to this class.
    static inline const QString kReuseIdentifier = QStringLiteral("bunchCell");

    explicit LQClassBunchCell(QWidget *parent = nullptr);

    void setBunchModel(const LQMyClassBunchModelPtr &model);
    [[nodiscard]] LQMyClassBunchModelPtr bunchModel() const { return m_model; }
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel *infoLabel() const { return m_infoLabel; }
    [[nodiscard]] platform::ImageView *headImgView() const { return m_headImgView; }

protected:
    void layoutSubviews() override;

private:
    LQMyClassBunchModelPtr m_model;
    // The view pointers are const: they are set in the constructor's initialiser list and never
    // pointed elsewhere.
    platform::ImageView *const m_headImgView;
    QLabel *const m_titleLabel;
    QLabel *const m_infoLabel;
    platform::ImageView *const m_statusImgView;
    QLabel *const m_statusLabel;
};
