#include "support/LocalHttpServer.h"

#include "platform/net/ImageCache.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

TEST(ImageNamedTest, FindsDrawingsByTheNamesScreensUse)
{
    const struct { const char *name; QString lookup; QSize points; } cases[] = {
        {"plain name", QStringLiteral("bar_back"), {12, 21}},
        {"written with .png", QStringLiteral("下一步键.png"), {50, 30}},
        {"inside a bundle folder", QStringLiteral("THCPhotoBrowser.bundle/thc_pb_success_icon.png"), {48, 48}},
        {"tab image", QStringLiteral("育儿_icon_on"), {30, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = imageNamed(c.lookup);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.deviceIndependentSize().toSize(), c.points);
    }
    EXPECT_TRUE(imageNamed(QStringLiteral("no_such_image")).isNull());
    EXPECT_TRUE(imageNamed(QStringLiteral("../resources.qrc")).isNull());
}

TEST(ImageViewTest, ShowsThePlaceholderThenTheLoadedImage)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/red.png"), "image/png", pngOf(Qt::red), 200);
    ASSERT_TRUE(server.start());
    ImageCache::shared().clearMemory();
    ImageView view;
    const QImage placeholder = imageNamed(QStringLiteral("teacherholderImage"));
    bool done = false;
    view.setImageWithURL(server.url(QStringLiteral("/red.png")), placeholder,
                         [&](const QImage &, const std::optional<Error> &error) { done = !error; });
    EXPECT_EQ(view.image(), placeholder);
    ASSERT_SOON(done, 10000);
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::red));
}

TEST(ImageViewTest, ALaterImageWinsOverASlowLoad)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/slow.png"), "image/png", pngOf(Qt::blue), 400);
    server.route(QStringLiteral("/fast.png"), "image/png", pngOf(Qt::green));
    ASSERT_TRUE(server.start());
    ImageCache::shared().clearMemory();
    ImageView view;
    bool slowAnswered = false;
    view.setImageWithURL(server.url(QStringLiteral("/slow.png")), {},
                         [&](const QImage &, const std::optional<Error> &) { slowAnswered = true; });
    // A reused cell gets another row's picture before the first one arrives.
    bool fastDone = false;
    view.setImageWithURL(server.url(QStringLiteral("/fast.png")), {},
                         [&](const QImage &, const std::optional<Error> &) { fastDone = true; });
    ASSERT_SOON(fastDone, 10000);
    ASSERT_SOON((server.hits(QStringLiteral("/slow.png"))) == (1), 10000);
    // Wait for the slow answer to reach the cache before judging.
    ASSERT_SOON(!ImageCache::shared().memoryImage(server.url(QStringLiteral("/slow.png"))).isNull(), 10000);
    EXPECT_FALSE(slowAnswered);
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::green));
}

TEST(ImageViewTest, FailedLoadKeepsThePlaceholder)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    ImageView view;
    const QImage placeholder = imageNamed(QStringLiteral("list_empty"));
    std::optional<Error> failure;
    bool done = false;
    view.setImageWithURL(server.url(QStringLiteral("/missing.png")), placeholder,
                         [&](const QImage &, const std::optional<Error> &error) {
                             failure = error;
                             done = true;
                         });
    ASSERT_SOON(done, 10000);
    EXPECT_TRUE(failure.has_value());
    EXPECT_EQ(view.image(), placeholder);
}
