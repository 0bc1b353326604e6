/*
 * Collects a picture, a name and a phone number and saves them as the school's video contact. The
 * picture button opens a sheet, the sheet starts the installed image picker, and the picked image
 * is kept in m_picture. The done button checks the three inputs, uploads the picture, and passes
 * the address it gets back to saveContact, which stores the contact and leaves the screen. The
 * sheet, picker, upload and save can each answer late, so their blocks hold the screen by QPointer
 * and do nothing once it is gone.
 */
#include "camera/LQNewLinkerViewController.h"

#include "camera/LQMonitorVideoService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/THCImageUploadManager.h"
#include "ui/BaseImagePickerController.h"
#include "ui/ScreenLook.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kPictureSide = 80;
constexpr int kFieldHeight = 44;

LQNewLinkerViewController::ImagePicker &imagePicker()
{
    // The picker is made on first use and returned by reference, so setImagePicker can replace it.
    // There is one for the whole process, shared by every instance of this screen.
    static LQNewLinkerViewController::ImagePicker picker =
        [](QWidget *over, LQNewLinkerViewController::SourceType source, std::function<void(const QImage &)> picked) {
            BaseImagePickerController::pickOne(qobject_cast<platform::ViewController *>(over),
                                               source == LQNewLinkerViewController::SourceType::Camera
                                                   ? BaseImagePickerController::SourceType::Camera
                                                   : BaseImagePickerController::SourceType::PhotoLibrary,
                                               true, std::move(picked));
        };
    return picker;
}

QLineEdit *field(const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(kFieldHeight);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid rgb(221,221,221);"
                                       " font-size: 15px; padding-left: 4px; }"));
    return edit;
}

} // namespace

void LQNewLinkerViewController::setImagePicker(ImagePicker picker)
{
    // Takes effect from the next pick and stays in place until another picker is installed.
    imagePicker() = std::move(picker);
}

LQNewLinkerViewController::LQNewLinkerViewController(QWidget *parent)
    : CommonViewController(parent),
      m_linkerImageBtn(new QPushButton(this)),
      m_linkerNameTextField(field(QStringLiteral("联系人姓名"), this)),
      m_linkerPhoneTextField(field(QStringLiteral("联系人电话"), this))
{
    setHidesBottomBarWhenPushed(true);
}

void LQNewLinkerViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    // completBarBtnItem builds a new button at each call, so it is called once here rather than
    // used as a getter.
    navigationItem()->setRightBarButtonItem(completBarBtnItem());
    m_linkerImageBtn->setFixedSize(kPictureSide, kPictureSide);
    m_linkerImageBtn->setIconSize(QSize(kPictureSide, kPictureSide));
    m_linkerImageBtn->setFlat(true);
    m_linkerImageBtn->setStyleSheet(QStringLiteral("border: none;"));
    // This icon is just a placeholder: m_picture stays null, so hasPicture() is false until a pick
    // succeeds.
    m_linkerImageBtn->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("addLinkerImage.png")))));
    m_linkerPhoneTextField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_linkerImageBtn, &QPushButton::clicked, this, &LQNewLinkerViewController::linkerImageBtnClicked);
}

void LQNewLinkerViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // Everything hangs from the top guide. With a guide of 64 and a width of 375 the picture sits
    // at (147, 88), the name field at 88 + 80 + 24 = 192 and the phone field at 192 + 44 + 8 =
    // 244, both 335 wide.
    const int top = topLayoutGuide() + 24;
    m_linkerImageBtn->move((width() - kPictureSide) / 2, top);
    const int fieldsTop = top + kPictureSide + 24;
    m_linkerNameTextField->setGeometry(20, fieldsTop, width() - 40, kFieldHeight);
    m_linkerPhoneTextField->setGeometry(20, fieldsTop + kFieldHeight + 8, width() - 40, kFieldHeight);
}

platform::BarButtonItem *LQNewLinkerViewController::completBarBtnItem()
{
    auto *button = new QPushButton(kDone);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 16px; }"));
    button->resize(button->sizeHint());
    connect(button, &QPushButton::clicked, this, &LQNewLinkerViewController::completBtnClicked);
    return new platform::BarButtonItem(button);
}

