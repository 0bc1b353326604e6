#include "support/LocalHttpServer.h"
#include "support/PictureBytes.h"

#include "platform/net/ImageCache.h"
#include "platform/ui/FontWarmup.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/PixelFont.h"
#include "platform/ui/ViewController.h"

#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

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

// A picture without a see-through pixel comes opaque, so that neither the
// main thread's QPixmap::fromImage nor the paint has to look for one; one
// with transparent pixels keeps them.
TEST(ImageNamedTest, OpaquePicturesComeWithoutAnAlphaChannel)
{
    const struct { const char *name; QString lookup; bool opaque; QPoint at; QColor colour; } cases[] = {
        {"a background picture", QStringLiteral("londing_talvern_bg"), true, {0, 0}, QColor(0xe9, 0xef, 0xe4)},
        {"a tab icon", QStringLiteral("育儿_icon_on"), false, {0, 0}, QColor(Qt::transparent)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = imageNamed(c.lookup);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.hasAlphaChannel(), !c.opaque);
        const auto pixel = image.pixelColor(c.at * image.devicePixelRatio());
        EXPECT_EQ(pixel.alpha(), c.colour.alpha());
        if (c.opaque)
            EXPECT_EQ(pixel.rgb(), c.colour.rgb());
        EXPECT_EQ(QPixmap::fromImage(image).hasAlphaChannel(), !c.opaque);
    }
}

// Start-up draws the first screen's pictures on a worker while the main
// thread builds it: whoever comes second must get the same picture, drawn once.
TEST(ImageNamedTest, APrefetchAndTheMainThreadDrawEachPictureOnce)
{
    std::atomic<int> draws{0};
    QSemaphore started;
    QSemaphore release;
    const auto key = QStringLiteral("test: a slow drawing");
    const auto slow = [&]() -> QImage {
        ++draws;
        started.release();
        release.acquire();
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        return image;
    };
    const auto names = QStringList{QStringLiteral("bar_back"), QStringLiteral("云苑_icon_on"),
                                   QStringLiteral("no_such_image_either")};
    QList<ImageToDraw> images{{key, slow}};
    for (const auto &name : names)
        images.append({name, {}});
    prefetchImages(images);

    // The worker is inside the slow drawing: asking for it waits for that
    // one instead of drawing it again.
    ASSERT_TRUE(started.tryAcquire(1, 10000));
    auto asked = std::async(std::launch::async, [&] { return drawnImage(key, slow); });
    EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    release.release();
    const QImage got = asked.get();
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.pixelColor(0, 0), QColor(Qt::magenta));
    EXPECT_EQ(draws.load(), 1);
    EXPECT_EQ(drawnImage(key, slow), got);
    EXPECT_EQ(draws.load(), 1);

    // Named pictures are kept once drawn, whoever drew them; a missing one
    // stays missing for the prefetch as for the caller.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    const QImage back = imageNamed(names[0]);
    EXPECT_EQ(back.deviceIndependentSize().toSize(), QSize(12, 21));
    EXPECT_EQ(imageNamed(names[0]).cacheKey(), back.cacheKey());
    EXPECT_FALSE(imageNamed(names[1]).isNull());
    EXPECT_TRUE(imageNamed(names[2]).isNull());
}

TEST(ImageNamedTest, ManyThreadsAskingAtOnceGetOneDrawing)
{
    std::atomic<int> draws{0};
    const auto key = QStringLiteral("test: drawn by many");
    const auto draw = [&] {
        ++draws;
        QThread::msleep(50);
        QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::cyan);
        return image;
    };
    std::vector<std::future<QImage>> asked;
    for (int i = 0; i < 8; ++i)
        asked.push_back(std::async(std::launch::async, [&] { return drawnImage(key, draw); }));
    for (auto &one : asked)
        EXPECT_EQ(one.get().pixelColor(0, 0), QColor(Qt::cyan));
    EXPECT_EQ(draws.load(), 1);
}

TEST(FontWarmupTest, WarmsBesideTheMainThreadAndEndsWhenAskedOrDropped)
{
    const QString sample = QStringLiteral("云苑 Ab");
    const int width = QFontMetrics(QFont()).horizontalAdvance(sample);
    {
        FontWarmup fonts;
        fonts.warm(sample);
        fonts.finish();
        fonts.finish(); // twice is harmless
    }
    // Never told what to warm: it must still end, not wait for a sample.
    QElapsedTimer clock;
    clock.start();
    {
        FontWarmup unused;
    }
    {
        FontWarmup late;
        late.finish();
        late.warm(sample); // after finish: ignored
    }
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(QFontMetrics(QFont()).horizontalAdvance(sample), width);
}

