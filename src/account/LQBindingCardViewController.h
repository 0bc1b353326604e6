#pragma once

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class changeBindingStatusDelegate
{
public:
    virtual ~changeBindingStatusDelegate() = default;
    virtual void changeBindingStatus(bool bound, const QString &cardNo) = 0;
};

// Binds the teacher's attendance card to the account, shows it, unbinds it.
class LQBindingCardViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kQueryAction = QStringLiteral("card_isBindingByUserId.action");
    static inline const QString kBindAction = QStringLiteral("card_bindingTeacher.action");
    static inline const QString kUnbindAction = QStringLiteral("card_unbindingTeacher.action");

    explicit LQBindingCardViewController(QWidget *parent = nullptr);

    // The card state the server holds for the signed-in teacher; `answer`
    // runs on the main thread only for a reply with status 1 and only while
    // `context` lives.
    static void queryCard(const QObject *context, std::function<void(bool bound, const QString &cardNo)> answer);

    [[nodiscard]] bool isBinding() const { return m_isBinding; }
    [[nodiscard]] QString cardNo() const { return m_cardNo; }
    // Not owned; told every card state this screen learns.
    void setDelegate(changeBindingStatusDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] QLineEdit *textField() const { return m_textField; }
    [[nodiscard]] QLabel *cardNoLabel() const { return m_cardNoLabel; }
    [[nodiscard]] QPushButton *bindingBtn() const { return m_bindingBtn; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyState();
    void bind();
    void unbind();
    void tellDelegate(bool bound, const QString &cardNo);

    QWidget *const m_header;
    QWidget *const m_strip;
    QLineEdit *const m_textField;
    QLabel *const m_cardNoLabel;
    QPushButton *const m_bindingBtn;
    changeBindingStatusDelegate *m_delegate = nullptr;
    QString m_cardNo;
    bool m_isBinding = false;
};
