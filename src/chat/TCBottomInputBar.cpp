/*
 * Builds the input strip of a chat and passes text, pictures, places and voice messages to a
 * delegate. Button handlers, the focus filter of the text field and endEditing change state
 * through showPanel, which swaps the panel widget, decides which controls are visible and
 * announces the new panel height. Pressing the record button starts a timer that feeds two level
 * graphs and the time label; releasing it sends or cancels the recording. The recorder is reached
 * through hooks shared by all bars, and a press does nothing until they are installed.
 */
#include "chat/TCBottomInputBar.h"

#include "chat/Emoji.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ViewController.h"
#include "ui/BaseImagePickerController.h"
#include "ui/ScreenRegistry.h"
#include "ui/UIScreenBounds.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimerEvent>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int kEmojiPanelHeight = 210;
constexpr int kFunctionPanelHeight = 100;
constexpr int kVoicePanelHeight = 180;
const QString kLocationPickerClass = QStringLiteral("TCLocationPickerViewController");

QIcon iconNamed(const QString &name)
{
    return QIcon(QPixmap::fromImage(platform::imageNamed(name)));
}

TCVoiceRecording &recordingHooks()
{
    // Created on first use and shared by every bar. install replaces the whole set, and a
    // reference from installed() refers to this one object, so it sees the new hooks.
    static TCVoiceRecording hooks;
    return hooks;
}

} // namespace

