/*
 * Shows the composer for a class-circle post: a text, pictures or a clip, a platform to share on
 * and who may see it. Camera shots and album pictures meet in appendPictures, a clip comes in
 * through the capture delegate, and the class picker answers through one of two overloads.
 * layoutSelectedImages places the upper block and then calls resizeFooter, which sizes the lower
 * block and the page, so the order is top to bottom. viewDidLoad sets the defaults first and then
 * lays a kept letter over them. Publishing hands everything to m_delegate, and the composer closes
 * only if no refusal comes back.
 */
#include "feed/LQFriendSendViewController.h"

#include "feed/FeedSupport.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/ClassModel.h"
#include "ui/BaseImagePickerController.h"
#include "ui/HSActionSheet.h"
#include "ui/PictureButton.h"
#include "ui/TextPlaceholder.h"
#include "ui/UIScreenBounds.h"
#include "video/LQSmallVideoPlayManager.h"
#include "video/LQSmallVideoView.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

namespace {

const QString kLineStyle = QStringLiteral("background:rgb(244,244,244);");

// Four cells and five gaps of 4 fill the width: a screen 380 wide gives cells of 90.
double cellSide()
{
    return (UIScreenBounds::width() - 20) / 4.0;
}

// Cells run left to right in rows of four, below the text field, which takes the top fifth of the
// screen height. With cells of 90, cell 5 is the second of the second row, so its x is 4 + 94 =
// 98. Cell 0 belongs to the add button and the clip preview; pictures start at cell 1.
QRect gridCell(int k)
{
    const double c = cellSide();
    const double top = UIScreenBounds::height() / 5.0;
    return QRectF(4 + (c + 4) * (k % 4), top + 4 + (c + 4) * (k / 4), c, c).toRect();
}

// A share toggle is its platform's icon: in colour while chosen, grey otherwise.
QPushButton *toggle(const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(icon);
    button->setCheckable(true);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    QIcon pictures;
    // The icon picks its picture by the checked state, so setChecked alone changes the colour and
    // no other code has to swap images.
    pictures.addPixmap(QPixmap::fromImage(platform::imageNamed(icon + QStringLiteral("_off_icon"))), QIcon::Normal,
                       QIcon::Off);
    pictures.addPixmap(QPixmap::fromImage(platform::imageNamed(icon + QStringLiteral("_icon"))), QIcon::Normal,
                       QIcon::On);
    button->setIcon(pictures);
    button->setIconSize(QSize(30, 30));
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    return button;
}

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(UIScreenBounds::systemFont(16));
    label->setStyleSheet(QStringLiteral("color:rgb(85,85,85);background:transparent;"));
    return label;
}

} // namespace

