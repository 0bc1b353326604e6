/*
 * Joins three roles in one controller for a live lesson: the broadcast kit reports to it as
 * delegate, and the chat table asks it for rows and heights. Chat lines are handed over as makers
 * and built later by LiveChatLines, which then reloads the table, so the table's questions follow
 * each batch of lines. Classrooms can be found by key through a static map of guarded pointers,
 * which do not keep them alive. The views are plain pointers that start out null, and their
 * getters pass them on unchecked.
 */
#pragma once

#include "live/LiveRecords.h"
#include "live/classroom/LQLiveDisscussItemModel.h"

#include "platform/kits/live/LivePlayerManager.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class LiveChatLines;
class LiveSpinningImage;
class LQBarrageRenderManager;
class LQLivePlayerLandViewController;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class ImageView;
class VideoView;
class VodDocumentView;
} // namespace platform

// The live classroom: the lecturer's video and document from the broadcast
// kit, with chat, barrage in full screen, likes, the viewer count and the
// share link. Opened with a lesson on air; the joining placeholder covers it
// until the kit reports the join.
class LQLivingClassroomViewController final : public CommonViewController,
                                              public platform::LivePlayerDelegate,
                                              public platform::TableViewDataSource,
                                              public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kJoinFailedText = QStringLiteral("无法加入直播");
    static inline const QString kNotStartedText = QStringLiteral("直播暂未开始");
    static inline const QString kFullText = QStringLiteral("人数已满");
    static inline const QString kReconnectText = QStringLiteral("直播断开，正在重连...");
    static inline const QString kBufferText = QStringLiteral("数据加载中...");
    // The chat line for lines of the room lost on the way, with and without a count.
    static inline const QString kDroppedText = QStringLiteral("部分消息未能显示（%1 条）");
    // Has no %1, so it is used as it stands; the text above needs arg() with the number first, or
    // the viewer would read the bare marker.
    static inline const QString kDroppedSomeText = QStringLiteral("部分消息未能显示");
    static inline const QString kWWANText = QStringLiteral("您使用的是2G/3G/4G网络\n观看直播将会产生流量费用");
    static inline const QString kAddLiveCountAction = QStringLiteral("sdLive_addByLiveCount.action");
    static inline const QString kFindLiveCountAction = QStringLiteral("sdLive_findLiveCountByLiveId.action");
    static inline const QString kReduceLiveCountAction = QStringLiteral("sdLive_reductByLiveCount.action");
    static inline const QString kPraiseAction = QStringLiteral("sdLive_updateByPraiseCount.action");
    // Half a minute in milliseconds, the unit QTimer takes; a figure fetched at this pace can be
    // 30 s old before the next one comes.
    static constexpr int kLiveCountIntervalMs = 30000;

    explicit LQLivingClassroomViewController(QWidget *parent = nullptr);
    // Declared here and defined elsewhere because a unique_ptr member owns an
    // LQBarrageRenderManager, which this header only forward-declares. Deleting it takes the full
    // type, so the definition must stand where that type is complete.
    ~LQLivingClassroomViewController() override;

    void setLiveVideoModel(const LQEducateLiveRadioModelPtr &model);
    [[nodiscard]] LQEducateLiveRadioModelPtr liveVideoModel() const { return m_liveVideoModel; }

    // The classrooms by their player's key; at most the newest one.
    [[nodiscard]] static QMap<QString, QPointer<LQLivingClassroomViewController>> &sharePlayerManagerMap();
    // An entry's guarded pointer turns null when its classroom is deleted, but the key stays in
    // the map until it is taken out, so a lookup has to test the pointer and not just the key.
    static void removeAllPlayerManager();
    static void removePlayerManager(const QString &uuid);
    static void requestReduceLiveCount(const LQEducateLiveRadioModelPtr &model);

    // Whether the device may lock while a classroom shows.
    [[nodiscard]] static bool idleTimerDisabled();

    // Null before a player is set and again once that player has been deleted, since the member is
    // a QPointer; test it on use rather than holding on to the plain pointer.
    [[nodiscard]] platform::LivePlayerManager *playerManager() const { return m_playerManager; }
    [[nodiscard]] QString playerManagerUUID() const { return m_playerManagerUUID; }
    // Defined out of line because the class is only declared above: turning its QPointer into a
    // plain pointer casts down from QObject, which takes the full type.
    [[nodiscard]] LQLivePlayerLandViewController *hintViewController() const;
    [[nodiscard]] const QList<LQLiveDisscussItemModelPtr> &dataSource() const;
    [[nodiscard]] bool isAddLiveCount() const { return m_isAddLiveCount; }
    [[nodiscard]] bool isLandDocOn() const { return m_isLandDocOn; }
    [[nodiscard]] bool playerToolBarHiden() const { return m_playerToolBarHiden; }
    [[nodiscard]] QRect smallViewPortraitFrame() const { return m_smallViewPortraitFrame; }
    [[nodiscard]] QRect smallViewLandFrame() const { return m_smallViewLandFrame; }
    [[nodiscard]] LQBarrageRenderManager *danmukuManager() const { return m_danmukuManager.get(); }
    // Not const, unlike its neighbours, because it hands out a changeable pointer to a member. The
    // timer is part of this object and must not be deleted through that pointer.
    [[nodiscard]] QTimer *liveCountTimer() { return &m_liveCountTimer; }

    // Views, for the tour and the tests.
    [[nodiscard]] QWidget *bigWrapperView() const { return m_bigWrapperView; }
    [[nodiscard]] QWidget *bigWrapperMaskView() const { return m_bigWrapperMaskView; }
    [[nodiscard]] QWidget *smallWrapperView() const { return m_smallWrapperView; }
    [[nodiscard]] QWidget *toolBarView() const { return m_toolBarView; }
    [[nodiscard]] QWidget *livingInfoBar() const { return m_livingInfoBar; }
    [[nodiscard]] QWidget *keyboardMaskView() const { return m_keyboardMaskView; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] platform::VideoView *videoView() const { return m_videoView; }
    [[nodiscard]] platform::VodDocumentView *docView() const { return m_docView; }
    [[nodiscard]] QLineEdit *inputField() const { return m_inputField; }
    [[nodiscard]] QPushButton *likeButton() const { return m_likeButton; }
    [[nodiscard]] QPushButton *landLikeButton() const { return m_landLikeButton; }
    [[nodiscard]] QPushButton *backButton() const { return m_backButton; }
    [[nodiscard]] QPushButton *shareButton() const { return m_shareButton; }
    [[nodiscard]] QPushButton *fullScreenSwitch() const { return m_fullScreenSwitch; }
    [[nodiscard]] QPushButton *danmuSwitch() const { return m_danmuSwitch; }
    [[nodiscard]] QPushButton *docSwitch() const { return m_docSwitch; }
    [[nodiscard]] QPushButton *smallSwitch() const { return m_smallSwitch; }
    [[nodiscard]] QLabel *userNameLabel() const { return m_userNameLabel; }
    [[nodiscard]] QLabel *visitorCountLabel() const { return m_visitorCountLabel; }
    [[nodiscard]] QLabel *likeCountLabel() const { return m_likeCountLabel; }
    [[nodiscard]] QWidget *lineView() const { return m_lineView; }
    [[nodiscard]] QLabel *playerHintView() const { return m_playerHintView; }
    [[nodiscard]] LiveSpinningImage *playerLoadingImageView() const { return m_playerLoadingImageView; }

    void setHintViewText(const QString &text, bool loadingAnimation);
    void setHintViewHiden();
    void setPlayerToolBarHiden(bool hidden);
    void resizePlayToolBar();
    // The line joins the chat list on a later turn (see LiveChatLines).
    void addMessageToDataSrouce(std::function<LQLiveDisscussItemModelPtr()> make);
    // An own line that is refused later can be marked only through the same model object:
    // LiveChatLines::markNotSent finds its row by pointer, so a second model with the same text
    // would not change what the list shows.
    void sendMessageToAll(const QString &text);
    // The keyboard's end frame as the platform reports it (its top, in the view).
    void keyboardChange(int endFrameY);
    // One report of the small window's pan: the move so far.
    void smallWrapperViewPanAction(const QPoint &translation);
    void backButtonAction();

    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::All;
    }

    // Broadcast kit.
    void onJoinResult(int result) override;
    void onWillReconnect() override;
    void onWillBuffer() override;
    void onUserJoin(const platform::LiveUserInfo &user) override;
    void onUserLeave(const platform::LiveUserInfo &user) override;
    void onChatMessage(const platform::LiveChatMessage &message) override;
    void onMessagesDropped(int count) override;

    // Chat list.
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    // Row numbers do not stay with a line. When a turn brings 500 rows to 540, LiveChatLines cuts
    // the first 40, so what was row 40 becomes row 0; the count, the cell and the height must all
    // come from the same list at the time of the call.
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    // A line's height can change after it was first shown: LiveChatLines::markNotSent works it out
    // again for the added reason and reloads the table, so a height remembered by row would go
    // stale.
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configLivingClassroomViewControllerUI();
    void buildBigWrapper();
    void buildMask();
    void buildInfoBar();
    void buildSmallWrapper();
    void buildToolBar();
    void makePlayerManager();
    void joinLiving();
    void showHint(int state, const QString &text);
    void requestAddLiveCount();
    void requestLiveCount();
    void applyLiveCount(const QJsonObject &reply);
    void layoutForOrientation();
    void placeInfoBar(bool landscape);
    void danMuSwitchAciton();
    void docSeitchAction();
    void wrapperViewSwitchAction();
    void fullScreenSwitchAction();
    void likeButtonAction();
    void likeHeartAnimate();
    void requestUpdatePraiseCount();
    void shareButtonAction();
    void maskViewTapAction();
    void showWWANWraing();
    // A laid-out line; `role` is the one the room gives the speaker (none for
    // the viewer's own line, whose name is the room's own word).
    [[nodiscard]] LQLiveDisscussItemModelPtr lineFor(int type, const QString &name, const QString &text = {},
                                                     std::optional<int> role = std::nullopt) const;

    LQEducateLiveRadioModelPtr m_liveVideoModel;
    QPointer<platform::LivePlayerManager> m_playerManager;
    QString m_playerManagerUUID;
    platform::VideoView *m_videoView = nullptr;
    platform::VodDocumentView *m_docView = nullptr;
    QPointer<LQLivePlayerLandViewController> m_hintViewController;
    QTimer m_liveCountTimer;
    bool m_isAddLiveCount = false;
    bool m_left = false;
    // Keeps at most 500 makers waiting and runs 40 a turn, so a full queue takes 13 turns, 16 ms
    // or more apart. A maker pushed out by newer ones is dropped without running; it should
    // therefore capture by value and do nothing but build its line.
    LiveChatLines *m_chatLines = nullptr;

    QRect m_smallViewPortraitFrame;
    QRect m_smallViewLandFrame;
    bool m_isLandDocOn = true;
    bool m_playerToolBarHiden = false;
    bool m_landscape = false;
    // Owned here, unlike the plain view pointers below. It is destroyed with the members, before
    // the base class deletes child widgets, so those widgets still exist while it is torn down.
    std::unique_ptr<LQBarrageRenderManager> m_danmukuManager;

    QWidget *m_bigWrapperView = nullptr;
    QWidget *m_bigWrapperMaskView = nullptr;
    QLabel *m_playerHintView = nullptr;
    LiveSpinningImage *m_playerLoadingImageView = nullptr;
    QPushButton *m_danmuSwitch = nullptr;
    QPushButton *m_docSwitch = nullptr;
    QPushButton *m_landLikeButton = nullptr;
    QWidget *m_livingInfoBar = nullptr;
    platform::ImageView *m_headImageView = nullptr;
    QLabel *m_userNameLabel = nullptr;
    QWidget *m_visitorImageView = nullptr;
    QLabel *m_visitorCountLabel = nullptr;
    QWidget *m_lineView = nullptr;
    QWidget *m_likerImageView = nullptr;
    QLabel *m_likeCountLabel = nullptr;
    QPushButton *m_shareButton = nullptr;
    QPushButton *m_fullScreenSwitch = nullptr;
    QPushButton *m_backButton = nullptr;
    platform::TableView *m_tableView = nullptr;
    QWidget *m_keyboardMaskView = nullptr;
    QWidget *m_smallWrapperView = nullptr;
    QPushButton *m_smallSwitch = nullptr;
    QWidget *m_toolBarView = nullptr;
    QLineEdit *m_inputField = nullptr;
    QPushButton *m_likeButton = nullptr;
    // The pan is reported as the whole move so far, which calls for a fixed start point: reports
    // of 5 and then 12 mean 12 from the start, not 17.
    QPoint m_panStart;
    bool m_panning = false;
};
