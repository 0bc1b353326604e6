/*
 * Declares the growth record screen, which is at once the table's data source, the table's
 * delegate and the delegate of its rows. The caller sets the person's id, name, photo and the
 * own-record flag before the view loads, because viewDidLoad builds the banner and sends the first
 * request from them. One list of records answers the table's questions about count, height and
 * content.
 */
#pragma once

#include "feed/LQGrowthRecordViewCell.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>

class QLabel;
namespace platform {
class ImageView;
}

// One person's growth record: that person's posts twenty at a time under a
// banner with the avatar and name; the user's own record also leads to the
// list of reminders.
class LQGrowthRecordViewController final : public CommonViewController,
                                           public platform::TableViewDataSource,
                                           public platform::TableViewDelegate,
                                           public LQGrowthRecordViewCellDelegate
{
    Q_OBJECT

public:
    // The title goes in the navigation bar; kPageName is the name under which page views are
    // logged.
    static inline const QString kTitle = QStringLiteral("班级圈");
    static inline const QString kPageName = QStringLiteral("成长记录");
    static inline const QString kAction = QStringLiteral("talkRecord_findTalkByUserId.action");
    // Also the test for the last page: a reply with fewer records than this closes the footer.
    static constexpr int kPageSize = 20;

    explicit LQGrowthRecordViewController(QWidget *parent = nullptr);

    // While the id is 0, no request is sent.
    void setUserId(qint64 userId) { m_userId = userId; }
    void setUserName(const QString &name) { m_userName = name; }
    void setPhotoPath(const QString &path) { m_photoPath = path; }
    void setIsForTeacher(bool teacher) { m_isForTeacher = teacher; }
    void setIsForMyself(bool myself) { m_isForMyself = myself; }

    [[nodiscard]] const QList<LQGrowthRecordModel> &dataSrouce() const { return m_dataSrouce; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QLabel *headerNickLabel() const { return m_headerNickLabel; }
    [[nodiscard]] int requestsSent() const { return m_requestsSent; }

    // Replaces the list, but only once the new first page has been accepted; loadMoreData adds to
    // its end.
    void loadNewData();
    void loadMoreData();
    void rightBarButtonItemAction();

    // The other row callbacks index the same list, so a change to it has to be followed by
    // reloadData.
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_dataSrouce.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    void growthRecordViewCellImageViewTaped(LQGrowthRecordViewCell *cell, int index,
                                            const QList<platform::ImageView *> &imageViewArray) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requsetRecoderWithStart(qsizetype start);
    void buildHeader();

    // A child of this screen, which deletes it through Qt's parent ownership.
    platform::TableView *const m_tableView;
    // Null, like the photo view below, until buildHeader has run.
    QLabel *m_headerNickLabel = nullptr;
    platform::ImageView *m_headerPhotoImageView = nullptr;
    QList<LQGrowthRecordModel> m_dataSrouce;
    qint64 m_userId = 0;
    QString m_userName;
    QString m_photoPath;
    bool m_isForTeacher = false;
    bool m_isForMyself = false;
    // Raised by each refresh; a reply that carries an older number is dropped.
    int m_generation = 0;
    // Counts refreshes and further pages alike, and is not lowered when a reply arrives.
    int m_requestsSent = 0;
};
