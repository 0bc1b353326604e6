/*
 * Turns what the teacher enters on one screen into an outbox letter, and turns such a letter into
 * a published homework or a refilled screen. The screen collects a type, a text, classes and
 * either photos or a clip, and ends in sendBtnClick, which posts the letter and pops the screen.
 * The functions bundled by outboxKind do the rest: publishLetter uploads a clip if there is one
 * and hands over to publishContent, while editLetter opens a new composer on a kept letter. The
 * publishing functions read the letter and not a live composer, so they do not depend on the
 * screen still being open.
 */
#include "homework/LQSendTaskViewController.h"

#include "homework/HomeworkLook.h"
#include "homework/LQGradeTaskViewController.h"
#include "homework/OCAssignmentService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TableView.h"
#include "service/OrbitCampusService.h"
#include "service/ServiceConfig.h"
#include "ui/HSActionSheet.h"
#include "ui/Outbox.h"
#include "ui/PictureButton.h"
#include "ui/ScreenShowing.h"
#include "ui/StatusBarBanner.h"
#include "ui/TextPlaceholder.h"
#include "util/UIImageUtil.h"
#include "video/LQSmallVideoManager.h"
#include "video/LQSmallVideoView.h"
#include "video/THCVideoUploadManager.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

const QString kKind = QStringLiteral("homework");

// The last step of every path: what the server answered, for the outbox to say.
void publishContent(const Outbox::Letter &letter, const OCContentModel &content,
                    const std::function<void(const Outbox::Outcome &)> &done)
{
    // sendBtnClick wrote these ids as JSON integers under the same key; toInteger reads them as
    // 64-bit numbers and gives 0 for a value that is not an integer.
    QList<qint64> classIds;
    for (const auto &value : letter.fields.value(QStringLiteral("classIds")).toArray())
        classIds.append(value.toInteger());
    // Both callbacks end in done, so the outbox gets an outcome whether the server accepts or
    // refuses.
    OCAssignmentService::publishAssignmentsWithClassIds(
        classIds, letter.fields.value(QStringLiteral("type")).toString(), content,
        [done](qint64) {
            // Posted on success alone; a failed publish leaves the observers of this notification
            // undisturbed.
            platform::NotificationCenter::defaultCenter().post(LQGradeTaskViewController::kStatusNotification);
            done({true, LQSendTaskViewController::kPublished, {}, {}});
        },
        [done](const platform::Error &) { done({false, LQSendTaskViewController::kPublishFailed, {}, {}}); });
}

// The clip goes to the video server first; pictures are stored by then.
void publishLetter(const Outbox::Letter &letter, const QStringList &images, const QStringList &thumbnails,
                   std::function<void(const Outbox::Outcome &)> done)
{
    const auto text = letter.text();
    if (!letter.clip.isEmpty()) {
        // The callbacks capture letter, text and done by value, because the answer may come after
        // this function has returned and its arguments are gone.
        THCVideoUploadManager::uploadVideo2VideoServer(
            letter.clip, QImage(letter.clipCover),
            [letter, text, done](const QString &fileName, const QString &groupName, const QString &cover) {
                // An answer that lacks the file or the group name counts as a failed upload, since
                // the video model below is built from both.
                if (fileName.isEmpty() || groupName.isEmpty()) {
                    done({false, LQSendTaskViewController::kVideoFailed, {}, {}});
                    return;
                }
                StatusBarBanner::show(LQSendTaskViewController::kVideoUploaded);
                OCContentModel content;
                // A clip sent without a word still gets a text: with an empty text the homework
                // reads kVideoText, otherwise the teacher's own words stay.
                content.setText(text.isEmpty() ? LQSendTaskViewController::kVideoText : text);
                LQSmallVideoModel video;
                video.fileId = fileName;
                video.url = ServiceConfig::videoFileBase();
                video.groupName = groupName;
                content.setVideoModel(video);
                content.setVideoThumbnail(cover);
                publishContent(letter, content, done);
            },
            [done](const platform::Error &) { done({false, LQSendTaskViewController::kVideoFailed, {}, {}}); });
        // Leaving here keeps the letter from also being published at once by the path below,
        // without its clip.
        return;
    }
    OCContentModel content;
    // With neither clip nor pictures the text goes as it stands; the default sentence kPictureText
    // is used only beside pictures whose text was left empty.
    if (images.isEmpty()) {
        content.setText(text);
    } else {
        StatusBarBanner::show(LQSendTaskViewController::kPicturesUploaded);
        content.setText(text.isEmpty() ? LQSendTaskViewController::kPictureText : text);
        content.setImageArray(images);
        content.setThumbnailArray(thumbnails);
    }
    publishContent(letter, content, done);
}