// The bar graph of the microphone level beside the record button.
class RecoderAnimationView final : public QWidget
{
public:
    RecoderAnimationView(const QRect &frame, bool isStartFromLeft, QWidget *parent)
        : QWidget(parent), m_isStartFromLeft(isStartFromLeft)
    {
        setGeometry(frame);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setLevel(double level)
    {
        // The bar's timer calls this about every 16 ms, but only every 10th call adds a value, and
        // levels alternate with floor values: calls 10 and 30 add 0.1, calls 20 and 40 add the
        // level. A level is therefore taken about every 320 ms.
        ++m_count;
        if (m_count % 20 == 0)
            append(std::max(level, kMinLevel));
        else if (m_count % 10 == 0)
            append(kMinLevel);
        update();
    }

    void stop()
    {
        // Pushes out every old value, so the next recording does not start with bars of this one.
        // At a width of 80 that takes ceil(80 / 6.0) = 14 zeros, which is also the most that
        // append keeps.
        const int n = int(std::ceil(width() / kDensity));
        for (int i = 0; i < n; ++i)
            append(0);
        update();
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(QColor::fromRgbF(0.29, 0.6, 0.89), 3, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        int index = 0;
        for (double x = 0; x < width() + kDensity; x += kDensity, ++index) {
            // Slots without a value yet are drawn at the floor. A value is a share of the height:
            // 0.5 in a view 20 high draws from y 20 up to y 10.
            const double v = index < m_values.size() ? m_values.at(index) : kMinLevel;
            // Index 0 is the oldest value. It sits at the right edge when m_isStartFromLeft is set
            // and at the left edge otherwise, and once the list is full each append shifts the
            // bars towards that edge.
            const double px = m_isStartFromLeft ? width() - x : x;
            painter.drawLine(QPointF(px, height()), QPointF(px, height() * (1 - v)));
        }
    }

private:
    static constexpr double kDensity = 6.0;
    static constexpr double kMinLevel = 0.1;

    void append(double value)
    {
        const bool full = m_values.size() >= width() / kDensity;
        m_values.append(value);
        if (full)
            m_values.removeFirst();
    }

    bool m_isStartFromLeft;
    QList<double> m_values;
    qint64 m_count = 0;
};

void TCVoiceRecording::install(TCVoiceRecording recording)
{
    recordingHooks() = std::move(recording);
}

const TCVoiceRecording &TCVoiceRecording::installed()
{
    return recordingHooks();
}

// The limits are half-open: for a button 80 wide, x counts from -10 up to but not including 90.
bool TCCustomButton::isInsideEnlarged(const QPointF &p, const QSizeF &size)
{
    return p.x() >= -10 && p.y() >= -10 && p.x() - 10 < size.width() && p.y() - 10 < size.height();
}

// Qt's button code asks this on press, move and release, so the grown area decides whether the
// button stays down and whether clicked is emitted.
bool TCCustomButton::hitButton(const QPoint &pos) const
{
    return isInsideEnlarged(pos, size());
}

void TCCustomButton::mouseMoveEvent(QMouseEvent *event)
{
    // Stored before the signals go out, because the slot on dragInside reads isTouchMoveInside.
    // The choice between the two drag signals uses the plain rectangle, not the grown one.
    m_isTouchMoveInside = isInsideEnlarged(event->position(), size());
    QPushButton::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        emit(rect().contains(event->position().toPoint()) ? dragInside() : dragOutside());
}

void TCCustomButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Must be set before the base handler runs, since that emits clicked synchronously and the
    // slot reads isTouchUpInside. The test uses the same bounds as hitButton, so a release leads
    // to clicked or to touchUpOutside, not to both.
    m_isTouchUpInside = isInsideEnlarged(event->position(), size());
    QPushButton::mouseReleaseEvent(event);
    if (!m_isTouchUpInside && event->button() == Qt::LeftButton)
        emit touchUpOutside();
}

TCBottomInputBar *TCBottomInputBar::inputBarWithSuperVC(platform::ViewController *controller)
{
    // A controller without a size yet falls back to the screen size. With a height of 800 the bar
    // gets y 755 and ends at the bottom edge.
    const int width = controller->width() > 0 ? controller->width() : UIScreenBounds::width();
    const int height = controller->height() > 0 ? controller->height() : UIScreenBounds::height();
    auto *bar = new TCBottomInputBar(QRect(0, height - kHeight, width, kHeight));
    bar->setSuperViewController(controller);
    return bar;
}

TCBottomInputBar::TCBottomInputBar(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    // Has to come first, since makeEmojiPanel at the end lays out its pages by width().
    setGeometry(frame);
    const int w = frame.width();
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setBlurRadius(6);
    setGraphicsEffect(shadow);

    m_additionalButton = new TCCustomButton(this);
    m_additionalButton->setGeometry(0, 0, 45, 45);
    m_additionalButton->setIcon(iconNamed(QStringLiteral("message_bar_add")));
    m_additionalButton->setIconSize(QSize(30, 30));
    m_additionalButton->setFlat(true);
    connect(m_additionalButton, &QPushButton::clicked, this, &TCBottomInputBar::additionalButtonCliked);

    m_inputTextView = new QLineEdit(this);
    m_inputTextView->setGeometry(45, 5, w - 90, 35);
    m_inputTextView->setFont(UIScreenBounds::systemFont(14));
    m_inputTextView->setStyleSheet(
        QStringLiteral("background: white; border: 1px solid rgb(200, 200, 200); border-radius: 5px; padding: 0 4px;"));
    m_inputTextView->installEventFilter(this);
    connect(m_inputTextView, &QLineEdit::returnPressed, this, [this] {
        if (!m_inputTextView->text().isEmpty())
            sendTextMessage(m_inputTextView->text());
    });

    m_recoderTimeLabel = new QLabel(this);
    m_recoderTimeLabel->setGeometry(m_inputTextView->geometry());
    m_recoderTimeLabel->setAlignment(Qt::AlignCenter);
    m_recoderTimeLabel->setFont(UIScreenBounds::systemFont(14));
    m_recoderTimeLabel->setStyleSheet(QStringLiteral("color: rgb(91, 91, 91); background: transparent;"));
    // The label lies over the text field and neither is hidden until the first showPanel, so
    // clicks must pass through it to reach the field.
    m_recoderTimeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_emotionButton = new TCCustomButton(this);
    m_emotionButton->setGeometry(w - 45, 0, 45, 45);
    m_emotionButton->setIcon(iconNamed(QStringLiteral("message_bar_smile")));
    m_emotionButton->setIconSize(QSize(30, 30));
    m_emotionButton->setFlat(true);
    connect(m_emotionButton, &QPushButton::clicked, this, &TCBottomInputBar::emotionButtonClicked);

    m_keyboardButton = new QPushButton(this);
    m_keyboardButton->setGeometry(m_emotionButton->geometry());
    m_keyboardButton->setIcon(iconNamed(QStringLiteral("message_bar_keybord")));
    m_keyboardButton->setIconSize(QSize(30, 30));
    m_keyboardButton->setFlat(true);
    m_keyboardButton->hide();
    connect(m_keyboardButton, &QPushButton::clicked, this, &TCBottomInputBar::keyboardButtonClicked);

    m_emojiPanel = makeEmojiPanel();
}

void TCBottomInputBar::setSuperViewController(platform::ViewController *controller)
{
    m_superViewController = controller;
    if (!controller)
        return;
    // Qt hides a widget whose parent changes, hence the show() at the end. The emoji panel becomes
    // a sibling of the bar, because as a child it would be clipped to the 45-point strip.
    setParent(controller->view());
    m_emojiPanel->setParent(controller->view());
    m_emojiPanel->hide();
    show();
}

void TCBottomInputBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

int TCBottomInputBar::panelHeight() const
{
    // isVisible is also false while a parent is hidden, so a panel opened before the chat is on
    // screen counts as 0.
    return m_panelView && m_panelView->isVisible() ? m_panelView->height() : 0;
}

void TCBottomInputBar::showPanel(Panel panel)
{
    // Stays null for None and Keyboard, which have no widget here. The emoji panel is built once
    // and reused, while the function and voice panels are built anew on each opening.
    QWidget *next = nullptr;
    switch (panel) {
    case Panel::Emoji: next = m_emojiPanel; break;
    case Panel::Function: next = makeFunctionPanel(); break;
    case Panel::Voice: next = makeVoicePanel(); break;
    default: break;
    }
    if (m_panelView && m_panelView != next) {
        m_panelView->hide();
        // The call can come from a button inside the old panel, as when the voice item of the
        // function panel is clicked, so the deletion must wait for the event loop.
        if (m_panelView != m_emojiPanel)
            m_panelView->deleteLater();
    }
    m_panelView = next;
    m_panel = panel;
    if (next) {
        auto *host = parentWidget();
        next->setParent(host);
        // The panel is aligned to the bottom of its host: 210 high in a host of 800 gives y 590.
        // Without a host it goes directly below the bar. The bar itself is not moved here;
        // listeners of panelHeightChanged learn how much room is taken.
        const int hostHeight = host ? host->height() : y() + height() + next->height();
        next->setGeometry(0, hostHeight - next->height(), width(), next->height());
        next->show();
        next->raise();
    }
    const bool voice = panel == Panel::Voice;
    m_recoderTimeLabel->setVisible(voice);
    m_inputTextView->setVisible(!voice);
    m_keyboardButton->setVisible(voice);
    m_emotionButton->setVisible(!voice);
    // Other states must give up the focus. A click into a field that still had it would bring no
    // FocusIn, and eventFilter could not switch back to Keyboard.
    if (panel != Panel::Keyboard && m_inputTextView->hasFocus())
        m_inputTextView->clearFocus();
    emit panelHeightChanged(panelHeight());
}

void TCBottomInputBar::endEditing()
{
    // With nothing open this returns without emitting panelHeightChanged, so repeated calls cause
    // no layout work.
    if (m_panel == Panel::None)
        return;
    setIsAdditonButtonOpened(false);
    showPanel(Panel::None);
    m_inputTextView->clearFocus();
}

void TCBottomInputBar::setIsAdditonButtonOpened(bool opened)
{
    m_isAdditonButtonOpened = opened;
    // The icon is loaded afresh and turned from zero each time, so angles do not add up over
    // repeated calls. At 45 degrees the plus looks like a cross.
    QTransform turn;
    turn.rotate(opened ? 45 : 0);
    m_additionalButton->setIcon(
        QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("message_bar_add")).transformed(turn))));
}

