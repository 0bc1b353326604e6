#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

// What a table row and a grid item share: the reuse identifier, a content
// view for a subclass's widgets, the selected and highlighted states, a
// background colour and a tag.
class ReusableCell : public QWidget
{
    Q_OBJECT

public:
    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    [[nodiscard]] QWidget *contentView() const { return m_contentView; }

    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Runs before the cell is handed out again.
    virtual void prepareForReuse();

protected:
    ReusableCell(const QString &reuseIdentifier, const QColor &backgroundColor, QWidget *parent);

    void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }
    // Makes `view` the cell's own, kept in `slot`; the view it replaces goes.
    void ownView(QPointer<QWidget> &slot, QWidget *view);
    // The selected or highlighted state changed.
    virtual void selectionLookChanged() { update(); }

private:
    QString m_reuseIdentifier;
    QWidget *const m_contentView;
    QColor m_backgroundColor;
    int m_tag = 0;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace platform
