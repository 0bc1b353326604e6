/*
 * Checks the image helpers (scaling, orientation, cropping, alpha, watermark, blur) along with
 * text measuring, widget frame setters and the alert that closes itself. The image tests build
 * small pictures in memory, run one helper and look at the resulting size or at chosen pixels, so
 * no picture files are needed. Orientation is tested twice with the same table of corners, once on
 * real pixels and once on the transform alone. The alert test needs a running event loop and waits
 * for a timer.
 */
#include "support/Wait.h"
#include "platform/ui/AlertView.h"
#include "util/NSStringTextSize.h"
#include "util/UIAlertViewAutoDisappear.h"
#include "util/UIImageUtil.h"
#include "util/UIViewFrame.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A fresh QImage holds undefined pixels, so the fill is what makes later pixel checks dependable.
QImage filled(int w, int h, QColor color = Qt::gray)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The smaller of the two side ratios sets the scale, and it is never above 1. 810 by 1080 is
// limited by its height, 1024 / 1080, which gives 768 by 1024; 500 by 400 already fits and stays.
TEST(UIImageUtilTest, ProportionalScalingNeverEnlarges)
{
    const struct { const char *name; QSize in; QSize target; QSize out; } cases[] = {
        {"smaller both ways stays", {500, 400}, {1024, 1024}, {500, 400}},
        {"wide", {2000, 1000}, {1024, 1024}, {1024, 512}},
        {"portrait photo", {810, 1080}, {1024, 1024}, {768, 1024}},
        {"one side equal still scales by the other", {1024, 2048}, {1024, 1024}, {512, 1024}},
        {"exact size", {1024, 1024}, {1024, 1024}, {1024, 1024}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UIImageUtil::imageByScalingProportionallyToSize(filled(c.in.width(), c.in.height()), c.target).size(),
                  c.out);
    }
    EXPECT_TRUE(UIImageUtil::imageByScalingProportionallyToSize(QImage(), {10, 10}).isNull());
}

// Unlike the proportional scaling, this resize may enlarge. Mode 1 fits the picture inside the
// bounds, mode 2 covers them: 1000 by 500 in 850 by 850 becomes 850 by 425 (factor 0.85) or 1700
// by 850 (factor 1.7).
TEST(UIImageUtilTest, ContentModeResizeMayEnlargeAndRejectsOtherModes)
{
    const auto image = filled(1000, 500);
    const auto q = UIImageUtil::InterpolationQuality::Default;
    EXPECT_EQ(UIImageUtil::resizedImageWithContentMode(image, 1, {850, 850}, q).size(), QSize(850, 425));
    EXPECT_EQ(UIImageUtil::resizedImageWithContentMode(image, 2, {850, 850}, q).size(), QSize(1700, 850));
    EXPECT_EQ(UIImageUtil::resizedImageWithContentMode(filled(425, 300), 1, {850, 850}, q).size(), QSize(850, 600));
    // Written out instead of using EXPECT_THROW so that the message can be checked as well.
    try {
        (void)UIImageUtil::resizedImageWithContentMode(image, 0, {850, 850}, q);
        FAIL() << "mode 0 must throw";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Unsupported content mode: 0");
    }
    // A degenerate bounds gives no image rather than a crash.
    EXPECT_TRUE(UIImageUtil::resizedImageWithContentMode(image, 1, {0, 0}, q).isNull());
}