bool TCBottomInputBar::eventFilter(QObject *watched, QEvent *event)
{
    // The test of m_panel stops a second switch when keyboardButtonClicked has already set
    // Keyboard and its setFocus arrives here. The event is passed on, so the field still handles
    // its own focus.
    if (watched == m_inputTextView && event->type() == QEvent::FocusIn && m_panel != Panel::Keyboard) {
        setIsAdditonButtonOpened(false);
        showPanel(Panel::Keyboard);
    }
    return QWidget::eventFilter(watched, event);
}

void TCBottomInputBar::additionalButtonCliked()
{
    // The voice panel is opened from the function panel, so the plus button closes either one.
    // From None, Keyboard or Emoji it opens the function panel.
    if (m_panel == Panel::Function || m_panel == Panel::Voice) {
        setIsAdditonButtonOpened(false);
        showPanel(Panel::None);
    } else {
        setIsAdditonButtonOpened(true);
        showPanel(Panel::Function);
    }
    m_keyboardButton->hide();
    m_emotionButton->show();
}

void TCBottomInputBar::emotionButtonClicked()
{
    showPanel(m_panel == Panel::Emoji ? Panel::None : Panel::Emoji);
    setIsAdditonButtonOpened(false);
}

void TCBottomInputBar::keyboardButtonClicked()
{
    setIsAdditonButtonOpened(false);
    // Comes before setFocus because the text field is hidden while the voice panel is open, and Qt
    // does not focus a hidden widget at once.
    showPanel(Panel::Keyboard);
    m_inputTextView->setFocus();
}