void editLetter(const Outbox::Letter &letter, platform::ViewController *list)
{
    // Without a navigation controller there is nothing to push onto, so the call does nothing.
    auto *navigation = list->navigationController();
    if (!navigation)
        return;
    auto *composer = new LQSendTaskViewController;
    // The letter has to be set before the push: viewDidLoad checks m_letter once, at its end, and
    // a letter set later would not be shown.
    composer->setLetter(letter);
    navigation->pushViewController(composer, true);
}

Outbox::Kind outboxKind()
{
    // Both sendBtnClick and offerUnsent take their kind from here, so new homework and homework
    // kept from before go through the same publish and edit functions.
    Outbox::Kind kind;
    kind.name = kKind;
    kind.title = QStringLiteral("班级作业");
    kind.running = LQSendTaskViewController::kPublishing;
    kind.pictureServer = Outbox::PictureServer::Image;
    kind.pictureFailedBanner = LQSendTaskViewController::kPicturesFailed;
    kind.publish = publishLetter;
    kind.edit = editLetter;
    return kind;
}

const QColor kClassGreen = QColor::fromRgbF(0.28f, 0.53f, 0.25f);
// Button i carries the tag kTypeTagBase + i, so the four types are 666 to 669.
constexpr int kTypeTagBase = 666;

// Ends typing wherever it is: the keyboard goes down before a picker opens.
void endEditing()
{
    // focusWidget is null when nothing in the application has the focus.
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
}

void styleType(QPushButton *button, bool chosen)
{
    button->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; "
                                                  "font-size: 13px; }")
                                       .arg(HomeworkLook::green().name())
                                 : QStringLiteral("QPushButton { background: rgb(215,215,215); color: grey; "
                                                  "border-radius: 8px; font-size: 13px; }"));
}

} // namespace

LQSendTaskViewController::LQSendTaskViewController(QWidget *parent)
    : BaseTableViewController(platform::TableView::Style::Plain, parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, kTitle);
}

LQSendTaskViewController::~LQSendTaskViewController() = default;

void LQSendTaskViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    // Must be filled before buildHeader, which reads four entries to name the buttons. The fourth
    // is the one applyCustomType replaces.
    m_taskTypeArray = {QStringLiteral("亲子作业"), QStringLiteral("课堂作业"), QStringLiteral("手工作业"),
                       QStringLiteral("自定义")};
    setTitleMessage(kTitle);
    m_isCanHasVideo = true;
    tableView()->setBackgroundColor(QColor(223, 223, 223));
    setLeftItemWithWithTitle({});
    tableView()->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // The button's callback goes through a guarded pointer, so a call after the composer is
    // destroyed does nothing.
    QPointer<LQSendTaskViewController> self(this);
    auto *publish = new platform::BarButtonItem(QStringLiteral("发布"), [self] {
        if (self)
            self->sendBtnClick();
    });
    publish->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(publish);
    buildHeader();
    buildFooter();
    // Comes last because applyLetter writes into the text view, the type buttons, the picture area
    // and the class tags, which the two builders create.
    if (m_letter)
        applyLetter();
}

void LQSendTaskViewController::resizeEvent(QResizeEvent *event)
{
    // m_footer stays null until buildFooter has run, so an earlier resize goes to the base class
    // alone.
    BaseTableViewController::resizeEvent(event);
    // Header and footer take the table's width when it lays them out again.
    if (m_footer)
        tableView()->reloadData();
}

