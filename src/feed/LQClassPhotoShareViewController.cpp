/*
 * Composes a class circle post from album photos, added pictures, a text, a share target and the
 * classes that may see it. Album photos live as paths in m_imagesphotopath and added pictures in
 * m_assetsSelect; the grid shows the first list followed by the second. A change to either has to
 * end in layoutSelectedImages, which refreshes m_assetses and rebuilds the cells. The class picker
 * and the tag view report back through delegate callbacks that edit m_selectedClassArray and
 * m_onlyMe. rightItemClicked checks the post and passes it to the delegate, whose answer decides
 * whether the screen closes.
 */
#include "feed/LQClassPhotoShareViewController.h"

#include "feed/AlbumPictures.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/ServiceConfig.h"
#include "ui/AppNames.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>

namespace {

// The rows inside take 44, 42 and 40, which leaves 14 blank at the bottom.
constexpr int kShareFootHeight = 140;

} // namespace

LQClassPhotoShareViewController::LQClassPhotoShareViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

LQClassPhotoShareViewController::~LQClassPhotoShareViewController() = default;

int LQClassPhotoShareViewController::side() const
{
    // Four squares and five gaps of 10 make a row. At 320 wide this is 270 / 4, rounded down to
    // 67.
    return (UIScreenBounds::width() - 50) / 4;
}

void LQClassPhotoShareViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    configView();
    // Null photos are skipped. From here on the list of paths is what gets shown, edited and sent,
    // not m_imagesArray.
    for (const auto &photo : std::as_const(m_imagesArray)) {
        if (photo)
            m_imagesphotopath.append(photo->photoPath);
    }
    // A class handed in with an id wins; otherwise the first stored class is the default, and with
    // none stored the list is left alone.
    if (!m_selectedClass.classId.isEmpty()) {
        m_selectedClassArray = {m_selectedClass};
    } else {
        const auto classes = ClassModel::restoreClass().value_or(QList<ClassModel>{});
        if (!classes.isEmpty())
            m_selectedClassArray = {classes.first()};
    }
    // A kept post replaces the defaults set above, so this block has to follow them. It also needs
    // configView to have run, since it fills the text view and checks a share button. Its pictures
    // are appended directly, and the one layout at the end shows them.
    if (m_letter) {
        m_imagesphotopath.clear();
        for (const auto &path : m_letter->fields.value(QStringLiteral("photoPaths")).toArray())
            m_imagesphotopath.append(path.toString());
        m_textView->setPlainText(m_letter->text());
        m_selectedClassArray = Outbox::classesOf(*m_letter);
        // Any non-empty value means visible to the user alone, in line with rightItemClicked,
        // which sends kPrivate or an empty string.
        m_onlyMe = !m_letter->fields.value(QStringLiteral("permissionType")).toString().isEmpty();
        chooseSharePlatform(m_letter->fields.value(QStringLiteral("share")).toInt());
        for (const auto &picture : m_letter->pictures)
            m_assetsSelect.append(picture);
    }
    showClasses();
    layoutSelectedImages();
}