QWidget *TCBottomInputBar::makeFunctionPanel()
{
    auto *panel = new QWidget;
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("background: white;"));
    const int w = width();
    panel->resize(w, kFunctionPanelHeight);
    // The position in this list is the index that functionButtonCliked switches on, so the two
    // must change together.
    const QList<QPair<QString, QString>> items = {{QStringLiteral("图片"), QStringLiteral("chat_image")},
                                                  {QStringLiteral("相机"), QStringLiteral("chat_camer")},
                                                  {QStringLiteral("位置"), QStringLiteral("chat_location")},
                                                  {QStringLiteral("语音"), QStringLiteral("chat_microphone")}};
    const int n = int(items.size());
    // Equal gaps before, between and after the buttons: a width of 375 gives (375 - 200) / 5 = 35
    // and puts the buttons at x 35, 120, 205 and 290.
    const double gap = double(w - 50 * n) / (n + 1);
    m_functionButtons.clear();
    for (int i = 0; i < n; ++i) {
        auto *button = new QToolButton(panel);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setGeometry(int(gap * (i + 1) + 50 * i), 17, 50, 65);
        button->setText(items[i].first);
        button->setIcon(iconNamed(items[i].second));
        button->setIconSize(QSize(40, 40));
        button->setFont(UIScreenBounds::systemFont(12));
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; color: rgb(17, 17, 16); }"));
        connect(button, &QToolButton::clicked, this, [this, i] { functionButtonCliked(i); });
        m_functionButtons.append(button);
    }
    return panel;
}

