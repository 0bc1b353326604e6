#pragma once

#include "ui/CommonViewController.h"

#include <QUrl>

namespace platform {
class WebView;
} // namespace platform

// "园方动态": the school's news page of the server; back returns to the
// start page after a link was followed, and leaves from the start page.
class LQSchoolNoticeViewController final : public CommonViewController
{
    Q_OBJECT

public:
    explicit LQSchoolNoticeViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::WebView *webView() const { return m_webView; }
    [[nodiscard]] QString currentPath() const { return m_currentPath; }
    [[nodiscard]] QUrl startUrl() const { return m_startUrl; }
    [[nodiscard]] bool isPromptShown() const;

    void addWebview();
    void goBack() override;

    static inline const QString kTitle = QStringLiteral("园方动态");
    static inline const QString kNewsAction = QStringLiteral("notice_getNoticeBySchoolId.action");
    static inline const QString kEmpty = QStringLiteral("暂无通知信息...");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    platform::WebView *m_webView = nullptr;
    QWidget *m_emptyPromptView = nullptr;
    QString m_currentPath;
    QUrl m_startUrl;
};
