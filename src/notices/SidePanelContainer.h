#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

class QLabel;
class QVariantAnimation;

class SidePanelContainer;

// Told when the panel shows and hides.
class SidePanelContainerDelegate
{
public:
    virtual ~SidePanelContainerDelegate() = default;
    virtual void sidePanelDidShow(SidePanelContainer *container) {}
    virtual void sidePanelDidHide(SidePanelContainer *container) {}
};

// A content screen with a panel screen that slides in from the right, to a
// set width and the full height, over a blurred picture of the content. The
// panel appears (and its screen is told so) each time it is shown. While it
// is on top of a navigation stack the container hides the navigation bar:
// the content draws its own.
class SidePanelContainer final : public platform::ViewController
{
    Q_OBJECT

public:
    SidePanelContainer(platform::ViewController *content, platform::ViewController *panel, QWidget *parent = nullptr);
    ~SidePanelContainer() override;

    [[nodiscard]] platform::ViewController *contentViewController() const { return m_content; }
    [[nodiscard]] platform::ViewController *panelViewController() const { return m_panel; }

    void setPanelWidth(int width) { m_panelWidth = width; }
    void setDelegate(SidePanelContainerDelegate *delegate) { m_delegate = delegate; }

    void showPanel(bool animated = true);
    void hidePanel(bool animated = true);
    [[nodiscard]] bool isPanelShown() const { return m_shown; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    [[nodiscard]] QList<platform::ViewController *> childViewControllersForAppearance() const override;

private:
    void place(qreal shownFraction);

    QPointer<platform::ViewController> m_content;
    QPointer<platform::ViewController> m_panel;
    QLabel *m_blur = nullptr;
    QVariantAnimation *m_animation = nullptr;
    SidePanelContainerDelegate *m_delegate = nullptr;
    int m_panelWidth = 280;
    qreal m_fraction = 0;
    bool m_shown = false;
};