void LQClassPhotoShareViewController::configView()
{
    setTitleMessage(QStringLiteral("班级圈"));
    setShowLeft(true);
    const int w = UIScreenBounds::width();
    const int h = UIScreenBounds::height();
    m_page = AlbumPictures::buildComposePage(
        this, QStringLiteral("shareContent"), side(), [this] { rightItemClicked(); }, [this] { addBtnClick(); });
    m_textView = new QTextEdit(m_page.head);
    m_textView->setAcceptRichText(false);
    m_textView->setStyleSheet(QStringLiteral("QTextEdit { border: none; background: white; }"));
    m_textView->setGeometry(0, 0, w, h / 5);
    // Serves as the text view's hint. It lets taps through to the editor and hides while there is
    // text, including the text of a kept post that viewDidLoad sets later.
    m_noteLabel = new QLabel(QStringLiteral(" 说些什么..."), m_textView);
    m_noteLabel->setStyleSheet(QStringLiteral("color: lightgray; background: transparent;"));
    m_noteLabel->setGeometry(5, 5, w, 20);
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_textView, &QTextEdit::textChanged, this,
            [this] { m_noteLabel->setHidden(!m_textView->toPlainText().isEmpty()); });
    m_page.add->setGeometry(10, h / 5 + 10, side(), side());
    m_page.add->raise();

    m_footView = new QWidget(m_page.content);
    m_footView->setFixedSize(w, kShareFootHeight);
    (void)AlbumPictures::rowLabel(m_footView, QStringLiteral("分享"), QRect(10, 0, 60, 44));
    // The order fixes the numbers passed on: a button's position plus one is its platform, so the
    // first is 1 and the third is 3.
    const QStringList icons{QStringLiteral("weixin"), QStringLiteral("qqkongjian"), QStringLiteral("weibo")};
    for (int i = 0; i < icons.size(); ++i) {
        auto *button = AlbumPictures::flatButton(m_footView);
        button->setCheckable(true);
        // The icon carries a picture for each check state, so setChecked alone changes the look.
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(platform::imageNamed(icons.at(i) + QStringLiteral("_off_icon"))),
                       QIcon::Normal, QIcon::Off);
        icon.addPixmap(QPixmap::fromImage(platform::imageNamed(icons.at(i) + QStringLiteral("_icon"))),
                       QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setIconSize(QSize(30, 30));
        // Counted from the right edge: the first button starts at w - 142 and the third at w - 54,
        // ending 10 short of the edge.
        button->setGeometry(w - 10 - 44 * (3 - i), 0, 44, 44);
        connect(button, &QPushButton::clicked, this, [this, i] { chooseSharePlatform(i + 1); });
        m_shareButtons.append(button);
    }
    m_visibilityButton = AlbumPictures::flatButton(m_footView);
    m_visibilityButton->setGeometry(0, 44, w, 42);
    (void)AlbumPictures::rowLabel(m_visibilityButton, QStringLiteral("谁可以看"), QRect(10, 0, 100, 42));
    // The row opens the class picker: its arrow says so.
    auto *arrow = new platform::ImageView(platform::imageNamed(QStringLiteral("send_notice_arrow_icon")),
                                          m_visibilityButton);
    arrow->setObjectName(QStringLiteral("visibilityArrow"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setGeometry(w - 28, 15, 8, 14);
    // Grey lines part the share row, the visibility row and the chosen classes.
    for (const int y : {44, 85}) {
        auto *line = new QWidget(m_footView);
        line->setObjectName(QStringLiteral("footLine"));
        line->setStyleSheet(QStringLiteral("#footLine { background: rgb(244,244,244); }"));
        line->setAttribute(Qt::WA_StyledBackground);
        line->setGeometry(0, y, w, 1);
        // The visibility button covers y 44 to 85, the places of both lines, so they have to stay
        // above it.
        line->raise();
    }
    connect(m_visibilityButton, &QPushButton::clicked, this, [this] { seeButtonClicked(); });
    (void)AlbumPictures::rowLabel(m_footView, QStringLiteral("已选择:"), QRect(10, 86, 60, 40));
    // The tags and the "only me" label share one row; showClasses shows one and hides the other.
    m_tagView = new THCTagView(m_footView);
    m_tagView->setGeometry(64, 86, w - 74, 40);
    m_tagView->setDelegate(this);
    m_onlyLabel = new QLabel(QStringLiteral("仅自己可见"), m_footView);
    m_onlyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_onlyLabel->setGeometry(w - 130, 86, 120, 40);
    m_onlyLabel->hide();
    resizeEvent(nullptr);
}

void LQClassPhotoShareViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before the page is built.
    if (m_page.scroll)
        m_page.scroll->setGeometry(contentRect());
}

QPushButton *LQClassPhotoShareViewController::closeButton(int index) const
{
    if (index < 0 || index >= m_imageViewArray.size())
        return nullptr;
    return m_imageViewArray.at(index)->findChild<QPushButton *>();
}

