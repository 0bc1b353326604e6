#pragma once

#include <QString>

class QColor;
class QLabel;
class QPushButton;
class QWidget;

// What the two live pages (the classroom and the stream player) share of
// their look: picture buttons, white labels and small pictures.
namespace liveroomlook {

// A flat button showing a picture; with `selected` it is checkable and shows
// that picture while checked.
QPushButton *imageButton(QWidget *parent, const QString &normal, const QString &selected = {});
// White plain-text label in the system font of `pixels`.
QLabel *whiteLabel(QWidget *parent, int pixels);
// Paints the view's own background in `colour` (its children keep theirs).
void fill(QWidget *view, const QColor &colour);
// A picture that lets touches through.
QWidget *imageWidget(QWidget *parent, const QString &name);

} // namespace liveroomlook
