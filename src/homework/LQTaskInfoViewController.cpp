/*
 * Shows the submissions handed in for one assignment, page by page, and lets the user open one,
 * review one, or mark several to give them hearts or delete them. Pages from the service land in
 * m_taskModelArray, which feeds the table; marked records are also held in m_choseModelArray, and
 * m_isEditor decides whether a tap opens or marks. The lists share their records, so a change to a
 * record reaches both, but the rows must be reloaded to show it. The assignment has to be set
 * before viewDidLoad, or the header stays blank and no page is fetched. Replies check that the
 * screen still exists before touching it.
 */
#include "homework/LQTaskInfoViewController.h"

#include "homework/HomeworkLook.h"
#include "homework/LQTaskInfosViewController.h"
#include "homework/OCAssignmentService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "ui/TapArea.h"
#include "util/TimeAgo.h"
#include "video/LQSmallVideoManager.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LQTaskInfoViewController::LQTaskInfoViewController(QWidget *parent)
    : HomeworkClipList(parent)
{
}

// Null while the sheet is down. An index outside the list also gives null, because value() answers
// with an empty pointer instead of failing.
QPushButton *LQTaskInfoViewController::sheetButton(int row) const
{
    return m_sheetView ? m_sheetButtons.value(row).data() : nullptr;
}

void LQTaskInfoViewController::viewDidLoad()
{
    HomeworkClipList::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    HomeworkLook::attachVideoTable(this, nullptr, true);
    // Creates the table, the mask and the review bar. The steps after it, from attaching the table
    // to the final layoutViews, work on these, so it cannot move further down.
    addView();
    HomeworkLook::attachVideoTable(this, m_tableView, false);
    HomeworkLook::followVideoTable(this, m_tableView, kPageName);
    downloadData();
    QPointer<LQTaskInfoViewController> self(this);
    m_tableView->setRefreshHeader([self] {
        if (self)
            self->downloadNewData();
    })->setLastUpdatedTimeHidden(true);
    m_tableView->setRefreshFooter([self] {
        if (self)
            self->downloadMoreData();
    });
    layoutViews();
}

void LQTaskInfoViewController::resizeEvent(QResizeEvent *event)
{
    HomeworkClipList::resizeEvent(event);
    layoutViews();
}

// A resize can come before viewDidLoad has built anything; the table stands in here for all the
// views of addView.
void LQTaskInfoViewController::layoutViews()
{
    if (!m_tableView)
        return;
    const QRect area = contentRect();
    m_tableView->setGeometry(area.left(), area.top(), area.width(), height() - area.top());
    m_commentMaskView->setGeometry(rect());
    m_commentSubmitView->setGeometry(0, height() - 40, width(), 40);
    // The field ends at 8 + width - 56, that is 48 points before the right edge. The heart's
    // holder starts at width - 43, which leaves a gap of 5 between them.
    m_commentTextField->setGeometry(8, 5, width() - 56, 30);
    m_heartBtn->parentWidget()->setGeometry(width() - 48 + 5, 0, 40, 40);
}

