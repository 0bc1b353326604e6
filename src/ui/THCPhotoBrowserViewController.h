/*
 * Declares the viewer for one album day's photos as a single class that is both the browser and a
 * THCPhotoBrowserDelegate. Page changes and taps can therefore be handled by the object that also
 * holds the bars, the like and save buttons and the uploader's labels. The flags for hidden bars
 * and for a praise change in progress sit beside those views, and the getters expose both without
 * changing them.
 */
#pragma once

#include "ui/LQClassPhotoModel.h"
#include "ui/THCPhotoBrowser.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace platform {
// Only pointers to these types appear here, so declarations are enough; a source file that calls
// into them must include their own headers.
class ImageView;
class NavigationBar;
class NavigationController;
class NavigationItem;
}

// The photos of one album day, pushed on a navigation stack: its own
// translucent bar with the day, a tool bar with save and like, and the
// uploader's summary; a single tap hides or shows them all.
class THCPhotoBrowserViewController final : public THCPhotoBrowser, public THCPhotoBrowserDelegate
{
    Q_OBJECT

public:
    // Defined in a source file and built at run time, so these strings must not be read while
    // another file's static objects are being initialised.
    static const QString kLikeTitle;   // "喜欢"
    static const QString kLikeAction;  // "photoAlbum_addByPraiseCount.action"
    static const QString kUnlikeAction; // "photoAlbum_reductByPraiseCount.action"
    static constexpr int kToolBarHeight = 45;
    static constexpr int kBarHeight = 64;

    explicit THCPhotoBrowserViewController(QWidget *parent = nullptr);
    ~THCPhotoBrowserViewController() override;

    [[nodiscard]] QString navTitle() const { return m_navTitle; }
    void setNavTitle(const QString &title);
    void backBtnClicked();
    void likeBtnAction();
    void requestAddByPraiseCount();
    void requestReductByPraiseCount();
    void setLikeCount(qint64 count);
    void setSummaryDetilLabelText(const QString &text);
    [[nodiscard]] bool maskViewHiden() const { return m_maskViewHiden; }
    void setMaskViewHiden(bool hidden);
    [[nodiscard]] bool isChangingPraiseCount() const { return m_isChangingPraiseCount; }

    [[nodiscard]] platform::NavigationBar *navigationBar() const { return m_navigationBar; }
    [[nodiscard]] QWidget *toolBarView();
    [[nodiscard]] QWidget *summaryView();
    [[nodiscard]] QLabel *likeCountLabel() const { return m_likeCountLabel; }
    [[nodiscard]] QPushButton *likeBtn() const { return m_likeBtn; }
    [[nodiscard]] QPushButton *saveIcon() const { return m_saveIcon; }
    [[nodiscard]] platform::ImageView *headImageView() const { return m_headImageView; }
    [[nodiscard]] QLabel *summaryNickLabel() const { return m_summaryNickLabel; }
    [[nodiscard]] QLabel *summaryDetilLabel() const { return m_summaryDetilLabel; }
    [[nodiscard]] static QUrl headImageAddress(const QString &headImageUrl);

    // The delegate's side of the browser: these overrides are called with the new page index or
    // the tapped page.
    void pageIndexChange(int index) override;
    void zoomScrollView(THCZoomScrollView *page, const QPointF &singleTap, bool isInImageView) override;
    // Deliberately empty body: a double tap in the image changes nothing in the bars or the
    // summary.
    void zoomscrollviewDoubleTapInImageView(THCZoomScrollView *page, const QPointF &location) override {}

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildNavigationBar();
    void changePraise(bool like);
    void fade(QWidget *view, bool show);

    QString m_navTitle;
    // The view pointers start null and the inline getters return them as they are, so a caller may
    // receive null before the views are built.
    platform::NavigationBar *m_navigationBar = nullptr;
    platform::NavigationItem *m_customNavigationItem = nullptr;
    QWidget *m_toolBarView = nullptr;
    QLabel *m_likeCountLabel = nullptr;
    QPushButton *m_likeBtn = nullptr;
    QPushButton *m_saveIcon = nullptr;
    QWidget *m_summaryView = nullptr;
    platform::ImageView *m_headImageView = nullptr;
    QLabel *m_summaryNickLabel = nullptr;
    QLabel *m_summaryDetilLabel = nullptr;
    bool m_maskViewHiden = false;
    bool m_isChangingPraiseCount = false;
    bool m_barWasHidden = false;
    // Held weakly: it turns null when the navigation controller is destroyed, so test it before
    // each use.
    QPointer<platform::NavigationController> m_stack;
};