// A photo's stored pixels and its shown orientation differ, so the helper must turn the pixels
// before it fits them. One marked corner is enough to tell the eight orientations' results apart
// by position.
TEST(UIImageUtilTest, SidewaysPhotoComesOutUpright)
{
    // Stored landscape with a red top-left corner, shown rotated right (portrait).
    auto stored = filled(3264, 2448, Qt::white);
    // The temporary painter is destroyed at the end of the statement, which finishes the painting
    // before the image is read.
    QPainter(&stored).fillRect(0, 0, 200, 200, Qt::red);
    const auto result = UIImageUtil::resizedImageWithContentMode(stored, 1, {850, 850},
                                                                 UIImageUtil::InterpolationQuality::High,
                                                                 UIImageUtil::Orientation::Right);
    // Turned, the photo is 2448 by 3264. The factor 850 / 3264 gives a width of 637.5.
    EXPECT_EQ(result.size(), QSize(638, 850)); // 637.5 rounded outwards
    // Turning right moves the stored top-left corner to the top-right.
    EXPECT_EQ(QColor(result.pixel(result.width() - 5, 5)), QColor(Qt::red));
    // The 200-pixel patch shrinks to about 52, so 5 pixels in from the corner is inside it on the
    // right and far from it on the left.
    EXPECT_EQ(QColor(result.pixel(5, 5)), QColor(Qt::white));

    // redCorner is a unit position in the upright picture: x 1 means the right edge, y 1 the
    // bottom.
    const struct { UIImageUtil::Orientation orientation; QPoint redCorner; } corners[] = {
        {UIImageUtil::Orientation::Up, {0, 0}},          {UIImageUtil::Orientation::Down, {1, 1}},
        {UIImageUtil::Orientation::Left, {0, 1}},        {UIImageUtil::Orientation::Right, {1, 0}},
        {UIImageUtil::Orientation::UpMirrored, {1, 0}},  {UIImageUtil::Orientation::DownMirrored, {0, 1}},
        {UIImageUtil::Orientation::LeftMirrored, {0, 0}}, {UIImageUtil::Orientation::RightMirrored, {1, 1}},
    };
    auto small = filled(40, 30, Qt::white);
    small.setPixel(0, 0, qRgb(255, 0, 0));
    for (const auto &c : corners) {
        SCOPED_TRACE(int(c.orientation));
        const auto upright = UIImageUtil::imageUpright(small, c.orientation);
        // Scales the unit corner to the last valid pixel. For Right the 40 by 30 picture comes out
        // 30 by 40, so {1, 0} is the pixel (29, 0).
        const QPoint corner(c.redCorner.x() * (upright.width() - 1), c.redCorner.y() * (upright.height() - 1));
        EXPECT_EQ(QColor(upright.pixel(corner)), QColor(Qt::red));
    }
}

// Tests the transform without drawing: the bitmap's rectangle must land exactly on the canvas,
// with the right corner and the right handedness.
TEST(UIImageUtilTest, OrientationTransformLandsTheBitmapUprightOnTheCanvas)
{
    // Same corners as imageUpright: where the stored top-left corner ends up.
    const struct { UIImageUtil::Orientation orientation; QPoint corner; bool mirrored; } cases[] = {
        {UIImageUtil::Orientation::Up, {0, 0}, false},          {UIImageUtil::Orientation::Down, {1, 1}, false},
        {UIImageUtil::Orientation::Left, {0, 1}, false},        {UIImageUtil::Orientation::Right, {1, 0}, false},
        {UIImageUtil::Orientation::UpMirrored, {1, 0}, true},   {UIImageUtil::Orientation::DownMirrored, {0, 1}, true},
        {UIImageUtil::Orientation::LeftMirrored, {0, 0}, true}, {UIImageUtil::Orientation::RightMirrored, {1, 1}, true},
    };
    const qreal w = 40;
    const qreal h = 30;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.orientation));
        const auto transform = UIImageUtil::transformForOrientation(c.orientation, {w, h});
        // A small 4 by 3 probe tells whether this orientation swaps width and height, so the test
        // needs no list of its own.
        const bool sideways = UIImageUtil::displaySize(QImage(4, 3, QImage::Format_RGB32), c.orientation) == QSize(3, 4);
        // w and h are the upright canvas. A sideways bitmap is drawn with its sides swapped, 30 by
        // 40, and the transform must turn it to fill 40 by 30.
        const QRectF drawn(0, 0, sideways ? h : w, sideways ? w : h);
        EXPECT_EQ(transform.mapRect(drawn), QRectF(0, 0, w, h));
        // A negative determinant means the transform contains a reflection, which a pure rotation
        // never has.
        EXPECT_EQ(transform.determinant() < 0, c.mirrored);
        // Drawing is y-up: the bitmap's top-left corner sits at the top of the drawn rectangle.
        const auto landed = transform.map(QPointF(0, drawn.height()));
        EXPECT_NEAR(landed.x(), c.corner.x() * w, 1e-9);
        // Turns the y-up result back into a distance from the top. For Up the corner (0, 30) stays
        // put, and 30 - 30 = 0 is the top edge.
        EXPECT_NEAR(h - landed.y(), c.corner.y() * h, 1e-9);
    }
}

