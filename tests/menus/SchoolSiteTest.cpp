// "我的校园" against a private emulator's school site, on a real X display
// (offscreen the web engine paints no page): the site loads, a link opens a
// page of its own, and a page cannot lead the app anywhere but the web.
#include "menus/LQMySchoolViewController.h"
#include "menus/MenuScreens.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/WebView.h"
#include "service/UserModel.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/LQNavigationController.h"
#include "ui/ShareSheet.h"
#include "ui/THCWebViewController.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <memory>
#include <optional>

namespace {

constexpr int kWait = 30000;

} // namespace

class SchoolSiteTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        static const bool registered = [] {
            registerMenuScreens();
            return true;
        }();
        Q_UNUSED(registered);
    }

    void storeProfile()
    {
        bool done = false;
        UserModel::getCurrentUserInfo([&](const UserModel &) { done = true; },
                                      [&](const platform::Error &) { done = true; });
        ASSERT_SOON(done, kWait);
        ASSERT_TRUE(UserModel::restoreMyself().has_value());
    }
};

TEST_F(SchoolSiteTest, SiteLoadsAndALinkOpensASecondPage)
{
    signIn(kTeacher);
    storeProfile();
    auto *site = new LQMySchoolViewController;
    show(site);
    ASSERT_NE(site->webView(), nullptr);
    EXPECT_TRUE(site->urlStr().endsWith(QStringLiteral("/school_findBySchoolId.action?schoolId=1")));
    ASSERT_SOON(!site->webView()->isLoading() && site->webView()->title().contains(QStringLiteral("幼儿园")), kWait);
    EXPECT_EQ(site->shareUrl(), site->urlStr());
    ASSERT_NE(site->shareButton(), nullptr);

    // The share carries the school's name as every platform's title.
    std::optional<ShareSheet::Request> shared;
    ShareSheet::setPresenter([&shared](const ShareSheet::Request &request, ShareSheet::Finished) { shared = request; });
    QTest::mouseClick(site->shareButton(), Qt::LeftButton);
    ShareSheet::setPresenter({});
    ASSERT_TRUE(shared.has_value());
    const auto school = UserModel::restoreMyself()->stuSchoolAdrIdList.first().schoolName;
    ASSERT_FALSE(school.isEmpty());
    for (const auto &platformKey : shared->platforms)
        EXPECT_EQ(shared->titleFor(platformKey), school) << platformKey.toStdString();
    EXPECT_EQ(shared->link, QUrl(site->urlStr()));

    site->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('about').click()"));
    THCWebViewController *page = nullptr;
    ASSERT_SOON((page = dynamic_cast<THCWebViewController *>(m_nav->topViewController())) != nullptr, kWait);
    EXPECT_TRUE(page->url().contains(QStringLiteral("school_sitePage.action")));
    EXPECT_TRUE(page->showShareItem());
    ASSERT_SOON(page->webView() && page->webView()->title() == QStringLiteral("师资力量"), kWait);
    // The site itself stayed where it was.
    EXPECT_EQ(site->webView()->url().toString(QUrl::FullyEncoded), site->urlStr());
}

// On the small phone the site is longer than the screen and scrolls as a
// phone page does, with no desktop scroll bar (and its arrows) taking a
// strip of the page's width.
TEST_F(SchoolSiteTest, TheSiteScrollsWithoutADesktopScrollBarOnTheSmallScreen)
{
    signIn(kTeacher);
    storeProfile();
    auto *site = new LQMySchoolViewController;
    m_window = std::make_unique<platform::PhoneWindow>(QSize(320, 568));
    m_nav = new LQNavigationController(site);
    m_window->setRootViewController(m_nav);
    m_window->makeKeyAndVisible();
    ASSERT_SOON(!site->webView()->isLoading() && site->webView()->title().contains(QStringLiteral("幼儿园")), kWait);
    const auto answer = std::make_shared<QString>();
    const auto ask = [site, answer] {
        site->webView()->evaluateJavaScript(
            QStringLiteral("(function(){var d=document.documentElement;"
                           "return [d.scrollHeight > window.innerHeight, window.innerWidth - d.clientWidth].join(' ')})()"),
            [answer](const QVariant &value) { *answer = value.toString(); });
        return !answer->isEmpty();
    };
    ASSERT_SOON(ask(), kWait);
    const auto parts = answer->split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 2) << answer->toStdString();
    EXPECT_EQ(parts.at(0), QStringLiteral("true")) << "the site fits the small screen: nothing to scroll";
    EXPECT_EQ(parts.at(1), QStringLiteral("0")) << "a desktop scroll bar takes the page's width";
}

