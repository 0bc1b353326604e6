/*
 * Turns a plain list into a picker wheel by taking away its frame and scroll bars, styling its
 * rows and centring their text through a delegate.
 */
#include "platform/ui/PickerWheel.h"

#include <QFont>
#include <QStyledItemDelegate>

namespace platform {

namespace {

class CentredRows final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the option from the model, alignment included, so centring has to
        // come after it.
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

} // namespace

PickerWheel::PickerWheel(QWidget *parent)
    : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by pixel lets a row stop exactly in the middle; by item, the list would snap to
    // whole rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new CentredRows(this));
    QFont font;
    font.setPixelSize(17);
    setFont(font);
    setStyleSheet(QStringLiteral("QListWidget { border: none; background: white; }"
                                 "QListWidget::item { height: %1px; color: #333333; }"
                                 "QListWidget::item:selected { background: #ececec; color: black; }")
                      .arg(kRowHeight));
}

// A row outside 0 to count() - 1 is ignored, so -1 leaves the present choice alone.
void PickerWheel::selectRow(int row)
{
    if (row < 0 || row >= count())
        return;
    setCurrentRow(row);
    scrollToItem(item(row), QAbstractItemView::PositionAtCenter);
}

} // namespace platform