void LQClassPhotoShareViewController::layoutSelectedImages()
{
    m_assetses = m_assetsSelect;
    const int n = int(m_imagesphotopath.size() + m_assetses.size());
    const int w = UIScreenBounds::width();
    const int top = UIScreenBounds::height() / 5;
    const int d = side();
    // The add button takes the first slot, so n pictures need n / 4 + 1 rows. With n = 3 the head
    // is top + 20 + d, one row; with n = 4 it is top + 30 + 2 * d, two rows with a gap of 10
    // between them.
    const int rows = n / 4;
    const int headHeight = top + 20 + 10 * rows + (rows + 1) * d;
    m_page.head->setGeometry(0, 0, w, headHeight);
    m_footView->move(0, headHeight);
    m_page.content->setFixedSize(w, headHeight + kShareFootHeight);
    for (auto *cell : std::as_const(m_imageViewArray)) {
        cell->hide();
        // The call may come from the click of a close button inside one of these cells, so
        // deletion waits for the event loop.
        cell->deleteLater();
    }
    m_imageViewArray.clear();
    const int albumCount = int(m_imagesphotopath.size());
    for (int i = 0; i < n; ++i) {
        // Shifted by one for the add button: picture 3 goes to slot 4, the start of the second
        // row.
        const int k = i + 1;
        const bool album = i < albumCount;
        platform::ImageView *cell = nullptr;
        if (album) {
            cell = new platform::ImageView(m_page.head);
            cell->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
            cell->setImageWithURL(QUrl(ServiceConfig::pictureUrl(m_imagesphotopath.at(i))));
            cell->show();
        } else {
            cell = AlbumPictures::pictureCell(m_page.head, m_assetses.at(i - albumCount), d);
        }
        cell->setGeometry(10 + (d + 10) * (k % 4), top + 10 + (d + 10) * (k / 4), d, d);
        auto *close = AlbumPictures::closeButton(cell, d);
        // The tag tells the two lists apart. Album photos use their own index and added pictures
        // count from kAddedTagBase, so with 2 album photos the third cell gets kAddedTagBase + 0.
        const int tag = album ? i : kAddedTagBase + (i - albumCount);
        connect(close, &QPushButton::clicked, this, [this, tag] { imageCloseButton(tag); });
        m_imageViewArray.append(cell);
    }
}

// Undoes the tagging of layoutSelectedImages: a tag below the number of album photos is an index
// into them, otherwise the base is subtracted. This needs kAddedTagBase to stay above any album
// index. A tag that fits neither list changes nothing.
void LQClassPhotoShareViewController::imageCloseButton(int tag)
{
    if (tag < m_imagesphotopath.size()) {
        m_imagesphotopath.removeAt(tag);
    } else if (!m_assetsSelect.isEmpty() && tag - kAddedTagBase >= 0 && tag - kAddedTagBase < m_assetsSelect.size()) {
        m_assetsSelect.removeAt(tag - kAddedTagBase);
    } else {
        return;
    }
    layoutSelectedImages();
}

void LQClassPhotoShareViewController::addBtnClick()
{
    // Turns null if the screen is destroyed while the choice of source is open; the room left is
    // then 0. Album photos and added pictures count against the same limit.
    QPointer<LQClassPhotoShareViewController> self(this);
    AlbumPictures::offerSources(
        this,
        [self] { return self ? kMaxPictures - int(self->m_imagesphotopath.size() + self->m_assetsSelect.size()) : 0; },
        [self] {
            if (self)
                self->showMessageWithHUD(kTooMany);
        },
        [self](const QImage &picture) { self->addCameraImage(picture); },
        [self](const QStringList &paths) { self->addLibraryPhotos(paths); });
}

void LQClassPhotoShareViewController::addCameraImage(const QImage &image)
{
    // m_assetses matches m_assetsSelect after each layout, so this compares the total of both
    // lists with the limit.
    if (m_assetses.size() >= kMaxPictures - m_imagesphotopath.size()) {
        showMessageWithHUD(kTooMany);
        return;
    }
    m_assetsSelect.append(image);
    layoutSelectedImages();
}

