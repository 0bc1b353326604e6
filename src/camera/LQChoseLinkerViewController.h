#pragma once

#include "camera/LQLinkerModel.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>

// "选择联系人": the school's teachers, the current video contact ticked. Going
// back saves a newly ticked teacher as the school's video contact.
class LQChoseLinkerViewController final : public CommonViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("LQChoseLinkerViewController");
    static inline const QString kTitle = QStringLiteral("选择联系人");
    static inline const QString kSaved = QStringLiteral("成功设置视频联系人");
    static inline const QString kCellIdentifier = QStringLiteral("linkerCell");
    static constexpr int kRowHeight = 60;
    static constexpr int kPictureSide = 35;
    static constexpr int kRetries = 3;

    explicit LQChoseLinkerViewController(QWidget *parent = nullptr);

    [[nodiscard]] QString linkerName() const { return m_linkerName; }
    void setLinkerName(const QString &name) { m_linkerName = name; }
    [[nodiscard]] QString linkerPhoneNum() const { return m_linkerPhoneNum; }
    void setLinkerPhoneNum(const QString &phone) { m_linkerPhoneNum = phone; }

    [[nodiscard]] const QList<LQLinkerModel> &modelArray() const { return m_modelArray; }
    // The ticked row, or -1.
    [[nodiscard]] int currentRow() const { return m_currentRow; }
    [[nodiscard]] platform::TableView *tableView() const { return m_choseLinkerTableView; }
    [[nodiscard]] bool isSaving() const { return m_saving; }

    void downLoadLinker();
    // Saves only a teacher the director ticked in place of the contact the
    // screen opened with; pops once the save is done (or failed for good).
    void goBack() override;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void saveCurrent();
    void leave(const QString &message);

    platform::TableView *const m_choseLinkerTableView;
    QString m_linkerName;
    QString m_linkerPhoneNum;
    QString m_openedName;
    QString m_openedPhone;
    QList<LQLinkerModel> m_modelArray;
    int m_currentRow = -1;
    int m_reSetNum = kRetries;
    bool m_saving = false;
};
