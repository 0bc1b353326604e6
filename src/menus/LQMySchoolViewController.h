#pragma once

#include "platform/ui/WebView.h"
#include "ui/CommonViewController.h"
#include "ui/LQEmptyPromptView.h"

#include <QPointer>
#include <QPushButton>
#include <QUrl>

// "我的校园": the web site the school server keeps for the user's school.
// Links inside it open in a page of their own, never in place of the site.
class LQMySchoolViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("我的校园");
    static inline const QString kEmptyPrompt = QStringLiteral("暂无园区信息...");
    static inline const QString kShareSuccess = QStringLiteral("已分享成功");

    explicit LQMySchoolViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::WebView *webView() const { return m_webView; }
    [[nodiscard]] LQEmptyPromptView *emptyPromptView() const { return m_emptyPromptView; }
    [[nodiscard]] QPushButton *shareButton() const { return m_shareButton; }
    [[nodiscard]] QString urlStr() const { return m_urlStr; }
    [[nodiscard]] QString shareUrl() const { return m_shareUrl; }

    // The web view's load policy: the site page and the web frames inside a
    // page in place, other web addresses in a page of their own, anything
    // else refused.
    bool shouldStartLoad(const QUrl &url, bool isAppRequest, bool isMainFrame = true);
    void share();
    void didFinishShare(int responseCode, const QString &firstPlatformKey);
    // The share text for the school's name.
    [[nodiscard]] static QString shareText(const QString &schoolName);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openPage(const QUrl &url);

    QPointer<platform::WebView> m_webView;
    QPointer<LQEmptyPromptView> m_emptyPromptView;
    QPointer<QPushButton> m_shareButton;
    QString m_urlStr;
    QString m_shareUrl;
    QString m_schoolName;
};
