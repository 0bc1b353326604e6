/*
 * Shows a feedback form in a table's header view and sends what is typed. viewDidLoad() builds the
 * editor, hint and button, and layoutHeader() refits them whenever the width changes. Each edit
 * passes through textViewDidChange(), which controls the hint and the button; a click sends the
 * form, and its callback shows a message and returns to the root screen.
 */
#include "account/SuggestionViewController.h"

#include "account/AccountLook.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenRequest.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The header is 90 taller than the editor: 10 above it, a gap of 25, the 40 high button and 15
// below, 270 in all.
constexpr int kTextHeight = 180;

} // namespace

SuggestionViewController::SuggestionViewController(QWidget *parent)
    : BaseTableViewController(platform::TableView::Style::Plain, parent)
{
    setHidesBottomBarWhenPushed(true);
}

void SuggestionViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("意见反馈"));
    setLeftItemWithWithTitle({});
    tableView()->setBackgroundColor(QColor(234, 234, 234));

    auto *header = new QWidget;
    header->resize(width(), kTextHeight + 90);
    m_textView = new QPlainTextEdit(header);
    m_textView->setGeometry(0, 10, width(), kTextHeight);
    QFont font = m_textView->font();
    font.setPixelSize(15);
    m_textView->setFont(font);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: rgb(120,120,120); }"));
    m_textView->installEventFilter(this);

    // Parented to the viewport so that it lies over the text area; it is never part of the text
    // that is sent.
    m_noteLabel = AccountLook::plainLabel(kPlaceholder, 15, QColor(170, 170, 170), m_textView->viewport());
    m_noteLabel->setGeometry(5, 5, width(), 20);
    // Lets a click on the hint reach the editor beneath it.
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noteLabel->setStyleSheet(QStringLiteral("color: rgb(170,170,170); background: transparent;"));

    m_addBtn = AccountLook::greenButton(QStringLiteral("提 交"), header);
    m_addBtn->setGeometry(15, kTextHeight + 35, width() - 30, 40);
    m_addBtn->setEnabled(false);

    connect(m_textView, &QPlainTextEdit::textChanged, this, &SuggestionViewController::textViewDidChange);
    connect(m_addBtn, &QPushButton::clicked, this, &SuggestionViewController::surebtnClick);
    tableView()->setTableHeaderView(header);
    tableView()->setTableFooterView(new QWidget);
    AccountLook::endEditingOnBackgroundTouch(header);
    layoutHeader();
    tableView()->reloadData();
}

void SuggestionViewController::resizeEvent(QResizeEvent *event)
{
    BaseTableViewController::resizeEvent(event);
    layoutHeader();
}

void SuggestionViewController::layoutHeader()
{
    // A resize can come before viewDidLoad(). The label and button are created in the same pass as
    // the editor, so this one test covers all three.
    if (!m_textView)
        return;
    // The editor's parent is the header, so the editor must remain its direct child.
    m_textView->parentWidget()->resize(width(), kTextHeight + 90);
    m_textView->setGeometry(0, 10, width(), kTextHeight);
    m_noteLabel->setGeometry(5, 5, width(), 20);
    m_addBtn->setGeometry(15, kTextHeight + 35, width() - 30, 40);
    tableView()->reloadData();
}

bool SuggestionViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only gaining focus is handled, so the text stays black after focus leaves.
    if (watched == m_textView && event->type() == QEvent::FocusIn)
        m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
    return BaseTableViewController::eventFilter(watched, event);
}

void SuggestionViewController::textViewDidChange()
{
    // Spaces count as text: a single blank hides the hint and enables the button.
    const bool empty = m_textView->toPlainText().isEmpty();
    m_noteLabel->setVisible(empty);
    // Once enabled the button stays so: an emptied text may still be sent.
    if (!empty)
        m_addBtn->setEnabled(true);
}

void SuggestionViewController::surebtnClick()
{
    AccountLook::endEditing(this);
    ScreenRequest::sendForm(this, kAction,
             {{QStringLiteral("userId"), QString(QLatin1String(""))},
              {QStringLiteral("feedbackContent"), m_textView->toPlainText()}},
             kFailed, [this](const QJsonDocument &) {
                 platform::StatusHUD::showSuccessWithStatus(kSent);
                 goBack();
             });
}

void SuggestionViewController::goBack()
{
    // Without a navigation controller nothing happens and the form stays open.
    if (auto *navigation = navigationController())
        navigation->popToRootViewController(true);
}