void LQClassPhotoShareViewController::addLibraryPhotos(const QStringList &paths)
{
    for (const auto &path : paths) {
        // Checked again for each path, so the first ones fill the remaining room and the rest are
        // dropped without a message.
        if (m_imagesphotopath.size() + m_assetsSelect.size() < kMaxPictures)
            m_assetsSelect.append(path);
    }
    layoutSelectedImages();
}

// Keeps at most one button checked. A click has already toggled its button, and this sets the
// state again, so tapping the chosen one leaves it on. Platform 0 matches no button and clears
// them all.
void LQClassPhotoShareViewController::chooseSharePlatform(int platform)
{
    m_sharePlatform = platform;
    for (int i = 0; i < m_shareButtons.size(); ++i)
        m_shareButtons.at(i)->setChecked(i + 1 == platform);
}

// The picker starts from the current choice and answers through one of the two
// selectClassViewController overloads: with a list for chosen classes, without one for "only me".
void LQClassPhotoShareViewController::seeButtonClicked()
{
    auto *picker = new LQSelectClassViewController;
    picker->setDelegate(this);
    picker->setIsShowFootView(true);
    picker->setIsChoose(m_onlyMe);
    picker->setSelectedClassArray(m_selectedClassArray);
    // The picker has no parent, so it is deleted here when it cannot be pushed.
    if (auto *navigation = navigationController())
        navigation->pushViewController(picker, true);
    else
        delete picker;
}

void LQClassPhotoShareViewController::selectClassViewController(LQSelectClassViewController *,
                                                                const QList<ClassModel> &selectedClass)
{
    m_onlyMe = false;
    m_selectedClassArray = selectedClass;
    showClasses();
}

void LQClassPhotoShareViewController::selectClassViewController(LQSelectClassViewController *)
{
    // The classes chosen before stay with the post.
    m_onlyMe = true;
    showClasses();
}

void LQClassPhotoShareViewController::tagView(THCTagView *, int removeItemAtIndex)
{
    // showClasses gives the tag view this same list, so a tag's index is also the index of its
    // class.
    if (removeItemAtIndex >= 0 && removeItemAtIndex < m_selectedClassArray.size())
        m_selectedClassArray.removeAt(removeItemAtIndex);
}

// Called after m_onlyMe or the whole class list changes. The tags are filled even while hidden, so
// they are ready when the post is opened to classes again.
void LQClassPhotoShareViewController::showClasses()
{
    m_onlyLabel->setVisible(m_onlyMe);
    m_tagView->setVisible(!m_onlyMe);
    m_tagView->setTagArray(m_selectedClassArray);
}

void LQClassPhotoShareViewController::rightItemClicked()
{
    // The stored class id decides whether the user may post at all; the classes chosen on this
    // screen are not looked at here.
    if (platform::UserDefaults::standard().string(AppNames::kClassIdKey).isEmpty()) {
        showMessageWithHUD(QStringLiteral("老师没教班级，无法发布班级圈说说"));
        return;
    }
    // The chosen classes are passed to the delegate in both cases, so this string is what marks a
    // post as private.
    const QString permissionType = m_onlyMe ? kPrivate : QString();
    if (m_imagesphotopath.isEmpty() && m_assetses.isEmpty()) {
        showMessageWithHUD(QStringLiteral("分享相册图片不能为空"));
        return;
    }
    // The post is kept on the phone before the composer goes, or the composer stays.
    const auto refused = m_delegate.get()
        ? m_delegate.get()->sharePhotoDes(m_textView->toPlainText(), m_assetses, m_imagesphotopath,
                                          quint64(m_sharePlatform), permissionType, m_selectedClassArray,
                                          m_letter ? m_letter->id : QString())
        : QString();
    // Any text returned is the reason the post was refused. The composer then stays open with its
    // content and can be sent again.
    if (!refused.isEmpty()) {
        showMessageWithHUD(refused);
        return;
    }
    // Disabled before leaving, so a second tap cannot send the same post twice.
    m_page.publish->setEnabled(false);
    m_assetsSelect.clear();
    goBack();
}
