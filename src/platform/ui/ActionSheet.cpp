#include "platform/ui/ActionSheet.h"

#include "platform/ui/Overlay.h"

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

QList<QPointer<ActionSheet>> &registry()
{
    static QList<QPointer<ActionSheet>> sheets;
    return sheets;
}

} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles)
    : m_title(title)
{
    setDelegate(delegate);
    init(cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
}

ActionSheet::ActionSheet(const QString &title, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles,
                         Clicked clicked)
    : m_title(title)
    , m_clicked(std::move(clicked))
{
    init(cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
}

ActionSheet::~ActionSheet()
{
    registry().removeAll(this);
    registry().removeAll(nullptr);
}

void ActionSheet::init(const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                       const QStringList &otherButtonTitles)
{
    overlay::mark(this);
    if (!destructiveButtonTitle.isEmpty()) {
        m_destructiveIndex = 0;
        m_buttonTitles.append(destructiveButtonTitle);
    }
    for (const auto &title : otherButtonTitles) {
        if (!title.isNull())
            m_buttonTitles.append(title);
    }
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = int(m_buttonTitles.size());
        m_buttonTitles.append(cancelButtonTitle);
    }
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(QStringLiteral("#sheetPanel { background: rgb(235,235,237); }"));
}

ActionSheetDelegate *ActionSheet::delegate() const
{
    if (m_delegateIsObject && !m_delegateGuard)
        return nullptr;
    return m_delegate;
}

void ActionSheet::setDelegate(ActionSheetDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateGuard = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateGuard != nullptr;
}

int ActionSheet::firstOtherButtonIndex() const
{
    const int first = m_destructiveIndex == 0 ? 1 : 0;
    return first < m_buttonTitles.size() && first != m_cancelIndex ? first : -1;
}

QList<ActionSheet *> ActionSheet::visibleSheets()
{
    QList<ActionSheet *> result;
    for (const auto &sheet : std::as_const(registry())) {
        if (sheet && sheet->m_shown && !sheet->m_dismissed)
            result.append(sheet);
    }
    return result;
}

ActionSheet *ActionSheet::visibleSheet()
{
    const auto sheets = visibleSheets();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

void ActionSheet::clickButtonAtIndex(int index)
{
    if (auto *button = buttonAtIndex(index))
        button->click();
}

void ActionSheet::tapOutside()
{
    finish(m_cancelIndex, true);
}

void ActionSheet::show()
{
    if (m_shown)
        return;
    m_shown = true;
    registry().append(this);
    if (QWidget *host = overlay::host()) {
        setParent(host);
        setGeometry(host->rect());
        host->installEventFilter(this);
    } else {
        resize(375, 667);
    }
    build();
    QWidget::show();
    raise();
    const int target = height() - m_panel->height();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(height());
    animation->setEndValue(target);
    animation->setDuration(kSlideMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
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
        const int h = qMax(kRowHeight, label->heightForWidth(w));
        label->setGeometry(0, 0, w, h);
        y = h + 1;
    }
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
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
    m_panel->setGeometry(0, height(), w, y - 1);
}

void ActionSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ActionSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        tapOutside();
}

bool ActionSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget()) {
        setGeometry(parentWidget()->rect());
        m_panel->setGeometry(0, height() - m_panel->height(), width(), m_panel->height());
        for (auto *child : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->resize(width(), child->height());
    }
    return false;
}

void ActionSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 80));
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    finish(buttonIndex, false);
}

void ActionSheet::finish(int buttonIndex, bool tellClicked)
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    QPointer<ActionSheet> self(this);
    if (tellClicked) {
        if (m_clicked)
            m_clicked(this, buttonIndex);
        if (!self)
            return;
        if (auto *d = delegate())
            d->actionSheetClickedButtonAtIndex(this, buttonIndex);
        if (!self)
            return;
    }
    hide();
    if (auto *d = delegate())
        d->actionSheetDidDismissWithButtonIndex(this, buttonIndex);
    if (self)
        deleteLater();
}

} // namespace platform
