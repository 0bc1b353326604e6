#pragma once

#include "feed/AlbumPictures.h"

#include "feed/AlbumDelegates.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/WeakDelegate.h"
#include "ui/CommonViewController.h"
#include "ui/LQSelectSingleClassViewController.h"
#include "ui/Outbox.h"

#include <QList>
#include <QVariantList>

class QLabel;
class QPushButton;
class QScrollArea;

namespace platform {
class BarButtonItem;
class ImageView;
class Switch;
}

// "添加图片": one to nine pictures from the camera or the photo library,
// each with an optional description, the class and the watermark switch.
// "发表" hands everything to the album, which uploads and saves.
class LQClassPhotoAddViewController final : public CommonViewController,
                                            public SelectSingleClassViewControllerDelegate,
                                            public PhotoDesViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kMaxPictures = 9;
    static constexpr int kStripTagBase = 5000;

    explicit LQClassPhotoAddViewController(QWidget *parent = nullptr);
    ~LQClassPhotoAddViewController() override;

    void setDelegate(ClassPhotoAddViewControllerDelegate *delegate) { m_delegate.set(delegate); }
    void setSelectClass(const QString &name) { m_selectClass = name; }
    [[nodiscard]] QString selectClass() const { return m_selectClass; }
    void setSelectedIndexpath(const platform::IndexPath &path) { m_selectedIndexpath = path; }
    // A kept upload that did not go, opened again to edit: what it holds is
    // shown, and sending replaces it.
    void setLetter(const Outbox::Letter &letter) { m_letter = letter; }
    [[nodiscard]] platform::IndexPath selectedIndexpath() const { return m_selectedIndexpath; }

    [[nodiscard]] const QVariantList &assetses() const { return m_assetses; }
    [[nodiscard]] const QStringList &desImgArray() const { return m_desImgArray; }
    [[nodiscard]] QWidget *headView() const { return m_page.head; }
    [[nodiscard]] QPushButton *addBtn() const { return m_page.add; }
    [[nodiscard]] platform::Switch *waterSwitch() const { return m_waterSwitch; }
    [[nodiscard]] QLabel *classLabel() const { return m_classLabel; }
    [[nodiscard]] QPushButton *classButton() const { return m_classButton; }
    [[nodiscard]] platform::BarButtonItem *publishItem() const { return m_page.publish; }
    [[nodiscard]] const QList<platform::ImageView *> &imageViewArray() const { return m_imageViewArray; }
    // The close button and description strip of picture i.
    [[nodiscard]] QPushButton *closeButton(int index) const;
    [[nodiscard]] QPushButton *descriptionStrip(int index) const;

    void addBtnClick();
    // A camera picture (nine at most).
    void addCameraImage(const QImage &image);
    // Library photos (paths), nine at most in all.
    void addLibraryPhotos(const QStringList &paths);
    void layoutSelectedImages();
    void imageCloseButton(int index);
    void tapAction(int index);
    void selectedButtonClicked();
    void rightItemClicked();

    void selectClassViewController(LQSelectSingleClassViewController *picker, const QString &selectedClass,
                                   const platform::IndexPath &withSelectIndexPath) override;
    void photoDesViewController(LQPhotoDesViewController *screen, const QString &sureBtnClickWithDesString,
                                quint64 andSelectImgDesIndex) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configView();
    void resizeHeadViewimgsCount(int count);
    [[nodiscard]] int side() const;

    platform::WeakDelegate<ClassPhotoAddViewControllerDelegate> m_delegate;
    QString m_selectClass;
    std::optional<Outbox::Letter> m_letter;
    platform::IndexPath m_selectedIndexpath{0, 0};
    QVariantList m_assetses;
    QVariantList m_assetsSelect;
    QStringList m_desImgArray;
    QList<platform::ImageView *> m_imageViewArray;

    AlbumPictures::ComposePage m_page;
    QWidget *m_footView = nullptr;
    platform::Switch *m_waterSwitch = nullptr;
    QLabel *m_classLabel = nullptr;
    QPushButton *m_classButton = nullptr;
};