TEST(FontWarmupTest, TheSystemFontIsChineseAndAUsersOwnLanguageStays)
{
    // Test programs start as the app does.
    const QString family = QFontInfo(QFont()).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) << qPrintable(family);

    const QByteArray started = qgetenv("FC_LANG");
    qputenv("FC_LANG", "fr");
    matchFontsForChinese();
    EXPECT_EQ(qgetenv("FC_LANG"), QByteArray("fr"));
    qunsetenv("FC_LANG");
    matchFontsForChinese();
    EXPECT_EQ(qgetenv("FC_LANG"), QByteArray("zh-cn"));
    qputenv("FC_LANG", started);
}

// Text is drawn unhinted in every font a screen makes: the default font, the
// platform's sized fonts and a font made from a family alone, once set on a
// widget.
TEST(FontWarmupTest, EveryFontAScreenMakesIsUnhinted)
{
    // Test programs start as the app does.
    EXPECT_EQ(QFont().hintingPreference(), QFont::PreferNoHinting);
    EXPECT_EQ(pixelFont(13, true).hintingPreference(), QFont::PreferNoHinting);
    QLabel label;
    label.setFont(QFont(QFontInfo(QFont()).family(), 20));
    EXPECT_EQ(label.font().hintingPreference(), QFont::PreferNoHinting);
}

namespace {

// What a configuration makes of the app's usual request for text: how many
// fonts it lists, the request once its rules have run, the file it picks.
struct FontChoice
{
    int fonts = -1;
    std::string request;
    std::string file;
};

FontChoice fontChoiceOf(FcConfig *config)
{
    FontChoice choice;
    const FcFontSet *fonts = FcConfigGetFonts(config, FcSetSystem);
    choice.fonts = fonts ? fonts->nfont : 0;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif:lang=zh-cn:pixelsize=15"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcChar8 *request = FcNameUnparse(pattern);
    choice.request = reinterpret_cast<const char *>(request);
    FcStrFree(request);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(config, pattern, &result)) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            choice.file = reinterpret_cast<const char *>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return choice;
}

} // namespace

// The start-up's reading of the font configuration gives what fontconfig's own
// start-up gives, for the system's configuration and for one named by
// FONTCONFIG_FILE, and leaves the ones fontconfig would mend to it.
TEST(FontWarmupTest, TheConfigurationReadIsTheOneFontconfigWouldRead)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray started = qgetenv("FONTCONFIG_FILE");
    const bool wasSet = qEnvironmentVariableIsSet("FONTCONFIG_FILE");
    const auto restore = [&] {
        if (wasSet)
            qputenv("FONTCONFIG_FILE", started);
        else
            qunsetenv("FONTCONFIG_FILE");
    };
    const auto restored = qScopeGuard(restore);

    FcConfig *usual = FcInitLoadConfigAndFonts();
    const FontChoice system = fontChoiceOf(usual);
    FcConfigDestroy(usual);
    ASSERT_GT(system.fonts, 0);
    ASSERT_FALSE(system.file.empty());

    // One of the system's fonts in a folder of its own.
    const QString fonts = home.filePath(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir().mkpath(fonts));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(system.file),
                            fonts + QLatin1Char('/') + QFileInfo(QString::fromStdString(system.file)).fileName()));
    const auto configuration = [&](const QByteArray &body) {
        const QString path = home.filePath(QStringLiteral("fonts-%1.conf").arg(qHash(body)));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        return path.toLocal8Bit();
    };
    const QByteArray folders = "<dir>" + fonts.toUtf8() + "</dir>";
    const QByteArray cache = "<cachedir>" + home.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir>";

    const struct
    {
        const char *name;
        QByteArray file; // empty: the system's configuration
        bool readHere;
    } cases[] = {
        {"the system's configuration", {}, true},
        {"a configuration of its own", configuration("<fontconfig>" + folders + cache + "</fontconfig>"), true},
        {"no cache directory", configuration("<fontconfig>" + folders + "</fontconfig>"), false},
        {"a file that is not one", configuration("<fontconfig><dir>"), false},
        {"a file that is not there", home.filePath(QStringLiteral("none.conf")).toLocal8Bit(), false},
    };
    for (const auto &one : cases) {
        SCOPED_TRACE(one.name);
        if (one.file.isEmpty())
            restore();
        else
            qputenv("FONTCONFIG_FILE", one.file);
        FcConfig *read = loadFontConfiguration();
        EXPECT_EQ(read != nullptr, one.readHere);
        if (!read)
            continue;
        FcConfig *usualRead = FcInitLoadConfigAndFonts();
        const FontChoice got = fontChoiceOf(read);
        const FontChoice expected = fontChoiceOf(usualRead);
        EXPECT_EQ(got.fonts, expected.fonts);
        EXPECT_EQ(got.request, expected.request);
        EXPECT_EQ(got.file, expected.file);
        FcConfigDestroy(usualRead);
        FcConfigDestroy(read);
    }
}

