#pragma once

#include "platform/ui/CollectionViewCell.h"

class THCZoomScrollView;

// One page of the asset preview: a zoomable page filling the cell.
class THCAssetsPreviewCell final : public platform::CollectionViewCell
{
    Q_OBJECT

public:
    static const QString kIdentifier; // "THCAssetsPreviewCell"

    explicit THCAssetsPreviewCell(QWidget *parent = nullptr);
    [[nodiscard]] THCZoomScrollView *page() const { return m_page; }
    void prepareForReuse() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    THCZoomScrollView *const m_page;
};
