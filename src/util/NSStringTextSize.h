#pragma once

#include <QFont>
#include <QString>

// Measured text, rounded up to whole points.
class NSStringTextSize final
{
public:
    NSStringTextSize() = delete;

    // In the platform's numbering; the truncating modes still wrap by words.
    enum class LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };

    [[nodiscard]] static double textSizeWithFont(const QString &text, const QFont &font, LineBreakMode mode,
                                                 double maxWidth);
    [[nodiscard]] static double textWidthWithFont(const QString &text, const QFont &font);
    [[nodiscard]] static double textWidthWithFont(const QString &text, const QFont &font, LineBreakMode mode);
};