TEST(UIImageUtilTest, CropAlphaColourWatermarkAndBlur)
{
    // The rectangle is cut to the picture: from (50, 40) there are 100 - 50 = 50 columns and 80 -
    // 40 = 40 rows left. One that misses the picture gives a null image.
    EXPECT_EQ(UIImageUtil::cropToRect(filled(100, 80), QRect(50, 40, 100, 100)).size(), QSize(50, 40));
    EXPECT_TRUE(UIImageUtil::cropToRect(filled(100, 80), QRect(200, 200, 10, 10)).isNull());

    // The colour stays; only the alpha is scaled (also an alpha the picture already had).
    const struct { const char *name; QColor colour; qreal alpha; int expectedAlpha; } alphas[] = {
        {"black at half", Qt::black, 0.5, 128},
        {"red at half", QColor(220, 40, 30), 0.5, 128},
        {"white at a quarter", Qt::white, 0.25, 64},
        {"translucent blue at half", QColor(20, 60, 200, 200), 0.5, 100},
        {"green kept whole", QColor(30, 180, 60), 1.0, 255},
        {"above 1 is whole", QColor(30, 180, 60), 3.0, 255},
        {"zero is invisible", QColor(30, 180, 60), 0.0, 0},
    };
    // The expected alpha is the old alpha times the factor, with the factor capped at 1: 255 x 0.5
    // is about 128, and 200 x 0.5 is 100.
    for (const auto &c : alphas) {
        SCOPED_TRACE(c.name);
        QImage source(10, 10, QImage::Format_ARGB32);
        source.fill(c.colour);
        const auto applied = UIImageUtil::imageByApplyingAlpha(c.alpha, source);
        ASSERT_EQ(applied.size(), source.size());
        const QColor pixel = applied.pixelColor(5, 5);
        EXPECT_NEAR(pixel.alpha(), c.expectedAlpha, 2);
        // A fully transparent pixel need not keep its colour, so the channels are compared just
        // where something is visible. The tolerance leaves room for rounding when colour is stored
        // multiplied by alpha.
        if (c.expectedAlpha > 0) {
            EXPECT_NEAR(pixel.red(), c.colour.red(), 3);
            EXPECT_NEAR(pixel.green(), c.colour.green(), 3);
            EXPECT_NEAR(pixel.blue(), c.colour.blue(), 3);
        }
    }
    EXPECT_TRUE(UIImageUtil::imageByApplyingAlpha(0.5, QImage()).isNull());

    const auto solid = UIImageUtil::imageWithColor(Qt::green, {3, 2});
    EXPECT_EQ(solid.size(), QSize(3, 2));
    // (2, 1) is the last pixel of a 3 by 2 image, so the fill must reach the far corner.
    EXPECT_EQ(QColor(solid.pixel(2, 1)), QColor(Qt::green));
    EXPECT_TRUE(UIImageUtil::imageWithColor(Qt::green, {0, 5}).isNull());

    const auto marked = UIImageUtil::watermarkWithImage(filled(100, 100, Qt::white), filled(10, 10, Qt::blue),
                                                        QRectF(80, 80, 10, 10));
    // One point inside the mark, which covers 80 to 89 both ways, and one well away from it that
    // must stay untouched.
    EXPECT_EQ(QColor(marked.pixel(85, 85)), QColor(Qt::blue));
    EXPECT_EQ(QColor(marked.pixel(50, 50)), QColor(Qt::white));

    // A sharp edge softens, and the black tint darkens.
    auto edge = filled(40, 40, Qt::white);
    QPainter(&edge).fillRect(0, 0, 20, 40, Qt::black);
    const auto blurred = UIImageUtil::blurryImageWithBlurLevel(edge, 4, 0.3);
    // Column 20 is the first white one beside the black half. After the blur it must be neither
    // pure black nor pure white.
    EXPECT_GT(qRed(blurred.pixel(20, 20)), 0);
    EXPECT_LT(qRed(blurred.pixel(20, 20)), 255);
    EXPECT_LT(qRed(blurred.pixel(39, 20)), 255);
}

