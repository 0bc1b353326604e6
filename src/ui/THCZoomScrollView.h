#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/WeakDelegate.h"
#include "ui/THCPhotoModel.h"

#include <QPointer>
#include <QEvent>
#include <QWidget>

class QLabel;
class QTimer;
class QVariantAnimation;
class THCZoomScrollView;

namespace platform {
class ImageView;
class ScrollView;
}

class THCZoomScrollViewDelegate
{
public:
    virtual ~THCZoomScrollViewDelegate() = default;
    // `location` in the page's coordinates.
    virtual void zoomScrollView(THCZoomScrollView *page, const QPointF &singleTap, bool isInImageView) {}
    virtual void zoomscrollviewDoubleTapInImageView(THCZoomScrollView *page, const QPointF &location) {}
    virtual void zoomscrollviewLoadState(THCZoomScrollView *page, bool success) {}
};

// One page of a photo pager: fits its picture to the page, zooms between
// 1x and 2.5x (double tap, ctrl + wheel), loads from a URL with a round
// progress indicator and shows a failure hint that a tap turns into a retry.
// While not zoomed, drags go on to the pager around it.
class THCZoomScrollView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kMinimumZoomScale = 1.0;
    static constexpr qreal kMaximumZoomScale = 2.5;
    static const QString kLoadFailedText; // "抱歉，图片加载失败了"

    explicit THCZoomScrollView(QWidget *parent = nullptr);
    ~THCZoomScrollView() override;

    [[nodiscard]] platform::ImageView *imageView() const { return m_imageView; }
    [[nodiscard]] int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    void setActionDelgate(THCZoomScrollViewDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] THCZoomScrollViewDelegate *actionDelgate() const { return m_delegate.get(); }

    [[nodiscard]] THCPhotoModelPtr photoModel() const { return m_photoModel; }
    // Starts loading the item's full picture.
    void setPhotoModel(const THCPhotoModelPtr &model);
    [[nodiscard]] platform::PhotoAsset asset() const { return m_asset; }
    // Shows a photo-library picture at the page's pixel size.
    void setAsset(const platform::PhotoAsset &asset);
    // The pixel size an asset is asked for: page size x whole screen scale.
    [[nodiscard]] QSize assetTargetSize() const;

    void setImage(const QImage &image);
    void prepareForReuse();
    [[nodiscard]] QRectF frameForImageView();
    [[nodiscard]] QRectF zoomRectForScale(qreal scale, const QPointF &center) const;
    void zoomScrollViewWillRotate();
    void loadImageResultHandle(bool success);

    [[nodiscard]] bool loadImageFailed() const { return m_loadImageFailed; }
    [[nodiscard]] bool isZooming() const { return m_isZooming; }
    [[nodiscard]] QRectF imageViewFrame() const;
    [[nodiscard]] QWidget *progressView() const { return m_progressView; }
    [[nodiscard]] QLabel *hintLabel() const { return m_hintLabel; }
    [[nodiscard]] platform::ImageView *hintImageView() const { return m_hintImageView; }

    [[nodiscard]] qreal zoomScale() const { return m_zoomScale; }
    // Clamped to 1 ... 2.5; keeps the point at `anchor` (page coordinates) in place.
    void setZoomScale(qreal scale, const QPointF &anchor = {});
    // `rect` in the picture's unzoomed coordinates.
    void zoomToRect(const QRectF &rect, bool animated);
    [[nodiscard]] QPointF contentOffset() const { return m_contentOffset; }
    void setContentOffset(const QPointF &offset);
    [[nodiscard]] QSizeF contentSize() const { return m_contentSize; }
    [[nodiscard]] bool isZoomAnimating() const;

    // What a tap at a point of the page does (the image's taps wait for a
    // possible second tap).
    void tapAt(const QPointF &point);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutImage();
    void applyZoom(qreal scale, const QPointF &offset);
    [[nodiscard]] QPointF clampedOffset(const QPointF &offset) const;
    [[nodiscard]] QPointF toImageViewPoint(const QPointF &pagePoint) const;
    [[nodiscard]] bool isInImageView(const QPointF &pagePoint) const;
    void singleTapOnImage(const QPointF &point);
    void doubleTapOnImage(const QPointF &point);
    void singleTapOnPage(const QPointF &point);
    void placeHints();
    void forward(QMouseEvent *event, QEvent::Type type);
    [[nodiscard]] bool isLandscape() const;

    platform::ImageView *const m_imageView;
    QWidget *const m_progressView;
    platform::ImageView *const m_hintImageView;
    QLabel *const m_hintLabel;
    QTimer *const m_singleTapTimer;
    platform::WeakDelegate<THCZoomScrollViewDelegate> m_delegate;
    THCPhotoModelPtr m_photoModel;
    platform::PhotoAsset m_asset;
    QPointer<QVariantAnimation> m_zoomAnimation;
    int m_index = 0;
    int m_loadGeneration = 0;
    int m_assetRequest = 0;
    bool m_loadImageFailed = false;
    bool m_isZooming = false;
    bool m_lastLandscape = false;
    bool m_zoomLayout = false;

    QRectF m_baseFrame;       // the fitted frame at 1x, content coordinates
    QSizeF m_contentSize;
    QPointF m_contentOffset;
    qreal m_zoomScale = 1.0;
    QPointF m_pendingTap;

    // Touch tracking.
    bool m_pressed = false;
    bool m_panning = false;
    bool m_forwarding = false;
    QPointF m_pressPos;
    QPointF m_pressOffset;
    QPointer<platform::ScrollView> m_pager;
};
