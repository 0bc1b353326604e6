#pragma once

#include <QLabel>

namespace platform {

// A one-line plain text too long for its label shows its start and an
// ellipsis, as a phone's label does, instead of being cut off mid-character
// (a right-aligned value would lose its first characters). Wrapped, rich or
// multi-line text is drawn as any label draws it.
class ElidingLabel final : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace platform
