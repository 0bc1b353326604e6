/*
 * Shows a class name in a title bar and, when there are at least two names, lets a tap on it open
 * a list of them. The label's mouse release is caught by an event filter, openList hangs a PopView
 * under the title, and the picked row comes back through choose. That method updates the label
 * before it tells the owner, so the callback already finds the new name shown.
 */
#include "ui/ClassChooserTitle.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "ui/PopView.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

ClassChooserTitle::ClassChooserTitle(const QStringList &names, const QString &fallback, std::function<void(int)> chosen)
    : m_names(names)
    , m_chosen(std::move(chosen))
{
    setFixedSize(140, 40);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    // Label and arrow share the 140 width as 120 + 20. The filter goes in here alone, so a single
    // name or the fallback does not react to taps.
    if (names.size() >= 2) {
        m_label->setGeometry(0, 0, 120, 40);
        m_label->setText(names.first());
        m_arrow = new platform::ImageView(platform::imageNamed(QStringLiteral("btn_down")), this);
        m_arrow->setGeometry(120, 10, 20, 20);
        m_label->installEventFilter(this);
        m_label->setCursor(Qt::PointingHandCursor);
    } else {
        m_label->setGeometry(0, 0, 140, 40);
        m_label->setText(names.isEmpty() ? fallback : names.first());
    }
}

bool ClassChooserTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        openList();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ClassChooserTitle::setTitle(const QString &title)
{
    m_label->setText(title);
}

void ClassChooserTitle::openList()
{
    if (m_aboutToOpen)
        m_aboutToOpen();
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    // The anchor is in window coordinates: a title at (90, 20) gives x = 90 + 70 = 160 and y = 20
    // + 40 + 14 = 74.
    const QPointF anchor(origin.x() + width() / 2.0, origin.y() + height() + 14);
    auto *list = new PopView(anchor, m_names);
    // The title can be destroyed while the list is open; a late choice is then dropped.
    QPointer<ClassChooserTitle> self(this);
    list->setSelectRowAtIndex([self](int index) {
        if (self)
            self->choose(index);
    });
    list->show();
}

void ClassChooserTitle::choose(int index)
{
    if (index < 0 || index >= m_names.size())
        return;
    m_label->setText(m_names.at(index));
    if (m_arrow)
        m_arrow->setImage(platform::imageNamed(QStringLiteral("btn_down")));
    if (m_chosen)
        m_chosen(index);
}
