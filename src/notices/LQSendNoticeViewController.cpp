/*
 * Builds the class-notice composer as the header of a table view: class area on top, text below
 * it, photo grid last. The class choice lives in m_classes and the photos in m_photos; the class
 * picker and the photo browser change them, and resizeHeader then fits the layout to the new
 * content. send checks both, hands the notice to the delegate and closes the screen only if the
 * delegate returns no refusal. A kept letter and a preselected class must be set before the view
 * loads, because viewDidLoad and buildHeader read them once.
 */
#include "notices/LQSendNoticeViewController.h"

#include "notices/NoticePhotoBrowser.h"
#include "notices/NoticePhotoLibrary.h"
#include "notices/NoticeSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "service/OrbitCampusService.h"
#include "ui/PictureButton.h"
#include "ui/ScreenShowing.h"
#include "ui/TextPlaceholder.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>

namespace {

const QColor kGreen = QColor::fromRgbF(0.28f, 0.53f, 0.25f);
constexpr int kClassAreaMin = 88;

QLabel *greenLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(NoticeSupport::systemFont(16));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kGreen.name()));
    return label;
}

} // namespace

LQSendNoticeViewController::LQSendNoticeViewController(QWidget *parent)
    : BaseTableViewController(platform::TableView::Style::Plain, parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, QStringLiteral("发布班级通知"));
}

LQSendNoticeViewController::~LQSendNoticeViewController() = default;

void LQSendNoticeViewController::setDelegate(SendNoticeViewControllerDelegate *delegate)
{
    m_delegate = delegate;
    // A plain interface pointer does not show that its object was destroyed, so a QPointer to the
    // same object is kept beside it. The delegate must therefore also be a QObject, since send
    // calls it only while both pointers are set.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
}

double LQSendNoticeViewController::photoSide() const
{
    // Four columns with five gaps of 4 take up the 20. A width of 380 gives a side of 90, with
    // columns starting at 4, 98, 192 and 286; the last ends at 376 and leaves the closing gap.
    return (NoticeSupport::screenWidth() - 20) / 4;
}

void LQSendNoticeViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setLeftItemWithWithTitle({});
    // The button's callback holds no ownership of the composer, so it checks that the composer
    // still exists before sending.
    QPointer<LQSendNoticeViewController> self(this);
    auto *publish = new platform::BarButtonItem(QStringLiteral("发布"), [self] {
        if (self)
            self->send();
    });
    publish->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(publish);
    tableView()->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_library = new NoticePhotoLibrary(this);
    buildHeader();
    // Filling in a kept notice has to wait for buildHeader, which creates the text view, the class
    // tags and the photo area used here. Setting the text also fires textChanged, which hides the
    // placeholder.
    if (m_letter) {
        m_textView->setPlainText(m_letter->text());
        m_classes.picked(Outbox::classesOf(*m_letter));
        for (const auto &picture : m_letter->pictures)
            m_photos.add(picture);
        layoutPhotos();
    }
    m_library->loadAssets();
}

void LQSendNoticeViewController::resizeEvent(QResizeEvent *event)
{
    BaseTableViewController::resizeEvent(event);
    // The header is as wide as the table once the table has its size.
    if (m_header)
        resizeHeader();
}

// Creates the header's widgets once. The text view and the photo area get no position here, as
// theirs depends on the height of the tags; the closing resizeHeader places them.
void LQSendNoticeViewController::buildHeader()
{
    const int width = int(NoticeSupport::screenWidth());
    m_header = new QWidget;
    m_header->setAutoFillBackground(true);
    QPalette palette = m_header->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_header->setPalette(palette);

    // Class area: "选择班级" over the full width, then the chosen classes.
    auto *choose = new QPushButton(m_header);
    choose->setObjectName(QStringLiteral("chooseClass"));
    choose->setFlat(true);
    choose->setGeometry(0, 0, width, 44);
    connect(choose, &QPushButton::clicked, this, &LQSendNoticeViewController::chooseClasses);
    // The label and the arrow are children of the button. A plain QLabel leaves mouse presses
    // unhandled, so a tap on either still reaches the button.
    greenLabel(QStringLiteral("选择班级"), choose)->setGeometry(10, 0, 100, 44);
    auto *arrow = new QLabel(choose);
    arrow->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("send_notice_arrow_icon"))));
    arrow->setGeometry(width - 28, 15, 8, 14);
    auto *line = new QWidget(m_header);
    line->setObjectName(QStringLiteral("classLine"));
    line->setStyleSheet(QStringLiteral("background: #e0e0e0;"));
    line->setGeometry(0, 45, width, 1);
    greenLabel(QStringLiteral("已选择:"), m_header)->setGeometry(10, 45, 100, 44);
    m_classes.makeTags(m_header, width, this, m_selectedClass, 0);

    // Text and photos below the class area.
    m_textView = new QTextEdit(m_header);
    m_textView->setAcceptRichText(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFont(NoticeSupport::systemFont(16));
    m_noteLabel = new QLabel(kPlaceholder, m_textView);
    m_noteLabel->setFont(NoticeSupport::systemFont(15));
    m_noteLabel->setStyleSheet(QStringLiteral("color: #b0b0b0;"));
    m_noteLabel->setGeometry(5, 5, width, 20);
    // The placeholder lies over the text view; without this, a tap on it would not reach the
    // editor underneath.
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    TextPlaceholder::alignTextWith(m_textView, m_noteLabel);
    connect(m_textView, &QTextEdit::textChanged, this,
            [this] { m_noteLabel->setHidden(!m_textView->toPlainText().isEmpty()); });
    m_addImgsView = new QWidget(m_header);
    const int side = int(photoSide());
    m_addButton = new PictureButton(platform::imageNamed(QStringLiteral("send_normal")), m_addImgsView);
    m_addButton->setGeometry(4, 0, side, side);
    connect(m_addButton, &QPushButton::clicked, this, &LQSendNoticeViewController::openBrowser);

    resizeHeader();
}