void LQNewLinkerViewController::linkerImageBtnClicked()
{
    QPointer<LQNewLinkerViewController> self(this);
    auto *sheet = new platform::ActionSheet(kPictureSheetTitle, kCancel, QString(), {kTakePhoto, kFromAlbum},
                                            [self](platform::ActionSheet *, int index) {
                                                // The index follows the order of the titles above, 0
                                                // for the camera and 1 for the album, so reordering
                                                // them means changing this test and the choice
                                                // below. Other indexes open nothing.
                                                if (!self || (index != 0 && index != 1))
                                                    return;
                                                self->showImagePickerForSourceType(
                                                    index == 0 ? SourceType::Camera : SourceType::PhotoLibrary);
                                            });
    sheet->show();
}

void LQNewLinkerViewController::showImagePickerForSourceType(SourceType source)
{
    QPointer<LQNewLinkerViewController> self(this);
    // The picker may answer long after this call, or not at all when the user cancels.
    imagePicker()(this, source, [self](const QImage &image) {
        if (self)
            self->didFinishPickingImage(image);
    });
}

void LQNewLinkerViewController::didFinishPickingImage(const QImage &image)
{
    // A failed pick leaves the earlier picture and its icon in place.
    if (image.isNull())
        return;
    // The full-size image is kept for the upload; the button gets a reduced copy.
    m_picture = image;
    // Twice the button's side leaves detail for dense screens. Expanding makes the shorter side
    // 160, so a 400 by 200 picture becomes 320 by 160 rather than leaving a gap.
    m_linkerImageBtn->setIcon(QIcon(QPixmap::fromImage(image.scaled(kPictureSide * 2, kPictureSide * 2,
                                                                      Qt::KeepAspectRatioByExpanding,
                                                                      Qt::SmoothTransformation))));
}

void LQNewLinkerViewController::completBtnClicked()
{
    // The first failing check is the one the user hears about.
    if (m_picture.isNull()) {
        showMessageWithHUD(kNeedPicture);
        return;
    }
    if (m_linkerNameTextField->text().isEmpty()) {
        showMessageWithHUD(kNeedName);
        return;
    }
    if (m_linkerPhoneTextField->text().isEmpty()) {
        showMessageWithHUD(kNeedPhone);
        return;
    }
    // The upload comes before the save because the contact record holds the picture's address,
    // which is known once the image server has answered.
    QPointer<LQNewLinkerViewController> self(this);
    THCImageUploadManager::uploadImages2ImageServer(
        {QVariant::fromValue(m_picture)},
        [self](const QStringList &images, const QStringList &) {
            if (!self)
                return;
            // An upload can succeed and still bring no address; first() must not be called on an
            // empty list, so this counts as a failed creation.
            if (images.isEmpty()) {
                self->showMessageWithHUD(kCreateFailed);
                return;
            }
            self->saveContact(images.first());
        },
        [self](const platform::Error &error) {
            // An upload error shows its own text, held in domain, while a failed save shows the
            // fixed message.
            if (self)
                self->showMessageWithHUD(error.domain);
        },
        [](double, qint64, double) {});
}

void LQNewLinkerViewController::saveContact(const QString &pictureUrl)
{
    QPointer<LQNewLinkerViewController> self(this);
    // The name and phone are read now, after the upload, so edits made while it ran are saved. The
    // null QString() is the teacher's id: the service leaves it out of the form, as this contact
    // is typed in and not chosen from the teachers.
    LQMonitorVideoService::saveLinkerWithNick(
        m_linkerNameTextField->text(), platform::UserDefaults::standard().string(LQMonitorVideoService::kSchoolIdKey),
        m_linkerPhoneTextField->text(), pictureUrl, QString(),
        [self] {
            if (!self)
                return;
            // The toast goes over the navigation controller when there is one, because goBack
            // leaves this screen directly afterwards.
            auto *navigation = self->navigationController();
            ScreenLook::showToast(navigation ? static_cast<QWidget *>(navigation) : static_cast<QWidget *>(self.data()),
                                  kCreated);
            // Leaving comes last, as nothing after it may count on the screen still being there.
            self->goBack();
        },
        [self](const platform::Error &) {
            if (self)
                self->showMessageWithHUD(kCreateFailed);
        });
}
