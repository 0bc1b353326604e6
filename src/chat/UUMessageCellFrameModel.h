#pragma once

#include "chat/MessageModel.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

// One row of a chat list: a message row, laid out once when its message is
// set, or a time row (cellType 101, 30 high). Built on the chat screen's
// queue and only read once handed to the main thread.
class UUMessageCellFrameModel final
{
public:
    static constexpr qint64 kTimeCellType = 101;

    // `screenWidth` is W of the layout: the screen's width when the row is made
    // (read on the main thread by whoever queues the building).
    explicit UUMessageCellFrameModel(double screenWidth);

    [[nodiscard]] const MessageModelPtr &message() const { return m_message; }
    // Stores the model and lays the row out; none changes nothing.
    void setMessage(const MessageModelPtr &message);

    [[nodiscard]] qint64 cellType() const { return m_cellType; }
    // 100 or more: stored, and the row is 30 high; smaller values are ignored.
    void setCellType(qint64 cellType);

    [[nodiscard]] double cellHeight() const { return m_cellHeight; }
    [[nodiscard]] bool showUserName() const { return m_showUserName; }
    void setShowUserName(bool show) { m_showUserName = show; }
    [[nodiscard]] QString otherMessge() const { return m_otherMessge; }
    void setOtherMessge(const QString &text) { m_otherMessge = text; }

    [[nodiscard]] QRectF headFrame() const { return m_headFrame; }
    [[nodiscard]] QRectF nameFrame() const { return m_nameFrame; }
    [[nodiscard]] QRectF contentFrame() const { return m_contentFrame; }
    [[nodiscard]] QSizeF contentSize() const { return m_contentSize; }
    [[nodiscard]] double screenWidth() const { return m_screenWidth; }

    // The text block of a text message: system font 15 within 0.618 W.
    [[nodiscard]] QSizeF textSize(const QString &text) const;

private:
    void layout();

    double m_screenWidth;
    MessageModelPtr m_message;
    qint64 m_cellType = 0;
    double m_cellHeight = 0;
    bool m_showUserName = false;
    QString m_otherMessge;
    QRectF m_headFrame;
    QRectF m_nameFrame;
    QRectF m_contentFrame;
    QSizeF m_contentSize;
};
using UUMessageCellFramePtr = std::shared_ptr<const UUMessageCellFrameModel>;
