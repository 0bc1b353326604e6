#pragma once

#include "platform/ui/ReusableCell.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

// One item of a grid. Subclasses put their widgets into contentView().
class CollectionViewCell : public ReusableCell
{
    Q_OBJECT

public:
    explicit CollectionViewCell(const QString &reuseIdentifier = {}, QWidget *parent = nullptr);

    using ReusableCell::setReuseIdentifier;
    // Owned; drawn behind the content, and the selected one while selected.
    void setBackgroundView(QWidget *view);
    void setSelectedBackgroundView(QWidget *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void selectionLookChanged() override;

private:
    void placeBackground(QPointer<QWidget> &slot, QWidget *view);

    QPointer<QWidget> m_backgroundView;
    QPointer<QWidget> m_selectedBackgroundView;
};

} // namespace platform