// The header's height follows the assignment's text: 57 points above it and a strip of 10 below. A
// text of 36 puts the strip at 93 and makes the header 103 high. Without an assignment the text
// height is 0 and the labels stay empty.
QWidget *LQTaskInfoViewController::makeHeader()
{
    const int width = int(HomeworkLook::screenWidth());
    const double textHeight = m_assignmentsModel ? m_assignmentsModel->contentLabelHeight : 0;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("taskHeader"));
    header->setStyleSheet(QStringLiteral("#taskHeader { background: white; }"));
    auto *icon = new platform::ImageView(header);
    icon->setGeometry(12, 11, 45, 45);
    icon->setCornerRadius(22.5);
    icon->setBorder(1, Qt::white);
    auto *type = platform::plainLabel(header, 16, Qt::black, true);
    type->setObjectName(QStringLiteral("headerType"));
    type->setGeometry(67, 18, 200, 17);
    auto *time = platform::plainLabel(header, 12, Qt::darkGray);
    time->setGeometry(67, 39, 200, 14);
    auto *text = platform::plainLabel(header, 14, Qt::darkGray);
    text->setObjectName(QStringLiteral("headerText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setGeometry(12, 57, width - 24, int(textHeight));
    if (m_assignmentsModel) {
        icon->setImage(platform::imageNamed(HomeworkLook::typeIconName(m_assignmentsModel->assignmentType)));
        type->setText(m_assignmentsModel->assignmentType);
        time->setText(timeAgoText(m_assignmentsModel->date));
        text->setText(m_assignmentsModel->contentModel.text());
    }
    auto *strip = new QWidget(header);
    strip->setObjectName(QStringLiteral("headerStrip"));
    strip->setStyleSheet(QStringLiteral("#headerStrip { background: rgb(244,244,244); }"));
    strip->setGeometry(0, int(57 + textHeight), width, 10);
    header->resize(width, int(67 + textHeight));
    return header;
}

void LQTaskInfoViewController::addView()
{
    QPointer<LQTaskInfoViewController> self(this);
    m_rightItem = new platform::BarButtonItem(QStringLiteral("编辑"), [self] {
        if (self)
            self->editorIteamClick();
    });
    m_rightItem->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(m_rightItem);
    // Registers the row type under the identifier that cellForRowAtIndexPath asks for; its
    // static_cast depends on this factory making nothing but LQTaskInfoCell.
    makeTable(LQTaskInfoCell::kIdentifier, [] { return new LQTaskInfoCell; });
    m_tableView->setTableHeaderView(makeHeader());

    // Covers the list while a review is typed; a tap ends the typing.
    auto *mask = new TapArea(this);
    mask->tapped = [self] {
        if (self)
            self->endEditing();
    };
    m_commentMaskView = mask;
    m_commentMaskView->hide();
    // Made after the mask, so that the bar stands above it and can still be used while the mask
    // covers the list.
    makeCommentBar();
}

// Builds the sheet that setEditor puts under the table in edit mode. The order of the titles is
// fixed by sheetRowTapped, which acts on the row number: 0 reviews, 1 deletes, 2 cancels. A new
// title therefore needs its own branch there, and a colour in the second list.
QWidget *LQTaskInfoViewController::makeSheet()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("sheetView"));
    sheet->setStyleSheet(QStringLiteral("#sheetView { background: rgba(255,255,255,230); }"));
    sheet->resize(int(HomeworkLook::screenWidth()), 155);
    const QStringList titles = {QStringLiteral("点评"), QStringLiteral("删除"), QStringLiteral("取消")};
    const QStringList colours = {HomeworkLook::green().name(), QStringLiteral("red"), QStringLiteral("black")};
    m_sheetButtons.clear();
    for (int row = 0; row < 3; ++row) {
        auto *button = new QPushButton(titles.at(row), sheet);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: 0; "
                                             "border-bottom: 1px solid #e0e0e0; font-size: 16px; }")
                                  .arg(colours.at(row)));
        button->setGeometry(0, row * 50, int(HomeworkLook::screenWidth()), 50);
        connect(button, &QPushButton::clicked, this, [this, row] { sheetRowTapped(row); });
        m_sheetButtons.append(button);
    }
    return sheet;
}

void LQTaskInfoViewController::makeCommentBar()
{
    m_commentSubmitView = new QWidget(this);
    m_commentSubmitView->setObjectName(QStringLiteral("commentBar"));
    m_commentSubmitView->setStyleSheet(
        QStringLiteral("#commentBar { background: rgb(235,235,235); border-top: 1px solid rgb(216,216,216); }"));
    m_commentTextField = new QLineEdit(m_commentSubmitView);
    m_commentTextField->setPlaceholderText(QStringLiteral("说些什么吧..."));
    m_commentTextField->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #cccccc; "
                                                     "border-radius: 5px; font-size: 15px; }"));
    // Return sends the review. The heart button beside the field only opens the dialog that sets
    // the number sent along with the text.
    connect(m_commentTextField, &QLineEdit::returnPressed, this, &LQTaskInfoViewController::sendReview);
    auto *heart = new QWidget(m_commentSubmitView);
    m_heartBtn = new QPushButton(heart);
    m_heartBtn->setGeometry(0, 5, 30, 30);
    m_heartBtn->setText(QStringLiteral("♥"));
    m_heartBtn->setStyleSheet(QStringLiteral("QPushButton { color: rgb(255,170,0); border: 0; font-size: 24px; }"));
    connect(m_heartBtn, &QPushButton::clicked, this, &LQTaskInfoViewController::hearBtnClickedWhenComment);
    m_heartNumLabel = platform::plainLabel(heart, 12, Qt::red);
    m_heartNumLabel->setGeometry(23, 17, 20, 20);
    m_heartNumLabel->setText(QStringLiteral("+%1").arg(m_numHeartWhthoutEditor));
    m_commentSubmitView->hide();
}

