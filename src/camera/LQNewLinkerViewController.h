#pragma once

#include "ui/CommonViewController.h"

#include <QImage>

#include <functional>

class QLineEdit;
class QPushButton;

namespace platform {
class BarButtonItem;
} // namespace platform

// "新建联系人": a picture, a name and a phone number saved as the school's
// video contact; the picture goes to the image server first.
class LQNewLinkerViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("LQNewLinkerViewController");
    static inline const QString kTitle = QStringLiteral("新建联系人");
    static inline const QString kDone = QStringLiteral("完成");
    static inline const QString kPictureSheetTitle = QStringLiteral("更换头像");
    static inline const QString kTakePhoto = QStringLiteral("拍照");
    static inline const QString kFromAlbum = QStringLiteral("从相册中选择");
    static inline const QString kCancel = QStringLiteral("取消");
    static inline const QString kNeedPicture = QStringLiteral("请为联系人设置头像");
    static inline const QString kNeedName = QStringLiteral("请填写联系人姓名");
    static inline const QString kNeedPhone = QStringLiteral("请填写联系人电话");
    static inline const QString kCreated = QStringLiteral("新建视频联系人成功");
    static inline const QString kCreateFailed = QStringLiteral("新建视频联系人失败，请重试");

    enum class SourceType { Camera, PhotoLibrary };
    // Picks one picture from the source and hands it to `picked` on the
    // main thread (never when the user cancels). Tests and platforms with a
    // picker install their own; the default offers a picture file.
    using ImagePicker = std::function<void(QWidget *over, SourceType source, std::function<void(const QImage &)> picked)>;
    static void setImagePicker(ImagePicker picker);

    explicit LQNewLinkerViewController(QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *linkerImageBtn() const { return m_linkerImageBtn; }
    [[nodiscard]] QLineEdit *linkerNameTextField() const { return m_linkerNameTextField; }
    [[nodiscard]] QLineEdit *linkerPhoneTextField() const { return m_linkerPhoneTextField; }
    [[nodiscard]] platform::BarButtonItem *completBarBtnItem();
    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }

    void completBtnClicked();
    void linkerImageBtnClicked();
    void showImagePickerForSourceType(SourceType source);
    // The edited picture of a pick becomes the contact's picture.
    void didFinishPickingImage(const QImage &image);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void saveContact(const QString &pictureUrl);

    QPushButton *const m_linkerImageBtn;
    QLineEdit *const m_linkerNameTextField;
    QLineEdit *const m_linkerPhoneTextField;
    QImage m_picture;
};
