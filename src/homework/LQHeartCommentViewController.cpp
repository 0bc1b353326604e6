/*
 * Shows a star rating with a confirm button and reports the rating as a whole number of hearts.
 * The star view keeps m_score up to date through its scoreChanged signal, and confirmBtnClick
 * converts the last value with heartsOf, tells the delegate and dismisses the dialog.
 */
#include "homework/LQHeartCommentViewController.h"

#include "homework/HomeworkLook.h"
#include "ui/StarRatingView.h"

#include <QPainter>
#include <QPushButton>

LQHeartCommentViewController::LQHeartCommentViewController(QWidget *parent)
    : platform::ViewController(parent)
{
    // Only the dimming of paintEvent: what is behind shows through it.
    setAutoFillBackground(false);
}

qint64 LQHeartCommentViewController::heartsOf(float score)
{
    // The score is a fraction of five stars, so it is scaled by 5; adding 0.5 before the cast
    // rounds to the nearest whole heart. A score of 0.6 gives 3.0, then 3.5, and is cut to 3.
    const float half = score * 0.5f * 10.0f;
    return qint64(double(half) + 0.5);
}

void LQHeartCommentViewController::viewDidLoad()
{
    // Confirming without touching the stars therefore reports 5 hearts.
    m_score = 1.0f;
    const double width = HomeworkLook::screenWidth();
    const double height = HomeworkLook::screenHeight();
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("heartBox"));
    box->setStyleSheet(QStringLiteral("#heartBox { background: white; border-radius: 10px; }"));
    box->setGeometry(int(width / 2 - 140), int(height / 2 - 70), 280, 140);
    m_starRatingView = new StarRatingView(5, this);
    m_starRatingView->setGeometry(int(width / 2 - 120), int(height / 2 - 30 - 25), 240, 50);
    connect(m_starRatingView, &StarRatingView::scoreChanged, this, [this](float score) { starRatingView(score); });
    m_confirm = new QPushButton(QStringLiteral("确定"), this);
    m_confirm->setFlat(true);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { color: red; border: 0; font-size: 16px; }"));
    m_confirm->setGeometry(int(width / 2 - 25), int(height / 2 + 40 - 15), 50, 30);
    connect(m_confirm, &QPushButton::clicked, this, &LQHeartCommentViewController::confirmBtnClick);
}

void LQHeartCommentViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 204));
}

void LQHeartCommentViewController::confirmBtnClick()
{
    const auto hearts = heartsOf(m_score);
    // Without a delegate the dialog still closes.
    if (m_delegate)
        m_delegate->getNumOfHeart(hearts);
    dismissViewController(false);
}
