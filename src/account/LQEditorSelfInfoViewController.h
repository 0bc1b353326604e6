/*
 * Declares a profile form built as a table with a fixed set of rows. The input widgets are members
 * created in the constructor, and cells only display them, so values can be filled in and read
 * without looking up a cell. The section and row numbers used by the table overrides form one
 * shared layout.
 */
#pragma once

#include "platform/ui/TableView.h"
#include "service/UserModel.h"
#include "ui/BaseTableViewController.h"

#include <QStringList>

class QLineEdit;
class QTextEdit;
namespace platform {
class BarButtonItem;
class ImageView;
class PickerWheel;
} // namespace platform

// Edits the signed-in teacher's nickname, sex, signature and head photo.
class LQEditorSelfInfoViewController final : public BaseTableViewController
{
    Q_OBJECT

public:
    static inline const QString kSetInfoAction = QStringLiteral("user_setInfo.action");
    // Posted after a successful upload, with the new picture as a QImage under "imageKey".
    static inline const QString kHeadImageChangeNotification = QStringLiteral("HeadImageChangeNotification");
    static inline const QString kSavedText = QStringLiteral("成功修改资料");
    static inline const QString kNotSavedText = QStringLiteral("无法修改资料");
    static inline const QString kUploadFailedText = QStringLiteral("图片上传失败");

    explicit LQEditorSelfInfoViewController(QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *nickTextField() const { return m_nickTextField; }
    [[nodiscard]] QLineEdit *sexTextFiled() const { return m_sexTextFiled; }
    [[nodiscard]] QTextEdit *signTextView() const { return m_signTextView; }
    // The sex field's picker, on screen while the field is being edited.
    [[nodiscard]] platform::PickerWheel *sexPicker() const { return m_sexPicker; }
    [[nodiscard]] platform::ImageView *headImageView() const { return m_headImageView; }
    [[nodiscard]] platform::BarButtonItem *saveItem() const { return m_saveItem; }
    [[nodiscard]] QStringList sexArray() const { return m_sexArray; }

    // Writes the chosen row of the sex picker into the field.
    void chooseSex(int row);
    // Sends nickname, sex and signature together. It needs the item that viewDidLoad creates, so
    // it must not be called earlier, and it does nothing while that item is disabled.
    void save();
    void uploadPhoto(const QImage &picture);

    int numberOfSectionsInTableView(platform::TableView *) override { return 2; }
    // Section 1 holds nickname, sex and signature in this order. cellForRowAtIndexPath,
    // heightForRowAtIndexPath and didSelectRowAtIndexPath repeat these numbers, so a new or moved
    // row has to be changed in all of them.
    int numberOfRowsInSection(platform::TableView *, int section) override { return section == 0 ? 1 : 3; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    qreal heightForHeaderInSection(platform::TableView *, int section) override { return section == 0 ? 8 : 15; }
    qreal heightForFooterInSection(platform::TableView *, int) override { return 1; }
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void scrollViewWillBeginDragging(platform::ScrollView *) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void fillFields();
    void changePhoto();

    // Must stay declared before m_headImageView: members are initialised in declaration order, and
    // the image view takes this widget as its parent.
    QWidget *const m_photoRow;
    platform::ImageView *const m_headImageView;
    QLineEdit *const m_nickTextField;
    QLineEdit *const m_sexTextFiled;
    QTextEdit *const m_signTextView;
    platform::PickerWheel *const m_sexPicker;
    // Null until viewDidLoad. Its enabled state doubles as the flag for a running save.
    platform::BarButtonItem *m_saveItem = nullptr;
    // The picker's rows follow this order, and chooseSex uses the row as an index into it.
    QStringList m_sexArray;
    UserModel m_model;
    // Set by fillFields and never reset, so the fields are loaded once per screen.
    bool m_filled = false;
};
