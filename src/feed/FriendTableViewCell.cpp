/*
 * Builds a post as a white card with author, text, picture tiles or video, praise row, comments
 * and comment input. The constructor makes the fixed widgets once; setFriendModel then fills them
 * for each post and runs loadImages, layoutComments and layoutPost. Most taps go to the delegate
 * together with the current post, while praising and sending a comment call the server from here.
 * The cell works as a feed row or, after setDetailHeader, as a header without comments. Heights
 * come from the post model, so the offsets in layoutPost must agree with it.
 */
#include "feed/FriendTableViewCell.h"

#include "feed/FriendDiscussCell.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextColor.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/UIScreenBounds.h"
#include "util/TimeAgo.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kInset = 12;       // text and pictures keep this far from both screen edges
constexpr int kCardMargin = 6;   // the white card keeps this far from both screen edges
constexpr int kLeft = kInset - kCardMargin; // the content's left edge inside the card
constexpr int kTextTop = 60;     // below the avatar row (64 with the top margin)
constexpr int kPraiseRow = 38;
constexpr int kPraiseGap = 8;
constexpr int kCommentBar = 36;

// The 13 pixel radius is half the 26 pixel button height set in layoutPost, which gives round
// ends.
const QString kButtonStyle = QStringLiteral(
    "QPushButton{border:1px solid rgb(235,235,235);border-radius:13px;background:white;color:rgb(102,102,102);"
    "font-size:12px;padding:0 8px;}QPushButton:checked{color:rgb(102,148,70);}");

QPushButton *roundButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setStyleSheet(kButtonStyle);
    // Keeps a click on the button from taking keyboard focus away from the comment input.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Creates and connects everything before any post is known. The handlers read m_delegate and
// m_post when the tap happens, so one connection serves each post the reused cell shows.
FriendTableViewCell::FriendTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : LQSmallVideoCell(Style::Default, reuseIdentifier, parent)
    , m_card(new QWidget(contentView()))
    , m_headImage(new platform::ImageView(m_card))
    , m_nameLabel(platform::plainLabel(m_card, 15, QColor(102, 148, 70)))
    , m_dateLabel(platform::plainLabel(m_card, 12, QColor(153, 153, 153)))
    , m_contentLabel(platform::plainLabel(m_card, 17, QColor::fromRgbF(0.18, 0.18, 0.18)))
    , m_imageContentView(new QWidget(m_card))
    , m_playerView(new QWidget(m_imageContentView))
    , m_praiseBtn(roundButton(QStringLiteral("赞"), m_card))
    , m_praiseLabel(platform::plainLabel(m_card, 13, QColor(102, 102, 102)))
    , m_seeBtn(roundButton(QStringLiteral("谁可以看"), m_card))
    , m_shareButton(roundButton(QStringLiteral("分享"), m_card))
    , m_moreButton(roundButton(QStringLiteral("···"), m_card))
    , m_commentView(new QWidget(m_card))
    , m_commentBar(new QWidget(m_card))
    , m_commentInput(new QLineEdit(m_commentBar))
    , m_sendBtn(roundButton(QStringLiteral("发送"), m_commentBar))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    m_card->setAutoFillBackground(true);
    QPalette palette = m_card->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_card->setPalette(palette);
    m_headImage->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Half of the 40 pixel avatar, so the picture becomes a circle.
    m_headImage->setCornerRadius(20);
    // Decoded at the size shown: the person card loads the whole picture.
    m_headImage->setDecodeSize(QSize(40, 40));
    m_headImage->setUserInteractionEnabled(true);
    connect(m_headImage, &platform::ImageView::tapped, this, [this] {
        if (m_delegate && m_post)
            m_delegate->friendTableViewCellHeadImageTap(this, m_post);
    });
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The tiles come first in the picture area: a share takes the first one's picture.
    for (int i = 0; i < kTileCount; ++i) {
        auto *tile = new platform::ImageView(m_imageContentView);
        tile->setTag(2000 + i);
        tile->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        tile->setBackgroundColor(QColor(211, 211, 211));
        tile->setUserInteractionEnabled(true);
        tile->hide();
        // The captured number is the tile's place in m_tiles and also the picture's place in the
        // post's thumbnail list.
        connect(tile, &platform::ImageView::tapped, this, [this, i] {
            if (m_delegate)
                m_delegate->friendTableViewCellImageViewTaped(this, i, m_tiles);
        });
        m_tiles.append(tile);
    }
    // The video area exists before the base builds its cover inside it.
    const int inner = UIScreenBounds::width() - 2 * kInset;
    auto *video = new QWidget(m_playerView);
    video->setGeometry(QRectF(0, 0, inner, inner * 0.618).toRect());
    setVideoView(video);
    awakeFromNib();
    m_playerView->setStyleSheet(QStringLiteral("background:rgb(211,211,211);"));
    m_playerView->hide();
    m_praiseBtn->setCheckable(true);
    connect(m_praiseBtn, &QPushButton::clicked, this, [this] {
        // A checkable button has already flipped when clicked arrives, so it is set back to the
        // post's state until the server answers.
        m_praiseBtn->setChecked(m_post && m_post->alreadyPraise); // the reply decides
        praiseBtnClick();
    });
    m_praiseLabel->setText(kNoPraise);
    connect(m_seeBtn, &QPushButton::clicked, this, [this] {
        if (m_delegate && m_post)
            m_delegate->friendTableViewCellSeeBtnClick(this, m_post);
    });
    connect(m_shareButton, &QPushButton::clicked, this, [this] {
        if (m_delegate && m_post)
            m_delegate->friendTableViewCellShareButtonClicked(this, m_post);
    });
    connect(m_moreButton, &QPushButton::clicked, this, [this] {
        if (m_delegate && m_post)
            m_delegate->friendTableViewCellMoreButtonClicked(this, m_post);
    });
    m_commentBar->setStyleSheet(QStringLiteral("background:rgb(247,247,247);"));
    m_commentInput->setPlaceholderText(QStringLiteral("说些什么..."));
    m_commentInput->setFont(UIScreenBounds::systemFont(14));
    m_commentInput->installEventFilter(this);
    m_nameLabel->installEventFilter(this);
    connect(m_sendBtn, &QPushButton::clicked, this, &FriendTableViewCell::sendBtnClick);
}