LQFriendSendViewController::LQFriendSendViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_scroll(new QScrollArea(this))
    , m_page(new QWidget)
    , m_headView(new QWidget(m_page))
    , m_textView(new QTextEdit(m_headView))
    , m_noteLabel(new QLabel(QStringLiteral(" 对孩子的成长教育，说些什么..."), m_textView))
    , m_addBtn(new PictureButton(platform::imageNamed(QStringLiteral("photo_add")), m_headView))
    , m_footView(new QWidget(m_page))
    , m_weixinBtn(toggle(QStringLiteral("weixin"), m_footView))
    , m_qqBtn(toggle(QStringLiteral("qqkongjian"), m_footView))
    , m_xinBtn(toggle(QStringLiteral("weibo"), m_footView))
    , m_visibilityRow(new QPushButton(m_footView))
    , m_tagView(new THCTagView(m_footView))
    , m_onlyLabel(new QLabel(m_footView))
{
    setHidesBottomBarWhenPushed(true);
    // The page was created without a parent; from here on the scroll area owns it.
    m_scroll->setWidget(m_page);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:rgb(244,244,244);}"));
    // Grey shows only between the blocks: each block paints its own white.
    m_page->setObjectName(QStringLiteral("composerPage"));
    // The selector keeps the grey on the page itself. A rule without one would pass down to the
    // child widgets as well.
    m_page->setStyleSheet(QStringLiteral("#composerPage{background:rgb(244,244,244);}"));
    m_page->setAttribute(Qt::WA_StyledBackground);
    m_headView->setObjectName(QStringLiteral("headView"));
    m_headView->setStyleSheet(QStringLiteral("#headView{background:white;}"));
    m_headView->setAttribute(Qt::WA_StyledBackground);
    m_textView->setFont(UIScreenBounds::systemFont(15));
    m_textView->setAcceptRichText(false);
    m_textView->setStyleSheet(QStringLiteral("QTextEdit { background: white; border: none; }"));
    m_noteLabel->setFont(UIScreenBounds::systemFont(15));
    m_noteLabel->setStyleSheet(QStringLiteral("color:rgb(170,170,170);background:transparent;"));
    m_noteLabel->setEnabled(false);
    // The note lies on top of the text field, so taps have to pass through it to reach the field.
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noteLabel->setGeometry(5, 5, int(UIScreenBounds::width()), 20);
    TextPlaceholder::alignTextWith(m_textView, m_noteLabel);
    connect(m_textView, &QTextEdit::textChanged, this,
            [this] { m_noteLabel->setVisible(m_textView->toPlainText().isEmpty()); });
    connect(m_addBtn, &QPushButton::clicked, this, &LQFriendSendViewController::addBtnClick);
    // This rule has no selector and so reaches the children too; those that need another
    // background set their own.
    m_footView->setStyleSheet(QStringLiteral("background:white;"));
    connect(m_weixinBtn, &QPushButton::clicked, this, [this] { choosePlatform(1); });
    connect(m_qqBtn, &QPushButton::clicked, this, [this] { choosePlatform(2); });
    connect(m_xinBtn, &QPushButton::clicked, this, [this] { choosePlatform(3); });
    m_visibilityRow->setFlat(true);
    m_visibilityRow->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    connect(m_visibilityRow, &QPushButton::clicked, this, &LQFriendSendViewController::selectedButtonClicked);
    m_tagView->setDelegate(this);
    m_onlyLabel->setFont(UIScreenBounds::systemFont(16));
    m_onlyLabel->setStyleSheet(QStringLiteral("color:rgb(170,170,170);background:transparent;"));
    m_onlyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

LQFriendSendViewController::~LQFriendSendViewController() = default;

// Builds the fixed rows of the footer, then fills in the content. The order at the end matters:
// default class, first layout, kept letter, scroll geometry.
void LQFriendSendViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    auto *report = new QPushButton(QStringLiteral("发表"));
    report->setObjectName(QStringLiteral("publish"));
    report->setFlat(true);
    report->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;background:transparent;font-size:16px;}"
                                         "QPushButton:disabled{color:rgba(255,255,255,0.5);}"));
    connect(report, &QPushButton::clicked, this, &LQFriendSendViewController::rightItemClicked);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(report));

    const double width = UIScreenBounds::width();
    auto *shareLabel = rowLabel(QStringLiteral("分享"), m_footView);
    shareLabel->setGeometry(4, 4, 44, 40);
    // The three toggles are set from the right edge in steps of 44, a 40 wide button and a gap of
    // 4: on a screen 375 wide they start at 331, 287 and 243.
    m_xinBtn->setGeometry(int(width - 44), 4, 40, 40);
    m_qqBtn->setGeometry(int(width - 88), 4, 40, 40);
    m_weixinBtn->setGeometry(int(width - 132), 4, 40, 40);
    // The strip on top is 4 high and the others are hairlines between rows of 40: the share row
    // covers 4 to 44, the visibility row 45 to 85, and the tags start at 86. Moving one row means
    // moving the rest, and the 86 in resizeFooter with them.
    for (int y : {0, 44, 85}) {
        auto *line = new QWidget(m_footView);
        line->setStyleSheet(kLineStyle);
        line->setGeometry(0, y, int(width), y == 0 ? 4 : 1);
    }
    m_visibilityRow->setGeometry(0, 45, int(width), 40);
    auto *who = rowLabel(QStringLiteral("谁可以看"), m_visibilityRow);
    who->setGeometry(4, 0, 100, 40);
    // The label and the arrow lie on the row's button and would swallow its taps if they took
    // mouse events.
    who->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *arrow = new platform::ImageView(platform::imageNamed(QStringLiteral("send_notice_arrow_icon")), m_visibilityRow);
    arrow->setGeometry(int(width - 28), 13, 8, 14);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowLabel(QStringLiteral("已选择:"), m_footView)->setGeometry(4, 86, 100, 40);
    m_tagView->setGeometry(64, 86, int(width - 68), 40);
    // A new post starts with the first stored class chosen; with no stored list the selection
    // stays as it was.
    if (const auto classes = ClassModel::restoreClass(); classes && !classes->isEmpty())
        m_selectedClassArray = {classes->first()};
    m_tagView->setTagArray(m_selectedClassArray);
    // Needed even with no picture yet, since it also places the text field, the add button and the
    // footer.
    layoutSelectedImages();
    if (m_letter)
        applyLetter();
    // Called by hand so that the scroll area gets its place right away. The event is null here, so
    // this class's handler must not read it.
    resizeEvent(nullptr);
}

