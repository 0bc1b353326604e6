#pragma once

#include "ui/CommonViewController.h"

#include <QUrl>

class LQLessonPanel;
class QPPlayerView;

// The recorded-lesson page: the lesson's video in the URL player under a
// black status strip, its intro from the live server below, sharing of its
// web page and the online expert's chat. Turns with the phone: in landscape
// the player fills the screen.
class LQVideoOnDemandViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kIntroAction = QStringLiteral("sdRecord_findByRecordId.action");
    static inline const QString kPageName = QStringLiteral("视频点播");
    static inline const QString kExpertChatter = QStringLiteral("35855572");
    static inline const QString kChatScreen = QStringLiteral("ChatViewController");

    explicit LQVideoOnDemandViewController(QWidget *parent = nullptr);
    ~LQVideoOnDemandViewController() override;

    [[nodiscard]] QString videourl() const { return m_videourl; }
    void setVideourl(const QString &url) { m_videourl = url; }
    [[nodiscard]] QString recordId() const { return m_recordId; }
    void setRecordId(const QString &id) { m_recordId = id; }
    [[nodiscard]] QString recordPhoto() const { return m_recordPhoto; }
    void setRecordPhoto(const QString &photo) { m_recordPhoto = photo; }

    [[nodiscard]] bool isAllowShare() const { return m_isAllowShare; }
    [[nodiscard]] QPPlayerView *playerView() const { return m_playerView; }
    [[nodiscard]] LQLessonPanel *panel() const { return m_panel; }

    void loadHttpIntroData();
    void shareVideoBtnClick();
    void onLineAdviceBtnClicked();

    [[nodiscard]] bool shouldAutorotate() const override { return true; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::All;
    }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initPlayer();
    void relayout();

    QString m_videourl;
    QString m_recordId;
    QString m_recordPhoto;
    bool m_isAllowShare = false;
    QPPlayerView *m_playerView = nullptr;
    LQLessonPanel *m_panel = nullptr;
};