void TCBottomInputBar::functionButtonCliked(int index)
{
    auto *controller = m_superViewController.data();
    // A picture or place can arrive after this method has returned and the bar is gone, so the
    // callbacks hold this guarded pointer and test it first.
    QPointer<TCBottomInputBar> self(this);
    switch (index) {
    case 0:
    case 1: {
        endEditing();
        if (!controller)
            return;
        const auto source = index == 0 ? BaseImagePickerController::SourceType::PhotoLibrary
                                       : BaseImagePickerController::SourceType::Camera;
        // The delegate is read when the picture arrives, not when the picker opens. A null picture
        // is dropped.
        BaseImagePickerController::pickOne(controller, source, false, [self](const QImage &picture) {
            if (self && self->m_delegate && !picture.isNull())
                self->m_delegate->TCInputBottomBarSendPicture(self, picture);
        });
        break;
    }
    case 2: {
        endEditing();
        if (!controller)
            return;
        // The picker hands back (latitude, longitude, address) through this callback.
        const TCLocationSend send = [self](double latitude, double longitude,
                                                                                 const QString &address) {
            if (self && self->m_delegate)
                self->m_delegate->TCInputBottomBarSendLocation(self, latitude, longitude, address);
        };
        // The picker is made by name, so its class is not needed here. The callback can travel in
        // a QVariant because the header declares TCLocationSend as a metatype.
        auto *picker = ScreenRegistry::make(kLocationPickerClass,
                                            {{QStringLiteral("sendLocation"), QVariant::fromValue(send)}});
        if (picker)
            controller->presentViewController(picker, true);
        break;
    }
    case 3:
        showPanel(Panel::Voice);
        setIsAdditonButtonOpened(true);
        break;
    default: break;
    }
}

QWidget *TCBottomInputBar::makeEmojiPanel()
{
    const int w = width();
    auto *panel = new QWidget;
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("background: white;"));
    panel->resize(w, kEmojiPanelHeight);
    m_faces = Emoji::allEmoji();
    // Rounds up so that a partly filled last page counts: 46 faces give 2 pages, 47 give 3.
    const int pages = int(std::ceil(float(m_faces.size()) / float(kEmojiPerPage)));
    auto *scroll = new QScrollArea(panel);
    scroll->setGeometry(0, 5, w, 170);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->resize(pages * w, 170);
    const double cw = w / 6.0;
    // Four rows share 210 - 40 = 170, the height of the scroll area and its pages, so a row is
    // 42.5 high. The 6 by 4 grid has 24 cells: 23 faces and a delete key in the last one.
    const double ch = (kEmojiPanelHeight - 40) / 4.0;
    QFont emojiFont(QStringLiteral("Noto Color Emoji"));
    emojiFont.setPixelSize(29);
    QWidget *page = nullptr;
    for (int i = 0; i < m_faces.size(); ++i) {
        // Also true for i = 0, so page is set before the first key needs it.
        if (i % kEmojiPerPage == 0) {
            page = new QWidget(content);
            page->setGeometry((i / kEmojiPerPage) * w, 0, w, 170);
            auto *del = new QPushButton(page);
            del->setGeometry(QRectF(5 * cw, 3 * ch, cw, ch).toRect());
            del->setIcon(iconNamed(QStringLiteral("emoji_del_normal")));
            del->setIconSize(QSize(30, 22));
            del->setFlat(true);
            connect(del, &QPushButton::clicked, this, &TCBottomInputBar::deleteButtonClicked);
            m_deleteButtons.append(del);
        }
        // The cell within the page: face 30 has k = 7, which is column 1, row 1 of the second
        // page, counting from 0.
        const int k = i % kEmojiPerPage;
        auto *key = new QPushButton(m_faces.at(i), page);
        key->setGeometry(QRectF(cw * (k % 6), ch * (k / 6), cw, ch).toRect());
        key->setFont(emojiFont);
        key->setFlat(true);
        key->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        key->setProperty("tag", i);
        connect(key, &QPushButton::clicked, this, [this, i] { emojBtnClicked(i); });
        m_emojiButtons.append(key);
    }
    scroll->setWidget(content);
    m_sendButton = new QPushButton(QStringLiteral("发送"), panel);
    m_sendButton->setGeometry(w - 55, 175, 50, 30);
    m_sendButton->setFont(UIScreenBounds::systemFont(15));
    m_sendButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgb(0, 122, 255); border-radius: 5px; }"));
    connect(m_sendButton, &QPushButton::clicked, this, &TCBottomInputBar::sendButtonClicked);
    return panel;
}

void TCBottomInputBar::emojBtnClicked(int index)
{
    // The face goes to the end of the text wherever the cursor was, and setText leaves the cursor
    // at the end.
    if (index >= 0 && index < m_faces.size())
        m_inputTextView->setText(m_inputTextView->text() + m_faces.at(index));
}

