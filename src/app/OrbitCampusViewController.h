#pragma once

#include "app/StartAdvertInforModel.h"
#include "ui/CommonViewController.h"

#include <QPointer>
#include <QSize>
#include <QVariantAnimation>
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;
class QWidget;

namespace platform {
class ImageView;
} // namespace platform

// The home tab ("云苑"): the school banner with its introduction strip, a
// paged grid of ten function tiles with unread badges on five of them, and
// the floating activity icon while a promotion runs.
class OrbitCampusViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static constexpr int kTileCount = 10;
    static constexpr int kTileTagBase = 100000;
    static constexpr int kBadgeTag = 2000;
    static inline const QString kActivityEvent = QStringLiteral("进入小图标活动");
    static inline const QString kActivityTitle = QStringLiteral("活动详情");

    explicit OrbitCampusViewController(QWidget *parent = nullptr);
    ~OrbitCampusViewController() override;

    // Tiles and their parts (tests, the tour).
    [[nodiscard]] QWidget *tileAt(int index) const;
    [[nodiscard]] QLabel *badgeAt(int index) const;
    [[nodiscard]] QString tileTitle(int index) const;
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] int currentPage() const { return m_currentPage; }
    [[nodiscard]] qreal gridHeight() const { return m_gridHeight; }
    [[nodiscard]] platform::ImageView *lotteryDrawView() const { return m_lotteryDrawView; }
    [[nodiscard]] bool shouldLotteryDrawBtnAnimation() const { return m_shouldLotteryDrawBtnAnimation; }
    [[nodiscard]] bool isLotteryDrawAnimating() const;

    void funBtnClickedAction(int tag);
    void tapSchoolIntroViewAction();
    void scrollToPage(int page);

    void setBabyAttendanceBadgeNum(qint64 n);
    void setMasterOrderBadgeNum(qint64 n);
    void setTeacherAttendanceBadgeNum(qint64 n);
    void setGradeNoticeBadgeNum(qint64 n);
    void setSystemNoticeBadgeNum(qint64 n);
    void setbadgeNum(qint64 n, int index);
    void initAttendanceOrGrageBadgeNum();
    void setAttendanceOrGrageBadgeNum(const QString &type);

    void requsetActivityData();
    void requestActivityAfterFrame();
    void reloadActivity(const StartAdvertInforModel &activity);
    void startlotteryDrawViewAnimation();
    void enterDetailPageBtnClicked();

    // Grid height and strip height for a screen height (strip 0: keep).
    struct SizeClass
    {
        QString banner;
        qreal strip;
        qreal grid;
        qreal icon;
        qreal offsetRow1;
        qreal offsetRow2;
        qreal labelGap;
        int titleFont;
        qreal topMargin;
        qreal bottomMargin;
        qreal dotsOffset;
    };
    [[nodiscard]] static SizeClass sizeClassFor(qreal screenHeight);
    // What the home draws as it is built on a screen of `screen`'s size: the
    // banner and its blurred strip first, then the tiles' icons.
    [[nodiscard]] static QList<platform::ImageToDraw> picturesFor(const QSize &screen);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configOrbitCampusViewControllerUI();
    void layoutScreen();
    void showSchoolName();
    void clearCounter(const QString &type);
    void push(const QString &className, const QString &title);
    void stopLotteryDrawAnimation();
    bool followSwipe(QWidget *watched, QEvent *event);

    QWidget *m_bannerContainerView = nullptr;
    QLabel *m_bannerImageView = nullptr;
    QWidget *m_schoolIntroView = nullptr;
    QLabel *m_schoolIntroBgimageView = nullptr;
    QLabel *m_schoolIntroLabel = nullptr;
    QWidget *m_functionContainerView = nullptr;
    QScrollArea *m_funScroolView = nullptr;
    QWidget *m_pageControl = nullptr;
    QList<QWidget *> m_tiles;
    QPointer<platform::ImageView> m_lotteryDrawView;
    QPointer<QVariantAnimation> m_pulse;
    std::optional<StartAdvertInforModel> m_currentActivityInfo;
    QString m_noticeType;
    SizeClass m_sizeClass;
    qreal m_gridHeight = 0;
    int m_currentPage = 0;
    int m_activityGeneration = 0;
    bool m_activityAfterFrame = false;
    int m_pressX = 0; // where a swipe over the grid began, on the screen
    bool m_swiping = false;
    bool m_shouldLotteryDrawBtnAnimation = true;
};
