/*
 * Declares the description editor. The caller sets the picture's index, the present text and the
 * delegate before the view loads; the index is not used here but goes back with the text, so the
 * delegate can tell which picture is meant.
 */
#pragma once

#include "feed/AlbumDelegates.h"
#include "platform/ui/WeakDelegate.h"
#include "ui/CommonViewController.h"

class QLabel;
class QTextEdit;

// "添加描述": the description of one picture of an album upload, at most
// 40 characters, handed back on "确定".
class LQPhotoDesViewController final : public CommonViewController
{
    Q_OBJECT

public:
    // Counted in QString units, so a character outside the basic plane, such as most emoji, counts
    // as two.
    static constexpr int kMaxLength = 40;

    explicit LQPhotoDesViewController(QWidget *parent = nullptr);

    void setSelectImgIndex(quint64 index) { m_selectImgIndex = index; }
    [[nodiscard]] quint64 selectImgIndex() const { return m_selectImgIndex; }
    // Read once, in viewDidLoad; a later call does not reach the editor.
    void setSelectImgDesstring(const QString &text) { m_selectImgDesstring = text; }
    void setDelegate(PhotoDesViewControllerDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] QTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QLabel *noteLabel() const { return m_noteLabel; }
    void rightItemClicked();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void textViewDidChange();

    quint64 m_selectImgIndex = 0;
    QString m_selectImgDesstring;
    platform::WeakDelegate<PhotoDesViewControllerDelegate> m_delegate;
    // Null, like the two views below, until viewDidLoad.
    QWidget *m_background = nullptr;
    QTextEdit *m_textView = nullptr;
    QLabel *m_noteLabel = nullptr;
    // The length after the last change, by which growth is told from deletion.
    int m_lastLength = 0;
};
