#pragma once

#include "feed/AlbumDelegates.h"
#include "feed/FeedSupport.h"
#include "platform/ui/CollectionView.h"
#include "service/ClassModel.h"
#include "ui/CommonViewController.h"
#include "ui/LQClassPhotosModel.h"
#include "ui/ListPulls.h"
#include "ui/Outbox.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>

class ClassChooserTitle;
class QPushButton;

namespace platform {
class BarButtonItem;
class RefreshFooter;
class RefreshHeader;
}

// A class album: the photos the class's teachers uploaded, in sections of
// one day, newest first, with the add cell first. The teacher switches
// classes in the title, pulls for newer and older pages, opens a day in the
// album viewer, and in edit mode deletes or shares ticked photos. The
// upload and the share are run here once their screens have closed.
class LQClassPhotoViewController final : public CommonViewController,
                                         public platform::CollectionViewDataSource,
                                         public platform::CollectionViewDelegate,
                                         public ClassPhotoAddViewControllerDelegate,
                                         public ClassPhotoShareViewControllerDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("班级相册");
    static inline const QString kFindAction = QStringLiteral("photoAlbum_findByClassId.action");
    static inline const QString kDeleteAction = QStringLiteral("photoAlbum_delByPhotoAlbumIds.action");
    static inline const QString kSaveAction = QStringLiteral("photoAlbum_saves.action");
    static inline const QString &kPublishAction = FeedSupport::kPublishAction;
    static inline const QString kShareText =
        QStringLiteral("我在岚河云苑（最专业幼儿园教育互动云平台）上发表了一条育儿秘籍，欢迎点击查看！");
    static constexpr int kPageSize = 30;
    // The waits before a refresh or a further page is asked for.
    static inline int refreshDelayMs = 2000;

    explicit LQClassPhotoViewController(QWidget *parent = nullptr);
    ~LQClassPhotoViewController() override;

    [[nodiscard]] const QList<LQClassPhotosModel> &photoList() const { return m_photoList; }
    [[nodiscard]] bool isData() const { return m_isData; }
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] QString today() const { return m_today; }
    [[nodiscard]] bool isEditor() const { return m_isEditor; }
    [[nodiscard]] const QList<LQClassPhotoPtr> &chooseArray() const { return m_chooseArray; }
    [[nodiscard]] QString selectClassId() const { return m_selectClassId; }
    [[nodiscard]] QString selectClass() const { return m_selectClass; }
    [[nodiscard]] const ClassModel &selectedClass() const { return m_selectedClass; }
    [[nodiscard]] quint64 selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] QString shareTalkRecordId() const { return m_shareTalkRecordId; }
    // The public page of the post published last.
    [[nodiscard]] QUrl shareLink() const;
    [[nodiscard]] bool isFetching() const { return m_fetching > 0; }
    [[nodiscard]] platform::CollectionView *collectionView() const { return m_collectionView; }
    [[nodiscard]] ClassChooserTitle *titleView() const { return m_titleView; }
    [[nodiscard]] platform::BarButtonItem *rightItem() const { return m_rightItem; }
    [[nodiscard]] QWidget *fontView() const { return m_fontView; }
    [[nodiscard]] QPushButton *deleteButton() const { return m_deleteButton; }
    [[nodiscard]] QPushButton *shareButton() const { return m_shareButton; }
    [[nodiscard]] platform::RefreshHeader *refreshHeader() const { return m_header; }
    [[nodiscard]] platform::RefreshFooter *refreshFooter() const { return m_footer; }

    void loadHttpDataWithClassId(const QString &classId);
    void loadHttpNewData();
    void loadHttpMoreData();
    // Days of a further page merged into the days shown: a day never twice.
    [[nodiscard]] static QList<LQClassPhotosModel> photoList(QList<LQClassPhotosModel> existing,
                                                             QList<LQClassPhotosModel> withDataList);
    void chooseClassAtIndex(int index);
    void rightItemClicked();
    void cancelRightItemClick();
    void delBtnClick();
    void shareBtnClick();
    // The composer over the album, empty or holding a kept upload to edit.
    void openAddComposer(const std::optional<Outbox::Letter> &letter);
    // The post body: pretty JSON with its line feeds taken out.
    [[nodiscard]] static QString composeContentWithText(const QString &text, const QStringList &originalImageArray,
                                                        const QStringList &thumbnailImageArray);

    QString sendClassId(const QString &classId, const QVariantList &imgsArray, const QStringList &desImgArray,
                        const QString &className, bool isWatermask, const QString &replacing = {}) override;
    QString sharePhotoDes(const QString &text, const QVariantList &images, const QStringList &imagesPhotoPath,
                          quint64 shareIndex, const QString &permissionType, const QList<ClassModel> &classArray,
                          const QString &replacing = {}) override;
    // The share composer over the album, holding a kept post to edit.
    void openShareComposer(const Outbox::Letter &letter);

    int numberOfSectionsInCollectionView(platform::CollectionView *collectionView) override;
    int numberOfItemsInSection(platform::CollectionView *collectionView, int section) override;
    platform::CollectionViewCell *cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                         const platform::IndexPath &indexPath) override;
    QWidget *viewForHeaderInSection(platform::CollectionView *collectionView, int section) override;
    void didSelectItemAtIndexPath(platform::CollectionView *collectionView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    [[nodiscard]] Outbox::Sent whenAlbumSent();
    [[nodiscard]] Outbox::Sent whenShared();
    void configView();
    void setChooseClassTitleView();
    void requestPage(ListPulls::Page page, const QString &classId, int start);
    void applyPage(ListPulls::Page page, const QJsonObject &reply);
    void layoutEditMode(bool animated);
    void deleteChosenPhotos();
    void openViewer(const platform::IndexPath &indexPath);
    void shareOutside();
    // The class the album now shows, everywhere it is kept at once.
    void showClass(int index);
    [[nodiscard]] LQClassPhotoPtr photoAt(const platform::IndexPath &indexPath) const;

    QList<LQClassPhotosModel> m_photoList;
    bool m_isData = false;
    int m_total = 0;
    QString m_today;
    bool m_isEditor = false;
    QList<LQClassPhotoPtr> m_chooseArray;
    QStringList m_classList;
    QString m_selectClassId;
    QString m_selectClass;
    ClassModel m_selectedClass;
    quint64 m_selectedIndex = 0;
    QString m_shareTalkRecordId;
    QString m_shareToken;
    qint64 m_sharePlatform = 0;
    int m_fetching = 0;
    quint64 m_pageGeneration = 0;

    ClassChooserTitle *m_titleView = nullptr;
    platform::CollectionView *m_collectionView = nullptr;
    QWidget *m_fontView = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_shareButton = nullptr;
    platform::BarButtonItem *m_rightItem = nullptr;
    platform::RefreshHeader *m_header = nullptr;
    platform::RefreshFooter *m_footer = nullptr;
};