// Puts a kept post back into the form, through the same methods the user's own choices take, so
// that the widgets and the fields agree.
void LQFriendSendViewController::applyLetter()
{
    const auto &letter = *m_letter;
    m_textView->setPlainText(letter.text());
    // A letter without this field yields 0, which leaves all three toggles off.
    choosePlatform(letter.fields.value(QStringLiteral("share")).toInt());
    m_selectedClassArray = Outbox::classesOf(letter);
    m_tagView->setTagArray(m_selectedClassArray);
    // Any text here counts as private, which matches rightItemClicked: it sends "PRIVATE" or an
    // empty string.
    m_onlySelf = !letter.fields.value(QStringLiteral("permissionType")).toString().isEmpty();
    if (!letter.clip.isEmpty()) {
        // The capture screen is null because none was opened; the method ignores that argument.
        VideoCaptureViewControllerVideoPathThumbnail(nullptr, letter.clip, QImage(letter.clipCover));
        // The clip branch returns before appendPictures, whose layout would have resized the
        // footer for the restored tags, so it is done here.
        resizeFooter();
        return;
    }
    QList<QImage> pictures;
    // A file that cannot be read gives a null image, which appendPictures leaves out.
    for (const auto &path : letter.pictures)
        pictures.append(QImage(path));
    appendPictures(pictures);
}

void LQFriendSendViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_scroll->setGeometry(contentRect());
}

// The buttons come in the order of the pictures, one from each cell that has one.
QList<QPushButton *> LQFriendSendViewController::closeButtons() const
{
    QList<QPushButton *> buttons;
    for (auto *cell : m_imageViewArray) {
        if (auto *close = cell->findChild<QPushButton *>())
            buttons.append(close);
    }
    return buttons;
}

void LQFriendSendViewController::addBtnClick()
{
    m_textView->clearFocus();
    // The sheet and the camera answer later, when the composer may already be gone; the guarded
    // pointer then reads as null.
    QPointer<LQFriendSendViewController> self(this);
    QStringList titles{QStringLiteral("拍照"), QStringLiteral("从相册中选择")};
    // A clip only while no picture is attached.
    const bool offerClip = m_assetses.isEmpty();
    if (offerClip)
        titles.prepend(QStringLiteral("小视频"));
    (new HSActionSheet({}, QStringLiteral("取消"), {}, titles, [self, offerClip](int index, bool cancelled) {
         if (!self || cancelled || index < 0)
             return;
         // The choices are 0 for the clip, 1 for the camera and 2 for the album. Without the clip
         // entry the camera moves up to index 0, so one is added to keep the numbers the same.
         const int choice = offerClip ? index : index + 1;
         if (choice == 0) {
             auto *capture = new LQVideoCaptureViewController;
             capture->setDelegate(self);
             self->presentViewController(capture, true);
         } else if (choice == 1) {
             // The limit is checked before the camera opens, so that no shot is taken in vain.
             if (self->m_assetses.size() >= kMaxPictures) {
                 self->showMessageWithHUD(kTooMany);
                 return;
             }
             BaseImagePickerController::pickOne(self, BaseImagePickerController::SourceType::Camera, false,
                                                [self](const QImage &picture) {
                                                    if (self && !picture.isNull())
                                                        self->appendPictures({picture});
                                                });
         } else {
             auto *picker = new THCAssetsPickerController;
             // This limit covers one visit to the picker and does not count pictures already
             // attached; appendPictures holds the total.
             picker->maximalSelectedNum = kMaxPictures;
             picker->alertWithoutPhotos = FeedSupport::kNoPhotoAccess;
             picker->setDelegate(self);
             self->presentViewController(picker, true);
         }
     }))->show();
}

void LQFriendSendViewController::assetsPickerController(THCAssetsPickerController *,
                                                        const QList<platform::PhotoAsset> &didFinishPickingAssets)
{
    // The pictures are asked for fitted into 1280 by 1280, and that size is what the post keeps.
    QList<QImage> pictures;
    for (const auto &asset : didFinishPickingAssets)
        pictures.append(platform::PhotoLibrary::imageForAsset(asset, {1280, 1280},
                                                              platform::PhotoLibrary::ContentMode::AspectFit));
    appendPictures(pictures);
}

