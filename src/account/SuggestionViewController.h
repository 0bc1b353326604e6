/*
 * Declares a table screen holding one form. The editor, button and hint pointers are null until
 * viewDidLoad() builds them, so their accessors can return null before that.
 */
#pragma once

#include "ui/BaseTableViewController.h"


class QLabel;
class QPlainTextEdit;
class QPushButton;

// The feedback form: a free text sent to the school server.
class SuggestionViewController final : public BaseTableViewController
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("feedBack_publishFeedback.action");
    // Shown by a separate label, so it never appears in the editor's text.
    static inline const QString kPlaceholder = QStringLiteral(" 意见反馈...");
    static inline const QString kSent = QStringLiteral("反馈成功!");
    static inline const QString kFailed = QStringLiteral("发送失败，请重试!");

    explicit SuggestionViewController(QWidget *parent = nullptr);

    [[nodiscard]] QPlainTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QPushButton *addBtn() const { return m_addBtn; }
    [[nodiscard]] QLabel *noteLabel() const { return m_noteLabel; }

    // Sends whatever the editor holds without looking at the button's state, and needs the editor
    // to exist.
    void surebtnClick();
    void goBack();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void textViewDidChange();
    void layoutHeader();

    QPlainTextEdit *m_textView = nullptr;
    QPushButton *m_addBtn = nullptr;
    QLabel *m_noteLabel = nullptr;
};
