/*
 * Dims the host window by adding translucent child widgets to it. No pointers are kept: dismissing
 * and counting find the covers again by type among the host's direct children.
 */
#include "ui/CoverView.h"

#include "platform/ui/Overlay.h"

CoverView::CoverView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: rgba(0,0,0,102);"));
    platform::overlay::mark(this);
}

void CoverView::show()
{
    auto *host = platform::overlay::host();
    if (!host)
        return;
    auto *cover = new CoverView(host);
    cover->setGeometry(host->rect());
    // The static show() hides QWidget::show(), so the qualified name is needed to make the widget
    // itself visible.
    cover->QWidget::show();
    cover->raise();
}

void CoverView::dismiss()
{
    auto *host = platform::overlay::host();
    if (!host)
        return;
    const auto covers = host->findChildren<CoverView *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto *cover : covers) {
        // Hidden at once, so count() drops before deleteLater() takes effect.
        cover->hide();
        cover->deleteLater();
    }
}

int CoverView::count()
{
    auto *host = platform::overlay::host();
    if (!host)
        return 0;
    int shown = 0;
    const auto covers = host->findChildren<CoverView *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto *cover : covers)
        shown += cover->isVisible() ? 1 : 0;
    return shown;
}