void LQFriendSendViewController::VideoCaptureViewControllerVideoPathThumbnail(LQVideoCaptureViewController *,
                                                                              const QString &videoPath,
                                                                              const QImage &thumbnail)
{
    m_videoPath = videoPath;
    m_videoThumbnail = thumbnail;
    // One clip at a time: the preview of an earlier one goes before the new one is made.
    delete m_videoPreview;
    auto *preview = new LQSmallVideoView(gridCell(0), videoPath, this, m_headView);
    // Removing the preview also forgets the clip, so rightItemClicked no longer counts the post as
    // having one.
    preview->setRemoveBlock([this](LQSmallVideoView *) {
        m_videoPath.clear();
        m_videoThumbnail = {};
    });
    preview->show();
    // The preview is given the add button's cell and has to lie above it.
    preview->raise();
    m_videoPreview = preview;
}

// Null pictures are passed over and do not count towards the limit. At the limit the message
// appears once and the rest is dropped, while those already added stay. The layout runs once,
// after the loop, and also for an empty list.
void LQFriendSendViewController::appendPictures(const QList<QImage> &pictures)
{
    for (const auto &picture : pictures) {
        if (picture.isNull())
            continue;
        if (m_assetses.size() >= kMaxPictures) {
            showMessageWithHUD(kTooMany);
            break;
        }
        m_assetses.append(picture);
    }
    layoutSelectedImages();
}

