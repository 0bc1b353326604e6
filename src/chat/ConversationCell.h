#pragma once

#include "platform/ui/TableViewCell.h"

#include <optional>

class QLabel;

namespace platform {
class ImageView;
} // namespace platform

// One conversation of the list: photo, name, the latest message in short,
// its time and the unread badge.
class ConversationCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("ConversationCell");

    explicit ConversationCell(QWidget *parent = nullptr);

    [[nodiscard]] platform::ImageView *cellImageView() const { return m_cellImageView; }
    [[nodiscard]] QLabel *nicknameLabel() const { return m_nicknameLabel; }
    [[nodiscard]] QLabel *messageLabel() const { return m_messageLabel; }
    [[nodiscard]] QLabel *timestampLabel() const { return m_timestampLabel; }
    [[nodiscard]] QLabel *badgeLabel() const { return m_badgeLabel; }

    [[nodiscard]] qint64 badgeValue() const { return m_badgeValue; }
    // Hidden below 1; a circle up to 9; 27 wide up to 99; "99+" 32 wide above.
    void setBadgeValue(qint64 value);
    // The summary: outside text as it is, or a red kind label ("[图片]").
    void setSummary(const QString &text, bool isKindLabel);

protected:
    void layoutSubviews() override;

private:
    platform::ImageView *m_cellImageView = nullptr;
    QLabel *m_nicknameLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_timestampLabel = nullptr;
    QLabel *m_badgeLabel = nullptr;
    qint64 m_badgeValue = 0;
    std::optional<bool> m_summaryIsKind;
};
