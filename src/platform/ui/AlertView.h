#pragma once

#include "platform/ui/ChoiceOverlay.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;

namespace platform {

class AlertView;

// Told what happened to an alert; every method is optional.
class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView *alertView, int buttonIndex) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView *alertView, int buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView *alertView, int buttonIndex) {}
};

// The platform's alert: title, message, buttons (the cancel button first,
// index 0, when there is one; then the other buttons), a tag, a delegate or
// a block, and an optional text input, centred over the dimmed key window.
class AlertView final : public ChoiceOverlay
{
    Q_OBJECT

public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };
    using Clicked = std::function<void(AlertView *alertView, int buttonIndex)>;

    // `delegate` is not owned; it is forgotten when it is a QObject that dies.
    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {});
    // Block form: `clicked` receives the index of the pressed button.
    AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
              const QStringList &otherButtonTitles, Clicked clicked);

    // The common case: one "确定" button, no delegate.
    static AlertView *showMessage(const QString &title, const QString &message,
                                  const QString &buttonTitle = QStringLiteral("确定"));

    void setTitle(const QString &title);
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString &message);
    [[nodiscard]] AlertViewDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(AlertViewDelegate *delegate) { m_delegate.set(delegate); }
    void setClickedHandler(Clicked clicked) { setClicked(std::move(clicked)); }

    [[nodiscard]] Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    // 0: the text (or login) field, 1: the password field of the login style.
    [[nodiscard]] QLineEdit *textFieldAtIndex(int index) const;

    int addButtonWithTitle(const QString &title);
    [[nodiscard]] int firstOtherButtonIndex() const;
    [[nodiscard]] bool isVisible() const { return isShowing(); }

    // For tests and tools: alerts now shown, oldest first, and the one in front.
    [[nodiscard]] static QList<AlertView *> visibleAlerts();
    [[nodiscard]] static AlertView *visibleAlert();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void build() override;
    void didShow() override;
    void tellDelegate(Event event, int buttonIndex) override;

private:
    void init(const QString &cancelButtonTitle, const QStringList &otherButtonTitles);
    void layoutBox();

    QString m_message;
    WeakDelegate<AlertViewDelegate> m_delegate;
    Style m_style = Style::Default;
    QWidget *m_box = nullptr;
    QList<QLineEdit *> m_fields;
};

} // namespace platform
