/*
 * Row and caption heights switch at the same width: 413 gives 44 and 30, 414 gives 54 and 40.
 */
#include "account/SettingsTable.h"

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
    // Created without a parent, so the caller must take ownership.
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

} // namespace SettingsTable
