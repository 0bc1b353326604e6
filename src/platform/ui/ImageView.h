#pragma once

#include "platform/foundation/Error.h"

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {

// Shows an image, scaled by its content mode; loads one from a URL through
// the shared image cache, showing a placeholder meanwhile (and after a
// failure). A newer image or URL replaces an older load, whose answer is
// then dropped.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };
    using Completion = std::function<void(const QImage &image, const std::optional<Error> &error)>;

    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QImage &image, QWidget *parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    [[nodiscard]] ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    [[nodiscard]] qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    void setBorder(qreal width, const QColor &color);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    // Off by default, as on the phone; on, taps emit tapped().
    void setUserInteractionEnabled(bool enabled);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setImageWithURL(const QUrl &url, const QImage &placeholder = {}, Completion completion = {});
    [[nodiscard]] QUrl imageURL() const { return m_url; }
    // Pictures loaded from a URL afterwards are decoded to fit `points` at the
    // screen's pixel ratio, for a view drawing them smaller than they are sent.
    // Empty (the default) keeps the whole picture: leave it so wherever
    // image() feeds a full-size view, a save or an upload.
    void setDecodeSize(QSize points) { m_decodeSize = points; }
    [[nodiscard]] QSize decodeSize() const { return m_decodeSize; }
    // Stops waiting for the current load (its answer is dropped).
    void cancelCurrentImageLoad();

    // The image's size in points (its natural size).
    [[nodiscard]] QSize sizeHint() const override;
    void sizeToFit();

signals:
    void tapped();
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void display(const QImage &image);

    QImage m_image;
    QUrl m_url;
    QSize m_decodeSize;
    QColor m_backgroundColor{Qt::transparent};
    QColor m_borderColor;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    qreal m_cornerRadius = 0;
    qreal m_borderWidth = 0;
    int m_generation = 0;
    int m_tag = 0;
    bool m_interactive = false;
    bool m_pressed = false;
};

} // namespace platform