// Fetches from offset 0 and replaces the whole list before `shown` runs, so that step can reload
// the table at once. A failure leaves the list as it was, reports the error and runs `failed`. A
// reply that is no longer current does neither. The assignment is read without a check, so callers
// must test it first.
void LQTaskInfoViewController::loadFirstPage(const std::function<bool()> &current, std::function<void()> shown,
                                             std::function<void()> failed)
{
    // `current` is false once the screen is gone, so the callers' steps may use it.
    QPointer<LQTaskInfoViewController> self(this);
    OCAssignmentService::GetCompletasListByAssignmentId(
        m_assignmentsModel->assignmentId, 0, kLimit, 0, kDisscussLimit,
        [self, current, shown = std::move(shown)](const Rows &list) {
            if (!current())
                return;
            self->m_taskModelArray = list;
            shown();
        },
        [self, current, failed = std::move(failed)](const platform::Error &error) {
            if (!current())
                return;
            self->showMessageWithHUD(error.domain);
            failed();
        });
}

void LQTaskInfoViewController::downloadData()
{
    if (!m_assignmentsModel)
        return;
    // The failure step is empty because the message is already shown by loadFirstPage and no pull
    // has to be ended.
    loadFirstPage(
        m_loads.beginFirstPage(this), [this] { m_tableView->reloadData(); }, [] {});
}

// Runs on a pull at the top. Choices, playing clips and the footer's state are reset only once the
// new list has arrived; after a failure the old list stays with its choices and just the header
// stops.
void LQTaskInfoViewController::downloadNewData()
{
    if (!m_assignmentsModel)
        return;
    loadFirstPage(
        m_loads.begin(this, true),
        [this] {
            // Chosen records of the old list are gone with it.
            m_choseModelArray.clear();
            LQSmallVideoManager::cancelAllVideo();
            m_tableView->reloadData();
            m_tableView->refreshHeader()->endRefreshing();
            // An earlier empty page may have marked the footer as finished; the fresh list can
            // have further pages, so it has to pull again.
            m_tableView->refreshFooter()->resetNoMoreData();
        },
        [this] { m_tableView->refreshHeader()->endRefreshing(); });
}

void LQTaskInfoViewController::downloadMoreData()
{
    if (!m_assignmentsModel)
        return;
    // The next page starts after the submissions held, so a failed or
    // empty pull skips nothing.
    const qint64 start = m_taskModelArray.size();
    QPointer<LQTaskInfoViewController> self(this);
    const auto current = m_loads.begin(this, false);
    OCAssignmentService::GetCompletasListByAssignmentId(
        m_assignmentsModel->assignmentId, start, kLimit, 0, kDisscussLimit,
        [self, current](const Rows &list) {
            if (!current())
                return;
            self->m_taskModelArray.append(list);
            self->m_tableView->reloadData();
            // An empty page is taken as the end of the list: the footer stays finished until
            // downloadNewData resets it.
            if (list.isEmpty()) {
                self->showMessageWithHUD(QStringLiteral("没有更多完成作业"));
                self->m_tableView->refreshFooter()->endRefreshingWithNoMoreData();
            } else {
                self->m_tableView->refreshFooter()->endRefreshing();
            }
        },
        [self, current](const platform::Error &error) {
            if (!current())
                return;
            self->showMessageWithHUD(error.domain);
            self->m_tableView->refreshFooter()->endRefreshing();
        });
}

int LQTaskInfoViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_taskModelArray.size());
}

qreal LQTaskInfoViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // A row past the end gets height 0 instead of a read beyond the list.
    return indexPath.row < m_taskModelArray.size() ? m_taskModelArray.at(indexPath.row)->cellHeight : 0;
}

platform::TableViewCell *LQTaskInfoViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                        const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQTaskInfoCell *>(tableView->dequeueReusableCell(LQTaskInfoCell::kIdentifier, indexPath));
    const auto &model = m_taskModelArray.at(indexPath.row);
    // The button carries its row so that commentBtnClicked can find the record: row 3 is stored as
    // 1503 and read back as 3. Cells are reused, so the tag has to be set anew each time.
    cell->commentBtn()->setProperty("tag", indexPath.row + 1500);
    cell->setChoseShown(m_isEditor, model->isChose);
    cell->setInfoModel(model);
    cell->setDelegate(this);
    HomeworkLook::layoutRowVideo(cell, model->contentModel, indexPath);
    return cell;
}

