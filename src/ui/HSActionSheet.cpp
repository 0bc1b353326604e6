/*
 * Builds a bottom sheet as a child of the host window, slides it in and out, and reports the
 * choice to a block or a delegate. showWithAnimated() attaches to the host, rebuilds the views and
 * calls slide(), which feeds placePanel() a progress between 0 and 1. A dismissal takes the same
 * path back to 0 and then schedules the deletion. m_dismissing is set as soon as a dismissal
 * starts, so later taps are ignored.
 */
#include "ui/HSActionSheet.h"

#include "platform/ui/Overlay.h"
#include "ui/UIScreenBounds.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kSlideMs = 250;
constexpr int kTitleFont = 13;
constexpr int kButtonFont = 17;
const char kSheetProperty[] = "hsActionSheet";

// Weak pointers, so the list neither keeps a sheet alive nor holds a dangling entry.
QList<QPointer<HSActionSheet>> &shownSheets()
{
    static QList<QPointer<HSActionSheet>> sheets;
    return sheets;
}

// The dimmed layer; a tap on it counts as cancel.
class TapLayer final : public QWidget
{
public:
    TapLayer(QWidget *parent, std::function<void()> tapped)
        : QWidget(parent)
        , m_tapped(std::move(tapped))
    {
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("background: rgba(0,0,0,51);"));
    }

protected:
    // The default handler would ignore the press and let it go on to the parent; accepting it
    // keeps it in this layer.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the layer, after a drag, does not count as a tap.
        if (rect().contains(event->position().toPoint()) && m_tapped)
            m_tapped();
    }

private:
    std::function<void()> m_tapped;
};

QPushButton *sheetButton(QWidget *panel, const QString &title, const QColor &color)
{
    auto *button = new QPushButton(title, panel);
    button->setFlat(true);
    button->setFont(UIScreenBounds::systemFont(kButtonFont));
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; color: %1; }"
                                         "QPushButton:pressed { background: rgb(230,230,230); }")
                              .arg(color.name()));
    return button;
}

} // namespace

// Both constructors leave the sheet without parent or views; showWithAnimated() supplies them.
HSActionSheet::HSActionSheet(const QString &title, HSActionSheetDelegate *delegate,
                             const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                             const QStringList &otherButtonTitles)
    : m_titleString(title)
    , m_destructiveButtonTitle(destructiveButtonTitle)
    , m_otherButtonTitles(otherButtonTitles)
    , m_cancleButtonTitle(cancelButtonTitle)
{
    m_delegate.set(delegate);
    setProperty(kSheetProperty, true);
}

HSActionSheet::HSActionSheet(const QString &title, const QString &cancelButtonTitle,
                             const QString &destructiveButtonTitle, const QStringList &otherButtonTitles,
                             ButtonClicked buttonClickedAtIndex)
    : m_titleString(title)
    , m_destructiveButtonTitle(destructiveButtonTitle)
    , m_otherButtonTitles(otherButtonTitles)
    , m_cancleButtonTitle(cancelButtonTitle)
    , m_buttonClickedAction(std::move(buttonClickedAtIndex))
{
    setProperty(kSheetProperty, true);
}

HSActionSheet::~HSActionSheet()
{
    // Weak pointers are cleared by the base class destructors, which run after this body, so the
    // entry still compares equal here.
    shownSheets().removeAll(QPointer<HSActionSheet>(this));
    if (m_host)
        m_host->removeEventFilter(this);
}

QList<HSActionSheet *> HSActionSheet::visibleSheets()
{
    QList<HSActionSheet *> result;
    for (const auto &sheet : shownSheets()) {
        // A sheet that is sliding out is still in the list but no longer counts as visible.
        if (sheet && !sheet->m_dismissing)
            result.append(sheet);
    }
    return result;
}

void HSActionSheet::show()
{
    showWithAnimated(true);
}

void HSActionSheet::measure(int width)
{
    m_titleHeight = 0;
    if (!m_titleString.isEmpty()) {
        const QFontMetrics metrics(UIScreenBounds::systemFont(kTitleFont));
        // The lower bound keeps the wrapping width positive when the host is 10 or less wide.
        const QRect text = metrics.boundingRect(QRect(0, 0, std::max(1, width - 10), 100000),
                                                Qt::TextWordWrap, m_titleString);
        // Twenty points of padding, but never lower than a button: a text 16 high gives 36 and is
        // raised to 48.
        m_titleHeight = std::max<qreal>(std::ceil(text.height()) + 20, kButtonHeight);
    }
    const bool hasCancel = !m_cancleButtonTitle.isEmpty();
    // A 48-point title, a destructive button, two others and a cancel button give 48 + 48 + 96 +
    // 48 + 5 = 245. The gap counts only when there is a cancel button.
    m_sheetHeight = (m_destructiveButtonTitle.isEmpty() ? 0 : kButtonHeight) + (hasCancel ? kButtonHeight : 0)
        + kButtonHeight * m_otherButtonTitles.size() + m_titleHeight + (hasCancel ? kCancelGap : 0);
}

