/*
 * Composes a class circle post out of photos ticked in the album. The album fills it through
 * setters that do nothing but store their value, and then pushes it; a kept letter can take the
 * place of ticked photos. The class picker and the tag view report back through the delegate
 * interfaces implemented here, while m_delegate points at whoever opened the screen. Pictures,
 * chosen classes, the private switch and the outside platform are kept as separate members, most
 * of them readable through the const accessors.
 */
#pragma once

#include "feed/AlbumPictures.h"

#include "feed/AlbumDelegates.h"
#include "platform/ui/WeakDelegate.h"
#include "service/ClassModel.h"
#include "ui/CommonViewController.h"
#include "ui/Outbox.h"
#include "ui/LQClassPhotosModel.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/THCTagView.h"

#include <QVariantList>

class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;

namespace platform {
class BarButtonItem;
class ImageView;
}

// "班级圈" from the album: the ticked album photos, pictures added from the
// camera or the library (nine in all), a text, the classes or "仅自己可见"
// and one outside platform, handed back to the album on "发表".
class LQClassPhotoShareViewController final : public CommonViewController,
                                              public LQSelectClassViewControllerDelegate,
                                              public THCTagViewDelegate
{
    Q_OBJECT

public:
    // kTooMany spells out the same nine in its text, so the two have to change together. The album
    // holds to the limit as well: its share button turns away ten or more ticked photos before
    // this screen is created.
    static constexpr int kMaxPictures = 9;
    static constexpr int kAddedTagBase = 10;
    static inline const QString kTooMany = QStringLiteral("最多可分享9张图片");
    static inline const QString kPrivate = QStringLiteral("PRIVATE");

    explicit LQClassPhotoShareViewController(QWidget *parent = nullptr);
    ~LQClassPhotoShareViewController() override;

    void setDelegate(ClassPhotoShareViewControllerDelegate *delegate) { m_delegate.set(delegate); }
    // Copies the list but not the photos: the entries are pointers to the objects the album's grid
    // also shows.
    void setImagesArray(const QList<LQClassPhotoPtr> &photos) { m_imagesArray = photos; }
    void setSelectedClass(const ClassModel &model) { m_selectedClass = model; }
    // A kept post that did not go, opened again to edit: what it holds is
    // shown, and sending replaces it.
    void setLetter(const Outbox::Letter &letter) { m_letter = letter; }

    // This and the two list accessors below return references to the members themselves, so a
    // caller that needs the value after the screen is gone must copy it.
    [[nodiscard]] const QStringList &imagesphotopath() const { return m_imagesphotopath; }
    [[nodiscard]] const QVariantList &assetses() const { return m_assetses; }
    [[nodiscard]] const QList<ClassModel> &selectedClassArray() const { return m_selectedClassArray; }
    [[nodiscard]] qint64 sharePlatform() const { return m_sharePlatform; }
    [[nodiscard]] QTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QPushButton *addBtn() const { return m_page.add; }
    [[nodiscard]] platform::BarButtonItem *publishItem() const { return m_page.publish; }
    [[nodiscard]] QList<QPushButton *> shareButtons() const { return m_shareButtons; }
    [[nodiscard]] QPushButton *visibilityButton() const { return m_visibilityButton; }
    [[nodiscard]] THCTagView *tagView() const { return m_tagView; }
    [[nodiscard]] QLabel *onlyLabel() const { return m_onlyLabel; }
    // The close button of the picture in grid cell i + 1.
    [[nodiscard]] QPushButton *closeButton(int index) const;

    void addBtnClick();
    void addCameraImage(const QImage &image);
    // Library photos (paths), nine pictures at most in the post.
    void addLibraryPhotos(const QStringList &paths);
    void layoutSelectedImages();
    void imageCloseButton(int tag);
    void chooseSharePlatform(int platform);
    void seeButtonClicked();
    void rightItemClicked();

    void selectClassViewController(LQSelectClassViewController *picker, const QList<ClassModel> &selectedClass) override;
    void selectClassViewController(LQSelectClassViewController *picker) override;
    void tagView(THCTagView *tagView, int removeItemAtIndex) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configView();
    void showClasses();
    [[nodiscard]] int side() const;

    platform::WeakDelegate<ClassPhotoShareViewControllerDelegate> m_delegate;
    QList<LQClassPhotoPtr> m_imagesArray;
    ClassModel m_selectedClass;
    QStringList m_imagesphotopath;
    QVariantList m_assetsSelect;
    QVariantList m_assetses;
    QList<ClassModel> m_selectedClassArray;
    bool m_onlyMe = false;
    // Without a value the post is a new one; with a value it is a kept one being edited.
    std::optional<Outbox::Letter> m_letter;
    // 0 stands for no outside platform. The album maps 1, 2 and 3 to share kit keys and treats any
    // other number as none.
    qint64 m_sharePlatform = 0;

    // The widget pointers start out null, so code that may run before the page is built has to
    // test them.
    QTextEdit *m_textView = nullptr;
    QLabel *m_noteLabel = nullptr;
    QList<platform::ImageView *> m_imageViewArray;
    AlbumPictures::ComposePage m_page;
    QWidget *m_footView = nullptr;
    QList<QPushButton *> m_shareButtons;
    QPushButton *m_visibilityButton = nullptr;
    THCTagView *m_tagView = nullptr;
    QLabel *m_onlyLabel = nullptr;
};
