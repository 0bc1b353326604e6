/*
 * Computes the frames of one chat row, so that the cells just copy them. setMessage stores the
 * message and runs layout, which places the head and the name, sizes the content by kind, raises
 * it to the minimum bubble, moves sent bubbles to the right and takes the row height last.
 * setShowUserName does not lay out again, so it must be called before setMessage. Time rows skip
 * all this and go through setCellType.
 */
#include "chat/UUMessageCellFrameModel.h"

#include "chat/TCMessageBackgroundImageConfig.h"

#include "ui/UIScreenBounds.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHeadSize = 40;
constexpr double kMargin = 10;
constexpr double kTop = 8;
constexpr double kGap = 6;
constexpr double kImageBox = 100;
constexpr double kLocationWidth = 120;
constexpr double kLocationHeight = 70;
constexpr double kVoiceWidth = 70;
constexpr double kTimeRowHeight = 30;
constexpr float kTextWidthRatio = 0.618f;

double nameHeight()
{
    // The height of "汉字" in the system font 13, rounded up to a whole point.
    static const double height =
        std::ceil(QFontMetricsF(UIScreenBounds::systemFont(13))
                      .boundingRect(QRectF(0, 0, 1.0e7, 1.0e7), Qt::TextWordWrap, QStringLiteral("汉字"))
                      .height());
    return height;
}

} // namespace

UUMessageCellFrameModel::UUMessageCellFrameModel(double screenWidth) : m_screenWidth(screenWidth) {}

void UUMessageCellFrameModel::setCellType(qint64 cellType)
{
    if (cellType < 100)
        return;
    m_cellType = cellType;
    m_cellHeight = kTimeRowHeight;
}

void UUMessageCellFrameModel::setMessage(const MessageModelPtr &message)
{
    if (!message)
        return;
    m_message = message;
    layout();
}

QSizeF UUMessageCellFrameModel::textSize(const QString &text) const
{
    if (text.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(UIScreenBounds::systemFont(15));
    // On a screen 320 wide the text wraps at about 198; the huge height leaves the number of lines
    // open.
    const double maxWidth = double(kTextWidthRatio) * m_screenWidth;
    return metrics.boundingRect(QRectF(0, 0, maxWidth, 1.0e7), Qt::TextWordWrap, text).size();
}

void UUMessageCellFrameModel::layout()
{
    const auto &m = *m_message;
    const auto &s = TCMessageBackgroundImageConfig::configFor(m.isSender);
    const double w = m_screenWidth;
    m_cellType = m.type;

    m_headFrame = m.isSender ? QRectF(w - kMargin - kHeadSize, kTop, kHeadSize, kHeadSize)
                             : QRectF(kMargin, kTop, kHeadSize, kHeadSize);
    const double headRight = m_headFrame.x() + kHeadSize;

    double contentTop = kTop;
    // The empty frame tells the cell to hide the name. Otherwise the content starts 4 below the
    // name: a name 19 high puts it at 8 + 19 + 4 = 31.
    if (!m_showUserName || m.isSender) {
        m_nameFrame = QRectF();
    } else {
        m_nameFrame = QRectF(headRight + kGap + kGap, kTop, w - (headRight + kGap - kMargin), nameHeight());
        contentTop = m_nameFrame.bottom() + 4;
    }

    // Holds for received rows; for sent ones it is a placeholder that the moveLeft near the end
    // replaces.
    const double contentX = headRight + kGap;
    m_contentSize = QSizeF();
    m_contentFrame = QRectF();
    switch (m.type) {
    case 1:
        m_contentSize = textSize(m.content);
        m_contentFrame = QRectF(contentX, contentTop, m_contentSize.width() + s.contentInset.left + s.contentInset.right,
                                m_contentSize.height() + s.contentInset.top + s.contentInset.bottom);
        break;
    case 2: {
        const double pw = m.thumbnailSize.width();
        const double ph = m.thumbnailSize.height();
        // A thumbnail that fits the 100 x 100 box keeps its size; a larger one shrinks by its
        // worse ratio. 200 x 150 gives k = 2 and 100 x 75, in a received bubble of 107 x 77.
        if (pw / kImageBox <= 1 && ph / kImageBox <= 1) {
            m_contentSize = QSizeF(pw, ph);
        } else {
            const double k = std::max(pw / kImageBox, ph / kImageBox);
            m_contentSize = QSizeF(pw / k, ph / k);
        }
        m_contentFrame = QRectF(contentX, contentTop, m_contentSize.width() + s.boundsInset.left + s.boundsInset.right,
                                m_contentSize.height() + s.boundsInset.top + s.boundsInset.bottom);
        break;
    }
    case 4:
        m_contentSize = QSizeF(kLocationWidth, kLocationHeight);
        m_contentFrame = QRectF(contentX, contentTop, kLocationWidth + s.contentInset.left + s.contentInset.right,
                                kLocationHeight + s.contentInset.top + s.contentInset.bottom);
        break;
    case 5:
        // The frame takes the minimum height without adding insets; the voice cell subtracts them
        // itself when it places the icon.
        m_contentSize = QSizeF(kVoiceWidth, s.minHeight);
        m_contentFrame = QRectF(contentX, contentTop, kVoiceWidth + s.contentInset.left + s.contentInset.right,
                                s.minHeight);
        break;
    default:
        break; // video, file, command: zero until the minimum below
    }

    // The smallest bubble, with the content insets for every kind.
    if (m_contentSize.height() + s.contentInset.top + s.contentInset.bottom < s.minHeight) {
        // Size and frame are raised together so they stay in step. An empty text has size 0 x 0
        // and ends as 32 x 24 in a bubble of 56 x 40.
        m_contentSize.setHeight(s.minHeight - s.contentInset.top - s.contentInset.bottom);
        m_contentFrame.setHeight(s.minHeight);
    }
    if (m_contentSize.width() + s.contentInset.left + s.contentInset.right < s.minWidth) {
        m_contentSize.setWidth(s.minWidth - s.contentInset.left - s.contentInset.right);
        m_contentFrame.setWidth(s.minWidth);
    }

    // Has to follow the minimum width, since the left edge depends on the final width: 320 - 56 -
    // 10 - 40 - 6 = 208, so the bubble ends at 264, 6 before the head at 270.
    if (m.isSender)
        m_contentFrame.moveLeft(w - m_contentFrame.width() - kMargin - kHeadSize - kGap);

    // The head counts too, as it can reach lower than a short bubble; with both ending at 48 the
    // row is 56 high.
    m_cellHeight = std::max(m_contentFrame.bottom(), m_headFrame.bottom()) + 8;
}
