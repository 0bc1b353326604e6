#pragma once

#include "platform/ui/TableViewCell.h"

class QLabel;

namespace platform {
class ImageView;
} // namespace platform

// One contact: photo, name, and a second line (a colleague's number; empty
// for a pupil). No selection highlight.
class LQNewContactsCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("LQNewContactsCell");

    explicit LQNewContactsCell(QWidget *parent = nullptr);

    [[nodiscard]] platform::ImageView *photoImageView() const { return m_photoImageView; }
    [[nodiscard]] QLabel *nickNameLabel() const { return m_nickNameLabel; }
    [[nodiscard]] QLabel *signatureLabel() const { return m_signatureLabel; }

protected:
    void layoutSubviews() override;

private:
    platform::ImageView *const m_photoImageView;
    QLabel *const m_nickNameLabel;
    QLabel *const m_signatureLabel;
};
