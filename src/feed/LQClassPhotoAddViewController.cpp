/*
 * Collects up to nine pictures with descriptions, a class and a watermark choice, then hands them
 * to a delegate. Camera images and library paths go into m_assetsSelect. layoutSelectedImages
 * copies that list to m_assetses, pads m_desImgArray to the same length and rebuilds the cells, so
 * a change to the pictures or descriptions has to end there. The description screen and the class
 * picker are pushed with this object as their delegate and answer through its callbacks.
 * configView creates the widgets and must run before anything that touches them.
 */
#include "feed/LQClassPhotoAddViewController.h"

#include "feed/AlbumPictures.h"
#include "feed/LQPhotoDesViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "service/ClassModel.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {

// The nine in this text repeats kMaxPictures, so the two have to change together.
const QString kTooMany = QStringLiteral("最多可选9张图片");
// Room for three rows of 44: the watermark switch, the class button and the chosen class.
constexpr int kFootHeight = 132;

void separator(QWidget *parent, int y, int width)
{
    auto *line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: rgb(222,222,222);"));
    line->setGeometry(0, y, width, 1);
}

} // namespace

LQClassPhotoAddViewController::LQClassPhotoAddViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

LQClassPhotoAddViewController::~LQClassPhotoAddViewController() = default;

int LQClassPhotoAddViewController::side() const
{
    // Four squares and five gaps of 4 fill a row, which takes 20 off the width. At 320 wide a side
    // is 75, and 4 * 75 + 20 is 320 again.
    return (UIScreenBounds::width() - 20) / 4;
}

void LQClassPhotoAddViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    configView();
    // A count below 8 gives the two-row height, so the empty page starts with two rows.
    resizeHeadViewimgsCount(6);
    if (m_letter) {
        const auto classId = m_letter->fields.value(QStringLiteral("classId")).toString();
        // The kept upload holds a class id while this screen selects by row, so the id is looked
        // up in the stored class list. The picker's callback is called directly to set name, label
        // and row together; it does not use its picker argument, so null will do. Without a match
        // the selection stays as it was.
        const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
        for (int i = 0; i < classes.size(); ++i) {
            if (classes.at(i).classId == classId)
                selectClassViewController(nullptr, classes.at(i).className, platform::IndexPath{0, i});
        }
        m_waterSwitch->setOn(m_letter->fields.value(Outbox::kWatermarkField).toBool());
        addLibraryPhotos(m_letter->pictures);
        // addLibraryPhotos has just laid out the pictures and padded this list with empty strings.
        // Without the clear, the kept descriptions would land behind those blanks.
        m_desImgArray.clear();
        for (const auto &description : m_letter->fields.value(QStringLiteral("descriptions")).toArray())
            m_desImgArray.append(description.toString());
        layoutSelectedImages();
    }
}

void LQClassPhotoAddViewController::configView()
{
    setTitleMessage(QStringLiteral("添加图片"));
    setShowLeft(true);
    const int w = UIScreenBounds::width();
    m_page = AlbumPictures::buildComposePage(
        this, QStringLiteral("addContent"), side(), [this] { rightItemClicked(); }, [this] { addBtnClick(); });
    m_page.add->setGeometry(4, 4, side(), side());

    m_footView = new QWidget(m_page.content);
    m_footView->setFixedSize(w, kFootHeight);
    separator(m_footView, 0, w);
    separator(m_footView, 46, w);
    separator(m_footView, 90, w);
    (void)AlbumPictures::rowLabel(m_footView, QStringLiteral("是否添加水印"), QRect(10, 1, 120, 44));
    m_waterSwitch = new platform::Switch(m_footView);
    m_waterSwitch->setGeometry(w - 70, 8, 70, 36);
    m_classButton = AlbumPictures::flatButton(m_footView);
    m_classButton->setGeometry(0, 45, w, 44);
    (void)AlbumPictures::rowLabel(m_classButton, QStringLiteral("选择班级"), QRect(10, 0, 100, 44));
    auto *arrow = new platform::ImageView(platform::imageNamed(QStringLiteral("send_notice_arrow_icon")), m_classButton);
    arrow->setGeometry(w - 28, 15, 8, 14);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_classButton, &QPushButton::clicked, this, [this] { selectedButtonClicked(); });
    (void)AlbumPictures::rowLabel(m_footView, QStringLiteral("已选择:"), QRect(10, 91, 100, 44));
    m_classLabel = new QLabel(m_selectClass, m_footView);
    m_classLabel->setTextFormat(Qt::PlainText);
    m_classLabel->setFont(UIScreenBounds::systemFont(16));
    m_classLabel->setStyleSheet(QStringLiteral("color: darkgray;"));
    m_classLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_classLabel->setGeometry(110, 91, w - 120, 44);
    // Places the scroll area now that it exists, without waiting for a real resize event.
    resizeEvent(nullptr);
}

void LQClassPhotoAddViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before configView has built the page.
    if (m_page.scroll)
        m_page.scroll->setGeometry(contentRect());
}

// The add button takes one slot too, so count pictures need count / 4 + 1 rows, and two is the
// minimum. Up to 7 pictures fit in 8 slots: two sides and three gaps of 4. With 8 or 9, rows is 2
// and the height is 3 * side + 16, which is three rows and four gaps.
void LQClassPhotoAddViewController::resizeHeadViewimgsCount(int count)
{
    const int rows = count / 4;
    const int height = count < 8 ? 2 * side() + 12 : 4 * rows + 8 + (rows + 1) * side();
    const int w = UIScreenBounds::width();
    m_page.head->setGeometry(0, 0, w, height);
    m_footView->move(0, height);
    m_page.content->setFixedSize(w, height + kFootHeight);
}

QPushButton *LQClassPhotoAddViewController::closeButton(int index) const
{
    if (index < 0 || index >= m_imageViewArray.size())
        return nullptr;
    // Found by object name, because a cell holds two push buttons: this one and the description
    // strip.
    return m_imageViewArray.at(index)->findChild<QPushButton *>(QStringLiteral("close"));
}

QPushButton *LQClassPhotoAddViewController::descriptionStrip(int index) const
{
    if (index < 0 || index >= m_imageViewArray.size())
        return nullptr;
    return m_imageViewArray.at(index)->findChild<QPushButton *>(QStringLiteral("strip"));
}

void LQClassPhotoAddViewController::addBtnClick()
{
    // The pointer turns null if this screen is destroyed while the choice of source is open, and
    // the room left is then 0. Otherwise the room is worked out from the current list when asked:
    // with 7 pictures chosen it is 2.
    QPointer<LQClassPhotoAddViewController> self(this);
    AlbumPictures::offerSources(
        this, [self] { return self ? kMaxPictures - int(self->m_assetsSelect.size()) : 0; },
        [self] {
            if (self)
                self->showMessageWithHUD(kTooMany);
        },
        [self](const QImage &picture) { self->addCameraImage(picture); },
        [self](const QStringList &paths) { self->addLibraryPhotos(paths); });
}

void LQClassPhotoAddViewController::addCameraImage(const QImage &image)
{
    if (m_assetsSelect.size() >= kMaxPictures) {
        showMessageWithHUD(kTooMany);
        return;
    }
    m_assetsSelect.append(image);
    layoutSelectedImages();
}

void LQClassPhotoAddViewController::addLibraryPhotos(const QStringList &paths)
{
    // Paths are taken in order until nine are held, and the rest are dropped without a message: 7
    // chosen plus 4 paths keeps the first two.
    for (const auto &path : paths) {
        if (m_assetsSelect.size() < kMaxPictures)
            m_assetsSelect.append(path);
    }
    layoutSelectedImages();
}

// The click handlers below capture a picture's index, which a removal shifts. The cells are
// therefore all made anew instead of being patched in place.
void LQClassPhotoAddViewController::layoutSelectedImages()
{
    m_assetses = m_assetsSelect;
    while (m_desImgArray.size() < m_assetses.size())
        m_desImgArray.append(QString());
    resizeHeadViewimgsCount(int(m_assetses.size()));
    // A cell may be inside its own close button's click.
    for (auto *cell : std::as_const(m_imageViewArray)) {
        // deleteLater leaves the cell alive until the event loop runs, so it is hidden now to keep
        // it from showing among the new ones.
        cell->hide();
        cell->deleteLater();
    }
    m_imageViewArray.clear();
    const int s = side();
    for (int i = 0; i < m_assetses.size(); ++i) {
        // Slot 0 belongs to the add button, so picture i goes to slot i + 1: i = 3 gives slot 4,
        // the first column of the second row.
        const int k = i + 1;
        auto *cell = AlbumPictures::pictureCell(m_page.head, m_assetses.at(i), s);
        cell->setGeometry(4 + (k % 4) * (s + 4), 4 + (k / 4) * (s + 4), s, s);
        auto *close = AlbumPictures::closeButton(cell, s);
        close->setObjectName(QStringLiteral("close"));
        connect(close, &QPushButton::clicked, this, [this, i] { imageCloseButton(i); });
        auto *strip = new QPushButton(m_desImgArray.at(i).isEmpty() ? QStringLiteral("添加描述") : QStringLiteral("已添加"),
                                      cell);
        strip->setObjectName(QStringLiteral("strip"));
        strip->setFont(UIScreenBounds::systemFont(13));
        strip->setStyleSheet(QStringLiteral("QPushButton { border: none; color: white; background: rgba(0,0,0,77); }"));
        strip->setGeometry(0, s - 30, s, 30);
        // Qt keeps a child hidden when it is added to a parent that is already visible, until it
        // is shown.
        strip->show();
        connect(strip, &QPushButton::clicked, this, [this, i] { tapAction(i); });
        m_imageViewArray.append(cell);
    }
}

