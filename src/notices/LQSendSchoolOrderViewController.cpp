/*
 * Builds a page where a notice is written and pictures are attached, then hands both to a
 * delegate. The add button opens a sheet that leads to the camera or to the photo browser, and
 * both routes end in the shared selection m_photos. layoutSelectedImages redraws the thumbnail
 * strip from that selection, so it has to run after each change to it. The done button passes text
 * and pictures to the delegate, whose answer decides whether the page closes. A letter to edit has
 * to be set before viewDidLoad, where it is read into the form.
 */
#include "notices/LQSendSchoolOrderViewController.h"

#include "notices/NoticePhotoBrowser.h"
#include "notices/NoticePhotoLibrary.h"
#include "notices/NoticeSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "service/OrbitCampusService.h"
#include "ui/HSActionSheet.h"
#include "ui/PictureButton.h"
#include "ui/ScreenShowing.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

LQSendSchoolOrderViewController::LQSendSchoolOrderViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, QStringLiteral("发布校务通知"));
}

LQSendSchoolOrderViewController::~LQSendSchoolOrderViewController() = default;

// The QObject side of the delegate is held in a QPointer, which turns null when the delegate is
// destroyed. A delegate that is not a QObject gives null here too and is then never called, so it
// must derive from QObject.
void LQSendSchoolOrderViewController::setDelegate(SendOrderViewControllerDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
}

void LQSendSchoolOrderViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_library = new NoticePhotoLibrary(this);
    m_library->loadAssets();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_doneButton = new QPushButton(QStringLiteral("完成"));
    m_doneButton->setFlat(true);
    m_doneButton->setFont(NoticeSupport::systemFont(16));
    m_doneButton->setStyleSheet(QStringLiteral("QPushButton { color: white; border: 0; } "
                                               "QPushButton:disabled { color: rgba(255,255,255,0.5); }"));
    m_doneButton->adjustSize();
    connect(m_doneButton, &QPushButton::clicked, this, &LQSendSchoolOrderViewController::handBtnClick);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(m_doneButton));

    const int W = int(NoticeSupport::screenWidth());
    const int H = int(NoticeSupport::screenHeight());
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setTableFooterView(new QWidget);
    // The form is laid out inside the table's header, which makes it scroll with the table. On a
    // screen 568 high the text takes the top 142 and the picture strip the 100 below it.
    auto *header = new QWidget;
    header->resize(W, H);
    header->setStyleSheet(QStringLiteral("background: rgb(234,234,234);"));
    m_textView = new QTextEdit(header);
    m_textView->setAcceptRichText(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setStyleSheet(QStringLiteral("background: white; color: rgb(42,42,42);"));
    m_textView->setFont(NoticeSupport::systemFont(16));
    m_textView->setGeometry(0, 0, W, H / 4);
    m_noteLabel = new QLabel(kPlaceholder, m_textView);
    m_noteLabel->setGeometry(5, 5, W, 20);
    m_noteLabel->setFont(NoticeSupport::systemFont(15));
    m_noteLabel->setStyleSheet(QStringLiteral("color: #b0b0b0; background: transparent;"));
    // Without this a click on the placeholder would stop at the label and not reach the editor
    // beneath it.
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Connected before the letter is filled in below, so that its text hides the placeholder as
    // typed text does.
    connect(m_textView, &QTextEdit::textChanged, this,
            [this] { m_noteLabel->setHidden(!m_textView->toPlainText().isEmpty()); });
    m_phView = new QWidget(header);
    m_phView->setStyleSheet(QStringLiteral("background: white;"));
    m_phView->setGeometry(0, H / 4, W, 100);
    m_addBtn = new PictureButton(platform::imageNamed(QStringLiteral("add_task_icon")), m_phView);
    m_addBtn->setGeometry(10, 20, 60, 60);
    connect(m_addBtn, &QPushButton::clicked, this, &LQSendSchoolOrderViewController::addBtnClick);
    m_tableView->setTableHeaderView(header);
    m_tableView->reloadData();
    if (m_letter) {
        m_textView->setPlainText(m_letter->text());
        // The letter's pictures go into the same selection as new ones, so they can be removed and
        // are sent again with the rest.
        for (const auto &picture : m_letter->pictures)
            m_photos.add(picture);
        layoutSelectedImages();
    }
    // A resize that came before the table existed was skipped, so the layout is run once by hand.
    resizeEvent(nullptr);
}

void LQSendSchoolOrderViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // The widget can be resized before viewDidLoad has made the table.
    if (!m_tableView)
        return;
    m_tableView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
    // The header takes the table's new width.
    m_tableView->reloadData();
}

void LQSendSchoolOrderViewController::addBtnClick()
{
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    // The sheet's answer comes later, when this page may already be gone; the QPointer then reads
    // null and the choice is dropped.
    QPointer<LQSendSchoolOrderViewController> self(this);
    auto *sheet = new HSActionSheet(QStringLiteral("添加图片"), QStringLiteral("取消"), {},
                                    {QStringLiteral("拍照"), QStringLiteral("从相册中选择")},
                                    [self](int index, bool cancelled) {
                                        if (!self || cancelled)
                                            return;
                                        // The index follows the order of the two titles above: 0
                                        // is the camera, 1 the library.
                                        if (index == 0)
                                            self->showCamera();
                                        else if (index == 1)
                                            self->addImage();
                                    });
    sheet->show();
}

