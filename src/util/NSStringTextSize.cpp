/*
 * Measures text with QFontMetricsF inside a box of limited or practically endless width, then
 * rounds the wanted side up so the text isn't cut off by a fraction.
 */
#include "util/NSStringTextSize.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

constexpr double kUnlimited = 1.0e7; // large enough for any text, small enough for Qt's layout

int flagsFor(NSStringTextSize::LineBreakMode mode)
{
    return mode == NSStringTextSize::LineBreakMode::CharWrapping ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
}

QSizeF measure(const QString &text, const QFont &font, NSStringTextSize::LineBreakMode mode, double maxWidth)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    const QFontMetricsF metrics(font);
    // Zero, negative, infinite and NaN widths all mean no limit; NaN fails the first comparison.
    const double width = (maxWidth > 0 && std::isfinite(maxWidth)) ? std::min(maxWidth, kUnlimited) : kUnlimited;
    return metrics.boundingRect(QRectF(0, 0, width, kUnlimited), flagsFor(mode), text).size();
}

} // namespace

double NSStringTextSize::textSizeWithFont(const QString &text, const QFont &font, LineBreakMode mode,
                                          double maxWidth)
{
    // The result is the height of the wrapped text, not its width: 33.2 becomes 34.
    return std::ceil(measure(text, font, mode, maxWidth).height());
}

double NSStringTextSize::textWidthWithFont(const QString &text, const QFont &font)
{
    return textWidthWithFont(text, font, LineBreakMode::WordWrapping);
}

double NSStringTextSize::textWidthWithFont(const QString &text, const QFont &font, LineBreakMode mode)
{
    // With no width limit, lines end just at breaks in the text itself, so this is the widest
    // line's width.
    return std::ceil(measure(text, font, mode, kUnlimited).width());
}
