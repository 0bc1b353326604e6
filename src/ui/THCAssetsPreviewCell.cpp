/*
 * Wraps one zoomable page in a reusable collection cell, passing reuse and size changes on to it.
 */
#include "ui/THCAssetsPreviewCell.h"

#include "ui/THCZoomScrollView.h"

const QString THCAssetsPreviewCell::kIdentifier = QStringLiteral("THCAssetsPreviewCell");

THCAssetsPreviewCell::THCAssetsPreviewCell(QWidget *parent)
    : platform::CollectionViewCell(kIdentifier, parent)
    , m_page(new THCZoomScrollView(contentView()))
{
}

void THCAssetsPreviewCell::prepareForReuse()
{
    platform::CollectionViewCell::prepareForReuse();
    m_page->prepareForReuse();
}

void THCAssetsPreviewCell::resizeEvent(QResizeEvent *event)
{
    platform::CollectionViewCell::resizeEvent(event);
    // The page has no layout of its own here, so it must follow the content view on each resize.
    m_page->setGeometry(contentView()->rect());
}
