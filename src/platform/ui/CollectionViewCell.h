#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

// One item of a grid. Subclasses put their widgets into contentView().
class CollectionViewCell : public QWidget
{
    Q_OBJECT

public:
    explicit CollectionViewCell(const QString &reuseIdentifier = {}, QWidget *parent = nullptr);

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }
    [[nodiscard]] QWidget *contentView() const { return m_contentView; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    void setBackgroundColor(const QColor &color);
    // Owned; drawn behind the content, and the selected one while selected.
    void setBackgroundView(QWidget *view);
    void setSelectedBackgroundView(QWidget *view);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    virtual void prepareForReuse();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateBackground();

    QString m_reuseIdentifier;
    QWidget *const m_contentView;
    QPointer<QWidget> m_backgroundView;
    QPointer<QWidget> m_selectedBackgroundView;
    QColor m_backgroundColor{Qt::transparent};
    int m_tag = 0;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace platform
