#pragma once

#include "notices/NoticeFirstCell.h"
#include "notices/NoticeModel.h"
#include "notices/ClassNoticePublishing.h"
#include "notices/SendNoticeViewControllerDelegate.h"
#include "platform/ui/TableView.h"
#include "service/ClassModel.h"
#include "ui/CommonViewController.h"
#include "ui/ListPulls.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

class QLabel;

// The teacher's class notices, all classes or one, six a page; each notice's
// read status opens below it, with calls to parents who have not read it and
// a resend to them; delete; publish through the composer.
class LQGradeNoticeTViewController final : public CommonViewController,
                                           public platform::TableViewDataSource,
                                           public platform::TableViewDelegate,
                                           public NoticeFirstCellDelegate,
                                           public SendNoticeViewControllerDelegate
{
    Q_OBJECT

public:
    using Row = std::variant<std::shared_ptr<NoticeModel>, NoticeSendStatuModel>;

    explicit LQGradeNoticeTViewController(QWidget *parent = nullptr);
    ~LQGradeNoticeTViewController() override;

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] const QList<Row> &noticeList() const { return m_noticeList; }
    [[nodiscard]] QStringList classList() const { return m_classList; }
    [[nodiscard]] std::optional<QString> classID() const { return m_classID; }
    [[nodiscard]] std::optional<ClassModel> selectedClass() const { return m_selectedClass; }
    [[nodiscard]] QLabel *titleViewLabel() const { return m_titleLabel; }
    [[nodiscard]] bool isPlaceholderShown() const;
    [[nodiscard]] int noticeCount() const;

    void loadHttpDataWithClassId(const std::optional<QString> &classId);
    void refresh();  // after the pull's 2-second wait
    void loadMore(); // after the footer's 2-second wait
    // Row k of the picker ("全部班级" is the last).
    void chooseClass(int row);
    void openClassPicker();
    void openComposer();
    void resend(const std::shared_ptr<NoticeModel> &notice);
    void call(const QString &studentName, const QString &tellPhone);
    void confirmDelete(quint64 noticeId);

    QString SendNotice(const QString &text, const QVariantList &images, const QList<ClassModel> &classArray,
                       const QString &replacing = {}) override;

    // TableView
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    // Cells
    void noticeFirstCellLookBtnClicked(NoticeFirstCell *cell, bool isExpand) override;
    void noticeFirstCellImageViewTapedWithIndex(NoticeFirstCell *cell, qint64 index,
                                                const QList<platform::ImageView *> &imageViewArray) override;
    void noticeFirstCellNoticeId(NoticeFirstCell *cell, quint64 noticeId) override;

    static inline const QString kTitle = QStringLiteral("班级通知");
    static inline const QString kAllClasses = QStringLiteral("全部班级");
    static inline const QString kPlaceholder = QStringLiteral("暂无班级通知信息...");
    static inline const QString kNoData = QStringLiteral("暂无新数据");
    static inline const QString kResent = QStringLiteral("重发成功！");
    static inline const QString kLoading = QStringLiteral("正在获取");

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] ClassNoticePublishing::Options publishing() const;
    [[nodiscard]] ClassNoticePublishing::Published whenPublished();
    void request(ListPulls::Page page, const std::optional<QString> &classId);
    [[nodiscard]] bool canRequest() const;
    // `text` in place of the placeholder's own (a refusal's reason).
    void showPlaceholder(bool shown, const QString &text = {});
    void deleteNotice(quint64 noticeId);
    void setupTitleView();

    platform::TableView *m_tableView = nullptr;
    QList<Row> m_noticeList;
    QStringList m_classList;
    int m_classCount = 0;
    std::optional<QString> m_classID;
    std::optional<ClassModel> m_selectedClass;
    QString m_remark;
    quint64 m_noticeId = 0;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_emptyPromptView = nullptr;
    int m_generation = 0;
    // Bumped whenever the notices are replaced: a page asked for with the
    // notices held before starts in the wrong place and is dropped.
    int m_rowsVersion = 0;
};
