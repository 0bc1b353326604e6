#pragma once

#include "ui/BaseViewController.h"
#include "ui/ShareSheet.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform {
class WebView;
}

// One web page inside the app: an address, an HTML string or a scanned
// text. The back item steps back through the page's own history first and
// then offers "关闭"; a thin green bar under the navigation bar follows the
// loading. Only http(s) addresses are opened; scanned text is shown as text.
class THCWebViewController final : public BaseViewController
{
    Q_OBJECT

public:
    static const QString kCloseTitle;        // "关闭"
    static const QString kScanTitle;         // "扫描结果"
    static const QString kShareSuccess;      // "已分享成功"
    static const QString kShareFallbackText; // "我在岚河云苑（最专业幼儿园教育互动云平台）上分享了链接:%1"
    static const QString kTimelineKey;       // "wxtimeline"
    static constexpr int kProgressHeight = 3;

    using ShareRequest = ShareSheet::Request;
    using ShareSheetHook = std::function<void(THCWebViewController *screen, const ShareRequest &request)>;
    // Replaces the page's share sheet (tests, or a kit of another kind).
    static void setShareSheet(ShareSheetHook sheet);

    explicit THCWebViewController(QWidget *parent = nullptr);
    ~THCWebViewController() override;

    [[nodiscard]] platform::WebView *webView();
    [[nodiscard]] QString url() const { return m_url; }
    // A page address; anything but http(s) is refused and not loaded.
    void setUrl(const QString &url);
    void setUrl(const QUrl &url);
    void setHtml(const QString &html);
    // The text is escaped: it is shown, never run.
    void setContentString(const QString &text);

    [[nodiscard]] bool showWebTitle() const { return m_showWebTitle; }
    void setShowWebTitle(bool show) { m_showWebTitle = show; }
    [[nodiscard]] bool showShareItem() const { return m_showShareItem; }
    void setShowShareItem(bool show) { m_showShareItem = show; }
    [[nodiscard]] bool shouldGoBack() const { return m_shouldGoBack; }
    void setShouldGoBack(bool goBack) { m_shouldGoBack = goBack; }
    void setDissmissAction(std::function<void(THCWebViewController *)> action) { m_dissmissAction = std::move(action); }

    [[nodiscard]] qreal progress() const { return m_progress; }
    [[nodiscard]] QWidget *progressView() const { return m_progressView; }
    [[nodiscard]] bool isCloseItemShown() const { return m_closeShown; }

    void closeItemAction();
    void shareButtonAction();
    // The share kit's report of a finished share; only a WeChat-timeline
    // share with code 200 shows the toast.
    void didFinishShare(int responseCode, const QString &firstPlatformKey);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    void backAction();
    void openShareSheet(const ShareRequest &request);
    void showLeftCloseItem();
    void setProgress(qreal progress);
    void placeProgressView();
    void placeWebView();

    QPointer<platform::WebView> m_webView;
    QPointer<QWidget> m_progressView;
    QString m_url;
    std::function<void(THCWebViewController *)> m_dissmissAction;
    qreal m_progress = 0;
    bool m_showWebTitle = false;
    bool m_showShareItem = false;
    bool m_shouldGoBack = false;
    bool m_closeShown = false;
};
