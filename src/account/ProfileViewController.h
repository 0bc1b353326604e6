/*
 * Declares a screen that serves as data source and delegate of its own table and is told of
 * binding changes through a third interface. Row, height, selection and scroll callbacks all
 * arrive at this one object, so they share the title, icon and card fields kept here. The header
 * and footer widgets are held as plain pointers that start out null.
 */
#pragma once

#include "account/LQBindingCardViewController.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QImage>
#include <QStringList>

// Forward declarations are enough for the pointers here; code that uses what the accessors return
// must include the widget headers itself.
class QLabel;
class QPushButton;
namespace platform {
class ImageView;
} // namespace platform

// The "me" tab: head photo, name and sex over a background, six account
// rows, the settings item and "退出登录".
class ProfileViewController final : public CommonViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public changeBindingStatusDelegate
{
    Q_OBJECT

public:
    // Being inline, each name has one copy across the program. Its initialisation order against
    // statics in other files is not fixed, so their initialisers must not read it.
    static inline const QString kPageName = QStringLiteral("个人");
    static inline const QString kLogoutTitle = QStringLiteral("退出登录");

    // The fields are whole numbers although the screen height is a qreal, and they have no
    // defaults: one declared without braces holds indeterminate values.
    struct HeaderGeometry
    {
        int height;
        int photoDiameter;
        int photoTop;
        int nameGap;
    };
    [[nodiscard]] static HeaderGeometry headerGeometry(qreal screenHeight);
    // 1 at the top (and while pulled down), 0 from 80 points down.
    [[nodiscard]] static qreal navigationBarAlpha(qreal contentOffsetY);

    explicit ProfileViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    // Starts null like the other widget pointers, so test it if the header may not have been built
    // yet.
    [[nodiscard]] QLabel *nickLabel() const { return m_nickLabel; }
    [[nodiscard]] platform::ImageView *photoImageView() const { return m_photoImageView; }
    [[nodiscard]] platform::ImageView *sexImageView() const { return m_sexImageView; }
    [[nodiscard]] QPushButton *logoutButton() const { return m_logoutButton; }
    [[nodiscard]] QString sexImageName() const { return m_sexImageName; }
    [[nodiscard]] bool isBindCard() const { return m_isBindCard; }

    // Refreshes the header from the stored user record.
    void reloadData();
    void changeBindingStatus(bool bound, const QString &cardNo) override;

    int numberOfRowsInSection(platform::TableView *, int) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    // Both gaps ignore the section, so each section gets 5 above and 10 below.
    qreal heightForHeaderInSection(platform::TableView *, int) override { return 5; }
    qreal heightForFooterInSection(platform::TableView *, int) override { return 10; }
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void scrollViewDidScroll(platform::ScrollView *scrollView) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void buildFooter();
    void fitHeaderToWidth();
    void setNick(const QString &nick);
    void changePhoto();
    void uploadPhoto(const QImage &picture);
    void pushScreen(platform::ViewController *screen);
    void logout();

    // The pointer is const: it is set at construction and cannot later be aimed at another table.
    platform::TableView *const m_tableView;
    QWidget *m_headerView = nullptr;
    QWidget *m_fooerView = nullptr;
    QLabel *m_nickLabel = nullptr;
    platform::ImageView *m_sexImageView = nullptr;
    platform::ImageView *m_photoImageView = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QWidget *m_backdrop = nullptr;
    QStringList m_itemTitleArray;
    QStringList m_itemIconArray;
    QString m_sexImageName;
    QString m_cardNumBer;
    bool m_isBindCard = false;
    int m_fittedWidth = 0;
};