QString TCBottomInputBar::removingLastGrapheme(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Cutting one QChar could split an emoji. A letter followed by an emoji stored as a surrogate
    // pair has length 3; the boundary before the emoji is 1, so left(1) keeps just the letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return text.left(start < 0 ? 0 : start);
}

void TCBottomInputBar::deleteButtonClicked()
{
    m_inputTextView->setText(removingLastGrapheme(m_inputTextView->text()));
}

void TCBottomInputBar::sendButtonClicked()
{
    sendTextMessage(m_inputTextView->text());
}

void TCBottomInputBar::sendTextMessage(const QString &text)
{
    // The field is emptied even without a delegate. The callers pass the copy that
    // QLineEdit::text() returns, so clearing does not touch text. The bar does not own m_delegate,
    // which must outlive it or be reset.
    m_inputTextView->clear();
    if (m_delegate)
        m_delegate->TCInputBottomBarSendMessage(this, text);
}

QWidget *TCBottomInputBar::makeVoicePanel()
{
    const int w = width();
    auto *panel = new QWidget;
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("background: white;"));
    panel->resize(w, kVoicePanelHeight);
    m_recordButton = new TCCustomButton(panel);
    // Centred on x = w / 2 and y = 100. The radius of 40 in the style is half the side and makes
    // the button round.
    m_recordButton->setGeometry(w / 2 - 40, 100 - 40, 80, 80);
    m_recordButton->setIcon(iconNamed(QStringLiteral("voice-icon")));
    m_recordButton->setIconSize(QSize(40, 40));
    m_recordButton->setStyleSheet(QStringLiteral("background: rgb(65, 155, 224); border-radius: 40px;"));
    connect(m_recordButton, &QPushButton::pressed, this, &TCBottomInputBar::recorderBtnTouchDown);
    connect(m_recordButton, &QPushButton::clicked, this, &TCBottomInputBar::recorderBtnTouchUpInside);
    connect(m_recordButton, &TCCustomButton::touchUpOutside, this, &TCBottomInputBar::recorderBtnTouchUpOutside);
    connect(m_recordButton, &TCCustomButton::dragInside, this, [this] {
        m_promotLabel->setText(m_recordButton->isTouchMoveInside() ? kSlideUpToCancel : kReleaseToCancel);
    });
    connect(m_recordButton, &TCCustomButton::dragOutside, this, [this] { m_promotLabel->setText(kReleaseToCancel); });
    m_promotLabel = new QLabel(kHoldToTalk, panel);
    m_promotLabel->setGeometry(0, 20, w, 20);
    m_promotLabel->setAlignment(Qt::AlignCenter);
    m_promotLabel->setFont(UIScreenBounds::systemFont(14));
    m_promotLabel->setStyleSheet(QStringLiteral("color: rgb(91, 91, 91);"));
    const QRect b = m_recordButton->geometry();
    // Both graphs keep 8 points from the button; QRect::right() is the last pixel inside, hence
    // the extra 1. With w = 375 the button covers x 147 to 226, the left graph starts at 59 and
    // the right one at 235. The opposite flags make the bars move away from the button on both
    // sides.
    m_leftAnimationView = new RecoderAnimationView(QRect(b.left() - 88, b.top() + 40, 80, 20), false, panel);
    m_rightAnimationView = new RecoderAnimationView(QRect(b.right() + 1 + 8, b.top() + 40, 80, 20), true, panel);
    return panel;
}

