#include "ui/TextPlaceholder.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

namespace TextPlaceholder {

void alignTextWith(QTextEdit *textView, const QLabel *placeholder)
{
    placeholder->ensurePolished(); // its font may come from a style sheet
    const QString words = placeholder->text();
    qsizetype spaces = 0;
    while (spaces < words.size() && words.at(spaces).isSpace())
        ++spaces;
    const int wordsX = placeholder->geometry().x() + placeholder->contentsRect().x() + placeholder->margin()
        + QFontMetrics(placeholder->font()).horizontalAdvance(words.left(spaces));
    const int inset = qMax(0, wordsX - qRound(textView->document()->documentMargin()));
    // The area's padding moves its text without moving the label laid over
    // it; the padding shows the area's own ground unless the sheet gives one.
    const QString sheet = textView->styleSheet();
    const QString ground = sheet.contains(QLatin1String("background")) ? QString()
                                                                       : QStringLiteral(" background: palette(base);");
    textView->setStyleSheet(sheet + QStringLiteral(" QTextEdit { padding-left: %1px;%2 }").arg(inset).arg(ground));
}

} // namespace TextPlaceholder
