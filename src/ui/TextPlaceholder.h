#pragma once

class QLabel;
class QTextEdit;

// The composers' text areas show their placeholder as a label laid over the
// area, its words a space in from the label's edge.
namespace TextPlaceholder {

// Starts the text typed into `textView` where the placeholder's words start,
// so the first character does not jump left as the placeholder goes.
void alignTextWith(QTextEdit *textView, const QLabel *placeholder);

} // namespace TextPlaceholder