// The pointer leads into the shared record, not to a copy, so it is good only as long as something
// still holds that record. A row outside the list gives null.
const OCContentModel *LQTaskInfoViewController::rowContent(int row) const
{
    return row >= 0 && row < m_taskModelArray.size() ? &m_taskModelArray.at(row)->contentModel : nullptr;
}

void LQTaskInfoViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                      const platform::IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_taskModelArray.size())
        return;
    // Keeps its own hold on the record, so it outlives any change to the list during the calls
    // below.
    const auto model = m_taskModelArray.at(indexPath.row);
    if (!m_isEditor) {
        openDetail(model, indexPath);
        return;
    }
    // The flag and m_choseModelArray must change together: the rows draw their mark from the flag,
    // while the sheet's actions take their records from the list.
    if (model->isChose) {
        m_choseModelArray.removeAll(model);
        model->isChose = false;
    } else {
        m_choseModelArray.append(model);
        model->isChose = true;
    }
    // Only the mark is redrawn, without a reload. If no cell is at hand the cast gives null, and
    // the row picks its mark up from isChose when it is next built.
    if (auto *cell = dynamic_cast<LQTaskInfoCell *>(tableView->cellForRowAtIndexPath(indexPath)))
        cell->setChoseShown(true, model->isChose);
}

// Hands the detail screen a full set of values plus the record itself, so that both screens work
// on the same object. The spare row lives on the stack and is gone at the end, so everything read
// from its widgets is copied into the inputs first.
void LQTaskInfoViewController::openDetail(const std::shared_ptr<OCCompleteAssignmentModel> &model,
                                          const platform::IndexPath &path)
{
    // A spare row, never shown, gives the texts and heights as the row shows them.
    LQTaskInfoCell spare;
    // Also writes the row's defaults into the record if it has no review or praise count, just as
    // showing it in the list does.
    spare.setInfoModel(model);
    LQTaskInfosViewController::Inputs inputs;
    inputs.completasId = QString::number(model->completaId);
    inputs.studentName = model->studentName.isEmpty() ? LQTaskInfoCell::kNoName : model->studentName;
    inputs.date = model->date;
    inputs.nameImg = spare.nameImgView()->image();
    inputs.picturePath = model->picturePath;
    inputs.content = spare.taskLabel()->text();
    inputs.contentLabelHeight = model->contentLabelHeight;
    inputs.imgsArray = model->contentModel.imageArray();
    inputs.thusImgsArray = model->contentModel.thumbnailArray();
    inputs.contentImgsHeight = model->contentImageHeight;
    inputs.reviewContent = spare.reviewPlainText();
    inputs.reviewContentLabelHeight = model->reviewContentHeight;
    inputs.reviewFewStar = model->fewStar;
    inputs.fewStarHeight = model->fewStarContentViewHeight;
    inputs.commentsViewheight = model->commentViewHeight;
    inputs.model = model;
    inputs.indexpath = path;
    auto *detail = new LQTaskInfosViewController;
    detail->setInputs(inputs);
    if (auto *navigation = navigationController())
        navigation->pushViewController(detail, true);
    endEditing();
}

// Works from the cell's own record and needs no row number, so the pictures match what the cell
// shows even if the list has changed since.
void LQTaskInfoViewController::taskInfoCell(LQTaskInfoCell *cell, int index, const QList<platform::ImageView *> &views)
{
    const auto &model = cell->infoModel();
    if (!model)
        return;
    HomeworkLook::openPhotos(this, model->contentModel.imageArray(), model->contentModel.thumbnailArray(), views,
                             index);
}

void LQTaskInfoViewController::commentBtnClicked(QPushButton *button)
{
    // A button without a tag reads as 0, which gives -1500 and is turned away by the range check
    // below.
    const int row = button->property("tag").toInt() - 1500;
    if (row < 0 || row >= m_taskModelArray.size())
        return;
    // Held as the record, not as a row number, so the review still goes to the right submission if
    // the list is refreshed during typing.
    m_curCompletAssignmentModel = m_taskModelArray.at(row);
    m_commentSubmitView->show();
    m_commentSubmitView->raise();
    m_commentMaskView->show();
    // raise() puts a widget on top of its siblings, so the last call decides: first the mask
    // covers the list, then the bar comes up over the mask.
    m_commentMaskView->raise();
    m_commentSubmitView->raise();
    m_commentTextField->setPlaceholderText(
        QStringLiteral("对 %1 的作业做些点评吧").arg(m_curCompletAssignmentModel->studentName));
    m_commentTextField->setFocus();
}