namespace {

// Notes whether the font configuration had been read when its view was built.
class ScreenBuiltAfter final : public ViewController
{
public:
    explicit ScreenBuiltAfter(const std::atomic<bool> &configured)
        : m_configured(configured)
    {
    }
    std::optional<bool> configuredWhenBuilt;

protected:
    void viewDidLoad() override { configuredWhenBuilt = m_configured.load(); }

private:
    const std::atomic<bool> &m_configured;
};

} // namespace

// A screen built while the warm-up still reads the configuration would make
// the toolkit read all of it a second time on the main thread.
TEST(FontWarmupTest, TheWindowsFirstScreenIsBuiltOnceTheConfigurationIsRead)
{
    std::atomic<bool> configured = false;
    QElapsedTimer clock;
    clock.start();
    FontWarmup fonts([&configured] {
        QThread::msleep(300);
        configured = true;
    });
    PhoneWindow window;
    auto *screen = new ScreenBuiltAfter(configured);
    window.setRootViewController(screen);
    ASSERT_TRUE(screen->configuredWhenBuilt.has_value());
    EXPECT_TRUE(*screen->configuredWhenBuilt);
    EXPECT_GE(clock.elapsed(), 250);
    fonts.finish();

    // With the configuration read, and with no warm-up at all, nothing waits.
    for (const bool warmedUp : {true, false}) {
        SCOPED_TRACE(warmedUp ? "read by a warm-up" : "no warm-up");
        std::optional<FontWarmup> done;
        if (warmedUp) {
            done.emplace([] {});
            FontWarmup::awaitConfiguration();
        }
        clock.restart();
        auto *next = new ScreenBuiltAfter(configured);
        window.setRootViewController(next);
        EXPECT_TRUE(next->configuredWhenBuilt.has_value());
        EXPECT_LT(clock.elapsed(), 200);
    }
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


// A view given the size it draws at holds a picture of about that size (at
// the screen's pixel ratio), never larger than the one sent; a view without
// one, showing the same address, still holds the whole picture.
TEST(ImageViewTest, AViewGivenItsShownSizeHoldsAPictureOfAboutThatSize)
{
    LocalHttpServer server;
    server.route(QStringLiteral("/cover.jpg"), "image/jpeg", jpegOf(QSize(640, 400), Qt::darkCyan));
    ASSERT_TRUE(server.start());
    ImageCache::shared().clearMemory();
    const auto url = server.url(QStringLiteral("/cover.jpg"));
    const struct
    {
        QSize shown;
        QSize decode; // empty: the view keeps the whole picture
        QSize least;
        QSize most;
    } cases[] = {
        {{100, 60}, {100, 60}, {100, 60}, {200, 120}},
        {{60, 100}, {60, 100}, {60, 100}, {320, 200}}, // filled by cropping: covers the box
        {{1000, 1000}, {1000, 1000}, {640, 400}, {640, 400}},
        {{100, 60}, {}, {640, 400}, {640, 400}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 decode %3x%4")
                         .arg(c.shown.width()).arg(c.shown.height())
                         .arg(c.decode.width()).arg(c.decode.height()).toStdString());
        ImageView view;
        view.resize(c.shown);
        view.setDecodeSize(c.decode);
        const qreal ratio = view.devicePixelRatioF();
        bool done = false;
        view.setImageWithURL(url, {}, [&](const QImage &, const std::optional<Error> &error) { done = !error; });
        ASSERT_SOON(done, 10000);
        const QSize held = view.image().size();
        EXPECT_GE(held.width(), qMin(640, qRound(c.least.width() * ratio)));
        EXPECT_GE(held.height(), qMin(400, qRound(c.least.height() * ratio)));
        EXPECT_LE(held.width(), qMin(640, qRound(c.most.width() * ratio)));
        EXPECT_LE(held.height(), qMin(400, qRound(c.most.height() * ratio)));
        EXPECT_NEAR(double(held.width()) / held.height(), 1.6, 0.05);
        EXPECT_EQ(view.image().pixelColor(held.width() / 2, held.height() / 2).rgb() & 0xF0F0F0,
                  QColor(Qt::darkCyan).rgb() & 0xF0F0F0);
    }
    EXPECT_EQ(ImageCache::shared().memoryImage(url).size(), QSize(640, 400));
}
