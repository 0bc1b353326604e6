#pragma once

#include "platform/ui/EditMenu.h"
#include "service/ClassModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class THCTagView;

class THCTagViewDelegate
{
public:
    virtual ~THCTagViewDelegate() = default;
    virtual void tagView(THCTagView *tagView, int removeItemAtIndex) {}
};

// The chosen classes as grey pills that wrap into rows inside the view's
// width; tapping a pill or its delete icon offers "删除". The owner sizes
// itself from estimatedHeight() after setting items or hearing of a removal.
class THCTagView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMarginLeft = 5;
    static constexpr int kMarginTop = 6;
    static constexpr int kMarginBottom = 5;
    static constexpr int kSpacing = 6;
    static constexpr int kMaxTitleWidth = 100;
    static const QString kDeleteTitle; // "删除"

    explicit THCTagView(QWidget *parent = nullptr);
    ~THCTagView() override;

    [[nodiscard]] QList<ClassModel> tagArray() const { return m_tagTitleArray; }
    void setTagArray(const QList<ClassModel> &items);
    // Unchanged by a layout that places no tag.
    [[nodiscard]] qreal estimatedHeight() const { return m_estimatedHeight; }
    // Not owned; the owner outlives the view.
    void setDelegate(THCTagViewDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] QList<QWidget *> tagItemViews() const { return m_tagItemArray; }
    [[nodiscard]] QWidget *selectedItem() const { return m_selectedItem; }
    // The edit menu while it is open for a tag, else null.
    [[nodiscard]] platform::EditMenu *editMenu() const { return m_menu; }

    // A tap on the pill or on its delete icon: the "删除" menu for it.
    void tapAction(QWidget *item);
    void menuDeleteItemClicked();

private:
    void resetTagItemView();
    [[nodiscard]] QWidget *tagItemView(const ClassModel &item, int index);

    QList<ClassModel> m_tagTitleArray;
    QList<QWidget *> m_tagItemArray;
    QPointer<QWidget> m_selectedItem;
    QPointer<platform::EditMenu> m_menu;
    THCTagViewDelegate *m_delegate = nullptr;
    qreal m_estimatedHeight = 0;
};
