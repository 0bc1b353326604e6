#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

// One item of a navigation bar: a title, an image, a custom widget or a
// fixed space. A custom widget is owned by the item (deleted with it unless
// something else deleted it first).
class BarButtonItem final : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit BarButtonItem(const QString &title, Action action = {}, QObject *parent = nullptr);
    explicit BarButtonItem(const QImage &image, Action action = {}, QObject *parent = nullptr);
    explicit BarButtonItem(QWidget *customView, QObject *parent = nullptr);
    ~BarButtonItem() override;

    [[nodiscard]] static BarButtonItem *fixedSpace(int width, QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title);
    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    [[nodiscard]] QWidget *customView() const { return m_customView; }
    [[nodiscard]] bool isFixedSpace() const { return m_fixedSpace; }
    [[nodiscard]] int width() const { return m_width; }
    void setWidth(int width);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Colour and font of a title item; invalid/unset means the bar's tint and 17 px.
    [[nodiscard]] QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    [[nodiscard]] int fontSize() const { return m_fontSize; }
    void setFontSize(int size);

    void setAction(Action action) { m_action = std::move(action); }
    // What a tap on the item does.
    void trigger();

signals:
    void triggered();
    void changed();

private:
    QString m_title;
    QImage m_image;
    QPointer<QWidget> m_customView;
    Action m_action;
    QColor m_titleColor;
    int m_fontSize = 17;
    int m_width = 0;
    int m_tag = 0;
    bool m_fixedSpace = false;
    bool m_enabled = true;
};

} // namespace platform