// Takes the focus from whichever widget of the application has it, then closes the mask and the
// bar. It serves as the common way out: a tap on the mask, a stored review, a failed one and the
// opening of a detail all end here.
void LQTaskInfoViewController::endEditing()
{
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    m_commentMaskView->hide();
    m_commentSubmitView->hide();
}

void LQTaskInfoViewController::hearBtnClickedWhenComment()
{
    presentHearts();
}

// The chosen number comes back through getNumOfHeart, since this screen is set as the dialog's
// delegate. Edit mode must still be as it was when the dialog opened, because that call tells the
// two uses apart by it.
void LQTaskInfoViewController::presentHearts()
{
    auto *hearts = new LQHeartCommentViewController;
    hearts->setDelegate(this);
    // The list stays in view behind the dialog's dimming.
    hearts->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::OverFullScreen);
    presentViewController(hearts, false);
}

// Outside edit mode the number is only remembered and shown, 3 as "+3", and goes out later with
// sendReview. In edit mode it is sent at once to all the marked records, without a review text.
void LQTaskInfoViewController::getNumOfHeart(qint64 hearts)
{
    const auto text = QString::number(hearts);
    if (!m_isEditor) {
        m_numHeartWhthoutEditor = text;
        m_heartNumLabel->setText(QStringLiteral("+%1").arg(text));
        return;
    }
    // A copy, because the reply comes later and m_choseModelArray may have been emptied or
    // refilled by then.
    const auto chosen = m_choseModelArray;
    setEditor(false);
    QList<qint64> ids;
    for (const auto &model : chosen)
        ids.append(model->completaId);
    // The step may capture `this` and the table because sendReviewOf runs it only while the screen
    // exists.
    sendReviewOf(ids, std::nullopt, text, [this, chosen, text] {
        for (const auto &model : chosen)
            model->setReviewedHearts(text);
        m_tableView->reloadData();
    });
}

void LQTaskInfoViewController::sendReview()
{
    const auto text = m_commentTextField->text();
    if (text.isEmpty() || !m_curCompletAssignmentModel || !m_assignmentsModel)
        return;
    // Record and hearts are captured by value, so opening the bar for another submission before
    // the reply arrives does not change what is stored where.
    const auto record = m_curCompletAssignmentModel;
    const auto hearts = m_numHeartWhthoutEditor;
    sendReviewOf({record->completaId}, text, hearts, [this, record, text, hearts] {
        // The record itself changes; its row is found again by identity,
        // as a refresh may have moved or dropped it meanwhile.
        record->reviewContent = text;
        // The row's height contains the review's, so the old share is taken out before it is
        // overwritten and the new one added after: 400 with a review of 20 drops to 380, and a new
        // review of 54 makes it 434. layoutSubviews counts on this sum when it places the bottom
        // bar.
        record->cellHeight -= record->reviewContentHeight;
        record->reviewContentHeight = OCCompleteAssignmentModel::reviewTextSize(text);
        record->cellHeight += record->reviewContentHeight;
        record->setReviewedHearts(hearts);
        const auto row = m_taskModelArray.indexOf(record);
        if (row >= 0)
            m_tableView->reloadRowsAtIndexPaths({platform::IndexPath::forRow(int(row), 0)},
                                                platform::TableViewRowAnimation::Automatic);
        endEditing();
    });
}

// Sends one review to any number of submissions. `stored` runs only on success, so after a failure
// the records keep their old review; the error is shown and the bar closes. The assignment is read
// without a check: sendReview tests it, and marked records come from a list that was loaded with
// it.
void LQTaskInfoViewController::sendReviewOf(const QList<qint64> &ids, const std::optional<QString> &text,
                                            const std::optional<QString> &hearts, std::function<void()> stored)
{
    QPointer<LQTaskInfoViewController> self(this);
    OCAssignmentService::reviewAssignmentsWithId(
        m_assignmentsModel->assignmentId, ids, text, hearts,
        [self, stored = std::move(stored)] {
            if (self)
                stored();
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->showMessageWithHUD(error.domain);
            self->endEditing();
        });
}

