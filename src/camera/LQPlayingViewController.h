#pragma once

#include "camera/CameraModel.h"
#include "camera/LQMonitorDisplayView.h"
#include "camera/LQPlayItemCell.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "ui/BaseViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class TreeNode;
struct VyrTreeNodeData;

// "课堂视频": the cameras the school lets the teacher watch, one per section,
// with opening hours and online state. Choosing a camera plays its live
// picture over its row; landscape shows the picture full screen. Below the
// list, the school's video contact, which a director can set.
class LQPlayingViewController final : public BaseViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate,
                                      public LQMonitorDisplayViewDelegate,
                                      public LQPlayItemCellDelegate
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("LQPlayingViewController");
    static inline const QString kTitle = QStringLiteral("课堂视频");
    static inline const QString kOfflineAlert = QStringLiteral("该摄像头不在线");
    static inline const QString kNoContactHud = QStringLiteral("无视频联系人");
    static inline const QString kNoContactAlert = QStringLiteral("暂无视频联系人，请联系园长");
    static inline const QString kNoNetwork = QStringLiteral("当前没有网络连接,请打开网络连接");
    static inline const QString kMobileData = QStringLiteral("您当前使用的是流量，建议切换到wifi");
    static inline const QString kCallTitle = QStringLiteral("呼叫");
    static inline const QString kCancel = QStringLiteral("取消");
    static inline const QString kNewContact = QStringLiteral("新建联系人");
    static inline const QString kChooseContact = QStringLiteral("从联系人选择");
    static inline const QString kIsDirectorKey = QStringLiteral("isDirector");
    static inline const QString kAlertWhenPlayVideoInWifiKey = QStringLiteral("AlertWhenPlayVideoInWifi");

    explicit LQPlayingViewController(QWidget *parent = nullptr);
    ~LQPlayingViewController() override;

    // The picture rows' opening hours: "开放时间:08:00~17:30", or all day
    // when neither time is given.
    [[nodiscard]] static QString openTimeText(const CameraModel &camera);
    // An 11-character number in 3-4-4 groups; anything else unchanged.
    [[nodiscard]] static QString formattedPhone(const QString &phone);

    // Blocks for the camera cloud's relay lookups, one camera after another.
    // The records behind the nodes belong to this screen.
    [[nodiscard]] QList<std::shared_ptr<TreeNode>> getCamerNodeArrayByCamerModelArray(
        const QList<CameraModel> &models);

    void text();
    void loadCamersInfo();
    void getAndSetCameraLinker();
    void startPlaying();
    void stopPlayVideo();
    void processPlayBackError(int code);
    void processGetParamCallback(const QVariant &param);
    void deviceOrientationDidChange();
    void monitorNetwork();
    void rightItemBtnClicked();
    void phoneLinkerClick();

    // LQMonitorDisplayViewDelegate and LQPlayItemCellDelegate
    void DisplayViewStopBtnClicked() override;
    void DisplayViewPlayBtnClicked() override;
    // Turns the phone: landscape shows the picture full screen, portrait
    // puts it back over its row (deviceOrientationDidChange does the rest).
    void DisplayViewFullScreenBtnClicked() override;
    void monitorPreviewCellDidSelected(LQPlayItemCell *cell) override;

    // Rotation is allowed once a camera was chosen.
    [[nodiscard]] bool shouldAutorotate() const override { return !m_currentSelectedCell.isNull(); }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::All;
    }

    // Offered for later use; no screen calls them yet.
    void stopVideoAuto(LQPlayItemCell *cell);
    void loadNewData();
    // The picture shown now while a live camera plays, else null.
    [[nodiscard]] QImage getShareImage() const;
    void makeTabBarHidden(bool hidden);
    // Screenshots under Documents/"CamerScreenShort" as "<name>.png"; the
    // name is reduced to a safe file name first.
    static void createScreenShotPath();
    [[nodiscard]] static QImage getCamerScreenShot(const QString &name);
    [[nodiscard]] static bool camerScreenShotIsExisted(const QString &name);
    static bool saveCamerScreenShot(const QString &name, const QImage &image);
    // A new PNG under Documents/"PhotoAlbum" named by the name's MD5 and a
    // fresh UUID; false when the folder or the file cannot be written.
    static bool saveCamerScreenShotToAlbum(const QString &name, const QImage &image);
    [[nodiscard]] static QString string2MD5String(const QString &text);

    // What the screen shows, for tests and the tour.
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] LQMonitorDisplayView *displayView() const { return m_displayView; }
    [[nodiscard]] QWidget *emptyAndLinerView() const { return m_emptyAndLinerView; }
    [[nodiscard]] QPushButton *linkerImageBtn() const { return m_linkerImageBtn; }
    [[nodiscard]] QLabel *linkerNameLabel() const { return m_linkerNameLabel; }
    [[nodiscard]] QLabel *linkerPhoneLabel() const { return m_linkerPhoneLabel; }
    [[nodiscard]] const QList<CameraModel> &camerModelArray() const { return m_camerModelArray; }
    [[nodiscard]] const QList<std::shared_ptr<TreeNode>> &camerArray() const { return m_camerArray; }
    [[nodiscard]] std::shared_ptr<TreeNode> currentSelectedNode() const { return m_currentSelectedNode; }
    [[nodiscard]] LQPlayItemCell *currentSelectedCell() const { return m_currentSelectedCell; }
    [[nodiscard]] bool flagVideoOffline() const { return m_flagVideoOffline; }
    [[nodiscard]] int pictureCount() const { return m_pictureCount; }
    [[nodiscard]] bool isListLoading() const { return m_listLoading; }
    [[nodiscard]] double kDisplayViewHeight() const { return m_displayViewHeight; }

    // The display's idle timer (off while the picture fills the screen).
    [[nodiscard]] static bool idleTimerDisabled();
    // Opens "tel://" addresses; tests replace it. The default hands the
    // address to the desktop.
    static void setOpenUrlHandler(std::function<void(const QUrl &)> handler);

    // TableViewDataSource
    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    // TableViewDelegate
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForFooterInSection(platform::TableView *tableView, int section) override;
    QWidget *viewForFooterInSection(platform::TableView *tableView, int section) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Relay
    {
        std::string host;
        int port = -1;
    };

    void buildContactBar();
    void layoutViews();
    void setRightItemWithTitle(const QString &title);
    void showOfflineAlert();
    void placeDisplayViewOverCell(const platform::IndexPath &indexPath, int width);
    void reloadTable();
    void endRefreshing();
    void handleMessage(const QVariant &object, int code, int generation);
    void showContactPicture(const QString &picturePath);
    void reachabilityChanged(int status);
    // The director's menu: 0 creates a contact, 1 chooses a teacher.
    void openContactScreen(int index);
    [[nodiscard]] std::shared_ptr<TreeNode> makeCameraNode(const CameraModel &model,
                                                           const std::shared_ptr<TreeNode> &root);
    [[nodiscard]] static Relay lookupRelay(const std::string &cameraId);
    static void applyRelay(TreeNode &node, const Relay &relay);

    platform::TableView *const m_tableView;
    LQMonitorDisplayView *const m_displayView;
    QWidget *const m_emptyAndLinerView;
    QWidget *const m_contactBar;
    QPushButton *const m_linkerImageBtn;
    QLabel *const m_linkerNameLabel;
    QLabel *const m_linkerPhoneLabel;
    QPushButton *const m_callButton;

    QList<CameraModel> m_camerModelArray;
    QList<std::shared_ptr<TreeNode>> m_camerArray;
    std::shared_ptr<TreeNode> m_currentSelectedNode;
    QPointer<LQPlayItemCell> m_currentSelectedCell;
    // Every record the builder made; nodes of older lists point at them.
    std::vector<std::unique_ptr<VyrTreeNodeData>> m_records;
    std::vector<std::shared_ptr<TreeNode>> m_virtualRoots;
    double m_displayViewHeight = 0;
    int m_emptyAndLinerViewHigh = 150;
    bool m_isFirstImage = false;
    bool m_flagVideoOffline = false;
    bool m_listLoading = false;
    bool m_watchingNetwork = false;
    bool m_fullScreen = false;
    int m_listGeneration = 0;
    int m_playGeneration = 0;
    int m_pictureCount = 0;
};
