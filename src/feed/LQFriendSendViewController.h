#pragma once

#include "feed/FeedDelegates.h"
#include "ui/CommonViewController.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/Outbox.h"
#include "ui/THCTagView.h"
#include "video/LQVideoCaptureViewController.h"

#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
namespace platform {
class ImageView;
}

// Writing a class-circle post: text, up to nine pictures, the classes that
// see it or "仅自己可见", and one outside platform to share to. "发表"
// checks the input, hands the post to the timeline and closes once the post
// is kept on the phone.
class LQFriendSendViewController final : public CommonViewController,
                                         public LQSelectClassViewControllerDelegate,
                                         public THCTagViewDelegate,
                                         public THCAssetsPickerControllerDelegate,
                                         public LQVideoCaptureViewControllerDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("班级圈");
    static inline const QString kEmpty = QStringLiteral("发表不能为空");
    static inline const QString kNoClass = QStringLiteral("没有加入班级，无法发布班级圈说说");
    static inline const QString kTooMany = QStringLiteral("最多可选9张图片");
    static inline const QString kOnlySelf = QStringLiteral("仅自己可见");
    static constexpr int kMaxPictures = 9;

    explicit LQFriendSendViewController(QWidget *parent = nullptr);
    ~LQFriendSendViewController() override;

    void setDelegate(SendDiscussViewControllerDelegate *delegate) { m_delegate = delegate; }
    // A kept post that did not go, opened again to edit: what it holds is
    // shown, and sending replaces it.
    void setLetter(const Outbox::Letter &letter) { m_letter = letter; }

    [[nodiscard]] QTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QLabel *noteLabel() const { return m_noteLabel; }
    [[nodiscard]] QPushButton *addBtn() const { return m_addBtn; }
    [[nodiscard]] QList<QPushButton *> shareButtons() const { return {m_weixinBtn, m_qqBtn, m_xinBtn}; }
    [[nodiscard]] QPushButton *visibilityRow() const { return m_visibilityRow; }
    [[nodiscard]] QLabel *onlyLabel() const { return m_onlyLabel; }
    [[nodiscard]] THCTagView *tagView() const { return m_tagView; }
    [[nodiscard]] const QVariantList &assetses() const { return m_assetses; }
    [[nodiscard]] QList<QPushButton *> closeButtons() const;
    [[nodiscard]] int sharePlatform() const { return m_sharePlatform; }
    [[nodiscard]] QList<ClassModel> selectedClassArray() const { return m_selectedClassArray; }

    // Adds pictures as the camera or the album gives them.
    void appendPictures(const QList<QImage> &pictures);
    void rightItemClicked();
    void goBack() override;

    void selectClassViewController(LQSelectClassViewController *picker, const QList<ClassModel> &selectedClass) override;
    void selectClassViewController(LQSelectClassViewController *picker) override;
    void tagView(THCTagView *tagView, int removeItemAtIndex) override;
    void assetsPickerController(THCAssetsPickerController *picker,
                                const QList<platform::PhotoAsset> &didFinishPickingAssets) override;
    // A recorded clip: it takes the add cell's place until its preview is deleted.
    void VideoCaptureViewControllerVideoPathThumbnail(LQVideoCaptureViewController *controller,
                                                      const QString &videoPath, const QImage &thumbnail) override;
    [[nodiscard]] QString videoPath() const { return m_videoPath; }
    [[nodiscard]] QWidget *videoPreview() const { return m_videoPreview; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addBtnClick();
    void layoutSelectedImages();
    void resizeFooter();
    void choosePlatform(int platform);
    void selectedButtonClicked();
    void applyLetter();

    QScrollArea *const m_scroll;
    QWidget *const m_page;
    QWidget *const m_headView;
    QTextEdit *const m_textView;
    QLabel *const m_noteLabel; // the placeholder, over the text
    QPushButton *const m_addBtn;
    QWidget *const m_footView;
    QPushButton *const m_weixinBtn;
    QPushButton *const m_qqBtn;
    QPushButton *const m_xinBtn;
    QPushButton *const m_visibilityRow;
    THCTagView *const m_tagView;
    QLabel *const m_onlyLabel;
    QList<QWidget *> m_imageViewArray;
    QVariantList m_assetses; // QImages in grid order
    QList<ClassModel> m_selectedClassArray;
    SendDiscussViewControllerDelegate *m_delegate = nullptr; // the timeline below on the stack
    int m_sharePlatform = 0;
    std::optional<Outbox::Letter> m_letter;
    bool m_onlySelf = false;
    QString m_videoPath;
    QImage m_videoThumbnail;
    QPointer<QWidget> m_videoPreview;
};
