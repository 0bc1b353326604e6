// The class day as a teacher sees it: each absent pupil's name and its
// "签到" share one line, and the last row can be scrolled fully into view.
#include "AttendanceFixture.h"

#include "attendance/BabyAttendanceViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using ClassDayLookTest = AttendanceFixture;

// A finger's drag on the list, in the list's coordinates.
void drag(QWidget *list, QPoint from, QPoint to)
{
    QTest::mousePress(list, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(list, from + (to - from) * i / 8, 5);
    QTest::mouseRelease(list, Qt::LeftButton, {}, to, 400); // rested before lifting: no glide
}

// The middle line of the text a label shows, in window coordinates: the
// rows between its first and last dark pixel.
int inkMiddle(const QImage &picture, QWidget *label)
{
    const QPoint origin = label->mapTo(label->window(), QPoint(0, 0));
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < label->height(); ++y) {
        for (int x = 0; x < label->width(); ++x) {
            const QColor c = picture.pixelColor(origin + QPoint(x, y));
            if (c.lightness() < 200) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? -1000 : origin.y() + (top + bottom) / 2;
}

} // namespace

TEST_F(ClassDayLookTest, SignInButtonsShareTheirNamesLineAndTheLastRowShowsWhole)
{
    signIn(kTeacher);
    const auto [day, back] = lastSchoolDay();
    // Nobody of the class came that day: every pupil gets a row with "签到".
    sql(QStringLiteral("DELETE FROM attendance_records WHERE kind = 'S' AND day = '%1'")
            .arg(day.toString(QStringLiteral("yyyy-MM-dd"))));
    auto *overview = new BabyAttendanceViewController;
    show(overview);
    ASSERT_SOON(!overview->isLoadingDay(), 8000);
    for (int i = 0; i < back; ++i) {
        auto *earlier = overview->findChild<QPushButton *>(QStringLiteral("choseUpDateBtn"));
        ASSERT_NE(earlier, nullptr);
        QTest::mouseClick(earlier, Qt::LeftButton, {}, earlier->rect().center());
        ASSERT_SOON(!overview->isLoadingDay(), 8000);
    }
    ASSERT_SOON(overview->unAttendanceStudentModelArray().size() == 8, 8000);
    auto *table = overview->tableView();
    const int last = table->numberOfRowsInSection(1) - 1;
    ASSERT_EQ(last, 7);

    // Down to the end, as a finger does.
    for (int i = 0; i < 20; ++i)
        drag(table, QPoint(table->width() / 2, table->height() - 40), QPoint(table->width() / 2, 40));
    ASSERT_SOON(!table->isDecelerating() && table->contentOffset().y() <= table->maximumContentOffset().y(), 5000);
    auto *cell = table->cellForRowAtIndexPath({1, last});
    ASSERT_NE(cell, nullptr);
    auto *button = qobject_cast<QPushButton *>(cell->accessoryView());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    const QRect shown(button->mapTo(table, QPoint(0, 0)), button->size());
    EXPECT_LE(shown.bottom(), table->height() - 1) << "the last 签到 is cut";
    EXPECT_GE(shown.top(), 0);

    for (const int row : {0, last}) {
        SCOPED_TRACE(row);
        table->scrollToRowAtIndexPath({1, row}, platform::TableViewScrollPosition::Middle, false);
        auto *rowCell = table->cellForRowAtIndexPath({1, row});
        ASSERT_NE(rowCell, nullptr);
        const QImage now = overview->window()->grab().toImage();
        const int name = inkMiddle(now, rowCell->textLabel());
        const int signIn = inkMiddle(now, rowCell->accessoryView());
        EXPECT_LE(std::abs(name - signIn), 2) << "name at " << name << ", 签到 at " << signIn;
        // The pupil's photo sits in the middle of the row too.
        const QRect photo(rowCell->imageView()->mapTo(rowCell, QPoint(0, 0)), rowCell->imageView()->size());
        EXPECT_LE(std::abs(photo.center().y() - rowCell->height() / 2), 1);
    }
}
