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
    // The area's padding moves its text without moving the label laid over it.
    textView->setStyleSheet(textView->styleSheet() + QStringLiteral(" QTextEdit { padding-left: %1px; }").arg(inset));
}

} // namespace TextPlaceholder