void LQSendTaskViewController::buildHeader()
{
    const int width = int(HomeworkLook::screenWidth());
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("sendHeader"));
    m_header->setStyleSheet(QStringLiteral("#sendHeader { background: rgb(223,223,223); }"));
    auto *types = new QWidget(m_header);
    types->setObjectName(QStringLiteral("typeBar"));
    types->setStyleSheet(QStringLiteral("#typeBar { background: white; }"));
    types->setGeometry(0, 0, width, 54);
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(m_taskTypeArray.at(i), types);
        // The row leaves 45 points at the right for the add button. At a width of 375 the buttons
        // start at 5, 87, 170 and 252 and are 81 wide, so the last ends at 333, before the add
        // button at 340.
        button->setGeometry(int(i * (width - 45) / 4.0 + 5), 15, int((width - 50) / 4.0), 24);
        button->setProperty("tag", kTypeTagBase + i);
        styleType(button, false);
        connect(button, &QPushButton::clicked, this, [this, button] { choseTaskTypeClick(button); });
        m_typeButtons.append(button);
    }
    m_customButton = new PictureButton(platform::imageNamed(QStringLiteral("添加_icon")), types);
    m_customButton->setGeometry(width - 35, 14, 25, 25);
    connect(m_customButton, &QPushButton::clicked, this, &LQSendTaskViewController::addBtnClick);

    const int textHeight = int(HomeworkLook::screenHeight() / 4);
    m_textView = new QTextEdit(m_header);
    m_textView->setAcceptRichText(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setStyleSheet(QStringLiteral("QTextEdit { background: white; font-size: 15px; }"));
    m_textView->setGeometry(0, 55, width, textHeight);
    m_noteLabel = new QLabel(kPlaceholder, m_textView);
    m_noteLabel->setStyleSheet(QStringLiteral("color: #b0b0b0; font-size: 15px;"));
    m_noteLabel->setGeometry(5, 5, width, 20);
    // The label lies on top of the text view; letting the mouse through means that a tap on the
    // placeholder still reaches the editor.
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    TextPlaceholder::alignTextWith(m_textView, m_noteLabel);
    // This also covers text set by code: when applyLetter fills in a kept text, the signal hides
    // the placeholder.
    connect(m_textView, &QTextEdit::textChanged, this,
            [this] { m_noteLabel->setHidden(!m_textView->toPlainText().isEmpty()); });

    // The side of a quarter of the row, computed as in layoutSelectedImages; the two must agree or
    // the thumbnails no longer fit the picture area.
    const double side = (width - 20) / 4.0;
    m_addImgsView = new QWidget(m_header);
    m_addImgsView->setObjectName(QStringLiteral("pictureArea"));
    m_addImgsView->setStyleSheet(QStringLiteral("#pictureArea { background: white; }"));
    m_addImgsView->setGeometry(0, 56 + textHeight, width, int(side + 20));
    m_addBtn = new PictureButton(platform::imageNamed(QStringLiteral("添加照片")), m_addImgsView);
    m_addBtn->setGeometry(10, 20, 60, 60);
    connect(m_addBtn, &QPushButton::clicked, this, &LQSendTaskViewController::addImageBtnClick);
    // The height adds up the parts: 54 for the types, a line of 1, the text, another line of 1,
    // then the pictures. On a 375 by 667 screen the text is 166 high, the picture area starts at
    // 222 with a height of 108, and the header is 330.
    m_header->resize(width, int(56 + textHeight + side + 20));
    tableView()->setTableHeaderView(m_header);
}