void LQTaskInfoViewController::clearChoices()
{
    for (const auto &model : std::as_const(m_taskModelArray))
        model->isChose = false;
    // Also reaches records that are marked but no longer in the list, which the first loop cannot.
    for (const auto &model : std::as_const(m_choseModelArray))
        model->isChose = false;
    m_choseModelArray.clear();
}

// Switches the mode, the bar button's title and the sheet, and nothing else: marks and rows are
// left to the callers, since some still need the marks after the mode has ended. Setting the same
// mode twice neither builds a second sheet nor removes one that is not there.
void LQTaskInfoViewController::setEditor(bool editor)
{
    m_isEditor = editor;
    m_rightItem->setTitle(editor ? QStringLiteral("取消") : QStringLiteral("编辑"));
    if (editor && !m_sheetView) {
        m_sheetView = makeSheet();
        m_tableView->setTableFooterView(m_sheetView);
    } else if (!editor && m_sheetView) {
        m_tableView->setTableFooterView(nullptr);
        m_sheetView = nullptr;
        m_sheetButtons.clear();
    }
}

void LQTaskInfoViewController::editorIteamClick()
{
    if (m_taskModelArray.isEmpty()) {
        showMessageWithHUD(kNothingToEdit);
        return;
    }
    if (!m_isEditor) {
        // getNumOfHeart ends edit mode without emptying m_choseModelArray, so a new round has to
        // start by clearing it; otherwise earlier records would be acted on again.
        clearChoices();
        setEditor(true);
        endEditing();
    } else {
        setEditor(false);
        clearChoices();
    }
    // Needed in both directions, as the cells learn in cellForRowAtIndexPath whether to show the
    // mark.
    m_tableView->reloadData();
}

void LQTaskInfoViewController::sheetRowTapped(int row)
{
    if (row == 0) {
        if (m_choseModelArray.isEmpty()) {
            showMessageWithHUD(kChooseToReview);
            return;
        }
        // Edit mode stays on here, which is how getNumOfHeart knows that the hearts are meant for
        // the marked records.
        presentHearts();
        return;
    }
    if (row == 1) {
        if (m_choseModelArray.isEmpty()) {
            showMessageWithHUD(kChooseToDelete);
            return;
        }
        // Ends the mode but keeps the marks, because deleteChosen takes its records from them once
        // the question is answered. Clearing them here would leave nothing to delete.
        setEditor(false);
        QPointer<LQTaskInfoViewController> self(this);
        auto *alert = new platform::AlertView(QStringLiteral("确认删除 ？"),
                                              QStringLiteral("您要删除的是已经提交的家长作业，删除后不可恢复！"),
                                              QStringLiteral("取消删除"), {QStringLiteral("确认删除")},
                                              [self](platform::AlertView *, int index) {
                                                  if (!self)
                                                      return;
                                                  // Index 1 is the confirming button; any other answer
                                                  // drops the marks and redraws the rows without them.
                                                  if (index == 1) {
                                                      self->deleteChosen();
                                                  } else {
                                                      self->clearChoices();
                                                      self->m_tableView->reloadData();
                                                  }
                                              });
        alert->show();
        return;
    }
    // The remaining row, cancel: here the marks go together with the mode.
    setEditor(false);
    clearChoices();
    m_tableView->reloadData();
}

// The copy in `chosen` fixes which records are meant, both for the ids sent and for the rows
// removed on success, whatever happens to the marks in between. Either outcome clears the marks
// and redraws the table, since edit mode has already ended; after a failure the rows simply stay.
void LQTaskInfoViewController::deleteChosen()
{
    const auto chosen = m_choseModelArray;
    QList<qint64> ids;
    for (const auto &model : chosen)
        ids.append(model->completaId);
    QPointer<LQTaskInfoViewController> self(this);
    OCAssignmentService::deleteCompletaByIds(
        ids,
        [self, chosen] {
            if (!self)
                return;
            // Exactly the submissions that were sent for deletion leave the list.
            for (const auto &model : chosen)
                self->m_taskModelArray.removeAll(model);
            self->clearChoices();
            self->m_tableView->reloadData();
            self->showMessageWithHUD(kDeleted);
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            self->showMessageWithHUD(error.domain);
            self->clearChoices();
            self->m_tableView->reloadData();
        });
}
