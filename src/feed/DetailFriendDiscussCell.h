#pragma once

#include "feed/LQDiscussModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;
namespace platform {
class ImageView;
}

// One comment on the post detail: avatar, name, relative time and the text
// ("回复 B: hi" for a reply), drawn as plain text with the answered name and
// web addresses in link blue.
class DetailFriendDiscussCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    explicit DetailFriendDiscussCell(QWidget *parent = nullptr);

    void setDiscussModel(const LQDiscussModel &model);
    [[nodiscard]] QLabel *nickLabel() const { return m_nickLabel; }
    // The drawn comment text.
    [[nodiscard]] QWidget *textView() const { return m_contentLabel; }
    void prepareForReuse() override;

private:
    platform::ImageView *const m_headerImageView;
    QLabel *const m_nickLabel;
    QLabel *const m_datetimeLabel;
    QWidget *const m_contentLabel;
};