void LQSendTaskViewController::buildFooter()
{
    const int width = int(HomeworkLook::screenWidth());
    m_footer = new QWidget;
    m_footer->setObjectName(QStringLiteral("classFooter"));
    m_footer->setStyleSheet(QStringLiteral("#classFooter { background: white; }"));
    m_chooseClass = new QPushButton(m_footer);
    m_chooseClass->setFlat(true);
    m_chooseClass->setGeometry(0, 0, width, 44);
    connect(m_chooseClass, &QPushButton::clicked, this, &LQSendTaskViewController::selectedButtonClicked);
    auto *choose = platform::plainLabel(m_chooseClass, 16, kClassGreen);
    choose->setText(QStringLiteral("选择班级"));
    choose->setGeometry(10, 0, 100, 44);
    auto *arrow = new QLabel(m_chooseClass);
    arrow->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("send_notice_arrow_icon"))));
    arrow->setGeometry(width - 28, 15, 8, 14);
    auto *line = new QWidget(m_footer);
    line->setStyleSheet(QStringLiteral("background: rgb(222,222,222);"));
    line->setGeometry(0, 45, width, 1);
    auto *chosen = platform::plainLabel(m_footer, 16, kClassGreen);
    chosen->setText(QStringLiteral("已选择:"));
    chosen->setGeometry(10, 45, 100, 44);
    // The preset class and its index are read here, so the opener has to set them before the view
    // loads.
    m_classes.makeTags(m_footer, width, this, m_selectedClass, m_selectClassIndex);
    // Needs m_footer and the tags, so it follows both; it is also what hands the footer to the
    // table.
    resizeViewController();
}

void LQSendTaskViewController::resizeViewController()
{
    const int width = int(HomeworkLook::screenWidth());
    const int tagHeight = m_classes.placeTags(width);
    // The tags start below the chooser row, hence the 47 added to their height. The minimum of 88
    // holds for tags up to 41 high; tags of 60 make the footer 107.
    m_footer->resize(width, std::max(tagHeight + 47, 88));
    // The footer is set again after its size has changed, and the reload makes the table lay it
    // out with the new height.
    tableView()->setTableFooterView(m_footer);
    tableView()->reloadData();
}

void LQSendTaskViewController::choseTaskTypeClick(QPushButton *button)
{
    // The old button is reset before the new one is marked. In the other order, a second click on
    // the chosen button would leave it grey although its type is still chosen.
    if (m_selectBtn)
        styleType(m_selectBtn, false);
    styleType(button, true);
    // The type is taken from the button's text, not from its position, so a custom name must be on
    // the button before it is chosen.
    m_chosedTaskType = button->text();
    m_selectBtn = button;
}

bool LQSendTaskViewController::applyCustomType(const QString &text)
{
    // An empty type would be refused by the server only after the uploads.
    if (text.trimmed().isEmpty() || text.size() >= 5)
        return false;
    // The button and m_taskTypeArray change together, as applyLetter looks types up in the array
    // and choseTaskTypeClick reads the button. The text is kept as typed; trimming serves only the
    // check for an empty one.
    auto *fourth = m_typeButtons.at(3);
    fourth->setText(text);
    m_taskTypeArray[3] = text;
    // If the fourth button is already chosen, the type to be sent must follow its new name.
    // Otherwise the teacher's choice stays with the other button.
    if (m_selectBtn == fourth)
        m_chosedTaskType = text;
    return true;
}

void LQSendTaskViewController::addBtnClick()
{
    QPointer<LQSendTaskViewController> self(this);
    auto *alert = new platform::AlertView(QStringLiteral("自定义作业类型"), QStringLiteral("请限制在四个字或四个字内"),
                                          QStringLiteral("取消"), {QStringLiteral("确定")},
                                          [self](platform::AlertView *alert, int index) {
                                              // Index 1 is the confirm button, the same one that
                                              // update enables and disables below.
                                              if (self && index == 1)
                                                  self->applyCustomType(alert->textFieldAtIndex(0)->text());
                                          });
    // The style is set before the field is asked for, since the text input style is what gives the
    // alert its field.
    alert->setAlertViewStyle(platform::AlertView::Style::PlainTextInput);
    alert->show();
    if (auto *field = alert->textFieldAtIndex(0)) {
        QPointer<platform::AlertView> shown(alert);
        const auto update = [shown, field] {
            if (!shown)
                return;
            const auto text = field->text();
            // The same limit as in applyCustomType: four characters fit, five do not. Keep the two
            // in step, or the alert would accept a name that is then refused without a word.
            const bool fits = text.size() < 5;
            shown->setMessage(fits ? QStringLiteral("请限制在四个字或四个字内") : QStringLiteral("字数过多"));
            // A blank name disables the button but leaves the normal hint, while one that is too
            // long also changes the message.
            if (auto *confirm = shown->buttonAtIndex(1))
                confirm->setEnabled(fits && !text.trimmed().isEmpty());
        };
        connect(field, &QLineEdit::textChanged, alert, update);
        // Run once by hand, because textChanged has not fired yet and the empty field must start
        // with confirming disabled.
        update();
    }
}

