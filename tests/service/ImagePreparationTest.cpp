/*
 * Feeds generated pictures to the code that prepares images for upload and decodes what comes
 * back, to check its size and a few telling pixels. Photo files go through writePhoto into the
 * sandbox's temporary folder and are read back by path; other pictures are passed in memory. Input
 * that is no picture must give an empty result.
 */
#include "platform/foundation/Sandbox.h"
#include "service/OrbitCampusService.h"
#include "service/THCImageUploadTask.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The red patch marks the stored top-left corner, so a test can tell which way the picture was
// turned. The transformation is written as orientation data beside the pixels, which stay as
// stored. A file of the same name is overwritten.
QString writePhoto(const QString &name, QSize stored, QImageIOHandler::Transformations transformation = {})
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, stored.width() / 4, stored.height() / 4, Qt::red);
    const auto path = platform::Sandbox::tmp() + QLatin1Char('/') + name;
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

QSize sentSize(const QByteArray &jpeg)
{
    // Empty or unreadable data gives a null image and thus 0 x 0, which matches no expected size.
    return QImage::fromData(jpeg, "JPEG").size();
}

TEST(ImagePreparationTest, SizeRuleForPhotoFiles)
{
    const struct { const char *name; QSize photo; QSize sent; } cases[] = {
        {"square fits 850", {1000, 1000}, {850, 850}},
        {"tall and wide scales to 720 wide", {1000, 2000}, {720, 1440}},
        {"tall and narrow is sent whole", {700, 1400}, {700, 1400}},
        {"ratio 1.6 fits 850", {1000, 1600}, {531, 850}},
        {"small photo is not enlarged", {300, 200}, {300, 200}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = writePhoto(QStringLiteral("photo.jpg"), c.photo);
        // With a height twice the width, 1000 x 2000 goes to width 720, and 700 x 1400 is already
        // narrower. At ratio 1.6 the longer side is brought to 850: 1000 * 850 / 1600 = 531.25, so
        // 531.
        EXPECT_EQ(sentSize(THCImageUploadTask::imageDataForAsset(path, false)), c.sent);
    }
}

TEST(ImagePreparationTest, SidewaysPhotoIsSentUpright)
{
    // Stored 2000 x 1000, shown turned right: a tall 1000 x 2000 picture.
    const auto path = writePhoto(QStringLiteral("sideways.jpg"), {2000, 1000}, QImageIOHandler::TransformationRotate90);
    const auto sent = QImage::fromData(THCImageUploadTask::imageDataForAsset(path, false), "JPEG");
    // Shows that the picture is turned before it is measured: 2000 x 1000 as stored would be
    // fitted to 850 x 425.
    EXPECT_EQ(sent.size(), QSize(720, 1440));
    // The stored top-left corner is now at the top right.
    EXPECT_GT(qRed(sent.pixel(sent.width() - 10, 10)), 200);
    // Green is checked as well because white has full red too; the loose limits allow for JPEG
    // losses.
    EXPECT_LT(qGreen(sent.pixel(sent.width() - 10, 10)), 80);
}

TEST(ImagePreparationTest, InMemoryImagesAreEnlargedToTheBox)
{
    QImage image(425, 300, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Doubled to reach the 850 box, whereas a small photo file keeps its size.
    EXPECT_EQ(sentSize(THCImageUploadTask::imageDataForUIImage(image, false)), QSize(850, 600));
    EXPECT_TRUE(THCImageUploadTask::imageDataForUIImage(QImage(), false).isEmpty());
    EXPECT_TRUE(THCImageUploadTask::imageDataForAsset(QStringLiteral("/no/such/file.jpg"), false).isEmpty());
    const auto notAPicture = platform::Sandbox::tmp() + QStringLiteral("/notes.jpg");
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a picture");
    // Closing writes the buffered text out before the file is read; the .jpg name alone must not
    // make it a picture.
    file.close();
    EXPECT_TRUE(THCImageUploadTask::imageDataForAsset(notAPicture, false).isEmpty());
}

TEST(ImagePreparationTest, WatermarkScaleAndPosition)
{
    const auto icon = THCImageUploadTask::watermarkIcon();
    ASSERT_FALSE(icon.isNull());
    const struct { QSize picture; double scale; } cases[] = {{{500, 400}, 0.8}, {{800, 600}, 1.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const auto marked = THCImageUploadTask::addOrbitCampusWatermask(picture);
        ASSERT_EQ(marked.size(), c.picture);
        const int stampW = int(std::lround(icon.width() * c.scale));
        const int stampH = int(std::lround(icon.height() * c.scale));
        // Inside the stamp (10 in from the right and bottom) the picture changed;
        // just outside it, it did not.
        const QPoint inside(c.picture.width() - 10 - stampW / 2, c.picture.height() - 10 - stampH / 2);
        // Relies on the icon painting something other than white at its centre.
        EXPECT_NE(QColor(marked.pixel(inside)), QColor(Qt::white));
        EXPECT_EQ(QColor(marked.pixel(c.picture.width() - 10 - stampW - 3, inside.y())), QColor(Qt::white));
        // Lies 5 in from the corner, within the margin of 10 that stays free.
        EXPECT_EQ(QColor(marked.pixel(c.picture.width() - 5, c.picture.height() - 5)), QColor(Qt::white));
    }
}

TEST(ImagePreparationTest, SchoolServerPhotosAtMost1024)
{
    const auto path = writePhoto(QStringLiteral("portrait.jpg"), {3000, 4000});
    const auto thumbnail = OrbitCampusService::thumbnailForAsset(path, 1080);
    // The longer side is brought to the given limit: 1080 / 4000 = 0.27, and 3000 * 0.27 = 810. A
    // limit of 0 gives a null image.
    EXPECT_EQ(thumbnail.size(), QSize(810, 1080));
    EXPECT_TRUE(OrbitCampusService::thumbnailForAsset(path, 0).isNull());
}

} // namespace
