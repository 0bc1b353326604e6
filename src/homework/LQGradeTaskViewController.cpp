/*
 * Shows the homework of one class as a paged table, where rows can be opened, published or deleted
 * in groups. loadData and refresh replace the rows through loadFirstPage, loadMore appends to
 * them, and a token from m_loads tells each reply whether it still counts. Edit mode keeps its
 * selection twice, as isChose on the models and as m_deleteModelArray, so the two have to change
 * together. The text of the bottom button decides whether a click publishes or deletes.
 */
#include "homework/LQGradeTaskViewController.h"

#include "homework/HomeworkLook.h"
#include "homework/LQSendTaskViewController.h"

#include "homework/LQTaskInfoViewController.h"
#include "homework/OCAssignmentService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/ClassModel.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/PopView.h"
#include "ui/TapArea.h"
#include "video/LQSmallVideoManager.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kNoHomeworkStatus = -235;

void styleBottom(QPushButton *button, bool deleting)
{
    const auto green = HomeworkLook::green().name();
    button->setStyleSheet(deleting
                              ? QStringLiteral("QPushButton { color: %1; background: #e6e6e6; border: 0; font-size: 17px; }").arg(green)
                              : QStringLiteral("QPushButton { color: white; background: %1; border: 0; font-size: 17px; }").arg(green));
}

} // namespace

LQGradeTaskViewController::LQGradeTaskViewController(QWidget *parent)
    : HomeworkClipList(parent)
{
}