void LQSendTaskViewController::selectedButtonClicked()
{
    endEditing();
    m_classes.choose(this, this);
}

void LQSendTaskViewController::selectClassViewController(LQSelectClassViewController *,
                                                         const QList<ClassModel> &selectedClass)
{
    m_classes.picked(selectedClass);
}

void LQSendTaskViewController::tagView(THCTagView *, int)
{
    // The index is not needed here; m_classes is told only that a tag has gone.
    m_classes.tagRemoved();
}

void LQSendTaskViewController::addImageBtnClick()
{
    endEditing();
    QPointer<LQSendTaskViewController> self(this);
    // Fixed when the sheet opens, so the index that comes back is read against the buttons that
    // were actually shown.
    const bool video = m_isCanHasVideo;
    const QStringList buttons = video ? QStringList{QStringLiteral("小视频"), QStringLiteral("拍照"),
                                                    QStringLiteral("从相册中选择")}
                                      : QStringList{QStringLiteral("拍照"), QStringLiteral("从相册中选择")};
    auto *sheet = new HSActionSheet(video ? QStringLiteral("添加图片或视频") : QStringLiteral("添加图片"),
                                    QStringLiteral("取消"), {}, buttons, [self, video](int index, bool cancelled) {
                                        if (!self || cancelled)
                                            return;
                                        // Brings both button lists to one numbering: 0 is the
                                        // clip, 1 the camera, 2 the album. Without the clip entry
                                        // the camera comes back as index 0 and becomes 1.
                                        const int choice = video ? index : index + 1;
                                        if (choice == 1) {
                                            BaseImagePickerController::pickOne(
                                                self, BaseImagePickerController::SourceType::Camera, false,
                                                [self](const QImage &picture) {
                                                    if (self)
                                                        self->addCameraPicture(picture);
                                                });
                                        } else if (choice == 2) {
                                            auto *picker = new THCAssetsPickerController;
                                            // Offers the places still free, but at least one. With
                                            // one picture held the limit is 2; with three held it
                                            // is 1, and layoutSelectedImages then refuses the
                                            // extra picture.
                                            picker->maximalSelectedNum =
                                                std::max<qint64>(1, kMaxPictures - self->m_assetsSelect.size());
                                            picker->setDelegate(self);
                                            self->presentViewController(picker, true);
                                        } else if (choice == 0) {
                                            self->captureClip();
                                        }
                                    });
    sheet->show();
}

void LQSendTaskViewController::captureClip()
{
    auto *capture = new LQVideoCaptureViewController;
    capture->setDelegate(this);
    // Presented from the navigation controller when there is one, otherwise from the composer
    // itself.
    platform::ViewController *presenter = navigationController();
    (presenter ? presenter : this)->presentViewController(capture, true);
}

