/*
 * Declares a page that prepares its map screens when it loads and keeps each until it is pushed or
 * the page is destroyed.
 */
#pragma once

#include "ui/CommonViewController.h"

#include <QPointer>

#include "ui/LQMapViewController.h"
class LQMapManagerViewController;
class MicrophoneAnimationView;

// The older "发现" page: pulsing rings and a way to the schools nearby.
class LQNearbyViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static const QString kSchoolsTitle; // "附近的学校"
    static const QString kSchoolKeyword; // "学校"

    explicit LQNearbyViewController(QWidget *parent = nullptr);
    ~LQNearbyViewController() override;

    void downloadDate();
    void schoolBtnClick();
    void historyBtnClicked() {}
    [[nodiscard]] LQMapViewController *mapViewController() const { return m_mapViewController; }
    [[nodiscard]] MicrophoneAnimationView *animationView() const { return m_animationView; }

protected:
    void viewDidLoad() override;

private:
    void addView();

    // Guarded because a navigation stack may own and delete this screen after a push.
    QPointer<LQMapViewController> m_mapViewController;
    // A plain pointer will do: this class alone holds it and deletes it. Null until the view
    // loads.
    LQMapManagerViewController *m_mapManagerViewController = nullptr;
    MicrophoneAnimationView *m_animationView = nullptr;
};
