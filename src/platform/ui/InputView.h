#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace platform {

// What stands in for the keyboard of a field that is picked, not typed: the
// view stands at the foot of its parent while the field holds the focus and
// goes as soon as the focus moves on (another field, the end of editing), as
// the phone swaps a field's input view for the next field's keyboard. The
// view takes no focus itself (a PickerWheel, a DatePicker), so turning it
// keeps the field editing.
class InputView final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHeight = 216;

    // `view` serves `field` from now on; it is hidden until the field is focused.
    static InputView *attach(QWidget *field, QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InputView(QWidget *field, QWidget *view);
    void place();

    QWidget *const m_field;
    QPointer<QWidget> m_view;
};

} // namespace platform