void LQSendTaskViewController::VideoCaptureViewControllerVideoPathThumbnail(LQVideoCaptureViewController *,
                                                                             const QString &videoPath,
                                                                             const QImage &thumbnail)
{
    // The earlier preview goes before the new path is stored: its remove block clears m_videoPath
    // and the cover, and would wipe the new clip if it ran later.
    if (m_videoPreview)
        m_videoPreview->deleteVideo();
    m_videoPath = videoPath;
    m_videoThumbImage = thumbnail;
    // The preview covers the add button: a clip and photos never go together.
    m_videoPreview = new LQSmallVideoView(QRect(5, 0, 90, 90), videoPath, this, m_addImgsView);
    m_videoPreview->show();
    m_videoPreview->raise();
    QPointer<LQSendTaskViewController> self(this);
    // Removing the preview also drops the clip from the homework, since sendBtnClick decides by
    // m_videoPath whether a clip is sent.
    m_videoPreview->setRemoveBlock([self](LQSmallVideoView *) {
        if (!self)
            return;
        self->m_videoPath.clear();
        self->m_videoThumbImage = {};
    });
}

void LQSendTaskViewController::addCameraPicture(const QImage &picture)
{
    // Checked before appending, so a fourth photo from the camera is turned down and the three
    // held stay as they are.
    if (m_assetses.size() >= kMaxPictures) {
        showMessageWithHUD(kTooMany);
        return;
    }
    m_assetsSelect.append(picture);
    layoutSelectedImages();
}

void LQSendTaskViewController::assetsPickerController(THCAssetsPickerController *,
                                                      const QList<platform::PhotoAsset> &assets)
{
    // Album photos are kept as identifiers, not as images; layoutSelectedImages fetches their
    // thumbnails when it draws them.
    for (const auto &asset : assets)
        m_assetsSelect.append(asset.localIdentifier);
    layoutSelectedImages();
}

void LQSendTaskViewController::layoutSelectedImages()
{
    // Too many pictures undo the whole last addition, not just the surplus. With two held and two
    // more picked, the count of 4 is refused and the list returns to the first two.
    if (m_assetsSelect.size() > kMaxPictures) {
        showMessageWithHUD(kTooMany);
        m_assetsSelect = m_assetses;
    }
    m_assetses = m_assetsSelect;
    qDeleteAll(m_thumbnails);
    m_thumbnails.clear();
    const double side = (HomeworkLook::screenWidth() - 20) / 4;
    for (int i = 0; i < m_assetses.size(); ++i) {
        // Slot 0 belongs to the add button, so picture i takes slot i + 1. At a width of 375 the
        // side is 88.75, and the third picture lands at x 282 in the first row.
        const int slot = i + 1;
        auto *thumb = new QLabel(m_addImgsView);
        thumb->setGeometry(int((side + 4) * (slot % 4) + 4), int((side + 4) * (slot / 4) + 5), int(side), int(side));
        const auto &entry = m_assetses.at(i);
        // The exact type is checked as well, so that only a stored QImage is used directly; any
        // other entry is passed on as a string to get its thumbnail, asked for at twice the side.
        QImage image = entry.canConvert<QImage>() && entry.typeId() == QMetaType::QImage
            ? entry.value<QImage>()
            : OrbitCampusService::thumbnailForAsset(entry.toString(), int(side * 2));
        // Scales until the shorter edge fills the square, then cuts from the top left. A 400 by
        // 300 picture becomes 117 by 88, and its left 88 columns are shown.
        thumb->setPixmap(QPixmap::fromImage(
            image.scaled(int(side), int(side), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .copy(0, 0, int(side), int(side))));
        auto *close = new QPushButton(QStringLiteral("×"), thumb);
        close->setGeometry(int(side) - 24, 0, 24, 24);
        close->setProperty("tag", i);
        close->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,120); border: 0; "
                                            "border-radius: 12px; font-size: 16px; }"));
        // The index is fixed when the button is made. Removing a picture shifts those after it,
        // which is why the thumbnails are rebuilt as a whole with new indexes.
        connect(close, &QPushButton::clicked, this, [this, i] { imageCloseButton(i); });
        thumb->show();
        m_thumbnails.append(thumb);
    }
    // Once a photo is held the sheet no longer offers a clip; removing the last photo brings the
    // offer back.
    m_isCanHasVideo = m_assetses.isEmpty();
}

void LQSendTaskViewController::imageCloseButton(int index)
{
    // An index outside the list removes nothing, and the layout is simply redrawn.
    if (index >= 0 && index < m_assetsSelect.size())
        m_assetsSelect.removeAt(index);
    layoutSelectedImages();
}

