#pragma once

#include "chat/LQChatwelliBuddy.h"

#include "platform/kits/im/ImConversation.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QPointer>

class QLabel;
class LQChatGroupInfoUserCell;

namespace platform {
class Switch;
} // namespace platform

// "详细资料" of a family group: its members (photo, name, role badge; a tap
// opens the person card), blocking the group's messages in the messaging kit,
// receiving them without alerts (kept on the school server) and clearing the
// local history. The opener passes "groupId" and, to hear of a cleared
// history, a "delegate" object with removeAllMessageWithChatGroupInfoViewController.
class LQChatGroupInfoViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("LQChatGroupInfoViewController");
    static inline const QString kOwnerRefusal = QStringLiteral("您是群主，无法屏蔽群消息。");

    explicit LQChatGroupInfoViewController(QWidget *parent = nullptr);

    [[nodiscard]] QString groupId() const { return m_groupId; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }
    void setConversation(const platform::ImConversationPtr &conversation) { m_conversation = conversation; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    [[nodiscard]] const QList<LQChatwelliBuddy> &dataSoucrce() const { return m_dataSoucrce; }
    [[nodiscard]] QList<LQChatGroupInfoUserCell *> memberCells() const { return m_cells; }
    [[nodiscard]] QWidget *tableHeaderView() const { return m_tableHeaderView; }
    [[nodiscard]] platform::Switch *switchBtn() const { return m_switchBtn; }
    [[nodiscard]] platform::Switch *switchBtn2() const { return m_switchBtn2; }
    [[nodiscard]] QWidget *clearRow() const { return m_clearRow; }
    [[nodiscard]] qreal clvLeftMaring() const { return m_clvLeftMaring; }
    [[nodiscard]] qreal minimumInteritemSpacing() const { return m_minimumInteritemSpacing; }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fetchOccupantList();
    void fetchGroupInfo();
    void fetchGroupBlockInfo();
    void showMembers(const QList<LQChatwelliBuddy> &members);
    void layoutRows();
    void openPersonCard(const LQChatwelliBuddy &member);
    void switchBtnAction(bool on);
    void switch2BtnAction(bool on);
    void clearHistory();

    qreal m_clvLeftMaring = 16;
    qint64 m_columnNum = 4;
    qreal m_minimumInteritemSpacing = 0;
    bool m_isBlock = false;
    bool m_isMessageBlock = false;
    QString m_groupId;
    platform::ImConversationPtr m_conversation;
    QPointer<QObject> m_delegate;
    QWidget *m_content = nullptr;
    QWidget *m_tableHeaderView = nullptr;
    QWidget *m_rows = nullptr;
    QWidget *m_clearRow = nullptr;
    platform::Switch *m_switchBtn = nullptr;
    platform::Switch *m_switchBtn2 = nullptr;
    QList<LQChatwelliBuddy> m_dataSoucrce;
    QList<LQChatGroupInfoUserCell *> m_cells;
};
