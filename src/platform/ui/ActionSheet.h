#pragma once

#include "platform/ui/ChoiceOverlay.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class ActionSheet;

class ActionSheetDelegate
{
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet *actionSheet, int buttonIndex) {}
    virtual void actionSheetCancel(ActionSheet *actionSheet) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet *actionSheet, int buttonIndex) {}
};

// The platform's action sheet: a panel of buttons sliding up from the bottom
// of the key window. Indices run destructive button (0, when given), the
// other buttons, then the cancel button last. A tap on the dimmed area
// counts as the cancel button. Deletes itself after it is dismissed.
class ActionSheet final : public ChoiceOverlay
{
    Q_OBJECT

public:
    using Clicked = std::function<void(ActionSheet *actionSheet, int buttonIndex)>;

    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {});
    ActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles, Clicked clicked);

    [[nodiscard]] ActionSheetDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(ActionSheetDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] int destructiveButtonIndex() const { return m_destructiveIndex; }
    [[nodiscard]] int firstOtherButtonIndex() const;

    [[nodiscard]] static QList<ActionSheet *> visibleSheets();
    [[nodiscard]] static ActionSheet *visibleSheet();
    // What a tap on the dimmed area does.
    void tapOutside();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void build() override;
    void didShow() override;
    void coverResized() override;
    void tellDelegate(Event event, int buttonIndex) override;

private:
    void init(const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
              const QStringList &otherButtonTitles);

    WeakDelegate<ActionSheetDelegate> m_delegate;
    int m_destructiveIndex = -1;
    QWidget *m_panel = nullptr;
};

} // namespace platform