// Runs on each show, so a title set while the sheet is up appears with the next show.
void HSActionSheet::buildViews()
{
    const int W = width();
    measure(W);
    // The title label is a child of the panel and dies with it, so its pointer must be cleared
    // too.
    delete m_backgroundView;
    delete m_bottomSheetView;
    m_titleLabel = nullptr;

    m_backgroundView = new TapLayer(this, [this] { backgroundTapped(); });
    m_backgroundView->setGeometry(rect());
    // A child added to an already visible parent stays hidden until shown, which matters when show
    // is called again on a visible sheet.
    m_backgroundView->show();

    m_bottomSheetView = new QWidget(this);
    m_bottomSheetView->setObjectName(QStringLiteral("hsSheetPanel"));
    m_bottomSheetView->setAttribute(Qt::WA_StyledBackground, true);
    m_bottomSheetView->setStyleSheet(QStringLiteral("#hsSheetPanel { background: rgb(235,235,237); }"));
    // Starts just below the lower edge; placePanel() brings it up.
    m_bottomSheetView->setGeometry(0, height(), W, int(m_sheetHeight));

    const int t = int(m_titleHeight);
    if (!m_titleString.isEmpty()) {
        m_titleLabel = new QLabel(m_bottomSheetView);
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setText(m_titleString);
        m_titleLabel->setWordWrap(true);
        m_titleLabel->setAlignment(Qt::AlignCenter);
        m_titleLabel->setFont(UIScreenBounds::systemFont(kTitleFont));
        m_titleLabel->setStyleSheet(QStringLiteral("background: white; color: rgb(115,115,115);"));
        m_titleLabel->setGeometry(0, 0, W, t);
    }

    QStringList titles;
    if (!m_destructiveButtonTitle.isEmpty())
        titles.append(m_destructiveButtonTitle);
    titles.append(m_otherButtonTitles);
    for (int i = 0; i < titles.size(); ++i) {
        const bool red = i == 0 && !m_destructiveButtonTitle.isEmpty();
        auto *button = sheetButton(m_bottomSheetView, titles.at(i), red ? QColor(Qt::red) : QColor(Qt::black));
        button->setObjectName(QString::number(kButtonTagBase + i));
        button->setGeometry(0, t + kButtonHeight * i, W, kButtonHeight);
        // The line separates a button from what is above it, so the first button has none when
        // there is no title.
        if (i > 0 || !m_titleString.isEmpty()) {
            auto *line = new QWidget(button);
            line->setObjectName(QStringLiteral("separator"));
            line->setAttribute(Qt::WA_StyledBackground, true);
            line->setStyleSheet(QStringLiteral("background: rgb(230,230,230);"));
            line->setGeometry(0, 0, W, 1);
        }
        connect(button, &QPushButton::clicked, this, [this, i] { buttonClicked(i); });
    }
    if (!m_cancleButtonTitle.isEmpty()) {
        const int n = int(titles.size());
        auto *cancel = sheetButton(m_bottomSheetView, m_cancleButtonTitle, Qt::black);
        // The cancel tag follows the last choice: with three choices tagged 100 to 102 it is 103.
        // buttonAtIndex(3) would find it, which is why that method checks "isCancel".
        cancel->setObjectName(QString::number(kButtonTagBase + n));
        cancel->setProperty("isCancel", true);
        cancel->setGeometry(0, t + kButtonHeight * n + kCancelGap, W, kButtonHeight);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelClicked(); });
    }
    m_bottomSheetView->show();
}

QWidget *HSActionSheet::buttonAtIndex(int index) const
{
    if (!m_bottomSheetView)
        return nullptr;
    auto *button = m_bottomSheetView->findChild<QWidget *>(QString::number(kButtonTagBase + index),
                                                          Qt::FindDirectChildrenOnly);
    return button && !button->property("isCancel").toBool() ? button : nullptr;
}

QWidget *HSActionSheet::cancelButton() const
{
    if (!m_bottomSheetView)
        return nullptr;
    const auto buttons = m_bottomSheetView->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto *button : buttons) {
        if (button->property("isCancel").toBool())
            return button;
    }
    return nullptr;
}

