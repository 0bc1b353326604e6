#pragma once

#include "ui/CommonViewController.h"

#include <QImage>
#include <QPointer>

#include <memory>

class LiveSpinningImage;
class QLabel;
class QPushButton;
struct LQEducateLiveRadioModel;
namespace platform {
class ImageView;
}

// The full-screen page that stands in for a live broadcast while there is
// nothing to show: the lesson's cover blurred behind a line of text, a
// turning icon while joining, and back buttons.
class LQLivePlayerLandViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kPageName = QStringLiteral("视频直播全屏");

    explicit LQLivePlayerLandViewController(QWidget *parent = nullptr);
    ~LQLivePlayerLandViewController() override;

    void setLiveModel(const std::shared_ptr<LQEducateLiveRadioModel> &model) { m_liveModel = model; }
    [[nodiscard]] std::shared_ptr<LQEducateLiveRadioModel> liveModel() const { return m_liveModel; }
    void setBackgroundImage(const QImage &image);
    [[nodiscard]] QImage backgroundImage() const { return m_backgroundImage; }
    // The text line; made with the page, so it may be set before the page shows.
    [[nodiscard]] QLabel *detailLabel() const { return m_detailLabel; }
    [[nodiscard]] QPushButton *backButton() const { return m_backButton; }
    [[nodiscard]] QPushButton *smallBackButton() const { return m_smallBackButton; }
    [[nodiscard]] QWidget *loadingAnimationView() const { return m_loadingAnimationView; }
    [[nodiscard]] LiveSpinningImage *animationImageView() const { return m_animationImageView; }
    [[nodiscard]] platform::ImageView *imageView() const { return m_imageView; }

    [[nodiscard]] int state() const { return m_state; }
    void setState(int state);
    void startloadingAnimation();
    void stopLoadingAnimation();

    // Back: the owner may take the tap (the classroom leaves its room first);
    // otherwise the top screen is popped.
    void setBackHandler(std::function<void()> handler) { m_backHandler = std::move(handler); }
    void backButtonAction();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();

    std::shared_ptr<LQEducateLiveRadioModel> m_liveModel;
    QImage m_backgroundImage;
    platform::ImageView *const m_imageView;
    QLabel *const m_detailLabel;
    QPushButton *const m_backButton;
    QPushButton *const m_smallBackButton;
    QWidget *const m_loadingAnimationView;
    LiveSpinningImage *m_animationImageView = nullptr;
    std::function<void()> m_backHandler;
    int m_state = 0;
};