LQGradeTaskViewController::~LQGradeTaskViewController()
{
    // The observer is registered with this object as its key, so it is taken out before the object
    // goes.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LQGradeTaskViewController::viewDidLoad()
{
    HomeworkClipList::viewDidLoad();
    // The table comes first because loadData, the video helpers and layoutBottom all work on
    // m_tableView.
    makeTable(LQGradeTaskCell::kIdentifier, [] { return new LQGradeTaskCell; });
    m_announceTaskBtn = new QPushButton(kPublish, this);
    styleBottom(m_announceTaskBtn, false);
    connect(m_announceTaskBtn, &QPushButton::clicked, this, &LQGradeTaskViewController::announceTaskBtnClick);
    loadData();
    HomeworkLook::attachVideoTable(this, m_tableView, true);
    HomeworkLook::followVideoTable(this, m_tableView, kPageName);
    buildTitle();
    setShowLeft(true);
    m_isEditor = false;
    // The callbacks below can be called after the screen is gone; the QPointer is null by then and
    // they do nothing.
    QPointer<LQGradeTaskViewController> self(this);
    m_rightItem = new platform::BarButtonItem(QStringLiteral("编辑"), [self] {
        if (self)
            self->editItemClick();
    });
    m_rightItem->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(m_rightItem);
    // Homework that did not go is offered once the list is up.
    QTimer::singleShot(0, this, [this] { LQSendTaskViewController::offerUnsent(this); });
    platform::NotificationCenter::defaultCenter().addObserver(this, kStatusNotification, [self](const auto &) {
        if (!self)
            return;
        // A successful loadData does not hide the prompt itself, so it is hidden before the
        // reload.
        self->showEmptyPrompt(false);
        self->loadData();
    });
    m_tableView->setRefreshHeader([self] {
        if (self)
            self->refresh();
    })->setLastUpdatedTimeHidden(true);
    m_tableView->setRefreshFooter([self] {
        if (self)
            self->loadMore();
    });
    layoutBottom();
}

void LQGradeTaskViewController::resizeEvent(QResizeEvent *event)
{
    HomeworkClipList::resizeEvent(event);
    layoutBottom();
}

void LQGradeTaskViewController::layoutBottom()
{
    // A resize may come before viewDidLoad has made the table. The check covers the button as
    // well, since viewDidLoad creates it right after the table.
    if (!m_tableView)
        return;
    // For a height of 667 and a content top of 64 the table is 559 high and ends at 623, where the
    // 44 high button begins.
    const QRect area = contentRect();
    // The tab bar is hidden here: the button sits on the window's bottom edge.
    m_tableView->setGeometry(area.left(), area.top(), area.width(), height() - area.top() - 44);
    m_announceTaskBtn->setGeometry(area.left(), height() - 44, area.width(), 44);
    if (m_emptyPromptView)
        m_emptyPromptView->setGeometry(area);
}

void LQGradeTaskViewController::buildTitle()
{
    // The position of a name in this list is the class index used by chooseClass and handed to the
    // send screen.
    m_classList = platform::UserDefaults::standard().stringList(kClassNamesKey);
    // Taps on the title open the class menu when the teacher has two or more classes.
    auto *title = new TapArea;
    m_contentV = title;
    m_contentV->setFixedSize(140, 40);
    m_titleLabel = new QLabel(m_contentV);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    if (!m_classList.isEmpty()) {
        m_titleLabel->setText(m_classList.first());
        m_selectClassIndex = 0;
    } else {
        m_titleLabel->setText(kPageName);
    }
    if (m_classList.size() < 2) {
        m_titleLabel->setGeometry(0, 0, 140, 40);
    } else {
        // Label and arrow share the fixed width of 140: 120 for the text and 20 for the arrow.
        m_titleLabel->setGeometry(0, 0, 120, 40);
        auto *arrow = new platform::ImageView(platform::imageNamed(QStringLiteral("btn_down")), m_contentV);
        arrow->setGeometry(120, 10, 20, 20);
        // The arrow lies on top of the tap area, so it lets mouse events through to it.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_imgView = arrow;
        QPointer<LQGradeTaskViewController> self(this);
        title->tapped = [self] {
            if (self)
                self->showClassMenu();
        };
    }
    navigationItem()->setTitleView(m_contentV);
}

void LQGradeTaskViewController::showClassMenu()
{
    // The menu is placed in window coordinates, centred under the title and 14 below it. A title
    // at (117, 20) gives the point (187, 74).
    const QPoint origin = m_contentV->mapTo(window(), QPoint(0, 0));
    auto *menu = new PopView(QPointF(origin.x() + m_contentV->width() / 2.0, origin.y() + m_contentV->height() + 14),
                             m_classList);
    QPointer<LQGradeTaskViewController> self(this);
    menu->setSelectRowAtIndex([self](int index) {
        if (self)
            self->chooseClass(index);
    });
    menu->show();
}

void LQGradeTaskViewController::chooseClass(int index)
{
    // The index comes from a menu callback and is checked before it is used on the list.
    if (index < 0 || index >= m_classList.size())
        return;
    m_selectClassIndex = index;
    m_titleLabel->setText(m_classList.at(index));
    // Names and stored classes are two separate lists matched by position, so they must keep the
    // same order. A missing stored list counts as empty, and the check below keeps the index
    // inside it.
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    if (index < classes.size())
        m_taskClassId = classes.at(index).classId;
    // The prompt may still show the result of the previous class, and a successful load would
    // leave it up.
    showEmptyPrompt(false);
    loadData();
}

qint64 LQGradeTaskViewController::classIdValue() const
{
    // An empty id or one that is not a number gives 0.
    return m_taskClassId.toLongLong();
}

void LQGradeTaskViewController::loadFirstPage(const std::function<bool()> &current, std::function<void()> shown,
                                              std::function<void(const platform::Error &)> failed)
{
    // `current` is false once the screen is gone, so the callers' steps may use it.
    QPointer<LQGradeTaskViewController> self(this);
    // Asks for kLimit rows from offset 0. Both replies test the token before touching the screen,
    // which is what lets the callers capture a plain this in their own steps.
    OCAssignmentService::getAssignmentsListByClassId(
        classIdValue(), 0, kLimit,
        [self, current, shown = std::move(shown)](qint64, const Rows &list) {
            if (!current())
                return;
            self->m_taskModelArray = list;
            // The chosen models belong to the rows just replaced, so the selection is emptied with
            // them.
            self->m_deleteModelArray.clear();
            // Paging starts again with the new rows, even if an earlier list had already reached
            // its end. The caller's step comes last and finds rows, selection and footer already
            // renewed.
            self->m_tableView->refreshFooter()->resetNoMoreData();
            shown();
        },
        [current, failed = std::move(failed)](const platform::Error &error) {
            if (current())
                failed(error);
        });
}

void LQGradeTaskViewController::loadData()
{
    // The token is taken before the request, so replies to older loads no longer pass its check.
    const auto current = m_loads.beginFirstPage(this);
    // The stored id is only the starting value; once chooseClass has set one, it is kept for later
    // loads.
    if (m_taskClassId.isEmpty())
        m_taskClassId = platform::UserDefaults::standard().string(kClassIdKey);
    loadFirstPage(
        current, [this] { m_tableView->reloadData(); },
        [this](const platform::Error &error) {
            // The load may be for a newly chosen class, so the old rows are not left under its
            // title after a failure.
            m_taskModelArray.clear();
            m_deleteModelArray.clear();
            m_tableView->reloadData();
            // The domain of the error serves as the message text. It is shown here briefly and
            // again in the prompt, except for kNoHomeworkStatus, where an empty string selects the
            // prompt's default.
            showMessageWithHUD(error.domain);
            // Its own text is for a class without homework, which the server
            // answers with a status of its own.
            showEmptyPrompt(true, error.code == kNoHomeworkStatus ? QString() : error.domain);
        });
}

void LQGradeTaskViewController::refresh()
{
    // The publish button stays away while the refresh runs, and both outcomes bring it back.
    // Unlike loadData, a failed refresh keeps the rows already held.
    m_announceTaskBtn->hide();
    loadFirstPage(
        m_loads.begin(this, true),
        [this] {
            m_tableView->refreshHeader()->endRefreshing();
            m_announceTaskBtn->show();
            showEmptyPrompt(false);
            // Clips are cancelled before the reload gives the cells other rows.
            LQSmallVideoManager::cancelAllVideo();
            m_tableView->reloadData();
        },
        [this](const platform::Error &error) {
            m_tableView->refreshHeader()->endRefreshing();
            // A failure is never "up to date": the teacher sees why.
            showMessageWithHUD(error.domain);
            m_announceTaskBtn->show();
        });
}

void LQGradeTaskViewController::loadMore()
{
    m_announceTaskBtn->hide();
    // The next page starts after the rows held; a failure leaves it there.
    const qint64 start = m_taskModelArray.size();
    // The offset is the number of rows held, so with 5 rows the request covers the rows from 5 on,
    // at most kLimit of them.
    QPointer<LQGradeTaskViewController> self(this);
    const auto current = m_loads.begin(this, false);
    OCAssignmentService::getAssignmentsListByClassId(
        classIdValue(), start, kLimit,
        [self, current](qint64, const Rows &list) {
            if (!current())
                return;
            // A reply of 3 rows to a list of 5 gives 8 and leaves the footer ready for another
            // pull; only an empty reply marks the end of the list.
            self->m_taskModelArray.append(list);
            if (list.isEmpty())
                self->m_tableView->refreshFooter()->endRefreshingWithNoMoreData();
            else
                self->m_tableView->refreshFooter()->endRefreshing();
            self->m_announceTaskBtn->show();
            self->m_tableView->reloadData();
        },
        [self, current](const platform::Error &error) {
            if (!current())
                return;
            self->m_tableView->refreshFooter()->endRefreshing();
            self->showMessageWithHUD(error.domain);
            self->m_announceTaskBtn->show();
        });
}

void LQGradeTaskViewController::showEmptyPrompt(bool shown, const QString &text)
{
    if (!shown) {
        if (m_emptyPromptView)
            m_emptyPromptView->hide();
        return;
    }
    // The prompt is created the first time it is needed and then reused. Hiding it before that
    // does nothing.
    if (!m_emptyPromptView)
        m_emptyPromptView = new LQEmptyPromptView(this);
    // An empty text, which is also the default argument, stands for the standard wording.
    m_emptyPromptView->setPromptContent(text.isEmpty() ? kEmpty : text);
    m_emptyPromptView->setGeometry(contentRect());
    m_emptyPromptView->show();
    // The prompt and the table share this screen as their area, so the prompt is raised to lie
    // above the rows.
    m_emptyPromptView->raise();
}

int LQGradeTaskViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_taskModelArray.size());
}

