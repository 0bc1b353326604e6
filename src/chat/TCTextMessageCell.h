#pragma once

#include "chat/TCBaseMessageCell.h"
#include "platform/ui/EditMenu.h"

#include <QPointer>

class QLabel;
class TCCustomView;

// A text message: the text in its bubble, copied by a long press. Rows of
// kinds without a cell of their own (video, file) show a short label;
// command rows show nothing.
class TCTextMessageCell final : public TCBaseMessageCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("TextMessageCell");
    static inline const QString kCopyTitle = QStringLiteral("拷贝");

    explicit TCTextMessageCell(QWidget *parent = nullptr);

    void setMessageFrameModel(const UUMessageCellFramePtr &row) override;

    [[nodiscard]] QLabel *messageLabel() const { return m_messageLabel; }
    [[nodiscard]] TCCustomView *bubble() const;
    // The edit menu while it shows; null otherwise.
    [[nodiscard]] platform::EditMenu *menu() const { return m_menu; }

    void messageViewLongPress();

private:
    void showFallback(const UUMessageCellFramePtr &row);

    QLabel *m_messageLabel = nullptr;
    QPointer<platform::EditMenu> m_menu;
};

// A time row: its text centred on the row.
class TCDatetimeMessageCell final : public TCBaseMessageCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("DatetimeMessageCell");

    explicit TCDatetimeMessageCell(QWidget *parent = nullptr);

    void setMessageFrameModel(const UUMessageCellFramePtr &row) override;
    [[nodiscard]] QLabel *dateTimeLabel();

private:
    QLabel *m_dateTimeLabel = nullptr;
};
