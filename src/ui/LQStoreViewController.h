#pragma once

#include "ui/CommonViewController.h"

#include <QPointer>

#include "platform/ui/WebView.h"

// "商城": the maker's mall site in a web view.
class LQStoreViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static const QString kTitle; // "商城"
    // The mall's address, below the school server's main base.
    static const QString kMallPath;

    explicit LQStoreViewController(QWidget *parent = nullptr);
    [[nodiscard]] platform::WebView *webView() const { return m_webView; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<platform::WebView> m_webView;
};
