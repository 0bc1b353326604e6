/*
 * Declares a page controller that needs only a notice id: the caller sets it, then pushes the
 * controller, and loading the view requests the page.
 */
#pragma once

#include "ui/CommonViewController.h"

#include <QUrl>

namespace platform {
class WebView;
} // namespace platform

// "通知详情": the server's page of one system notice.
class LQInformDetailViewController final : public CommonViewController
{
    Q_OBJECT

public:
    explicit LQInformDetailViewController(QWidget *parent = nullptr);

    // Only stores the id; a page already loaded is not requested again.
    void setNoticeId(const QString &noticeId) { m_noticeId = noticeId; }
    [[nodiscard]] QString noticeId() const { return m_noticeId; }
    [[nodiscard]] platform::WebView *webView() const { return m_webView; }
    [[nodiscard]] QUrl pageUrl() const;

    static inline const QString kTitle = QStringLiteral("通知详情");
    static inline const QString kDetailAction = QStringLiteral("notice_getNoticeDetail.action");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_noticeId;
    // Null until viewDidLoad, then a child of this controller.
    platform::WebView *m_webView = nullptr;
};
