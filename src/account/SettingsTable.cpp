#include "account/SettingsTable.h"

#include "platform/ui/ViewController.h"

#include <QLabel>

namespace SettingsTable {

int rowHeight(int screenWidth)
{
    return screenWidth >= 414 ? 54 : 44;
}

int captionHeight(int screenWidth)
{
    return screenWidth >= 414 ? 40 : 30;
}

QWidget *caption(const QString &text)
{
    auto *view = new QWidget;
    if (!text.isEmpty()) {
        auto *label = new QLabel(text, view);
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: #8e8e93; font-size: 14px;"));
        label->move(15, 6);
        label->adjustSize();
    }
    return view;
}

void fitBelowBars(QWidget *content, platform::ViewController *screen)
{
    if (!content || !screen)
        return;
    const int top = screen->topLayoutGuide();
    content->setGeometry(0, top, screen->width(), std::max(0, screen->height() - top - screen->bottomLayoutGuide()));
}

} // namespace SettingsTable
