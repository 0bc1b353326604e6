#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

class QPushButton;
class StarRatingView;

class numOfHeartDelegate
{
public:
    virtual ~numOfHeartDelegate() = default;
    virtual void getNumOfHeart(qint64 hearts) = 0;
};

// The hearts dialog: five stars and "确定" in a white box over the dimmed
// list. It has no cancel; "确定" tells the delegate and closes.
class LQHeartCommentViewController final : public platform::ViewController
{
    Q_OBJECT

public:
    explicit LQHeartCommentViewController(QWidget *parent = nullptr);

    // Not owned; the opener outlives the dialog.
    void setDelegate(numOfHeartDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] float score() const { return m_score; }
    [[nodiscard]] StarRatingView *starRatingView() const { return m_starRatingView; }
    [[nodiscard]] QPushButton *confirmButton() const { return m_confirm; }

    void starRatingView(float score) { m_score = score; }
    void confirmBtnClick();

    // The hearts of a score of the stars (0, 0.2 ... 1.0 -> 0 ... 5).
    [[nodiscard]] static qint64 heartsOf(float score);

protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent *event) override;

private:
    numOfHeartDelegate *m_delegate = nullptr;
    float m_score = 1.0f;
    StarRatingView *m_starRatingView = nullptr;
    QPushButton *m_confirm = nullptr;
};