void HSActionSheet::showWithAnimated(bool animated)
{
    // The host window plays the part of the sheet's own window above
    // everything; the sheet is its child until it has slid away.
    m_host = platform::overlay::host();
    if (m_host) {
        // Reparenting hides a widget, so QWidget::show() has to come after this.
        setParent(m_host);
        setGeometry(m_host->rect());
        // Lets the sheet follow later size changes of the host.
        m_host->installEventFilter(this);
    } else {
        resize(UIScreenBounds::size());
    }
    platform::overlay::mark(this);
    // A show during the slide out takes the dismissal back: slide() stops that animation before
    // its end, so the finished handler that would schedule the deletion does not run.
    m_dismissing = false;
    buildViews();
    QWidget::show();
    raise();
    if (!shownSheets().contains(QPointer<HSActionSheet>(this)))
        shownSheets().append(this);
    // Resets m_shownProgress, which slide() uses as its start value, so the panel rises from the
    // bottom edge.
    placePanel(0);
    slide(true, animated, {});
}

// Places panel and dim for a progress from 0 (hidden) to 1 (fully up). With a height of 800 and a
// sheet of 245, progress 0.5 puts the top at 677.5, rounded to 678, and the dim's alpha at 25. One
// null check is enough for both views because buildViews() makes them together.
void HSActionSheet::placePanel(qreal progress)
{
    m_shownProgress = progress;
    if (!m_bottomSheetView)
        return;
    const int H = height();
    m_bottomSheetView->setGeometry(0, int(std::lround(H - m_sheetHeight * progress)), width(), int(m_sheetHeight));
    m_backgroundView->setStyleSheet(QStringLiteral("background: rgba(0,0,0,%1);").arg(int(51 * progress)));
}

void HSActionSheet::slide(bool up, bool animated, std::function<void()> done)
{
    // Two running animations would both move the panel, so the old one goes first.
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    const qreal target = up ? 1.0 : 0.0;
    // Here `done` runs before slide() returns; with animation it runs when the slide ends.
    if (!animated) {
        placePanel(target);
        if (done)
            done();
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kSlideMs);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    // Continues from where the panel is: dismissed at 0.6 on the way up, it goes from 0.6 to 0
    // without a jump.
    m_animation->setStartValue(m_shownProgress);
    m_animation->setEndValue(target);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { placePanel(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this, done = std::move(done)] {
        // The animation is the sender of this signal, so it is deleted later and not here. The
        // pointer is cleared before `done`, which may start another slide.
        if (m_animation) {
            m_animation->deleteLater();
            m_animation = nullptr;
        }
        if (done)
            done();
    });
    m_animation->start();
}

void HSActionSheet::dismissWithAnimated(bool animated)
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    QPointer<HSActionSheet> self(this);
    slide(false, animated, [self] {
        if (!self)
            return;
        self->hide();
        // Taken out now, since the destructor runs only once the deferred deletion is handled.
        shownSheets().removeAll(self);
        self->deleteLater();
    });
}

void HSActionSheet::dismissWithClickedButtonIndex(int index, bool animated)
{
    if (m_dismissing)
        return;
    // The choice is reported before the dismissal starts. The handler may delete the sheet, hence
    // the weak pointer; if it dismissed the sheet itself, the call below returns early.
    QPointer<HSActionSheet> self(this);
    if (m_buttonClickedAction)
        m_buttonClickedAction(index, false);
    else if (auto *delegate = m_delegate.get())
        delegate->actionSheet(this, index);
    if (self)
        dismissWithAnimated(animated);
}

void HSActionSheet::buttonClicked(int index)
{
    dismissWithClickedButtonIndex(index, true);
}

void HSActionSheet::cancelClicked()
{
    if (m_dismissing)
        return;
    // The other way round from a button: the dismissal starts first, so a handler that dismisses
    // the sheet again has no effect. The sheet outlives this call because its deletion waits for
    // the slide.
    dismissWithAnimated(true);
    reportCancel();
}

void HSActionSheet::backgroundTapped()
{
    cancelClicked();
}

void HSActionSheet::reportCancel()
{
    if (m_buttonClickedAction)
        m_buttonClickedAction(-1, true);
    else if (auto *delegate = m_delegate.get())
        delegate->actionSheetCancel(this);
}

void HSActionSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    // Repeating the current progress keeps the panel at the same stage when a resize comes in
    // mid-slide.
    if (m_bottomSheetView)
        placePanel(m_shownProgress);
}

bool HSActionSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The new geometry leads to resizeEvent(), which moves the views. The event itself still goes
    // on to the host.
    if (watched == m_host && event->type() == QEvent::Resize)
        setGeometry(m_host->rect());
    return QWidget::eventFilter(watched, event);
}
