/*
 * Drives the app's pop-up and small custom widgets in a real Qt window and checks measured
 * geometry, the callback each choice produces and how the widget goes away. Suites that need a
 * host first build a PhoneStack, because sheets and pop views are shown without being handed a
 * window. Input goes in as clicks or taps, results are gathered by small recording delegates or
 * captured lists, and closing is awaited rather than assumed. Widgets that delete themselves are
 * watched through QPointer, which turns null at that moment.
 */
#include "WidgetFixture.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/Wait.h"
#include "ui/CommonViewController.h"
#include "ui/CoverView.h"
#include "ui/HSActionSheet.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/PictureButton.h"
#include "ui/PopView.h"
#include "ui/THCTagView.h"

#include "platform/ui/EditMenu.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// One callback of the block-style sheet. The defaulted equality lets a whole list of reports be
// compared at once, so a missing, extra or wrong report fails the same check.
struct Report
{
    int index;
    bool cancelled;
    friend bool operator==(const Report &, const Report &) = default;
};

class RecordingDelegate final : public HSActionSheetDelegate
{
public:
    QList<int> clicked;
    void actionSheet(HSActionSheet *, int index) override { clicked.append(index); }
};

// Finds the line widgets by object name. findChildren searches the whole subtree, so a line nested
// deeper inside the button is counted too.
QList<QWidget *> separators(QWidget *button)
{
    return button->findChildren<QWidget *>(QStringLiteral("separator"));
}

} // namespace

// Shows a delegate-style sheet with no title, then picks its second choice. The stack must exist
// first: the sheet gets no window of its own, yet it is expected to fill the stack's window.
TEST(HSActionSheetTest, PhotoSourceSheetMeasuresAndOrdersItsButtons)
{
    PhoneStack stack(new CommonViewController);
    RecordingDelegate delegate;
    QPointer<HSActionSheet> sheet = new HSActionSheet({}, &delegate, QStringLiteral("取消"), {},
                                                      {QStringLiteral("拍照"), QStringLiteral("从相册中选择")});
    sheet->showWithAnimated(false);
    // Two choices and the cancel button at 48 each make 144, and the 5 more are the gap above
    // cancel.
    EXPECT_EQ(sheet->sheetHeight(), 149);
    // The panel hangs on the lower edge of the 375 by 667 window, so its top is at 667 - 149 =
    // 518.
    EXPECT_EQ(sheet->bottomSheetView()->geometry(), QRect(0, 667 - 149, 375, 149));
    // The sheet covers the whole window, the bar too.
    EXPECT_EQ(sheet->geometry(), stack.window.rect());
    auto *first = sheet->buttonAtIndex(0);
    auto *second = sheet->buttonAtIndex(1);
    // An assertion rather than an expectation, because the lines below dereference these pointers.
    ASSERT_TRUE(first && second && sheet->cancelButton());
    EXPECT_EQ(static_cast<QAbstractButton *>(first)->text(), QStringLiteral("拍照"));
    // Without a title nothing sits above the first button, so it carries no line; the second one
    // has a line to part it from the first.
    EXPECT_TRUE(separators(first).isEmpty());
    EXPECT_EQ(separators(second).size(), 1);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to reach the edge from
    // which the gap is measured.
    EXPECT_EQ(sheet->cancelButton()->y(), second->geometry().bottom() + 1 + HSActionSheet::kCancelGap);

    static_cast<QAbstractButton *>(second)->click();
    EXPECT_EQ(delegate.clicked, QList<int>{1});
    // Gone once it has slid away, with nobody holding it.
    ASSERT_SOON(!sheet, 3000);
}