void LQSendSchoolOrderViewController::showCamera()
{
    auto *picker = new BaseImagePickerController;
    picker->setSourceType(BaseImagePickerController::SourceType::Camera);
    picker->setDelegate(this);
    picker->setTitle({});
    presentViewController(picker, true);
}

// Passes the camera's picture to takePicture and closes the picker whether or not the picture was
// accepted. If the map has no image under the key, value<QImage>() yields a null image, which
// takePicture ignores.
void LQSendSchoolOrderViewController::imagePickerController(BaseImagePickerController *picker,
                                                            const QVariantMap &didFinishPickingMediaWithInfo)
{
    takePicture(didFinishPickingMediaWithInfo.value(BaseImagePickerController::kOriginalImageKey).value<QImage>());
    picker->dismissViewController(true);
}

void LQSendSchoolOrderViewController::takePicture(const QImage &picture)
{
    if (picture.isNull())
        return;
    // Checked before adding: with two pictures chosen a third still goes in, with three the new
    // one is refused and the selection stays as it was.
    if (m_photos.confirmed().size() > 2) {
        showMessageWithHUD(kTooMany);
        return;
    }
    m_photos.add(picture);
    layoutSelectedImages();
}

void LQSendSchoolOrderViewController::addImage()
{
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    // The browser gets a pointer to this page's own selection and not a copy, so onDone carries no
    // pictures back and just asks for the strip to be redrawn.
    auto *browser = new NoticePhotoBrowser(m_library->assets(), &m_photos);
    QPointer<LQSendSchoolOrderViewController> self(this);
    browser->onDone = [self] {
        if (self)
            self->layoutSelectedImages();
    };
    if (auto *navigation = navigationController())
        navigation->pushViewController(browser, true);
}

// Rebuilds the strip from nothing on each call instead of patching it, which keeps thumbnail
// positions and the indexes held by the close buttons in step with the selection.
void LQSendSchoolOrderViewController::layoutSelectedImages()
{
    // The close buttons are children of the thumbnails and are deleted with them.
    qDeleteAll(m_imageViewArray);
    m_imageViewArray.clear();
    const auto &shown = m_photos.confirmed();
    if (shown.size() > NoticePhotoSelection::kMaxPhotos) {
        auto *hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
        hud->setMode(platform::ProgressHUD::Mode::Text);
        hud->setLabelText(kTooMany);
        hud->hide(true, 1500);
        return;
    }
    // The strip is cut into four columns and the first is left to the add button. On a screen 320
    // wide a is 75, so the thumbnails start at 83, 162 and 241, and the last ends at 316.
    const double a = (NoticeSupport::screenWidth() - 20) / 4;
    for (int k = 0; k < shown.size(); ++k) {
        auto *thumb = new QLabel(m_phView);
        thumb->setGeometry(int((a + 4) * (k + 1) + 4), 5, int(a), int(a));
        QImage image;
        // A selected entry is either a QImage, as takePicture adds, or an asset named by a string,
        // whose thumbnail is requested at twice the shown side.
        if (shown.at(k).typeId() == QMetaType::QImage)
            image = shown.at(k).value<QImage>();
        else
            image = OrbitCampusService::thumbnailForAsset(shown.at(k).toString(), int(a * 2));
        // Scaled to cover the square, so a picture that is not square is cut at the edges and not
        // distorted. With a null image the pixmap is empty and the grey background shows.
        thumb->setPixmap(QPixmap::fromImage(
            image.scaled(int(a), int(a), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        thumb->setScaledContents(false);
        thumb->setStyleSheet(QStringLiteral("background: #eeeeee;"));
        auto *close = new QPushButton(QStringLiteral("×"), thumb);
        close->setGeometry(int(a) - 24, 0, 24, 24);
        close->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,0.5); border-radius: 12px; }"));
        connect(close, &QPushButton::clicked, this, [this, k] { imageCloseButton(k); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        thumb->show();
        m_imageViewArray.append(thumb);
    }
}

// Removing an entry moves the later ones down by one, so the strip is rebuilt to give their close
// buttons new indexes. After removing index 0 of three, the former 1 and 2 become 0 and 1.
void LQSendSchoolOrderViewController::imageCloseButton(int index)
{
    if (index < 0 || index >= m_photos.confirmed().size())
        return;
    m_photos.removeAt(index);
    layoutSelectedImages();
}

// Text or a picture alone is enough to send. The edited letter's id goes along, or an empty one
// for a new notice, and this is how the delegate can tell the two apart.
void LQSendSchoolOrderViewController::handBtnClick()
{
    const auto text = m_textView->toPlainText();
    if (text.isEmpty() && m_photos.confirmed().isEmpty()) {
        showMessageWithHUD(kNoContent);
        return;
    }
    // The notice is kept on the phone before the composer goes, or the composer stays.
    const auto refused = m_delegate && m_delegateObject
        ? m_delegate->sendOrder(text, m_photos.confirmed(), m_letter ? m_letter->id : QString())
        : QString();
    // A non-empty answer is the reason for refusal; it is shown and the form keeps its contents
    // for another try.
    if (!refused.isEmpty()) {
        showMessageWithHUD(refused);
        return;
    }
    // Disabled before leaving, so that a second click while the page closes cannot send the notice
    // twice.
    m_doneButton->setEnabled(false);
    goBack();
}