// Checks relations rather than exact sizes, since those depend on the fonts installed.
TEST(NSStringTextSizeTest, MeasuresRoundedUp)
{
    QFont font;
    font.setPixelSize(15);
    EXPECT_EQ(NSStringTextSize::textWidthWithFont(QString(), font), 0);
    const auto text = QStringLiteral("家长会在本周五下午三点举行，请各位家长准时参加。");
    // A limit of 1e9 keeps the text on one line, while 60 forces it to wrap. The value returned
    // grows as the width shrinks, so it is the height.
    const auto oneLine = NSStringTextSize::textSizeWithFont(text, font, NSStringTextSize::LineBreakMode::WordWrapping, 1e9);
    const auto narrow = NSStringTextSize::textSizeWithFont(text, font, NSStringTextSize::LineBreakMode::WordWrapping, 60);
    EXPECT_GT(narrow, oneLine);
    const auto width = NSStringTextSize::textWidthWithFont(text, font);
    // A whole number equals its own ceiling, so this holds just when the width has no fraction
    // left.
    EXPECT_EQ(width, std::ceil(width));
    EXPECT_GT(width, 100);
}

// Each setter must leave the other three values alone: setX moves the widget without changing its
// size, and setHeight keeps its position and width.
TEST(UIViewFrameTest, SettersChangeOneComponent)
{
    QWidget view;
    view.setGeometry(10, 20, 30, 40);
    UIViewFrame::setX(&view, 5);
    UIViewFrame::setHeight(&view, 50);
    EXPECT_EQ(view.geometry(), QRect(5, 20, 30, 50));
    // A null widget counts as having no width, so callers may ask without checking first.
    EXPECT_EQ(UIViewFrame::width(nullptr), 0);
}

// Covers both orders of events: the timer closes the alert, or the user does so before the timer
// runs.
TEST(UIAlertViewAutoDisappearTest, ClosesItselfUnlessClosedFirst)
{
    UIAlertViewAutoDisappear::dimissAlert(nullptr); // nothing happens

    QWidget window;
    window.resize(375, 667);
    window.show();
    auto *alert = new platform::AlertView(QStringLiteral("提示"), QStringLiteral("保存成功"), QStringLiteral("确定"), {},
                                          {});
    // The alert may be deleted when it closes, so it is watched through a guarded pointer and the
    // wait accepts either a deleted or a hidden alert.
    QPointer<platform::AlertView> guard(alert);
    UIAlertViewAutoDisappear::showAlertViewandAutoDisappearWithDelayTime(alert, 1);
    EXPECT_TRUE(alert->isVisible());
    ASSERT_SOON(!guard || !guard->isVisible(), 3000);

    // Closed by the user first: the late timer finds nothing to do.
    int clicks = 0;
    auto *second = new platform::AlertView(QStringLiteral("提示"), QStringLiteral("已发送"), QStringLiteral("确定"), {},
                                           [&clicks](platform::AlertView *, int) { ++clicks; });
    QPointer<platform::AlertView> secondGuard(second);
    UIAlertViewAutoDisappear::showAlertViewandAutoDisappearWithDelayTime(second, 1);
    // Presses the button while the one-unit delay is still running, so the timer is pending when
    // the alert closes.
    second->clickButtonAtIndex(0);
    EXPECT_EQ(clicks, 1);
    // The closed alert goes away, and its pending timer with it.
    ASSERT_SOON(!secondGuard, 3000);
    // Counted again once the alert is deleted: the automatic closing must not reach the handler as
    // a second click.
    EXPECT_EQ(clicks, 1);
}

} // namespace
