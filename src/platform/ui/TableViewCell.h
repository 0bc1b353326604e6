#pragma once

#include "platform/ui/ReusableCell.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace platform {

class ImageView;

// One row of a table. Subclasses put their widgets into contentView(); the
// built-in styles offer a text label, a detail label and an image view.
// prepareForReuse() runs before a cell is handed out again.
class TableViewCell : public ReusableCell
{
    Q_OBJECT

public:
    enum class Style { Default, Subtitle, Value1, Value2 };
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };
    enum class SelectionStyle { None, Gray, Default };

    explicit TableViewCell(Style style = Style::Default, const QString &reuseIdentifier = {},
                           QWidget *parent = nullptr);
    ~TableViewCell() override;

    [[nodiscard]] Style style() const { return m_style; }

    // Made on first use.
    [[nodiscard]] QLabel *textLabel();
    [[nodiscard]] QLabel *detailTextLabel();
    [[nodiscard]] ImageView *imageView();

    [[nodiscard]] AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    [[nodiscard]] QWidget *accessoryView() const { return m_accessoryView; }
    // Owned by the cell.
    void setAccessoryView(QWidget *view);

    [[nodiscard]] SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; update(); }

    // Owned by the cell; drawn behind the content.
    void setBackgroundView(QWidget *view);
    [[nodiscard]] QWidget *backgroundView() const { return m_backgroundView; }

    // Left inset of the separator line; a negative value hides it.
    [[nodiscard]] int separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(int inset);
    void setSeparatorVisible(bool visible);

    // A tap the table saw land on this cell, at `point` in the cell. A cell
    // that answers it itself (a button-like part) returns true and the row is
    // then not selected; by default the row is selected.
    virtual bool tappedAt(const QPoint &point) { Q_UNUSED(point) return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Places the built-in labels and image; subclasses may override.
    virtual void layoutSubviews();

private:
    [[nodiscard]] int accessoryWidth() const;

    const Style m_style;
    QLabel *m_textLabel = nullptr;
    QLabel *m_detailLabel = nullptr;
    ImageView *m_imageView = nullptr;
    QPointer<QWidget> m_accessoryView;
    QPointer<QWidget> m_backgroundView;
    AccessoryType m_accessoryType = AccessoryType::None;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    int m_separatorInset = 15;
    bool m_separatorVisible = true;
};

} // namespace platform