QString TCBottomInputBar::elapsedText(qint64 seconds)
{
    // Drops the sign, so 75 and -75 both give "1:15". Minutes are not split into hours: 3605 gives
    // "60:05".
    seconds = std::abs(seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TCBottomInputBar::recorderBtnTouchDown()
{
    const auto &hooks = TCVoiceRecording::installed();
    // Leaving here starts no timer, and with m_recoderTimer at 0 the release handlers do nothing
    // either.
    if (!hooks.microphoneAvailable || !hooks.microphoneAvailable())
        return;
    // Turns true only once startRecording has been called. If canRecord refuses, graphs and clock
    // still run, but the release has nothing to stop or send. A missing canRecord counts as
    // permission.
    m_recording = false;
    if (!hooks.canRecord || hooks.canRecord()) {
        const QString name = QStringLiteral("%1%2")
                                 .arg(qint32(QDateTime::currentSecsSinceEpoch()))
                                 .arg(QRandomGenerator::global()->generate() % 100000);
        if (hooks.startRecording) {
            hooks.startRecording(name);
            m_recording = true;
        }
    }
    m_promotLabel->setText(kSlideUpToCancel);
    m_leftAnimationView->show();
    m_rightAnimationView->show();
    m_recoderStartTime = QDateTime::currentDateTime();
    // Without this an earlier timer would go on ticking after its id is overwritten.
    if (m_recoderTimer)
        killTimer(m_recoderTimer);
    m_recoderTimer = startTimer(16); // level every refresh, time label every second
}

void TCBottomInputBar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_recoderTimer) {
        QWidget::timerEvent(event);
        return;
    }
    const auto &hooks = TCVoiceRecording::installed();
    // Without a meter the level is 0, which setLevel raises to its floor of 0.1.
    const double level = hooks.peekRecorderVoiceMeter ? hooks.peekRecorderVoiceMeter() : 0;
    m_leftAnimationView->setLevel(level);
    m_rightAnimationView->setLevel(level);
    refreshTime();
}

void TCBottomInputBar::refreshTime()
{
    const qint64 s = m_recoderStartTime.secsTo(QDateTime::currentDateTime());
    // Only whole seconds count, so the label stays empty during the first one. If the system clock
    // is set back far enough, s drops below 1 and the last text stays.
    if (s >= 1)
        m_recoderTimeLabel->setText(elapsedText(s));
}

void TCBottomInputBar::stopWaves()
{
    m_leftAnimationView->stop();
    m_rightAnimationView->stop();
    if (m_recoderTimer)
        killTimer(m_recoderTimer);
    // Zero means that no press is in progress; both release handlers test it before they act.
    m_recoderTimer = 0;
    m_promotLabel->setText(kHoldToTalk);
}

void TCBottomInputBar::recorderBtnTouchUpInside()
{
    if (!m_recoderTimer)
        return;
    if (m_recordButton->isTouchUpInside())
        finishRecording();
    else
        cancelRecording();
    stopWaves();
}

void TCBottomInputBar::recorderBtnTouchUpOutside()
{
    if (!m_recoderTimer)
        return;
    cancelRecording();
    stopWaves();
}

void TCBottomInputBar::finishRecording()
{
    m_recoderTimeLabel->clear();
    const auto &hooks = TCVoiceRecording::installed();
    // m_recording keeps its value until the next press. It is the timer id, zeroed by stopWaves,
    // that keeps one press from being finished twice.
    if (!m_recording || !hooks.stopRecording)
        return;
    QPointer<TCBottomInputBar> self(this);
    // After an error nothing is sent. The guarded pointer is tested on the main thread, where
    // widgets live, so the bar cannot disappear between the test and the call.
    hooks.stopRecording([self](const QString &path, int duration, const std::optional<platform::Error> &error) {
        if (error)
            return;
        // The recorder may answer on its own thread: the chat sends on the main thread.
        platform::dispatchMain([self, path, duration] {
            if (self && self->m_delegate)
                self->m_delegate->TCInputBottomBarSendAudioMessage(
                    self, platform::ImMessageBody::voiceBody(path, duration, QStringLiteral("audio")));
        });
    });
}

void TCBottomInputBar::cancelRecording()
{
    m_recoderTimeLabel->clear();
    const auto &hooks = TCVoiceRecording::installed();
    // If the recording never started, clearing the label is all that happens.
    if (m_recording && hooks.cancelRecording)
        hooks.cancelRecording();
}