// Throws away the cells and builds them anew from m_assetses, so the cell at an index always shows
// the picture at that index after a layout. Code that changes m_assetses has to call this
// afterwards.
void LQFriendSendViewController::layoutSelectedImages()
{
    qDeleteAll(m_imageViewArray);
    m_imageViewArray.clear();
    const double c = cellSide();
    for (qsizetype i = 0; i < m_assetses.size(); ++i) {
        auto *cell = new platform::ImageView(m_headView);
        cell->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        const QImage picture = m_assetses.at(i).value<QImage>();
        // The cell gets a small copy, twice its side so that it stays sharp, expanded to fill the
        // square. The picture in m_assetses is untouched and is the one sent.
        cell->setImage(picture.scaled(int(c * 2), int(c * 2), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        cell->setGeometry(gridCell(int(i) + 1));
        auto *close = new QPushButton(QStringLiteral("×"), cell);
        close->setGeometry(int(c - 24), 0, 24, 24);
        close->setStyleSheet(QStringLiteral("QPushButton{background:rgba(0,0,0,0.5);color:white;border:none;font-size:16px;}"));
        connect(close, &QPushButton::clicked, this, [this, cell] {
            // The index is looked up at the tap, not captured. Until the new layout runs there is
            // one cell more than pictures, so the index is checked against both.
            const qsizetype index = m_imageViewArray.indexOf(cell);
            if (index < 0 || index >= m_assetses.size())
                return;
            m_assetses.removeAt(index);
            // The layout deletes this very button, which must not happen while its clicked signal
            // is still running, so it waits for the event loop.
            QTimer::singleShot(0, this, [this] { layoutSelectedImages(); });
        });
        cell->show();
        m_imageViewArray.append(cell);
    }
    const double width = UIScreenBounds::width();
    const double height = UIScreenBounds::height();
    // The add button takes a cell too, so 3 pictures still fit one row and the fourth opens a
    // second. On a screen of 380 by 800, 4 pictures give 160 + 8 + 4 + 2 * 90 = 352.
    const int rows = int(m_assetses.size() / 4);
    const double head = height / 5 + 8 + 4 * rows + (rows + 1) * c;
    m_headView->setGeometry(0, 0, int(width), int(head));
    m_textView->setGeometry(0, 0, int(width), int(height / 5));
    m_addBtn->setGeometry(gridCell(0));
    m_footView->move(0, int(head));
    // This has to follow the move above, since the page height is reckoned from the footer's y.
    resizeFooter();
}

// Fits the lower block to the tags, or to the single line shown for a private post, and then the
// page to both blocks. Call it after the tags or m_onlySelf change.
void LQFriendSendViewController::resizeFooter()
{
    const double width = UIScreenBounds::width();
    const double tags = m_onlySelf ? 40 : std::max<qreal>(40, m_tagView->estimatedHeight());
    m_tagView->setGeometry(64, 86, int(width - 68), int(tags));
    m_tagView->setVisible(!m_onlySelf);
    m_onlyLabel->setText(m_onlySelf ? kOnlySelf : QString());
    m_onlyLabel->setGeometry(m_onlySelf ? QRect(int(width - 124), 86, 120, 40) : QRect());
    // The tags start at 86 and get at least 40, hence 126; tags 70 high make a footer of 156.
    const int footer = int(std::max<double>(126, tags + 86));
    m_footView->resize(int(width), footer);
    m_page->resize(int(width), m_footView->y() + footer + 20);
}

// Makes the three toggles exclusive. A tap has already flipped its button when this runs, so
// setting all three also keeps the chosen one on when it is tapped again. Setting them does not
// emit clicked, so nothing loops back here.
void LQFriendSendViewController::choosePlatform(int platform)
{
    m_sharePlatform = platform;
    m_weixinBtn->setChecked(platform == 1);
    m_qqBtn->setChecked(platform == 2);
    m_xinBtn->setChecked(platform == 3);
}

// The picker opens on the present state: private, or the classes chosen. Its answer returns
// through one of the two selectClassViewController overloads.
void LQFriendSendViewController::selectedButtonClicked()
{
    auto *picker = new LQSelectClassViewController;
    picker->setDelegate(this);
    picker->setIsShowFootView(true);
    if (m_onlySelf)
        picker->setIsChoose(true);
    else
        picker->setSelectedClassArray(m_selectedClassArray);
    FeedSupport::push(this, picker);
}

void LQFriendSendViewController::selectClassViewController(LQSelectClassViewController *,
                                                          const QList<ClassModel> &selectedClass)
{
    // Choosing classes ends the private state.
    m_onlySelf = false;
    m_selectedClassArray = selectedClass;
    m_tagView->setTagArray(selectedClass);
    // The tags are set before this, because the footer is measured from them.
    resizeFooter();
}

void LQFriendSendViewController::selectClassViewController(LQSelectClassViewController *)
{
    // The classes chosen before stay and go along with "PRIVATE".
    m_onlySelf = true;
    resizeFooter();
}

void LQFriendSendViewController::tagView(THCTagView *tagView, int)
{
    // The tag view holds the current list, so it is read back whole and the index is not needed.
    m_selectedClassArray = tagView->tagArray();
    resizeFooter();
}

void LQFriendSendViewController::rightItemClicked()
{
    const QString text = m_textView->toPlainText();
    // Both are needed: the path names the clip, and the preview shows that it is still attached.
    const bool hasClip = !m_videoPath.isEmpty() && m_videoPreview;
    if (text.isEmpty() && m_assetses.isEmpty() && !hasClip) {
        showMessageWithHUD(kEmpty);
        return;
    }
    const auto classes = ClassModel::restoreClass();
    // A stored class is required even for a private post.
    if (!classes || classes->isEmpty()) {
        showMessageWithHUD(kNoClass);
        return;
    }
    const QString permission = m_onlySelf ? QStringLiteral("PRIVATE") : QString();
    // When a kept post is edited, its id goes along so that the delegate can tell which one this
    // replaces; a new post sends an empty one.
    const QString replacing = m_letter ? m_letter->id : QString();
    // The post is kept on the phone before the composer goes, or the composer
    // stays. A clip post is never shared outside.
    QString refused;
    if (m_delegate && hasClip)
        refused = m_delegate->SendClassDiscuss(text, m_videoPath, m_videoThumbnail, 0, permission, m_selectedClassArray,
                                               replacing);
    else if (m_delegate)
        refused = m_delegate->SendClassDiscuss(text, m_assetses, m_sharePlatform, permission, m_selectedClassArray,
                                               replacing);
    // An empty answer means accepted. Otherwise the reason is shown and the form stays as it was,
    // ready for another try.
    if (!refused.isEmpty()) {
        showMessageWithHUD(refused);
        return;
    }
    // The button goes dead before the screen slides away, so a second tap cannot send the post
    // twice.
    if (auto *item = navigationItem()->rightBarButtonItem())
        item->setEnabled(false);
    goBack();
}

void LQFriendSendViewController::goBack()
{
    // The clip's preview loops silently until told otherwise, even off screen.
    LQSmallVideoPlayManager::sharedInstance()->cancelAllVideo();
    // Outside a navigation controller there is nothing to pop, and only the clips are stopped.
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}
