#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"
#include "ui/THCPhotoModel.h"
#include "ui/THCZoomScrollView.h"

#include <QList>
#include <QPointer>
#include <QPushButton>

#include <limits>

class QLabel;
class THCPhotoBrowser;

class THCPhotoBrowserDelegate
{
public:
    virtual ~THCPhotoBrowserDelegate() = default;
    // Answer -1 to leave the count to the photo array.
    virtual int numberOfPhotosInPhotoBrowser(THCPhotoBrowser *browser) { return -1; }
    // Answer null to leave the item to the photo array.
    virtual THCPhotoModelPtr photoBrowser(THCPhotoBrowser *browser, int photoAtIndex) { return {}; }
};

// The full-screen viewer a tapped thumbnail opens: it zooms out of the
// thumbnail, pages between the pictures of the group (only the pages in
// view exist, plus at most two waiting for reuse), shows "n/m", saves the
// shown picture to the photo library and zooms back into the thumbnail on a
// single tap. Pushed inside a navigation stack it skips the zooms, the label
// and the save button.
class THCPhotoBrowser : public platform::ViewController,
                        public platform::ScrollViewDelegate,
                        public THCZoomScrollViewDelegate
{
    Q_OBJECT

public:
    static const QString kSaveTitle;     // "保存"
    static const QString kSaveSucceeded; // "保存成功"
    static const QString kSaveFailed;    // "保存失败"
    static constexpr int kMaxPooledPages = 2;

    explicit THCPhotoBrowser(QWidget *parent = nullptr);
    ~THCPhotoBrowser() override;

    [[nodiscard]] QList<THCPhotoModelPtr> photoArray() const { return m_photoArray; }
    void setPhotoArray(const QList<THCPhotoModelPtr> &photos);
    void setDelegate(THCPhotoBrowserDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    [[nodiscard]] int currentItemIndex() const { return m_currentItemIndex; }
    [[nodiscard]] qreal interitemSpacing() const { return m_interitemSpacing; }
    void setInteritemSpacing(qreal spacing) { m_interitemSpacing = spacing; }
    [[nodiscard]] int presnetAnimateDuration() const { return m_presentMs; }
    void setPresnetAnimateDuration(int milliseconds) { m_presentMs = milliseconds; }
    [[nodiscard]] int dismissAnimateDuration() const { return m_dismissMs; }
    void setDismissAnimateDuration(int milliseconds) { m_dismissMs = milliseconds; }
    [[nodiscard]] platform::ViewController *fromViewController() const { return m_fromViewController; }

    void presentFromViewController(platform::ViewController *controller, int index);
    void reloadData();
    void dismiss(bool animated);
    [[nodiscard]] int numberOfPhotos();
    [[nodiscard]] THCPhotoModelPtr photoAtIndex(int index);

    // The full-screen frame of an image of that size in the view.
    [[nodiscard]] QRectF fullScreenFrame(const QSizeF &imageSize) const;

    // Views, for subclasses and tests.
    [[nodiscard]] platform::ScrollView *pagingScrollView() const { return m_pagingScrollView; }
    [[nodiscard]] QLabel *pagingLabel() const { return m_pagingLabel; }
    [[nodiscard]] QPushButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] QList<THCZoomScrollView *> visiblePages() const;
    [[nodiscard]] int reusablePageCount() const { return int(m_reusablePages.size()); }
    [[nodiscard]] THCZoomScrollView *visiblePage(int index) const;
    [[nodiscard]] bool isTransitioning() const { return m_transitionImageView != nullptr; }

    // Hooks of subclasses.
    virtual void pageIndexChange(int index) {}
    virtual void saveButtonClicked();
    void zoomScrollView(THCZoomScrollView *page, const QPointF &singleTap, bool isInImageView) override;
    void zoomscrollviewDoubleTapInImageView(THCZoomScrollView *page, const QPointF &location) override {}
    void zoomscrollviewLoadState(THCZoomScrollView *page, bool success) override {}

    void scrollViewDidScroll(platform::ScrollView *scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView *scrollView) override;

    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::Portrait;
    }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    [[nodiscard]] bool isInNavigationStack() const;
    void photoSavedToPhotosAlbum(bool succeeded);

private:
    void layoutPager();
    void tilePages();
    void scrollToIndex(int index);
    void updatePagingLabel();
    void runOpeningZoom();
    [[nodiscard]] QImage cachedPicture(const THCPhotoModelPtr &item) const;

    QList<THCPhotoModelPtr> m_photoArray;
    platform::WeakDelegate<THCPhotoBrowserDelegate> m_delegate;
    int m_currentIndex = 0;
    int m_currentItemIndex = 0;
    qreal m_interitemSpacing = 10;
    int m_presentMs = 350;
    int m_dismissMs = 250;
    QPointer<platform::ViewController> m_fromViewController;
    int m_photoCount = std::numeric_limits<int>::max();

    platform::ScrollView *m_pagingScrollView = nullptr;
    QLabel *m_pagingLabel = nullptr;
    QPushButton *m_saveButton = nullptr;
    QList<THCZoomScrollView *> m_visiblePages;
    QList<THCZoomScrollView *> m_reusablePages;
    QPointer<QWidget> m_snapshot;
    QPointer<QWidget> m_transitionImageView;
    bool m_rotating = false;
    bool m_preStatusBarHidden = false;
};
