#pragma once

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
class TableViewCell : public QWidget
{
    Q_OBJECT

public:
    enum class Style { Default, Subtitle, Value1, Value2 };
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };
    enum class SelectionStyle { None, Gray, Default };

    explicit TableViewCell(Style style = Style::Default, const QString &reuseIdentifier = {},
                           QWidget *parent = nullptr);
    ~TableViewCell() override;

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] QWidget *contentView() const { return m_contentView; }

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
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    // Owned by the cell; drawn behind the content.
    void setBackgroundView(QWidget *view);
    [[nodiscard]] QWidget *backgroundView() const { return m_backgroundView; }

    // Left inset of the separator line; a negative value hides it.
    [[nodiscard]] int separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(int inset);
    void setSeparatorVisible(bool visible);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    virtual void prepareForReuse();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Places the built-in labels and image; subclasses may override.
    virtual void layoutSubviews();

private:
    [[nodiscard]] int accessoryWidth() const;

    const Style m_style;
    const QString m_reuseIdentifier;
    QWidget *const m_contentView;
    QLabel *m_textLabel = nullptr;
    QLabel *m_detailLabel = nullptr;
    ImageView *m_imageView = nullptr;
    QPointer<QWidget> m_accessoryView;
    QPointer<QWidget> m_backgroundView;
    QColor m_backgroundColor{Qt::white};
    AccessoryType m_accessoryType = AccessoryType::None;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    int m_separatorInset = 15;
    int m_tag = 0;
    bool m_separatorVisible = true;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace platform
