/*
 * Lays out class names as pills in wrapping rows and lets the user remove one through an edit
 * menu. Setting the items rebuilds all pills; a tap remembers the pill and opens the menu, and its
 * action removes the title, rebuilds the pills and then tells the delegate. Each pill carries its
 * position in the title list as a property, which stays right because any change to the list is
 * followed by a full rebuild.
 */
#include "ui/THCTagView.h"

#include "platform/ui/EditMenu.h"
#include "platform/ui/ImageNamed.h"
#include "ui/UIScreenBounds.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

const QString THCTagView::kDeleteTitle = QStringLiteral("删除");

namespace {

constexpr char kIndexProperty[] = "tagIndex";

// The pill: its tap opens the edit menu.
class TagItem final : public QWidget
{
public:
    TagItem(QWidget *parent, std::function<void(QWidget *)> tapped)
        : QWidget(parent)
        , m_tapped(std::move(tapped))
    {
    }

protected:
    // Accepting the press keeps it from passing on to the parent, so the release comes back to
    // this pill.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the pill cancels the tap.
        if (rect().contains(event->position().toPoint()) && m_tapped)
            m_tapped(this);
    }

private:
    std::function<void(QWidget *)> m_tapped;
};

} // namespace

// The menu lives on the window: it goes with the tags it was for.
THCTagView::~THCTagView()
{
    if (m_menu)
        m_menu->dismiss();
}

THCTagView::THCTagView(QWidget *parent)
    : QWidget(parent)
{
}

void THCTagView::setTagArray(const QList<ClassModel> &items)
{
    m_tagTitleArray = items;
    resetTagItemView();
}

QWidget *THCTagView::tagItemView(const ClassModel &item, int index)
{
    auto *container = new TagItem(this, [this](QWidget *tapped) { tapAction(tapped); });
    container->setProperty(kIndexProperty, index);
    container->setObjectName(QStringLiteral("tag%1").arg(index));

    auto *label = new QLabel(container);
    label->setTextFormat(Qt::PlainText);
    label->setText(item.className);
    label->setFont(UIScreenBounds::systemFont(15));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(110,110,110); background: transparent;"));
    label->adjustSize();
    const int lw = label->sizeHint().width();
    const int lh = label->sizeHint().height();
    // Long titles are cut at the maximum width; the pill does not grow past it.
    const int w = std::min(lw, kMaxTitleWidth);

    const int height = lh + 8;
    // The 14 is 7 left of the title, 2 before the icon and 5 after it. With a title 40 wide and 18
    // high, the pill is 72 by 26 and the 18-wide icon starts at 49.
    container->resize(w + lh + 14, height);
    container->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, so the grey background does not reach the label or the
    // button inside.
    container->setStyleSheet(QStringLiteral("QWidget#%1 { background: rgb(230,230,230); border-radius: %2px; }")
                                 .arg(container->objectName())
                                 .arg(height / 2));
    label->setGeometry(7, 4, w, lh);

    auto *deleteButton = new QToolButton(container);
    deleteButton->setObjectName(QStringLiteral("delete"));
    deleteButton->setAutoRaise(true);
    deleteButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    const int side = height - 8;
    deleteButton->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("delete_icon")))));
    deleteButton->setIconSize(QSize(side, side));
    // QRect's right() is the last pixel inside, hence the 1 before the gap of 2.
    deleteButton->setGeometry(label->geometry().right() + 1 + 2, 4, side, side);
    deleteButton->setProperty(kIndexProperty, index);
    // Passes the pill, not the button, since the menu and the removal work on the pill.
    connect(deleteButton, &QToolButton::clicked, this, [this, container] { tapAction(container); });
    return container;
}

// Uses the width at the time of the call, so the view needs its final width first. At width 200, a
// 100-wide pill at 5 puts the next at 111; as 211 exceeds 200, an equal one starts a new row.
void THCTagView::resetTagItemView()
{
    for (auto *item : std::as_const(m_tagItemArray))
        delete item;
    m_tagItemArray.clear();
    int x = kMarginLeft;
    int y = kMarginTop;
    for (int i = 0; i < m_tagTitleArray.size(); ++i) {
        auto *item = tagItemView(m_tagTitleArray.at(i), i);
        const int w = item->width();
        const int h = item->height();
        if (x + w > width()) {
            x = kMarginLeft;
            y = y + h + kSpacing;
        }
        item->move(x, y);
        item->show();
        // The last pill placed decides the height: with pills 26 high, one row gives 6 + 26 + 5 =
        // 37 and two rows give 69.
        m_estimatedHeight = y + h + kMarginBottom;
        m_tagItemArray.append(item);
        x = x + w + kSpacing;
    }
}

void THCTagView::tapAction(QWidget *item)
{
    m_selectedItem = item;
    setFocus();
    if (m_menu)
        m_menu->dismiss();
    // The menu's action may run after this view is gone, so it holds a weak pointer.
    QPointer<THCTagView> self(this);
    m_menu = platform::EditMenu::show(item, {{kDeleteTitle, [self] {
                                                  if (self)
                                                      self->menuDeleteItemClicked();
                                              }}});
}

void THCTagView::menuDeleteItemClicked()
{
    // The weak pointer is null when no pill was tapped or the pill has since been deleted.
    if (!m_selectedItem)
        return;
    // Read before the rebuild, which deletes this pill.
    const int index = m_selectedItem->property(kIndexProperty).toInt();
    if (m_menu)
        m_menu->dismiss();
    if (index >= 0 && index < m_tagTitleArray.size())
        m_tagTitleArray.removeAt(index);
    m_selectedItem = nullptr;
    resetTagItemView();
    // Told last, so the delegate already sees the shortened list and the new height; the index is
    // the position before the removal.
    if (m_delegate)
        m_delegate->tagView(this, index);
}