qreal LQGradeTaskViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The card fills cellHeight and the extra 9 is the gap below it, so a height of 200 makes a
    // row of 209. A row past the end gets 0.
    return indexPath.row < m_taskModelArray.size() ? m_taskModelArray.at(indexPath.row)->cellHeight + 9 : 0;
}

platform::TableViewCell *LQGradeTaskViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                         const platform::IndexPath &indexPath)
{
    // The static cast relies on viewDidLoad having registered this identifier with a factory for
    // LQGradeTaskCell.
    auto *cell = static_cast<LQGradeTaskCell *>(tableView->dequeueReusableCell(LQGradeTaskCell::kIdentifier, indexPath));
    const auto &model = m_taskModelArray.at(indexPath.row);
    cell->setDelegate(this);
    cell->setTaskModel(model);
    // The check box is set from the model each time, so a reused cell does not keep the mark of
    // another row.
    cell->setChoseShown(m_isEditor, model->isChose);
    HomeworkLook::layoutRowVideo(cell, model->contentModel, indexPath);
    return cell;
}

const OCContentModel *LQGradeTaskViewController::rowContent(int row) const
{
    // The pointer leads into a model owned by the list and must not be kept beyond it; a row
    // outside the list gives null.
    return row >= 0 && row < m_taskModelArray.size() ? &m_taskModelArray.at(row)->contentModel : nullptr;
}

void LQGradeTaskViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                       const platform::IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_taskModelArray.size())
        return;
    // The shared pointer is copied, so the model stays alive even if the list is replaced.
    const auto model = m_taskModelArray.at(indexPath.row);
    // In edit mode a tap toggles the row instead of opening it. The flag and the deletion list
    // change in the same step, so a second tap takes the model out again.
    if (m_isEditor) {
        model->isChose = !model->isChose;
        if (model->isChose)
            m_deleteModelArray.append(model);
        else
            m_deleteModelArray.removeAll(model);
        // Only the tapped cell is updated, without a reload of the table. The cast gives null when
        // there is no such cell, and the model alone then carries the mark.
        if (auto *cell = dynamic_cast<LQGradeTaskCell *>(tableView->cellForRowAtIndexPath(indexPath)))
            cell->setChoseShown(true, model->isChose);
        styleBottom(m_announceTaskBtn, false);
        return;
    }
    auto *info = new LQTaskInfoViewController;
    info->setAssignmentsModel(model);
    if (auto *navigation = navigationController())
        navigation->pushViewController(info, true);
}

void LQGradeTaskViewController::gradeTaskCell(LQGradeTaskCell *cell, int index,
                                              const QList<platform::ImageView *> &views)
{
    // The model is taken from the cell, so the row's position in the list is not needed.
    const auto &model = cell->taskModel();
    if (!model)
        return;
    HomeworkLook::openPhotos(this, model->contentModel.imageArray(), model->contentModel.thumbnailArray(), views,
                             index);
}

void LQGradeTaskViewController::setEditor(bool editor)
{
    m_isEditor = editor;
    m_rightItem->setTitle(editor ? QStringLiteral("取消") : QStringLiteral("编辑"));
    // This text is also the switch read by announceTaskBtnClick, so it has to change along with
    // m_isEditor.
    m_announceTaskBtn->setText(editor ? kDelete : kPublish);
    styleBottom(m_announceTaskBtn, editor);
    if (!editor) {
        // Leaving edit mode clears both records of the selection before the reload, because the
        // cells read isChose while they are filled. Entering it leaves them as they are.
        for (const auto &model : std::as_const(m_taskModelArray))
            model->isChose = false;
        m_deleteModelArray.clear();
    }
    m_tableView->reloadData();
}

void LQGradeTaskViewController::editItemClick()
{
    setEditor(!m_isEditor);
}

void LQGradeTaskViewController::announceTaskBtnClick()
{
    if (m_announceTaskBtn->text() == kDelete) {
        // Without a chosen row the click ends with a hint, and no request with an empty id list is
        // sent.
        if (m_deleteModelArray.isEmpty()) {
            showMessageWithHUD(kChooseFirst);
            return;
        }
        QPointer<LQGradeTaskViewController> self(this);
        auto *alert = new platform::AlertView(QStringLiteral("确认删除？"),
                                              QStringLiteral("删除后不可恢复，已提交的家长作业也会被删除"),
                                              QStringLiteral("取消删除"), {QStringLiteral("确认删除")},
                                              [self](platform::AlertView *, int index) {
                                                  // Only index 1, the confirming button, goes on to
                                                  // delete. The screen may have closed while the alert
                                                  // was up, hence the check of self.
                                                  if (self && index == 1)
                                                      self->deleteChosen();
                                              });
        alert->show();
        return;
    }
    auto *send = new LQSendTaskViewController;
    // The send screen starts with the class selected here.
    send->setSelectClassIndex(m_selectClassIndex);
    if (auto *navigation = navigationController())
        navigation->pushViewController(send, true);
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
}

void LQGradeTaskViewController::deleteChosen()
{
    QList<qint64> ids;
    for (const auto &model : std::as_const(m_deleteModelArray))
        ids.append(model->assignmentId);
    // The reply works on this copy, since taps or a reload can change m_deleteModelArray while the
    // request runs. The shared pointers also keep the models alive until then.
    const auto chosen = m_deleteModelArray;
    QPointer<LQGradeTaskViewController> self(this);
    OCAssignmentService::deleteAssignmentsByIds(
        ids,
        [self, chosen] {
            if (!self)
                return;
            // Exactly the homework that was sent for deletion leaves the list.
            for (const auto &model : chosen)
                self->m_taskModelArray.removeAll(model);
            // Leaving edit mode empties the selection and reloads the table, so the rows are
            // removed before it.
            self->setEditor(false);
            self->showMessageWithHUD(kDeleted);
            // The same call shows the prompt when the last row is gone and hides it when rows
            // remain.
            self->showEmptyPrompt(self->m_taskModelArray.isEmpty());
        },
        [self](const platform::Error &) {
            if (!self)
                return;
            self->showMessageWithHUD(kDeleteFailed);
            // After a failure the rows stay and edit mode remains on, but the marks and the
            // deletion list are both cleared so that they agree for a new selection.
            for (const auto &model : std::as_const(self->m_taskModelArray))
                model->isChose = false;
            self->m_deleteModelArray.clear();
            self->m_tableView->reloadData();
        });
}