// Stacks the three areas from the top down and sets the header's total height. It must run after
// each change of the tags, the thumbnails or the table's size; m_classes holds it as its callback
// for that.
void LQSendNoticeViewController::resizeHeader()
{
    const int width = int(NoticeSupport::screenWidth());
    const int tagHeight = m_classes.placeTags(width);
    // Tags 30 high need 77, so the minimum of 88 applies; tags 60 high push the area to 107 and
    // move the text and photos down with it.
    const int classArea = qMax(tagHeight + 47, kClassAreaMin);
    const int textHeight = int(NoticeSupport::screenHeight() / 4);
    const int photoRow = int(photoSide()) + 20;
    m_textView->setGeometry(0, classArea + 1, width, textHeight);
    m_addImgsView->setGeometry(0, classArea + 1 + textHeight, width, photoRow + int(photoSide()));
    m_header->setMinimumWidth(width);
    m_header->resize(width, classArea + 1 + textHeight + photoRow + (m_thumbnails.size() >= 3 ? int(photoSide()) + 4 : 0));
    tableView()->setTableHeaderView(m_header);
    tableView()->reloadData();
}

void LQSendNoticeViewController::chooseClasses()
{
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    m_classes.choose(this, this);
}

void LQSendNoticeViewController::selectClassViewController(LQSelectClassViewController *,
                                                           const QList<ClassModel> &selectedClass)
{
    m_classes.picked(selectedClass);
}

void LQSendNoticeViewController::tagView(THCTagView *, int)
{
    m_classes.tagRemoved();
}

void LQSendNoticeViewController::openBrowser()
{
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    // The browser works directly on this composer's selection through the pointer, so nothing is
    // copied back when it is done; onDone only has to redraw the thumbnails.
    auto *browser = new NoticePhotoBrowser(m_library->assets(), &m_photos);
    QPointer<LQSendNoticeViewController> self(this);
    browser->onDone = [self] {
        if (self)
            self->layoutPhotos();
    };
    if (auto *navigation = navigationController())
        navigation->pushViewController(browser, true);
}

// Rebuilds the thumbnails from the confirmed photos on each call instead of updating single ones,
// so it may be called any number of times.
void LQSendNoticeViewController::layoutPhotos()
{
    qDeleteAll(m_thumbnails);
    m_thumbnails.clear();
    const double side = photoSide();
    const auto &photos = m_photos.confirmed();
    for (int i = 0; i < photos.size(); ++i) {
        auto *thumb = new QPushButton(m_addImgsView);
        // The add button holds cell 0, so photo i goes into cell i + 1: photo 0 lands in column 1
        // and photo 2 in column 3 of the first row. With a side of 90, photo 0 starts at x = 98.
        const int column = (i + 1) % 4;
        const int row = (i + 1) / 4;
        thumb->setGeometry(int((side + 4) * column + 4), int((side + 4) * row + 4), int(side), int(side));
        const auto image = OrbitCampusService::thumbnailForAsset(photos.at(i).toString(), int(side * 2));
        thumb->setIcon(QIcon(QPixmap::fromImage(image.scaled(int(side), int(side), Qt::KeepAspectRatioByExpanding,
                                                             Qt::SmoothTransformation))));
        thumb->setIconSize(QSize(int(side), int(side)));
        thumb->setStyleSheet(QStringLiteral("QPushButton { border: 0; }"));
        // Qt leaves a child hidden when it is added to a parent already on screen, so each
        // thumbnail is shown explicitly.
        thumb->show();
        m_thumbnails.append(thumb);
    }
    // Comes last because the header's height depends on the number of thumbnails.
    resizeHeader();
}

void LQSendNoticeViewController::send()
{
    // Once a notice was accepted, a second tap on the button does nothing, even if the screen has
    // not closed yet.
    if (m_classes.isSent())
        return;
    const auto text = m_textView->toPlainText();
    // Text or a photo alone is enough content. A refusal that is not empty is shown and ends the
    // attempt before the delegate is asked.
    if (const auto refusal = m_classes.refusal(!text.isEmpty() || !m_photos.confirmed().isEmpty(), kNoContent);
        !refusal.isEmpty()) {
        showMessageWithHUD(refusal);
        return;
    }
    // The notice is kept on the phone before the composer goes, or the composer stays.
    const auto refused = m_delegate && m_delegateObject
        ? m_delegate->SendNotice(text, m_photos.confirmed(), m_classes.classes(), m_letter ? m_letter->id : QString())
        : QString();
    // An empty answer counts as accepted. After a refusal nothing is marked as sent, so text,
    // photos and classes stay and the user can try again.
    if (!refused.isEmpty()) {
        showMessageWithHUD(refused);
        return;
    }
    m_classes.markSent(this);
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}
