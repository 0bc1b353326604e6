/*
 * Builds the sheet's panel and rows, slides it into view and turns taps into button indices.
 * Construction fixes the order of titles, and so the indices; build() then lays out one row per
 * title with the panel parked below the bottom edge, and didShow() moves it up by the height
 * build() gave it. A row's click and a tap outside the panel both end in finish(), and
 * tellDelegate() passes the events on to the delegate, if there is one.
 */
#include "platform/ui/ActionSheet.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace platform {

namespace {

constexpr int kRowHeight = 50;
constexpr int kGap = 6;
constexpr int kSlideMs = 250;

} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles)
    : ChoiceOverlay(title)
{
    setDelegate(delegate);
    init(cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
}

ActionSheet::ActionSheet(const QString &title, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles,
                         Clicked clicked)
    : ChoiceOverlay(title)
{
    setClicked(std::move(clicked));
    init(cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
}

// The order of appending is the numbering callers rely on: a destructive title, two others and a
// cancel title get 0, 1, 2 and 3. An empty title adds no button, so without a destructive one the
// others start at 0.
void ActionSheet::init(const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                       const QStringList &otherButtonTitles)
{
    if (!destructiveButtonTitle.isEmpty()) {
        m_destructiveIndex = 0;
        m_buttonTitles.append(destructiveButtonTitle);
    }
    appendButtonTitles(otherButtonTitles);
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = int(m_buttonTitles.size());
        m_buttonTitles.append(cancelButtonTitle);
    }
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the panel, so the grey does not spread to its children. It shows through
    // the spaces between the white rows as separator lines.
    m_panel->setStyleSheet(QStringLiteral("#sheetPanel { background: rgb(235,235,237); }"));
}

// With only a destructive and a cancel button the candidate is 1, which is the cancel index, so
// the answer is -1. With no buttons at all it is -1 too.
int ActionSheet::firstOtherButtonIndex() const
{
    const int first = m_destructiveIndex == 0 ? 1 : 0;
    return first < m_buttonTitles.size() && first != m_cancelIndex ? first : -1;
}

QList<ActionSheet *> ActionSheet::visibleSheets()
{
    return showing<ActionSheet>();
}

ActionSheet *ActionSheet::visibleSheet()
{
    return inFront<ActionSheet>();
}

void ActionSheet::tapOutside()
{
    finish(m_cancelIndex, true);
}

void ActionSheet::didShow()
{
    const int target = height() - m_panel->height();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(height());
    animation->setEndValue(target);
    animation->setDuration(kSlideMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Tied to the panel, so no step runs once the panel is gone; the animation deletes itself when
    // it ends.
    connect(animation, &QVariantAnimation::valueChanged, m_panel,
            [this](const QVariant &value) { m_panel->move(0, value.toInt()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ActionSheet::build()
{
    const int w = width();
    int y = 0;
    if (!m_title.isEmpty()) {
        auto *label = new QLabel(m_title, m_panel);
        label->setTextFormat(Qt::PlainText);
        QFont font;
        font.setPixelSize(13);
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("background: white; color: rgb(115,115,115); padding: 10px;"));
        // The title wraps, so its height depends on the width, but it is at least one row tall.
        const int h = qMax(kRowHeight, label->heightForWidth(w));
        label->setGeometry(0, 0, w, h);
        y = h + 1;
    }
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        // The row before has already left one pixel, so 5 more make a gap of 6. Untitled with
        // three buttons, the last being cancel, rows start at 0, 51 and 107.
        if (i == m_cancelIndex)
            y += kGap - 1;
        auto *button = new QPushButton(m_buttonTitles.at(i), m_panel);
        QFont font;
        font.setPixelSize(17);
        button->setFont(font);
        button->setFocusPolicy(Qt::NoFocus);
        const QString color = i == m_destructiveIndex ? QStringLiteral("rgb(255,59,48)") : QStringLiteral("black");
        button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; color: %1; }"
                                             "QPushButton:pressed { background: rgb(230,230,230); }")
                                  .arg(color));
        button->setGeometry(0, y, w, kRowHeight);
        connect(button, &QPushButton::clicked, this, [this, i] { finish(i, true); });
        m_buttons.append(button);
        y += kRowHeight + 1;
    }
    // The top sits at the overlay's bottom edge, out of sight until didShow(). One pixel comes off
    // because no row follows the last separator; in the example above, 158 becomes a height of
    // 157.
    m_panel->setGeometry(0, height(), w, y - 1);
}

// Accepting the press makes this widget the one that receives the release; an ignored press would
// go on to the parent.
void ActionSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ActionSheet::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases on the title or in the gaps lie inside the panel and do nothing.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        tapOutside();
}

// Puts the panel at its resting place at once. Rows keep their offsets and heights; only their
// width follows.
void ActionSheet::coverResized()
{
    m_panel->setGeometry(0, height() - m_panel->height(), width(), m_panel->height());
    for (auto *child : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->resize(width(), child->height());
}

void ActionSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 80));
}

void ActionSheet::tellDelegate(Event event, int buttonIndex)
{
    auto *d = delegate();
    if (!d)
        return;
    if (event == Event::Clicked)
        d->actionSheetClickedButtonAtIndex(this, buttonIndex);
    else if (event == Event::DidDismiss)
        d->actionSheetDidDismissWithButtonIndex(this, buttonIndex);
}

} // namespace platform
