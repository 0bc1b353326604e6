#pragma once

#include "notices/NoticePhotoSelection.h"
#include "notices/SendNoticeViewControllerDelegate.h"
#include "service/ClassModel.h"
#include "ui/BaseTableViewController.h"
#include "ui/ClassComposer.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/Outbox.h"
#include "ui/THCTagView.h"

#include <QPointer>

#include <optional>

class NoticePhotoLibrary;
class QLabel;
class QPushButton;
class QTextEdit;

// The class-notice composer: a text, up to three photos of the library and
// one or more classes, handed to the list that opened it on "发布".
class LQSendNoticeViewController final : public BaseTableViewController,
                                         public LQSelectClassViewControllerDelegate,
                                         public THCTagViewDelegate
{
    Q_OBJECT

public:
    explicit LQSendNoticeViewController(QWidget *parent = nullptr);
    ~LQSendNoticeViewController() override;

    // Not owned; the list outlives the composer or the answer is dropped.
    void setDelegate(SendNoticeViewControllerDelegate *delegate);
    void setSelectedClass(const std::optional<ClassModel> &selectedClass) { m_selectedClass = selectedClass; }
    // A kept notice that did not go, opened again to edit: what it holds is
    // shown, and sending replaces it.
    void setLetter(const Outbox::Letter &letter) { m_letter = letter; }

    [[nodiscard]] QList<ClassModel> selectedClassArray() const { return m_classes.classes(); }
    [[nodiscard]] QTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QLabel *noteLabel() const { return m_noteLabel; }
    [[nodiscard]] THCTagView *tagView() const { return m_classes.tags(); }
    [[nodiscard]] QWidget *tableViewHeaderVeiw() const { return m_header; }
    [[nodiscard]] NoticePhotoSelection &photoSelection() { return m_photos; }
    [[nodiscard]] NoticePhotoLibrary *library() const { return m_library; }
    [[nodiscard]] QList<QWidget *> photoThumbnails() const { return m_thumbnails; }
    [[nodiscard]] QPushButton *addButton() const { return m_addButton; }

    void send();
    void chooseClasses();
    void openBrowser();
    // Lays the confirmed photos out right of the add button.
    void layoutPhotos();

    void selectClassViewController(LQSelectClassViewController *picker, const QList<ClassModel> &selectedClass) override;
    void tagView(THCTagView *tagView, int removeItemAtIndex) override;


    static inline const QString kTitle = QStringLiteral("班级通知");
    static inline const QString kPlaceholder = QStringLiteral(" 写下通知的内容  ...");
    static inline const QString &kNoClass = ClassComposer::kNoClass;
    static inline const QString kNoContent = QStringLiteral("说点什么或者选择一张照片吧");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void resizeHeader();
    [[nodiscard]] double photoSide() const;

    QPointer<QObject> m_delegateObject;
    SendNoticeViewControllerDelegate *m_delegate = nullptr;
    std::optional<ClassModel> m_selectedClass;
    std::optional<Outbox::Letter> m_letter;
    ClassComposer m_classes{[this] { resizeHeader(); }};
    QTextEdit *m_textView = nullptr;
    QLabel *m_noteLabel = nullptr;
    QWidget *m_addImgsView = nullptr;
    QPushButton *m_addButton = nullptr;
    QList<QWidget *> m_thumbnails;
    QWidget *m_header = nullptr;
    NoticePhotoLibrary *m_library = nullptr;
    NoticePhotoSelection m_photos;
};