// Runs the callback-style sheet through three ways of ending it. Choosing gives the button's index
// with cancelled false; the cancel button and the dimmed area both give -1 with cancelled true.
TEST(HSActionSheetTest, BlockHearsChoiceOrOneCancelForButtonAndBackground)
{
    PhoneStack stack(new CommonViewController);
    const struct
    {
        const char *name;
        // Takes the sheet as an argument because a new one is made for each case.
        std::function<void(HSActionSheet *)> act;
        Report expected;
    } cases[] = {
        {"destructive button", [](HSActionSheet *s) { static_cast<QAbstractButton *>(s->buttonAtIndex(0))->click(); }, {0, false}},
        {"cancel button", [](HSActionSheet *s) { static_cast<QAbstractButton *>(s->cancelButton())->click(); }, {-1, true}},
        {"dimmed area", [](HSActionSheet *s) { tapAt(s->backgroundView(), QPoint(100, 100)); }, {-1, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Report> reports;
        // The callback captures reports by reference, and reports lives for one pass of the loop.
        // The wait at the end of the pass therefore also ensures the sheet is gone before the list
        // it writes to.
        QPointer<HSActionSheet> sheet = new HSActionSheet({}, QStringLiteral("取消"), QStringLiteral("删除评论"), {},
                                                          [&](int index, bool cancelled) {
                                                              reports.append({index, cancelled});
                                                          });
        sheet->show();
        // One destructive button and cancel: 48 + 48 + 5 = 101. The panel starts at 667 - 101 =
        // 566, so the tap at (100, 100) in the third case falls well above it.
        ASSERT_EQ(sheet->sheetHeight(), 48 + 48 + 5);
        c.act(sheet);
        // A second tap while it slides away reports nothing more.
        if (sheet)
            sheet->backgroundTapped();
        // Comparing the full list proves both the content and that there was exactly one report,
        // in spite of the second tap.
        EXPECT_EQ(reports, QList<Report>{c.expected});
        ASSERT_SOON(!sheet, 3000);
    }
}

// Checks the title's share of the height: a short title takes one row of 48, a long one takes
// more.
TEST(HSActionSheetTest, TitleAreaIsAtLeastOneRowAndGrowsWithLongText)
{
    PhoneStack stack(new CommonViewController);
    auto *shortTitle = new HSActionSheet(QStringLiteral("更换头像"), nullptr, QStringLiteral("取消"), {},
                                         {QStringLiteral("拍照"), QStringLiteral("从相册中选择")});
    shortTitle->showWithAnimated(false);
    EXPECT_EQ(shortTitle->titleHeight(), 48);
    // The same buttons as the untitled photo sheet, 149, plus the title row: 197.
    EXPECT_EQ(shortTitle->sheetHeight(), 48 + 149);
    // With a title the first button has a line above it.
    EXPECT_EQ(separators(shortTitle->buttonAtIndex(0)).size(), 1);
    // Dismissed before the next sheet is shown. The raw pointer is not used again after this,
    // since a sheet deletes itself once it is closed.
    shortTitle->dismissWithAnimated(false);

    auto *longTitle = new HSActionSheet(QString(200, QChar(0x73ed)), nullptr, QStringLiteral("取消"), {}, {});
    longTitle->showWithAnimated(false);
    EXPECT_GT(longTitle->titleHeight(), 48);
    // Plain text keeps Qt from guessing that a title containing tags is rich text and rendering it
    // as such.
    EXPECT_EQ(longTitle->titleLabel()->textFormat(), Qt::PlainText);
    longTitle->dismissWithAnimated(false);
}

// Checks the box's size and position from the anchor point and the row count alone; these pop
// views are never shown, so no window is needed.
TEST(PopViewTest, FrameFollowsRowCountAndClampsToBothSides)
{
    const QStringList three = {QStringLiteral("一班"), QStringLiteral("二班"), QStringLiteral("三班")};
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("班%1").arg(i));

    PopView centred(QPointF(160, 100), three);
    const QRectF frame = centred.getViewFrame();
    EXPECT_EQ(frame.height(), 132);
    // The anchor gives the middle of the upper edge: x 160 is the box's centre and y 100 its top.
    EXPECT_DOUBLE_EQ(frame.center().x(), 160);
    EXPECT_EQ(frame.y(), 100);
    // The frame is in the coordinates the pop view itself is placed in, while the table's position
    // is relative to the pop view. Subtracting the view's own y brings both to the same origin
    // before the inset is compared.
    EXPECT_EQ(centred.tableView()->y() - int(frame.y() - centred.y()), PopView::kTableTop);

    PopView many(QPointF(160, 100), ten);
    // The height stops growing at a cap. Ten rows do not fit in it, so that table scrolls, while
    // three rows fit and scrolling stays off.
    EXPECT_EQ(many.getViewFrame().height(), 292);
    EXPECT_TRUE(many.tableView()->isScrollEnabled());
    EXPECT_FALSE(centred.tableView()->isScrollEnabled());

    // Centring on x = 10 would push the box past the left edge, so it is held at 5; the one at 370
    // is held by its right edge instead.
    PopView left(QPointF(10, 100), three);
    EXPECT_EQ(left.getViewFrame().x(), 5);
    PopView right(QPointF(370, 100), three);
    EXPECT_EQ(right.getViewFrame().right(), PopView::kRightLimit);

    // Icons only when every row has one: 35 points wider.
    PopView icons(QPointF(160, 100), three, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    PopView fewer(QPointF(160, 100), three, {QStringLiteral("a")});
    EXPECT_EQ(icons.getViewFrame().width() - frame.width(), 35);
    EXPECT_EQ(fewer.getViewFrame().width(), frame.width());
}

// Closes one pop view by a tap outside and another by a tap on a row. Both write to the same list,
// so it must still be empty when the second one opens.
TEST(PopViewTest, RowTapReportsOnceOutsideTapOnlyDismisses)
{
    PhoneStack stack(new CommonViewController);
    const QStringList titles = {QStringLiteral("一班"), QStringLiteral("二班"), QStringLiteral("三班")};

    QList<int> chosen;
    QPointer<PopView> outside = new PopView(QPointF(160, 100), titles);
    outside->setSelectRowAtIndex([&](int index) { chosen.append(index); });
    outside->show();
    EXPECT_EQ(CoverView::count(), 1);
    // The holder is the full-size button behind the box that catches outside taps. Its deletion is
    // what the wait below looks for.
    QPointer<QPushButton> holder = outside->handerView();
    ASSERT_TRUE(holder);
    // The box spans y 100 to 232 for three rows, so a tap at y 600 is well outside it.
    tapAt(holder, QPoint(20, 600));
    // The dimming goes at once, the box when it has shrunk.
    EXPECT_EQ(CoverView::count(), 0);
    ASSERT_SOON(!holder, 3000);
    // Checked after the holder has gone, so a report sent late in the closing would be caught as
    // well.
    EXPECT_TRUE(chosen.isEmpty());

    QPointer<PopView> pop = new PopView(QPointF(160, 100), titles);
    pop->setSelectRowAtIndex([&](int index) { chosen.append(index); });
    pop->show();
    // The table has to be on screen before a cell is asked for and tapped, as the box opens over
    // time.
    ASSERT_SOON(pop->tableView()->isVisible(), 3000);
    auto *cell = pop->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("二班"));
    // The tap is sent to the table, not to the cell, so the cell's centre is translated into the
    // table's coordinates first.
    tapAt(pop->tableView(), cell->mapTo(pop->tableView(), cell->rect().center()));
    EXPECT_EQ(chosen, QList<int>{1});
    ASSERT_SOON(!pop, 3000);
    // Repeated once the box is deleted, to show that closing adds no second report.
    EXPECT_EQ(chosen, QList<int>{1});
}

// Uses a 320 by 568 phone and a parent of only 100 by 100, so a view sized after its parent would
// fail at once.
TEST(LQEmptyPromptViewTest, CoversTheScreenAndLaysOutPictureAndText)
{
    PhoneStack stack(new CommonViewController, QSize(320, 568));
    QWidget small;
    small.resize(100, 100);
    // Declared after its parent on purpose: locals are destroyed in reverse order, so the view
    // leaves the parent before the parent would delete it as a child.
    LQEmptyPromptView view(&small);
    EXPECT_EQ(view.geometry(), QRect(0, 0, 320, 568));
    const QImage defaultImage = platform::imageNamed(QStringLiteral("list_empty"));
    // Two null images compare equal, so without this a missing resource would let the next check
    // pass.
    ASSERT_FALSE(defaultImage.isNull());
    EXPECT_EQ(view.emptyPromptBackgroundImageView()->image(), defaultImage);
    const QRect picture = view.emptyPromptBackgroundImageView()->geometry();
    // 568 / 2 - 32 = 252. The tolerance of 1 covers QRect::center() rounding to whole pixels.
    EXPECT_NEAR(picture.center().y(), 568 / 2 - 32, 1);
    EXPECT_NEAR(picture.center().x(), 160, 1);

    view.setPromptContent(QStringLiteral("暂无班级通知信息...暂无班级通知信息...暂无班级通知信息...暂无班级通知信息..."));
    EXPECT_TRUE(view.emptyPromptLabel()->wordWrap());
    EXPECT_EQ(view.emptyPromptLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The text starts directly under the picture, with no gap: bottom() + 1 is the first row below
    // it.
    EXPECT_EQ(view.emptyPromptLabel()->y(), picture.bottom() + 1);
    EXPECT_EQ(view.emptyPromptLabel()->height(), 61);

    QImage other(40, 30, QImage::Format_ARGB32);
    other.fill(Qt::red);
    view.setPromptImage(other);
    // Lays the view out afresh in a shorter frame, with the new picture at its own 40 by 30 size.
    // That gives x = 160 - 20 = 140 and y = 200 - 32 - 15 = 153.
    view.resetFrame(QRect(0, 0, 320, 400));
    EXPECT_EQ(view.emptyPromptBackgroundImageView()->size(), QSize(40, 30));
    // Centred 32 points above the middle of the new frame.
    EXPECT_EQ(view.emptyPromptBackgroundImageView()->geometry(), QRect(160 - 20, 200 - 32 - 15, 40, 30));
    // The new layout also puts the label back to a height of 21 from the 61 it took for the long
    // text, though no new text was set.
    EXPECT_EQ(view.emptyPromptLabel()->height(), 21);
}

namespace {

// Makes a record with just the name set; the other fields keep their defaults.
ClassModel classNamed(const QString &name)
{
    ClassModel record;
    record.className = name;
    return record;
}

class RemovalRecorder final : public THCTagViewDelegate
{
public:
    QList<int> removed;
    void tagView(THCTagView *, int index) override { removed.append(index); }
};

} // namespace

// Checks the flow layout of the tags: 5 in from the left, 6 from the top, 6 between neighbours and
// 6 between rows.
TEST(THCTagViewTest, TagsWrapInsideTheWidthAndLongNamesAreCut)
{
    THCTagView view;
    view.resize(246, 44);
    view.setTagArray({classNamed(QStringLiteral("一班")), classNamed(QStringLiteral("二班")),
                      classNamed(QStringLiteral("三班"))});
    const auto tags = view.tagItemViews();
    ASSERT_EQ(tags.size(), 3);
    EXPECT_EQ(tags[0]->pos(), QPoint(5, 6));
    EXPECT_EQ(tags[1]->x(), 5 + tags[0]->width() + 6);
    EXPECT_EQ(tags[2]->x(), tags[1]->x() + tags[1]->width() + 6);
    EXPECT_EQ(tags[2]->y(), 6);
    // Top margin 6, one row of tags and 5 below it.
    EXPECT_EQ(view.estimatedHeight(), 6 + tags[0]->height() + 5);

    // Three more: the row is full, the next tag starts a new row 6 below.
    view.setTagArray({classNamed(QStringLiteral("一班")), classNamed(QStringLiteral("二班")),
                      classNamed(QStringLiteral("三班")), classNamed(QStringLiteral("四班")),
                      classNamed(QStringLiteral("五班"))});
    const auto wrapped = view.tagItemViews();
    int rows = 1;
    // Starts at 1 because each tag is compared with the one before it. A changed y marks the start
    // of a new row, which must begin at x = 5 again.
    for (int i = 1; i < wrapped.size(); ++i) {
        EXPECT_LE(wrapped[i]->geometry().right() + 1, 246);
        if (wrapped[i]->y() != wrapped[i - 1]->y()) {
            ++rows;
            EXPECT_EQ(wrapped[i]->x(), 5);
            EXPECT_EQ(wrapped[i]->y(), wrapped[i - 1]->y() + wrapped[i - 1]->height() + 6);
        }
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(view.estimatedHeight(), wrapped.last()->geometry().bottom() + 1 + 5);

    view.setTagArray({classNamed(QStringLiteral("这是一个名字非常非常非常非常长的班级"))});
    // value(0) yields a null pointer for an empty list, which the assertion then reports; at(0)
    // would abort instead.
    auto *pill = view.tagItemViews().value(0);
    ASSERT_NE(pill, nullptr);
    auto *label = pill->findChild<QLabel *>();
    auto *remove = pill->findChild<QWidget *>(QStringLiteral("delete"));
    // The name is wider than the limit, so the label takes exactly the maximum and the pill stops
    // growing with the text.
    EXPECT_EQ(label->width(), THCTagView::kMaxTitleWidth);
    EXPECT_LE(remove->geometry().right(), pill->width());
}

// Follows a deletion from tap to menu to delegate, then opens the menu from the icon and cancels
// it, and at last empties the view.
TEST(THCTagViewTest, DeleteFromTheMenuRemovesReflowsAndReports)
{
    THCTagView view;
    view.resize(246, 44);
    RemovalRecorder recorder;
    view.setDelegate(&recorder);
    view.show();
    view.setTagArray({classNamed(QStringLiteral("一班")), classNamed(QStringLiteral("二班")),
                      classNamed(QStringLiteral("三班"))});
    tapAt(view.tagItemViews().at(1), QPoint(3, 3));
    // The phone's edit menu, on the tags' own window, not a desktop pop-up.
    ASSERT_NE(view.editMenu(), nullptr);
    EXPECT_EQ(view.editMenu()->parentWidget(), view.window());
    EXPECT_FALSE(view.editMenu()->isWindow());
    ASSERT_EQ(view.editMenu()->buttons().size(), 1);
    EXPECT_EQ(view.editMenu()->buttons().first()->text(), THCTagView::kDeleteTitle);
    QTest::mouseClick(view.editMenu()->buttons().first(), Qt::LeftButton);
    EXPECT_SOON(view.editMenu() == nullptr, 3000);
    // The delegate gets the index the tag had before its removal. The third class then moves to
    // index 1 and into the freed place, one gap after the first pill.
    EXPECT_EQ(recorder.removed, QList<int>{1});
    ASSERT_EQ(view.tagArray().size(), 2);
    EXPECT_EQ(view.tagArray().at(1).className, QStringLiteral("三班"));
    EXPECT_EQ(view.tagItemViews().at(1)->x(), 5 + view.tagItemViews().at(0)->width() + 6);

    // The delete icon opens the same menu for its own pill.
    auto *icon = qobject_cast<QAbstractButton *>(view.tagItemViews().at(0)->findChild<QWidget *>(QStringLiteral("delete")));
    ASSERT_NE(icon, nullptr);
    icon->click();
    EXPECT_EQ(view.selectedItem(), view.tagItemViews().at(0));
    // A tap anywhere else puts the menu away and deletes nothing.
    ASSERT_NE(view.editMenu(), nullptr);
    // A point 3 in from the lower right corner, clear of the two pills that are left at the upper
    // left.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 3, view.height() - 3));
    EXPECT_SOON(view.editMenu() == nullptr, 3000);
    EXPECT_EQ(view.tagArray().size(), 2);

    const qreal height = view.estimatedHeight();
    // Shows the height is a real one first, so that the equality below means the last height was
    // kept rather than both being zero.
    ASSERT_GT(height, 0);
    view.setTagArray({});
    EXPECT_TRUE(view.tagItemViews().isEmpty());
    EXPECT_EQ(view.estimatedHeight(), height);
}

// Draws a 20 by 20 picture in an 80 by 80 button and samples the rendered result, then checks the
// click and the fallback for a null picture.
TEST(PictureButtonTest, ThePictureFillsTheButtonAtItsLaidOutSizeAndATapReports)
{
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QWidget page;
    page.resize(200, 200);
    auto *button = new PictureButton(picture, &page);
    button->setGeometry(10, 10, 80, 80); // laid out after it was made, as the composers do
    int taps = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++taps; });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // Edge to edge: no frame of the style's around a picture of its own size.
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // grab() returns device pixels. At a ratio of 2 the image is 160 by 160 and the point (77, 77)
    // is read at (154, 154).
    ASSERT_EQ(shown.size(), QSize(80, 80) * shown.devicePixelRatio());
    // Two points just inside opposite corners and the middle: a frame, a margin or an unscaled
    // picture would show another colour at one of them.
    for (const QPoint point : {QPoint(2, 2), QPoint(40, 40), QPoint(77, 77)}) {
        const QPoint at = point * shown.devicePixelRatio();
        EXPECT_EQ(QColor(shown.pixel(at)), QColor(200, 30, 30)) << point.x() << "," << point.y();
    }
    tapAt(button, QPoint(40, 40));
    EXPECT_EQ(taps, 1);

    // Braces are needed here: with round brackets the line would declare a function instead of
    // making a button.
    PictureButton missing{QImage()};
    EXPECT_EQ(missing.text(), QStringLiteral("+")) << "without its picture it still reads as adding";
}