void LQSendTaskViewController::sendBtnClick()
{
    // After a successful send, a further tap while the screen is closing does not post the
    // homework again.
    if (m_classes.isSent())
        return;
    const auto text = m_textView->toPlainText();
    // Any one of text, photos or clip counts as content. The checks of m_classes come first, and a
    // missing type is reported only when they found nothing to refuse.
    auto refusal = m_classes.refusal(!text.isEmpty() || !m_assetses.isEmpty() || !m_videoPath.isEmpty(), kNoContent);
    if (refusal.isEmpty() && m_chosedTaskType.trimmed().isEmpty())
        refusal = kNoType;
    if (!refusal.isEmpty()) {
        showMessageWithHUD(refusal);
        return;
    }
    QJsonArray classIds;
    for (const auto &klass : m_classes.classes())
        classIds.append(klass.classId.toLongLong());
    // These keys are a contract with the code that reads the letter: publishContent takes classIds
    // and type, and applyLetter takes type again. The ids serve the publishing, the full classes
    // serve to fill the tags when the letter is edited.
    const QJsonObject fields{
        {QStringLiteral("text"), text},
        {QStringLiteral("type"), m_chosedTaskType},
        {QStringLiteral("classIds"), classIds},
        {QStringLiteral("classes"), Outbox::keepClasses(m_classes.classes())},
    };
    // A clip and pictures never go together: the clip wins, as its preview covers the pictures.
    const bool clip = !m_videoPath.isEmpty();
    // The homework is kept on the phone before the composer goes, or the composer stays.
    if (!Outbox::post(outboxKind(), fields, clip ? QVariantList() : m_assetses, clip ? m_videoPath : QString(),
                      clip ? m_videoThumbImage : QImage(), m_letter ? m_letter->id : QString(), listBelow())) {
        showMessageWithHUD(Outbox::kSaveFailed);
        return;
    }
    // Marked only after the outbox has taken the homework; after a failed save the composer stays
    // open and the teacher can send again.
    m_classes.markSent(this);
    LQSmallVideoManager::cancelAllVideo();
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

platform::ViewController *LQSendTaskViewController::listBelow() const
{
    auto *navigation = navigationController();
    if (!navigation)
        return nullptr;
    // The stack is searched while the composer is still on it, so sendBtnClick has to ask before
    // it pops. At position 2 the screen at position 1 is returned; at position 0, or if the
    // composer is not found, the result is null.
    const auto stack = navigation->viewControllers();
    const auto at = stack.indexOf(const_cast<LQSendTaskViewController *>(this));
    return at > 0 ? stack.at(at - 1) : nullptr;
}

void LQSendTaskViewController::offerUnsent(platform::ViewController *list)
{
    Outbox::offerUnsent(outboxKind(), list);
}

void LQSendTaskViewController::applyLetter()
{
    const auto &letter = *m_letter;
    m_textView->setPlainText(letter.text());
    const auto type = letter.fields.value(QStringLiteral("type")).toString();
    const auto known = m_taskTypeArray.indexOf(type);
    // Only the three fixed types are matched by position. Any other name goes to the fourth button
    // first and is chosen after that, since choosing reads the button's text. A name that
    // applyCustomType refuses leaves no type chosen.
    if (known >= 0 && known < 3)
        choseTaskTypeClick(m_typeButtons.at(known));
    else if (applyCustomType(type))
        choseTaskTypeClick(m_typeButtons.at(3));
    m_classes.picked(Outbox::classesOf(letter));
    if (!letter.clip.isEmpty()) {
        // Takes the same way as a fresh recording, so preview and remove block are set up alike;
        // the controller argument is not used there and may be null.
        VideoCaptureViewControllerVideoPathThumbnail(nullptr, letter.clip, QImage(letter.clipCover));
        return;
    }
    for (const auto &picture : letter.pictures)
        m_assetsSelect.append(picture);
    layoutSelectedImages();
}
