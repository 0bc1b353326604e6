#pragma once

#include <QWidget>

class QLabel;

namespace platform {
class ImageView;
} // namespace platform

// One member of a family group in the details grid: photo (60 x 60, rounded),
// role badge in its top right corner and name below. Tapping it emits clicked.
class LQChatGroupInfoUserCell final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("LQChatGroupInfoUserCell");

    explicit LQChatGroupInfoUserCell(QWidget *parent = nullptr);

    // 0 teacher badge, 1 head of the kindergarten badge, 2 none; other values
    // are kept and leave the badge as it was.
    [[nodiscard]] qint64 identityType() const { return m_identityType; }
    void setIdentityType(qint64 type);

    [[nodiscard]] platform::ImageView *photoImageView() const { return m_photoImageView; }
    [[nodiscard]] QLabel *nickLabel() const { return m_nickLabel; }
    [[nodiscard]] platform::ImageView *identityImageView() const { return m_identityImageView; }
    [[nodiscard]] QString badgeName() const { return m_badgeName; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qint64 m_identityType = -1;
    QString m_badgeName;
    platform::ImageView *m_photoImageView = nullptr;
    QLabel *m_nickLabel = nullptr;
    platform::ImageView *m_identityImageView = nullptr;
};
