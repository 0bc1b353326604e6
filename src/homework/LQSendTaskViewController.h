/*
 * Holds the state of one homework while it is being composed, together with the delegate methods
 * through which the class, photo and video pickers deliver their results. The opener sets the
 * preset class or a kept letter before the view loads, because viewDidLoad builds the controls
 * from them. From then on the pickers and buttons change the members, and sendBtnClick reads them
 * to make the outbox letter. The static texts are shared with the publishing functions, which use
 * them without an instance.
 */
#pragma once

#include "service/ClassModel.h"
#include "ui/BaseImagePickerController.h"
#include "ui/BaseTableViewController.h"
#include "ui/ClassComposer.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/Outbox.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/THCTagView.h"
#include "video/LQSmallVideoView.h"
#include "video/LQVideoCaptureViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QLabel;
class QPushButton;
class QTextEdit;
class SendTaskViewControllerDelegate
{
public:
    virtual ~SendTaskViewControllerDelegate() = default;
};

// Publishes one homework to one or more classes: a type (three fixed ones
// or a custom one of at most four characters), a text and up to three
// photos or one clip. The screen checks the input, keeps the homework in the
// outbox and closes at once; the uploads and the publish go on behind it,
// report in the status banner and, failed, are offered again on the list.
class LQSendTaskViewController final : public BaseTableViewController,
                                       public LQSelectClassViewControllerDelegate,
                                       public THCTagViewDelegate,
                                       public THCAssetsPickerControllerDelegate,
                                       public LQVideoCaptureViewControllerDelegate
{
    Q_OBJECT

public:
    explicit LQSendTaskViewController(QWidget *parent = nullptr);
    ~LQSendTaskViewController() override;

    void setSelectClassIndex(qint64 index) { m_selectClassIndex = index; }
    void setSelectedClass(const std::optional<ClassModel> &selectedClass) { m_selectedClass = selectedClass; }
    void setDelegate(SendTaskViewControllerDelegate *delegate) { m_delegate = delegate; }
    // A kept homework that did not go, opened again to edit: what it holds
    // is shown, and sending replaces it.
    void setLetter(const Outbox::Letter &letter) { m_letter = letter; }
    // Offers on `list` the teacher's homework that did not go.
    static void offerUnsent(platform::ViewController *list);

    // Read from m_classes, which holds the one list of chosen classes; the composer keeps no copy
    // that could drift.
    [[nodiscard]] QList<ClassModel> selectedClassArray() const { return m_classes.classes(); }
    [[nodiscard]] QStringList taskTypeArray() const { return m_taskTypeArray; }
    [[nodiscard]] QString chosedTaskType() const { return m_chosedTaskType; }
    // Gives null for an index outside the list, and so for every index before the view has loaded.
    [[nodiscard]] QPushButton *typeButton(int index) const { return m_typeButtons.value(index); }
    [[nodiscard]] QPushButton *customTypeButton() const { return m_customButton; }
    [[nodiscard]] QTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QLabel *noteLabel() const { return m_noteLabel; }
    [[nodiscard]] QPushButton *addBtn() const { return m_addBtn; }
    [[nodiscard]] THCTagView *tagView() const { return m_classes.tags(); }
    [[nodiscard]] QPushButton *chooseClassButton() const { return m_chooseClass; }
    [[nodiscard]] const QVariantList &assetses() const { return m_assetses; }
    [[nodiscard]] QList<QWidget *> thumbnails() const { return m_thumbnails; }
    [[nodiscard]] bool isCanHasVideo() const { return m_isCanHasVideo; }
    [[nodiscard]] QString videoPath() const { return m_videoPath; }
    [[nodiscard]] LQSmallVideoView *videoPreview() const { return m_videoPreview; }

    void choseTaskTypeClick(QPushButton *button);
    void addBtnClick();
    // The custom type's text: applied to the fourth button; false when refused.
    bool applyCustomType(const QString &text);
    void selectedButtonClicked();
    void addImageBtnClick();
    void addCameraPicture(const QImage &picture);
    void imageCloseButton(int index);
    void sendBtnClick();

    void selectClassViewController(LQSelectClassViewController *picker, const QList<ClassModel> &selectedClass) override;
    void tagView(THCTagView *tagView, int removeItemAtIndex) override;
    void assetsPickerController(THCAssetsPickerController *picker,
                                const QList<platform::PhotoAsset> &didFinishPickingAssets) override;
    void VideoCaptureViewControllerVideoPathThumbnail(LQVideoCaptureViewController *controller,
                                                      const QString &videoPath, const QImage &thumbnail) override;
    // "小视频": the capture screen over the composer.
    void captureClip();

    static inline const QString kTitle = QStringLiteral("发布作业");
    static inline const QString kPlaceholder = QStringLiteral(" 写下作业的要求...");
    // A reference to the ClassComposer text and not a copy, so both names always show the same
    // message.
    static inline const QString &kNoClass = ClassComposer::kNoClass;
    static inline const QString kNoContent = QStringLiteral("选择一张照片或者拍摄一段视频吧");
    static inline const QString kNoType = QStringLiteral("请选择一种作业类型");
    static inline const QString kTooMany = QStringLiteral("最多可选3张图片");
    static inline const QString kPublishing = QStringLiteral("正在发布班级作业请稍后...");
    static inline const QString kPublished = QStringLiteral("发布班级作业成功");
    static inline const QString kPublishFailed = QStringLiteral("发布班级作业失败请重试...");
    static inline const QString kPicturesUploaded = QStringLiteral("上传图片成功，正在发布...");
    static inline const QString kPicturesFailed = QStringLiteral("图片上传失败，请重试...");
    // This text and kVideoText replace an empty one when pictures or a clip are sent without
    // words.
    static inline const QString kPictureText = QStringLiteral("请查看图片，了解作业要求");
    static inline const QString kVideoText = QStringLiteral("请查看视频，了解作业要求");
    static inline const QString kVideoUploaded = QStringLiteral("上传视频成功，正在发布...");
    static inline const QString kVideoFailed = QStringLiteral("视频上传失败，请重试...");
    // The number is also written out in kTooMany, so a new limit means changing that message as
    // well.
    static constexpr int kMaxPictures = 3;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void buildFooter();
    void resizeViewController();
    void layoutSelectedImages();
    void applyLetter();
    [[nodiscard]] platform::ViewController *listBelow() const;

    SendTaskViewControllerDelegate *m_delegate = nullptr;
    qint64 m_selectClassIndex = 0;
    std::optional<ClassModel> m_selectedClass;
    // Empty for new homework. When set, it fills the screen and its id goes along with the post,
    // so that the kept homework is replaced rather than doubled.
    std::optional<Outbox::Letter> m_letter;
    // The callback works on m_footer without a null check, so it must not run before buildFooter
    // has created it.
    ClassComposer m_classes{[this] { resizeViewController(); }};
    // Runs parallel to m_typeButtons: the same four positions, with the custom type at index 3.
    QStringList m_taskTypeArray;
    // Empty until a type is chosen; sendBtnClick refuses to send while it is blank.
    QString m_chosedTaskType;
    QPointer<QPushButton> m_selectBtn;
    QList<QPushButton *> m_typeButtons;
    QPushButton *m_customButton = nullptr;
    // The working list: additions and removals go here first, and layoutSelectedImages then
    // accepts it or resets it from m_assetses.
    QVariantList m_assetsSelect;
    // The last accepted list, at most kMaxPictures long, and the one that is sent. A camera photo
    // is held as a QImage, an album photo as its identifier string.
    QVariantList m_assetses;
    // True exactly when the last layout found no pictures; it decides whether the sheet offers a
    // clip.
    bool m_isCanHasVideo = true;
    // An empty path means that there is no clip. When it is set, sendBtnClick sends the clip and
    // leaves the pictures out.
    QString m_videoPath;
    QImage m_videoThumbImage;
    // A guarded pointer, as the preview can be removed on its own; it turns null when the view is
    // destroyed.
    QPointer<LQSmallVideoView> m_videoPreview;
    QWidget *m_header = nullptr;
    QWidget *m_footer = nullptr;
    QTextEdit *m_textView = nullptr;
    QLabel *m_noteLabel = nullptr;
    QWidget *m_addImgsView = nullptr;
    QPushButton *m_addBtn = nullptr;
    QPushButton *m_chooseClass = nullptr;
    // One label for each entry of m_assetses, in the same order; the labels are deleted and made
    // anew on each layout.
    QList<QWidget *> m_thumbnails;
};
