/*
 * Declares a screen that is its own table data source and delegate. Everything it displays sits in
 * string members that refreshDatas fills and the getters expose, so the state can be read without
 * going through cells.
 */
#pragma once

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

// "个人资料": the account's phone number, school, signature and card, read only.
class LQMeDataViewController final : public CommonViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kNoSignText = QStringLiteral("写一下个性签名吧");
    // Stands in for an empty card number, so cardStr() does not come back empty; ask isBindCard()
    // whether a card is bound.
    static inline const QString kNoCardText = QStringLiteral("暂未绑定");

    explicit LQMeDataViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QString userName() const { return m_userName; }
    [[nodiscard]] QString schoolName() const { return m_schoolName; }
    [[nodiscard]] QString writeStr() const { return m_writeStr; }
    [[nodiscard]] QString cardStr() const { return m_cardStr; }
    [[nodiscard]] bool isBindCard() const { return m_isBindCard; }

    // May be called repeatedly. The card members are updated later than the others, when the card
    // query answers.
    void refreshDatas();

    int numberOfRowsInSection(platform::TableView *, int) override { return 4; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    void setCardStr(const QString &card);

    // Set once in the constructor and parented to this widget, which therefore deletes it.
    platform::TableView *const m_tableView;
    QString m_userName;
    QString m_schoolName;
    QString m_writeStr;
    QString m_cardStr;
    bool m_isBindCard = false;
};