// Switches between feed row and detail header. The header has a larger top margin and shows
// neither comments nor input; it can be set before or after the post, as both calls lay the cell
// out.
void FriendTableViewCell::setDetailHeader(bool header)
{
    m_detailHeader = header;
    m_topMargin = header ? 8 : 4;
    m_commentBar->setVisible(!header);
    m_commentView->setVisible(!header);
    layoutPost();
}

QList<FriendDiscussCell *> FriendTableViewCell::discussCells() const
{
    return m_discussCells;
}

// Comment rows are hidden, not deleted, so that layoutComments can fill them again for the next
// post.
void FriendTableViewCell::prepareForReuse()
{
    LQSmallVideoCell::prepareForReuse();
    for (auto *cell : std::as_const(m_discussCells))
        cell->hide();
}

// Shows a post in a new or reused cell. A null post clears m_post but leaves the widgets as they
// were.
void FriendTableViewCell::setFriendModel(const LQFriendModelPtr &post)
{
    m_post = post;
    if (!post)
        return;
    // Only the author of the post gets the button for who can see it.
    m_seeBtn->setVisible(Preference::defaultPreference().userId() == post->userId);
    if (post->picturePath.isEmpty())
        m_headImage->setImage(platform::imageNamed(QStringLiteral("teacherholderImage")));
    else
        m_headImage->setImageWithURL(QUrl(ServiceConfig::pictureUrl(post->picturePath)),
                                     platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_dateLabel->setText(timeAgoText(post->datetime));
    m_nameLabel->setText(post->nick);
    m_contentLabel->setText(post->contentString);
    showPraise(qint64(post->praiseCount), false);
    m_praiseBtn->setChecked(post->alreadyPraise);
    m_playerView->setVisible(post->videoModel.has_value());
    loadImages();
    layoutComments();
    layoutPost();
}

// A count of 0 normally shows the no-praise text; with always set it is written as a number, as
// after the user's own praise or its withdrawal.
void FriendTableViewCell::showPraise(qint64 count, bool always)
{
    m_praiseLabel->setText(count != 0 || always ? kPraiseFormat.arg(count) : kNoPraise);
}

// Places and loads the tiles: a single picture fills the width, several form a grid of three
// columns. The post must not be null here.
void FriendTableViewCell::loadImages()
{
    const double width = UIScreenBounds::width();
    const auto count = m_post->contentThumbnailArray.size();
    if (count == 1) {
        m_tiles.first()->setGeometry(QRectF(0, 8, width - 24, (width - 24) * 0.618).toRect());
    } else {
        // The 24 is both side insets, and 40 more is kept free. On a 375 wide screen a side is
        // about 103.7, so three tiles with two gaps of 3 take 317 of the 351 available. Picture 4
        // has j = 3 and starts the second row.
        const double side = (width - 24 - 40) / 3;
        for (qsizetype j = 0; j < count && j < kTileCount; ++j) {
            const int column = int(j % 3);
            const int row = int(j / 3);
            m_tiles.at(j)->setGeometry(
                QRectF(3 * column + side * column, side * row + 3 * row + 8, side, side).toRect());
        }
    }
    // Runs after the geometry is set, because the decode size is read from the tile. Pictures
    // beyond kTileCount are not shown.
    for (qsizetype j = 0; j < kTileCount; ++j) {
        auto *tile = m_tiles.at(j);
        if (j < count) {
            // Decoded at the size shown: the photo browser loads the whole
            // picture from its own address.
            tile->setDecodeSize(tile->size());
            tile->setImageWithURL(QUrl(ServiceConfig::pictureUrl(m_post->contentThumbnailArray.at(j))));
            tile->show();
        } else {
            // An unused tile of a reused cell may still be loading the previous post's picture.
            tile->cancelCurrentImageLoad();
            tile->hide();
        }
    }
}

// Keeps a pool of rows that grows to the longest comment list seen and never shrinks; surplus rows
// are hidden.
void FriendTableViewCell::layoutComments()
{
    const auto &comments = m_post->disscuss;
    while (m_discussCells.size() < comments.size()) {
        auto *cell = new FriendDiscussCell(m_commentView);
        cell->setClicked([this](FriendDiscussCell *row) {
            // The index is looked up at tap time and checked against the current post, since the
            // row outlives the comment it was made for.
            const int index = int(m_discussCells.indexOf(row));
            if (m_delegate && m_post && index >= 0 && index < m_post->disscuss.size())
                m_delegate->friendTableViewCellCommentClicked(this, m_post->disscuss.at(index), index, row);
        });
        m_discussCells.append(cell);
    }
    // Rows of 20 and 36 start at 4 and 24. The sum stays fractional and is rounded per row, so
    // rounding errors do not add up.
    double y = 4;
    const int width = UIScreenBounds::width() - 2 * kInset;
    for (qsizetype i = 0; i < m_discussCells.size(); ++i) {
        auto *cell = m_discussCells.at(i);
        if (i >= comments.size()) {
            cell->hide();
            continue;
        }
        cell->setDiscussModel(comments.at(i));
        cell->setGeometry(QRectF(0, y, width, comments.at(i).cellHeight).toRect());
        cell->show();
        y += comments.at(i).cellHeight;
    }
}

// Places everything from the top down, each part starting where the one above ends. Coordinates
// are relative to the card, not the cell. Resizing can call this before a post is set, hence the
// early return.
void FriendTableViewCell::layoutPost()
{
    if (!m_post)
        return;
    // The card follows a cell wider than the screen, but its content keeps the screen's width, as
    // the tiles and comment rows do.
    const int width = std::max(UIScreenBounds::width(), this->width());
    const int inner = UIScreenBounds::width() - 2 * kInset;
    // Gives 60 in the feed, where the margin is 4, and 64 in the detail header, where it is 8.
    const double textTop = kTextTop + m_topMargin - 4;
    m_headImage->setGeometry(kLeft, m_topMargin + 8, 40, 40);
    m_nameLabel->setGeometry(kLeft + 48, m_topMargin + 8, inner - 48, 20);
    m_dateLabel->setGeometry(kLeft + 48, m_topMargin + 30, inner - 48, 16);
    m_contentLabel->setGeometry(QRectF(kLeft, textTop, inner, m_post->contentLabelHeight).toRect());
    const double pictureTop = textTop + m_post->contentLabelHeight;
    m_imageContentView->setGeometry(QRectF(kLeft, pictureTop, inner, m_post->contentImageHeight).toRect());
    m_playerView->setGeometry(QRectF(0, 8, inner, inner * 0.618).toRect());
    const double praiseTop = pictureTop + m_post->contentImageHeight + 6;
    m_praiseBtn->setGeometry(QRectF(kLeft, praiseTop, 44, 26).toRect());
    m_praiseLabel->setGeometry(QRectF(kLeft + 52, praiseTop, 120, 26).toRect());
    // The right-hand buttons are placed from the right edge with gaps of 4: this one ends at
    // inner, share at inner - 48, and the visibility button at inner - 100.
    m_moreButton->setGeometry(QRectF(kLeft + inner - 44, praiseTop, 44, 26).toRect());
    m_shareButton->setGeometry(QRectF(kLeft + inner - 96, praiseTop, 48, 26).toRect());
    m_seeBtn->setGeometry(QRectF(kLeft + inner - 176, praiseTop, 76, 26).toRect());
    // Comes to 42 below the pictures. The praise buttons start at 6 and are 26 high, so 10 pixels
    // stay free under them.
    const double commentTop = pictureTop + m_post->contentImageHeight + kPraiseRow + kPraiseGap - 4;
    const double comments = m_detailHeader ? 0 : m_post->commentViewHeight;
    m_commentView->setGeometry(QRectF(kLeft, commentTop, inner, comments).toRect());
    // Repeats the choice made in setDetailHeader, because a new post may have comments where the
    // last one had none.
    m_commentView->setVisible(!m_detailHeader && comments > 0);
    m_commentBar->setGeometry(QRectF(kLeft, commentTop + comments, inner, kCommentBar - 4).toRect());
    m_commentInput->setGeometry(4, 2, inner - 64, kCommentBar - 8);
    m_sendBtn->setGeometry(inner - 56, 3, 52, 26);
    // In the feed the margin is left free above and below: a cellHeight of 200 with margin 4 gives
    // a card of 192. The detail header subtracts only its top margin, as the space below is added
    // by the screen.
    const double cardHeight = m_detailHeader ? m_post->cellHeightWithoutDiscuss - 8
                                             : m_post->cellHeight - 2 * m_topMargin;
    m_card->setGeometry(QRectF(kCardMargin, m_topMargin, width - 2 * kCardMargin, cardHeight).toRect());
}

void FriendTableViewCell::resizeEvent(QResizeEvent *event)
{
    LQSmallVideoCell::resizeEvent(event);
    layoutPost();
}

void FriendTableViewCell::nickBtnClick()
{
    platform::StatusHUD::showInfoWithStatus(kNickTapMessage);
}

// Catches taps on the name and presses on the comment input before those widgets handle them;
// returning true ends the event there. Other events go on to the base class, which must stay the
// last step.
bool FriendTableViewCell::eventFilter(QObject *watched, QEvent *event)
{
    // The name is a button of its own: its tap does not reach the row.
    if (watched == m_nameLabel && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        // The message appears on release, but the press is swallowed as well, so the row does not
        // see half a tap.
        if (event->type() == QEvent::MouseButtonRelease)
            nickBtnClick();
        return true;
    }
    // The screen may take a comment over from the cell's own input.
    if (watched == m_commentInput && event->type() == QEvent::MouseButtonPress && m_delegate
        && m_delegate->friendTableViewCellCommentInputTapped(this))
        return true;
    return LQSmallVideoCell::eventFilter(watched, event);
}

// Sends a praise or its withdrawal, depending on the post's state at the time of the tap. Nothing
// changes on screen until the server confirms.
void FriendTableViewCell::praiseBtnClick()
{
    if (!m_post)
        return;
    const bool unlike = m_post->alreadyPraise;
    QPointer<FriendTableViewCell> self(this);
    // The request does not keep the post alive, yet a post still held elsewhere is updated even
    // when this cell is gone or has been reused.
    std::weak_ptr<LQFriendModel> weakPost = m_post;
    LQHttpDownload::download(
        unlike ? kCancelPraiseAction : kPraiseAction, {{QStringLiteral("talkRecordId"), m_post->talkRecordId}},
        [self, weakPost, unlike](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (error || LQHttpDownload::statusOf(json) != 1)
                return;
            const auto post = weakPost.lock();
            if (post) {
                // Set from the state at the time of the tap rather than flipped. A withdrawal
                // lowers a count of 3 to 2 but leaves 0 at 0.
                post->alreadyPraise = !unlike;
                post->praiseCount = unlike ? (post->praiseCount > 0 ? post->praiseCount - 1 : 0) : post->praiseCount + 1;
            }
            // Only the cell still showing that post shows the new count.
            if (!self || !post || self->m_post != post)
                return;
            self->m_praiseBtn->setChecked(!unlike);
            // The label takes the server's count, which can differ from the local one when others
            // praised in the meantime.
            self->showPraise(json.object().value(QLatin1String("talkRecordPraiseCount")).toVariant().toLongLong(), true);
        });
}

// Posts the typed text as a comment on the current post. An empty input shows a hint and sends
// nothing.
void FriendTableViewCell::sendBtnClick()
{
    if (!m_post)
        return;
    if (m_commentInput->text().isEmpty()) {
        platform::StatusHUD::showInfoWithStatus(QStringLiteral("说些什么"));
        return;
    }
    QVariantMap form{{QStringLiteral("talkRecordId"), m_post->talkRecordId},
                     {QStringLiteral("contents"), m_commentInput->text()}};
    // Added only when the comment refers to another one; otherwise the field is left out of the
    // form.
    if (!m_refDiscussid.isEmpty())
        form.insert(QStringLiteral("refDiscussId"), m_refDiscussid);
    QPointer<FriendTableViewCell> self(this);
    LQHttpDownload::download(kAddDiscussAction, form,
                             [self](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 self->m_commentInput->clear();
                                 // The cell does not add the new comment itself; after a confirmed
                                 // reply the delegate is told and takes over.
                                 if (!error && LQHttpDownload::statusOf(json) == 1 && self->m_delegate)
                                     self->m_delegate->addCell(self);
                             });
}
