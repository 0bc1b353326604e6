#pragma once

#include "account/LQPersonalInfoStudentsModel_Internal.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QJsonArray>
#include <QList>
#include <QStringList>

#include <optional>

class QLabel;
class QScrollArea;
namespace platform {
class ImageView;
} // namespace platform

// The card of another user of the school: photo, name, role badge, school
// or class, relation, phone with a call action, signature and the pictures
// of the person's class-circle posts; a family member's pupils in a strip.
class LQPersonalInfoViewController final : public CommonViewController,
                                           public platform::TableViewDataSource,
                                           public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("user_findByUserId.action");
    static inline const QString kInvalidPhoneText = QStringLiteral("无效手机号码");
    static constexpr int kCallAlertTag = 100234;
    static constexpr int kFirstPersonButtonTag = 667788;

    explicit LQPersonalInfoViewController(QWidget *parent = nullptr);

    // Set before the card is pushed; read once when its view loads.
    void setIsTeacher(bool isTeacher) { m_isTeacher = isTeacher; }
    void setUserId(qint64 userId) { m_userId = userId; }
    // The opener's name for the person, shown until the reply arrives.
    void setFriendNick(const QString &nick) { m_friendNick = nick; }

    // Class-circle thumbnails of reply "content": a video's thumbnail or all
    // picture thumbnails of each body; entries that are not texts skipped.
    [[nodiscard]] static QStringList classCircleImages(const QJsonValue &content);
    // "%ld岁" by calendar years, empty when under one year or unreadable.
    [[nodiscard]] static QString ageText(const QString &birthdate, const QDate &today);
    [[nodiscard]] static bool isCallableNumber(const QString &number);
    // "138-1234-5678".
    [[nodiscard]] static QString dashedNumber(const QString &number);

    [[nodiscard]] QLabel *nameLabel() const { return m_nameLabel; }
    [[nodiscard]] QLabel *ageLabel() const { return m_ageLabel; }
    [[nodiscard]] platform::ImageView *headImageView() const { return m_headImageView; }
    [[nodiscard]] QList<platform::ImageView *> badgeViews() const { return m_badges; }
    [[nodiscard]] QWidget *personStrip() const { return m_strip; }
    [[nodiscard]] QStringList imagePathArray() const { return m_imagePathArray; }
    [[nodiscard]] QString rowValue(int row) const;
    [[nodiscard]] std::optional<LQPersonalInfoStudentsModel_Internal> personInfoModel() const { return m_personInfoModel; }
    [[nodiscard]] QList<LQPersonalInfoStudentsModel_Internal> personArray() const { return m_personArray; }
    [[nodiscard]] bool hasTelephone() const { return !m_telephone.isEmpty(); }

    void requestUserInfoById(qint64 userId);
    void PersonButtonTap(int position);
    void callPhone();

    int numberOfRowsInSection(platform::TableView *, int) override { return m_isTeacher ? 4 : 5; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Row { Class, Relation, Phone, Signature, ClassCircle };
    [[nodiscard]] Row rowKind(int row) const;
    void buildHeader();
    void handleReply(const QJsonObject &reply);
    void setPersonInfoModel(const LQPersonalInfoStudentsModel_Internal &pupil);
    void addPersonButtonToScroolView();
    QWidget *getPersonButton(int position);
    void setPersonalLabelGradenMaster(bool master, bool teacher, bool student);
    void setClassCircleImages(const QStringList &images);
    void layoutClassCircle();
    void setRowValue(Row row, const QString &value);
    void loadHead(platform::ImageView *view, const QString &path);

    platform::TableView *const m_tableView;
    QWidget *m_header = nullptr;
    platform::ImageView *m_headImageView = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_ageLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_strip = nullptr;
    QList<platform::ImageView *> m_badges;
    QWidget *m_classCircleView = nullptr;
    QList<QWidget *> m_rowCells;
    QMap<int, QString> m_rowValues;

    bool m_isTeacher = false;
    qint64 m_userId = 0;
    QString m_friendNick;
    qint64 m_roleId = 0;
    QString m_nick;
    QString m_picturePath;
    QString m_telephone;
    QString m_sign;
    QString m_sex;
    QString m_schoolId;
    QString m_schoolName;
    QJsonValue m_content;
    QList<LQPersonalInfoStudentsModel_Internal> m_personArray;
    std::optional<LQPersonalInfoStudentsModel_Internal> m_personInfoModel;
    QStringList m_imagePathArray;
};
