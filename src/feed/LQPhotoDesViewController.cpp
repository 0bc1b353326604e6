/*
 * Lets the user write or change the description of one picture. viewDidLoad fills the editor with
 * the text set beforehand, textViewDidChange warns while typing, and rightItemClicked makes the
 * binding checks, passes the text and the picture's index to the delegate and goes back.
 */
#include "feed/LQPhotoDesViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QTextEdit>

LQPhotoDesViewController::LQPhotoDesViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQPhotoDesViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("添加描述"));
    setShowLeft(true);
    QPointer<LQPhotoDesViewController> self(this);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(QStringLiteral("确定"), [self] {
        if (self)
            self->rightItemClicked();
    }));
    m_background = new QWidget(this);
    m_background->setObjectName(QStringLiteral("desBackground"));
    m_background->setAttribute(Qt::WA_StyledBackground, true);
    m_background->setStyleSheet(QStringLiteral("#desBackground { background: rgb(244,244,244); }"));
    m_textView = new QTextEdit(m_background);
    m_textView->setAcceptRichText(false);
    m_textView->setFont(UIScreenBounds::systemFont(15));
    m_textView->setStyleSheet(QStringLiteral("QTextEdit { border: none; background: white; color: black; }"));
    m_noteLabel = new QLabel(QStringLiteral(" 请输入图片描述..."), m_textView);
    m_noteLabel->setFont(UIScreenBounds::systemFont(15));
    m_noteLabel->setStyleSheet(QStringLiteral("color: lightgray; background: transparent;"));
    m_noteLabel->setEnabled(false);
    // The hint lies on top of the editor, so clicks have to pass through it to reach the text.
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_selectImgDesstring.isEmpty())
        m_textView->setPlainText(m_selectImgDesstring);
    // The first text is set before textChanged is connected, so the length and the hint are
    // brought in line by hand. A long text set beforehand therefore raises no message on opening.
    m_lastLength = int(m_textView->toPlainText().size());
    m_noteLabel->setHidden(!m_textView->toPlainText().isEmpty());
    connect(m_textView, &QTextEdit::textChanged, this, [this] { textViewDidChange(); });
    resizeEvent(nullptr);
}

void LQPhotoDesViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can come before viewDidLoad has made the views. The editor and the hint are made
    // together with the background, so this one check covers all three.
    if (!m_background)
        return;
    const QRect area = contentRect();
    m_background->setGeometry(0, area.top(), area.width(), area.height());
    // Two thirds as high as it is wide: 250 at a width of 375.
    m_textView->setGeometry(0, 0, area.width(), int(area.width() / 1.5));
    m_noteLabel->setGeometry(5, 5, area.width(), 20);
}

void LQPhotoDesViewController::textViewDidChange()
{
    // The message needs both a longer text and a cursor past 40. Typing a 41st character at the
    // end shows it; deleting from 45 to 44, or inserting near the start of a long text, does not.
    const QString text = m_textView->toPlainText();
    m_noteLabel->setHidden(!text.isEmpty());
    // Typing on past the limit is allowed; the check comes at "确定".
    if (text.size() > m_lastLength && m_textView->textCursor().position() > kMaxLength)
        showMessageWithHUD(QStringLiteral("最多可输入40个字!"));
    m_lastLength = int(text.size());
}

void LQPhotoDesViewController::mousePressEvent(QMouseEvent *event)
{
    // A press outside the editor ends the typing.
    m_textView->clearFocus();
    CommonViewController::mousePressEvent(event);
}

void LQPhotoDesViewController::rightItemClicked()
{
    m_textView->clearFocus();
    const QString text = m_textView->toPlainText();
    // Spaces count here, since the text is not trimmed: 38 letters and 3 spaces make 41 and are
    // refused.
    if (text.size() > kMaxLength) {
        showMessageWithHUD(QStringLiteral("图片描述不能超过40个字!"));
        return;
    }
    // Trimming serves only this test for blank text; the delegate gets the text as typed.
    if (text.trimmed().isEmpty()) {
        showMessageWithHUD(QStringLiteral("请输入图片描述"));
        return;
    }
    // The delegate may be gone by now; the screen closes all the same.
    if (auto *delegate = m_delegate.get())
        delegate->photoDesViewController(this, text, m_selectImgIndex);
    goBack();
}
