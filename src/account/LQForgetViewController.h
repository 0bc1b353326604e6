/*
 * Declares the screen that confirms a phone number by a code sent to it. Its controls are created
 * when the view loads, and the public slots behind the buttons can also be called directly.
 */
#pragma once

#include "ui/BaseViewController.h"


class QLineEdit;
class QPushButton;
class SendButton;

// Password recovery, step 1: prove the phone number with an SMS code.
class LQForgetViewController final : public BaseViewController
{
    Q_OBJECT

public:
    // Length of the countdown on the send button, 120 seconds, started by a click and not by the
    // reply.
    static constexpr int kCountdownSeconds = 120;
    static inline const QString kSendTitle = QStringLiteral("发送验证码");

    explicit LQForgetViewController(QWidget *parent = nullptr);

    [[nodiscard]] SendButton *sendBtn() const { return m_sendBtn; }
    [[nodiscard]] QLineEdit *phonetextField() const { return m_phonetextField; }
    [[nodiscard]] QLineEdit *SpwdtextField() const { return m_SpwdtextField; }
    [[nodiscard]] QPushButton *nextBtn() const { return m_nextBtn; }

    void sendBtnClick();
    void nextbtnClick();
    // Runs on edits of either field and once more after a successful verification, to set both
    // buttons from the current texts.
    void textChange();
    void goBack();
    void httpTalvern();
    // This screen's toast keeps the screen's taps away while it shows.
    void showMessageWithHUD(const QString &message);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();

    // The four controls are null until viewDidLoad creates them, and so are the accessors'
    // results.
    SendButton *m_sendBtn = nullptr;
    QLineEdit *m_phonetextField = nullptr;
    QLineEdit *m_SpwdtextField = nullptr;
    QPushButton *m_nextBtn = nullptr;
};
