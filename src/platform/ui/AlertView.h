#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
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
// a block, and an optional text input. It shows over the key window, dims
// it, and deletes itself after it is dismissed. Openers keep no reference.
class AlertView final : public QWidget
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
    ~AlertView() override;

    // The common case: one "确定" button, no delegate.
    static AlertView *showMessage(const QString &title, const QString &message,
                                  const QString &buttonTitle = QStringLiteral("确定"));

    void show();
    // Closes the alert as if that button was chosen, without telling
    // alertViewClickedButtonAtIndex (as on the phone).
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title);
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString &message);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] AlertViewDelegate *delegate() const;
    void setDelegate(AlertViewDelegate *delegate);
    void setClickedHandler(Clicked clicked) { m_clicked = std::move(clicked); }

    [[nodiscard]] Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    // 0: the text (or login) field, 1: the password field of the login style.
    [[nodiscard]] QLineEdit *textFieldAtIndex(int index) const;

    int addButtonWithTitle(const QString &title);
    [[nodiscard]] int numberOfButtons() const { return int(m_buttonTitles.size()); }
    [[nodiscard]] QString buttonTitleAtIndex(int index) const;
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelIndex; }
    [[nodiscard]] int firstOtherButtonIndex() const;
    [[nodiscard]] bool isVisible() const { return m_shown && !m_dismissed; }

    // For tests and tools: alerts now shown, oldest first, and the one in front.
    [[nodiscard]] static QList<AlertView *> visibleAlerts();
    [[nodiscard]] static AlertView *visibleAlert();
    // The button widget of `index` (null before show()); a test clicks it.
    [[nodiscard]] QAbstractButton *buttonAtIndex(int index) const;
    // Presses button `index` exactly as a tap would.
    void clickButtonAtIndex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void init(const QString &cancelButtonTitle, const QStringList &otherButtonTitles);
    void build();
    void layoutBox();
    void finish(int buttonIndex, bool tellClicked);

    QString m_title;
    QString m_message;
    QStringList m_buttonTitles;
    AlertViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateGuard;
    bool m_delegateIsObject = false;
    Clicked m_clicked;
    Style m_style = Style::Default;
    int m_cancelIndex = -1;
    int m_tag = 0;
    bool m_shown = false;
    bool m_dismissed = false;
    QWidget *m_box = nullptr;
    QList<QAbstractButton *> m_buttons;
    QList<QLineEdit *> m_fields;
};

} // namespace platform
