#pragma once

#include "ui/Outbox.h"

#include <optional>

#include "notices/NoticePhotoSelection.h"
#include "notices/SendOrderViewControllerDelegate.h"
#include "ui/BaseImagePickerController.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QPointer>

class NoticePhotoLibrary;
class QLabel;
class QPushButton;
class QTextEdit;

namespace platform {
class TableView;
} // namespace platform

// The director's composer of a school-affair notice: a text and up to three
// photos from the camera or the library, handed to the list on "完成"; it
// closes once the list has kept them on the phone.
class LQSendSchoolOrderViewController final : public CommonViewController, public BaseImagePickerControllerDelegate
{
    Q_OBJECT

public:
    explicit LQSendSchoolOrderViewController(QWidget *parent = nullptr);
    ~LQSendSchoolOrderViewController() override;

    // Not owned; an answer to a list that is gone is dropped.
    void setDelegate(SendOrderViewControllerDelegate *delegate);
    // A kept notice that did not go, opened again to edit: what it holds is
    // shown, and sending replaces it.
    void setLetter(const Outbox::Letter &letter) { m_letter = letter; }

    [[nodiscard]] QTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QLabel *noteLabel() const { return m_noteLabel; }
    [[nodiscard]] NoticePhotoSelection &photoSelection() { return m_photos; }
    [[nodiscard]] QList<QWidget *> imageViewArray() const { return m_imageViewArray; }
    [[nodiscard]] QPushButton *doneButton() const { return m_doneButton; }
    [[nodiscard]] QPushButton *addButton() const { return m_addBtn; }

    void addBtnClick();
    void showCamera();
    void addImage();
    // A picture from the camera: refused with "最多可选3张图片" when three are shown.
    void takePicture(const QImage &picture);
    void layoutSelectedImages();
    void imagePickerController(BaseImagePickerController *picker, const QVariantMap &didFinishPickingMediaWithInfo) override;
    void imageCloseButton(int index);
    void handBtnClick();

    static inline const QString kTitle = QStringLiteral("校务通知");
    static inline const QString kPlaceholder = QStringLiteral("发布校务通知...");
    static inline const QString kTooMany = QStringLiteral("最多可选3张图片");
    static inline const QString kNoContent = QStringLiteral("说点什么或者选择一张照片吧");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QObject> m_delegateObject;
    SendOrderViewControllerDelegate *m_delegate = nullptr;
    platform::TableView *m_tableView = nullptr;
    QTextEdit *m_textView = nullptr;
    QLabel *m_noteLabel = nullptr;
    QWidget *m_phView = nullptr;
    QPushButton *m_addBtn = nullptr;
    QPushButton *m_doneButton = nullptr;
    QList<QWidget *> m_imageViewArray;
    NoticePhotoLibrary *m_library = nullptr;
    NoticePhotoSelection m_photos;
    std::optional<Outbox::Letter> m_letter;
};
