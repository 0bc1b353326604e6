// The app tour's picture of the web page screen shows the page itself, not
// only its bar: the tour runs under Xvfb, where the web engine draws.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppTourPictureTest, TheWebPageStopShowsThePageText)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString stop = QStringLiteral("widgets-web-page-scan-result");
    QProcess tour;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // On an X display the GL driver the web engine loads keeps allocations
    // to exit and is unloaded before a sanitizer build's leak check, which
    // then reports them as ours from an unknown module (as for the web view
    // tests under Xvfb).
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
    tour.setProcessEnvironment(environment);
    tour.setProcessChannelMode(QProcess::MergedChannels);
    tour.start(QStringLiteral(ORBIT_XVFB_RUN),
               {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                QStringLiteral(ORBIT_APP_TOUR), QStringLiteral("--out"), out.path(), stop});
    ASSERT_TRUE(tour.waitForFinished(240000)) << "the tour did not finish";
    const QByteArray log = tour.readAll();
    ASSERT_EQ(tour.exitCode(), 0) << log.toStdString();

    const QImage picture(out.filePath(stop + QStringLiteral(".png")));
    ASSERT_FALSE(picture.isNull()) << log.toStdString();
    // The page's lines sit just under the bar; a page left blank is all white
    // there, and one not drawn yet all black.
    int dark = 0;
    int light = 0;
    const int top = picture.height() / 10;
    const int bottom = picture.height() / 3;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            dark += qGray(picture.pixel(x, y)) < 100;
            light += qGray(picture.pixel(x, y)) > 200;
        }
    }
    EXPECT_GT(dark, 300) << "no page text in the picture";
    EXPECT_GT(light, (bottom - top) * picture.width() / 2) << "no page drawn in the picture";
}
