#include "support/LocalHttpServer.h"

#include "platform/ui/WebView.h"

#include <QPointer>
#include <QSignalSpy>
#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

const QByteArray kFirstPage = "<html><head><title>第一页</title></head><body>"
                              "<a id='next' href='/second'>next</a></body></html>";
const QByteArray kSecondPage = "<html><head><title>第二页</title></head><body>2</body></html>";

struct Web
{
    LocalHttpServer server;
    WebView view;
    QList<WebView::NavigationType> asked;
    bool refuseLinks = false;

    Web()
    {
        server.route(QStringLiteral("/first"), "text/html; charset=utf-8", kFirstPage);
        server.route(QStringLiteral("/second"), "text/html; charset=utf-8", kSecondPage);
        if (!server.start())
            ADD_FAILURE() << "the local server did not start";
        view.resize(375, 600);
        view.setNavigationPolicy([this](const QUrl &, WebView::NavigationType type, bool isAppRequest, bool) {
            asked.append(type);
            return isAppRequest || !refuseLinks;
        });
        view.show();
    }

    bool load(const std::function<void()> &start)
    {
        // The engine's first page may be lost while its render process is
        // still starting on a busy machine: that one load is tried again.
        for (int attempt = 0; attempt < (m_started ? 1 : 2); ++attempt) {
            QSignalSpy finished(&view, &WebView::loadFinished);
            start();
            if (finished.wait(20000) && finished.last().value(0).toBool()) {
                m_started = true;
                return true;
            }
        }
        return false;
    }
    bool m_started = false;

    QVariant evaluate(const QString &script)
    {
        // An answer later than the wait must not write into a returned frame.
        struct Answer
        {
            QVariant value;
            bool done = false;
        };
        const auto answer = std::make_shared<Answer>();
        view.evaluateJavaScript(script, [answer](const QVariant &value) {
            answer->value = value;
            answer->done = true;
        });
        if (!QTest::qWaitFor([&] { return answer->done; }, 10000))
            ADD_FAILURE() << "no answer to the script " << script.toStdString();
        return answer->value;
    }
};

} // namespace

TEST(WebViewTest, TitleHistoryAndScriptsOfALocalSite)
{
    Web web;
    ASSERT_TRUE(web.load([&] { web.view.loadRequest(web.server.url(QStringLiteral("/first"))); }));
    ASSERT_SOON((web.view.title()) == (QStringLiteral("第一页")), 10000);
    EXPECT_EQ(web.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("第一页"));
    EXPECT_EQ(web.view.estimatedProgress(), 1.0);
    EXPECT_FALSE(web.view.canGoBack());

    // (A scripted click would add an entry that going back skips, as
    // browsers do without a user's gesture; a second load stands for the tap.)
    ASSERT_TRUE(web.load([&] { web.view.loadRequest(web.server.url(QStringLiteral("/second"))); }));
    ASSERT_SOON((web.view.title()) == (QStringLiteral("第二页")), 10000);
    EXPECT_TRUE(web.view.canGoBack());
    web.view.goBack();
    ASSERT_SOON((web.view.title()) == (QStringLiteral("第一页")), 10000);
}

TEST(WebViewTest, AScriptAskedWhileAPageLoadsAnswersFromThatPage)
{
    Web web;
    ASSERT_TRUE(web.load([&] { web.view.loadRequest(web.server.url(QStringLiteral("/second"))); }));
    // Asked at once, before the engine has even begun the new page: the
    // answer is the new page's, not the one being replaced.
    web.view.loadRequest(web.server.url(QStringLiteral("/first")));
    EXPECT_EQ(web.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("第一页"));
    web.view.loadHTMLString(QStringLiteral("<html><head><title>扫描结果</title></head><body>x</body></html>"));
    EXPECT_EQ(web.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("扫描结果"));

    // A refused load never begins: a script held for it runs on the page shown.
    web.view.setNavigationPolicy([](const QUrl &url, WebView::NavigationType, bool, bool) {
        return url.path() != QLatin1String("/second");
    });
    web.view.loadRequest(web.server.url(QStringLiteral("/second")));
    EXPECT_EQ(web.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("扫描结果"));
}

TEST(WebViewTest, PolicyHookCanRefuseALinkInThePage)
{
    Web web;
    ASSERT_TRUE(web.load([&] { web.view.loadRequest(web.server.url(QStringLiteral("/first"))); }));
    web.refuseLinks = true;
    web.asked.clear();
    web.view.evaluateJavaScript(QStringLiteral("document.getElementById('next').click()"));
    ASSERT_SOON(web.asked.contains(WebView::NavigationType::LinkClicked), 5000);
    // An allowed load finishing after it shows the refused one never went out.
    ASSERT_TRUE(web.load([&] { web.view.loadRequest(web.server.url(QStringLiteral("/first"))); }));
    EXPECT_EQ(web.server.hits(QStringLiteral("/second")), 0);
    EXPECT_EQ(web.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("第一页"));
}

TEST(WebViewTest, HtmlStringShowsItsTitleAndHookCanRefuse)
{
    Web web;
    EXPECT_TRUE(web.load([&] {
        web.view.loadHTMLString(QStringLiteral("<html><head><title>扫描结果</title></head><body><div>ABC</div></body></html>"));
    }));
    ASSERT_SOON((web.evaluate(QStringLiteral("document.title")).toString()) == (QStringLiteral("扫描结果")), 10000);
    EXPECT_EQ(web.evaluate(QStringLiteral("document.body.innerText")).toString(), QStringLiteral("ABC"));

    web.view.setNavigationPolicy([](const QUrl &url, WebView::NavigationType, bool, bool) {
        return url.path() != QLatin1String("/second");
    });
    web.view.loadRequest(web.server.url(QStringLiteral("/second")));
    // A later allowed load finishing shows the refused one never went out.
    ASSERT_TRUE(web.load([&] { web.view.loadRequest(web.server.url(QStringLiteral("/first"))); }));
    EXPECT_EQ(web.server.hits(QStringLiteral("/second")), 0);
}

TEST(WebViewTest, ScriptAnswerPendingWhenTheScreenGoesReachesNoOne)
{
    // A screen owns its web view and guards its answers with a QPointer to
    // itself, which still reads as alive while the screen's children go.
    auto *screen = new QWidget;
    auto *view = new WebView(screen);
    screen->resize(375, 600);
    view->resize(375, 600);
    screen->show();
    QSignalSpy finished(view, &WebView::loadFinished);
    view->loadHTMLString(QStringLiteral("<html><head><title>t</title></head><body>x</body></html>"));
    ASSERT_TRUE(finished.wait(20000));

    QPointer<QWidget> guard(screen);
    int answersToAGoneScreen = 0;
    view->evaluateJavaScript(QStringLiteral("document.title"), [guard, &answersToAGoneScreen](const QVariant &) {
        if (guard)
            ++answersToAGoneScreen;
    });
    delete screen;
    EXPECT_EQ(answersToAGoneScreen, 0);
}