void LQClassPhotoAddViewController::imageCloseButton(int index)
{
    if (index < 0 || index >= m_assetsSelect.size())
        return;
    // Both lists lose the same index, or the later descriptions would move to the wrong pictures.
    m_assetsSelect.removeAt(index);
    if (index < m_desImgArray.size())
        m_desImgArray.removeAt(index);
    layoutSelectedImages();
}

void LQClassPhotoAddViewController::tapAction(int index)
{
    auto *des = new LQPhotoDesViewController;
    des->setSelectImgIndex(quint64(index));
    if (!m_desImgArray.isEmpty() && index < m_desImgArray.size())
        des->setSelectImgDesstring(m_desImgArray.at(index));
    des->setDelegate(this);
    // The new screen has no parent, so it is deleted here when there is no navigation controller
    // to push it on.
    if (auto *navigation = navigationController())
        navigation->pushViewController(des, true);
    else
        delete des;
}

// Answer of the screen pushed by tapAction. An index past the list is ignored. The new layout
// relabels the strip, and an empty text brings back the "add" wording.
void LQClassPhotoAddViewController::photoDesViewController(LQPhotoDesViewController *, const QString &text,
                                                           quint64 index)
{
    if (index >= quint64(m_desImgArray.size()))
        return;
    m_desImgArray[int(index)] = text;
    layoutSelectedImages();
}

void LQClassPhotoAddViewController::selectedButtonClicked()
{
    setFocus();
    auto *picker = new LQSelectSingleClassViewController;
    picker->setSelectedClass(m_selectClass);
    picker->setSelectedIndexpath(m_selectedIndexpath);
    picker->setDelegate(this);
    if (auto *navigation = navigationController())
        navigation->pushViewController(picker, true);
    else
        delete picker;
}

void LQClassPhotoAddViewController::selectClassViewController(LQSelectSingleClassViewController *,
                                                              const QString &selectedClass,
                                                              const platform::IndexPath &withSelectIndexPath)
{
    // The three change together, because rightItemClicked takes the id from the row and the name
    // from the label.
    m_selectClass = selectedClass;
    m_classLabel->setText(selectedClass);
    m_selectedIndexpath = withSelectIndexPath;
}

void LQClassPhotoAddViewController::rightItemClicked()
{
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
    const int row = m_selectedIndexpath.row;
    // The row picks the id from a freshly read list. A row outside it falls back to the first
    // class, so row 5 of 3 classes sends the first id; an empty list gives an empty id.
    const QString classId = row >= 0 && row < classes.size() ? classes.at(row).classId
                            : classes.isEmpty()             ? QString()
                                                            : classes.first().classId;
    if (m_assetses.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请添加至少一张照片"));
        return;
    }
    // The photos are kept on the phone before the composer goes, or the composer stays.
    const auto refused = m_delegate.get() ? m_delegate.get()->sendClassId(classId, m_assetses, m_desImgArray,
                                                                          m_classLabel->text(), m_waterSwitch->isOn(),
                                                                          m_letter ? m_letter->id : QString())
                                          : QString();
    // A non-empty answer is the delegate's reason for refusing. It is shown, and the screen stays
    // with its content.
    if (!refused.isEmpty()) {
        showMessageWithHUD(refused);
        return;
    }
    // Disabled before leaving, so a second tap on the way out cannot send the batch again.
    m_page.publish->setEnabled(false);
    goBack();
}