TEST_F(SchoolSiteTest, AWebFrameInsideTheSiteLoadsInPlace)
{
    signIn(kTeacher);
    storeProfile();
    auto *site = new LQMySchoolViewController;
    show(site);
    ASSERT_SOON(!site->webView()->isLoading() && site->webView()->title().contains(QStringLiteral("幼儿园")), kWait);
    // The site embeds one of its own pages, as a school's site does with a map or a video.
    site->webView()->evaluateJavaScript(QStringLiteral(
        "var f = document.createElement('iframe'); f.id = 'inner';"
        "f.src = document.getElementById('enrol').href; document.body.appendChild(f);"));
    // Asked again until the frame's page has its title; answers may come
    // after the test, so they go to a value the test does not own alone.
    const auto frameTitle = std::make_shared<QString>();
    const auto ask = [site, frameTitle] {
        site->webView()->evaluateJavaScript(
            QStringLiteral("(function(){var f=document.getElementById('inner');"
                           "return f && f.contentDocument ? f.contentDocument.title : ''})()"),
            [frameTitle](const QVariant &title) { *frameTitle = title.toString(); });
        return *frameTitle == QStringLiteral("招生详情");
    };
    ASSERT_SOON(ask(), kWait);
    EXPECT_EQ(m_nav->topViewController(), site);
    EXPECT_EQ(m_nav->viewControllers().size(), 1);
}

TEST_F(SchoolSiteTest, PagesLeadOnlyToTheWeb)
{
    signIn(kTeacher);
    storeProfile();
    auto *site = new LQMySchoolViewController;
    show(site);
    for (const char *address : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,hi", "orbit://x"})
        EXPECT_FALSE(site->shouldStartLoad(QUrl(QString::fromUtf8(address)), false)) << address;
    QTest::qWait(200);
    EXPECT_EQ(m_nav->topViewController(), site);
}

TEST_F(SchoolSiteTest, WithoutASchoolThePlaceholderShows)
{
    signIn(kTeacher);
    UserModel::deleteSaveMyself();
    auto *site = new LQMySchoolViewController;
    show(site);
    ASSERT_NE(site->emptyPromptView(), nullptr);
    EXPECT_TRUE(site->emptyPromptView()->isVisible());
    EXPECT_EQ(site->emptyPromptView()->promptContent(), QStringLiteral("暂无园区信息..."));
    EXPECT_EQ(site->shareButton(), nullptr);
    EXPECT_EQ(site->webView(), nullptr);
}

// The site shows no focus ring on its first link: nothing in the page is
// focused until the teacher touches it, also after the app was left for
// another one and came back (the window hands its focus out again then),
// and the ring's colour is nowhere on screen.
TEST_F(SchoolSiteTest, NoLinkOfTheSiteIsFocusedWhenItOpensOrTheAppComesBack)
{
    signIn(kTeacher);
    storeProfile();
    // The home: a scrolling grid of tiles, holding the focus.
    auto *home = new platform::ViewController;
    auto *grid = new QScrollArea(home);
    grid->setGeometry(0, 64, 375, 400);
    show(home);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    grid->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    auto *site = new LQMySchoolViewController;
    m_nav->pushViewController(site, true);
    ASSERT_SOON(!home->isVisible(), kWait);
    ASSERT_SOON(!site->webView()->isLoading() && site->webView()->title().contains(QStringLiteral("幼儿园")), kWait);
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    const auto focused = std::make_shared<QString>();
    const auto ask = [site, focused] {
        site->webView()->evaluateJavaScript(
            QStringLiteral("(function(){var e=document.activeElement;return e ? e.tagName + '#' + e.id : '-'})()"),
            [focused](const QVariant &answer) { *focused = answer.toString(); });
        return !focused->isEmpty();
    };
    // The screen holds the focus itself; the page's own surface gets it
    // from a touch only, never passed along the tab chain.
    EXPECT_EQ(QApplication::focusWidget(), site);
    QTest::qWait(500); // the page repaints after the focus came back
    ASSERT_SOON(ask(), kWait);
    EXPECT_EQ(*focused, QStringLiteral("BODY#"));
    const QImage shown = m_window->grab().toImage();
    int ringPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            ringPixels += c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 90 ? 1 : 0;
        }
    }
    EXPECT_EQ(ringPixels, 0);
}
