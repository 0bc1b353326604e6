#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace platform {

// What the alert and the action sheet share: titled buttons over a dimmed
// cover of the key window, a tag, a block and a delegate told of the choice,
// and one dismissal, after which the widget deletes itself. Openers keep no
// reference.
class ChoiceOverlay : public QWidget
{
    Q_OBJECT

public:
    ~ChoiceOverlay() override;

    void show();
    // Closes as if that button was chosen, without telling the block or
    // the delegate's "clicked" (as on the phone).
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int numberOfButtons() const { return int(m_buttonTitles.size()); }
    [[nodiscard]] QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelIndex; }

    // The button widget of `index` (null before show()); a test clicks it.
    [[nodiscard]] QAbstractButton *buttonAtIndex(int index) const { return m_buttons.value(index); }
    // Presses button `index` exactly as a tap would.
    void clickButtonAtIndex(int index);

protected:
    enum class Event { Clicked, WillDismiss, DidDismiss };

    explicit ChoiceOverlay(const QString &title);

    // The block form's callback; it receives the overlay as its own type.
    template <class Overlay>
    void setClicked(std::function<void(Overlay *, int)> clicked)
    {
        m_clicked = {};
        if (clicked) {
            m_clicked = [overlay = static_cast<Overlay *>(this), clicked = std::move(clicked)](int index) {
                clicked(overlay, index);
            };
        }
    }
    // Appends the given titles, skipping null ones.
    void appendButtonTitles(const QStringList &titles);
    // Runs the block, then the delegate, and stops as soon as either of them
    // deletes the overlay; the first call wins, later ones do nothing.
    void finish(int buttonIndex, bool tellClicked);

    [[nodiscard]] bool hasShown() const { return m_shown; }
    [[nodiscard]] bool isShowing() const { return m_shown && !m_dismissed; }
    // Overlays of one kind that are showing, oldest first.
    template <class Overlay>
    [[nodiscard]] static QList<Overlay *> showing()
    {
        QList<Overlay *> result;
        for (auto *overlay : showingOverlays()) {
            if (auto *one = qobject_cast<Overlay *>(overlay))
                result.append(one);
        }
        return result;
    }
    // The one of that kind in front, or null.
    template <class Overlay>
    [[nodiscard]] static Overlay *inFront()
    {
        const auto overlays = showing<Overlay>();
        return overlays.isEmpty() ? nullptr : overlays.last();
    }

    // Makes the buttons (and whatever else shows) once the cover has its size.
    virtual void build() = 0;
    virtual void didShow() {}
    // The covered window changed size, and the cover with it.
    virtual void coverResized() {}
    virtual void tellDelegate(Event event, int buttonIndex) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

    QString m_title;
    QStringList m_buttonTitles;
    QList<QAbstractButton *> m_buttons;
    int m_cancelIndex = -1;

private:
    [[nodiscard]] static QList<ChoiceOverlay *> showingOverlays();

    std::function<void(int buttonIndex)> m_clicked;
    int m_tag = 0;
    bool m_shown = false;
    bool m_dismissed = false;
};

} // namespace platform
