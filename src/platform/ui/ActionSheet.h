#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;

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
class ActionSheet final : public QWidget
{
    Q_OBJECT

public:
    using Clicked = std::function<void(ActionSheet *actionSheet, int buttonIndex)>;

    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {});
    ActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles, Clicked clicked);
    ~ActionSheet() override;

    void show();
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] ActionSheetDelegate *delegate() const;
    void setDelegate(ActionSheetDelegate *delegate);
    [[nodiscard]] int numberOfButtons() const { return int(m_buttonTitles.size()); }
    [[nodiscard]] QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelIndex; }
    [[nodiscard]] int destructiveButtonIndex() const { return m_destructiveIndex; }
    [[nodiscard]] int firstOtherButtonIndex() const;

    [[nodiscard]] static QList<ActionSheet *> visibleSheets();
    [[nodiscard]] static ActionSheet *visibleSheet();
    [[nodiscard]] QAbstractButton *buttonAtIndex(int index) const { return m_buttons.value(index); }
    void clickButtonAtIndex(int index);
    // What a tap on the dimmed area does.
    void tapOutside();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void init(const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
              const QStringList &otherButtonTitles);
    void build();
    void finish(int buttonIndex, bool tellClicked);

    QString m_title;
    QStringList m_buttonTitles;
    ActionSheetDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateGuard;
    bool m_delegateIsObject = false;
    Clicked m_clicked;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    int m_tag = 0;
    bool m_shown = false;
    bool m_dismissed = false;
    QWidget *m_panel = nullptr;
    QList<QAbstractButton *> m_buttons;
};

} // namespace platform
