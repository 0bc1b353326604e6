#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;
class QVariantAnimation;

namespace platform {

// How a text toast looks and how long it stays.
struct ToastOptions
{
    int durationMs = 1500;
    int fontSize = 15;
    int margin = 10;
    qreal cornerRadius = 5;
    QColor color{0, 0, 0, 178}; // black at alpha 0.7
    bool takesTouches = false;
    qreal yOffset = 0;
};

// A display over one view: a spinner, a progress pie or ring, a custom view
// or text alone, with a label and a details label. Several may be shown on
// one view at once; each covers the view and, while it takes touches, keeps
// taps from the widgets below.
class ProgressHUD final : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { Indeterminate, Determinate, AnnularDeterminate, CustomView, Text };

    explicit ProgressHUD(QWidget *view);
    ~ProgressHUD() override;

    static ProgressHUD *showHUDAddedTo(QWidget *view, bool animated);
    // Hides the newest HUD of `view`; false when there is none.
    static bool hideHUDForView(QWidget *view, bool animated);
    static int hideAllHUDsForView(QWidget *view, bool animated);
    [[nodiscard]] static ProgressHUD *HUDForView(QWidget *view);
    [[nodiscard]] static QList<ProgressHUD *> allHUDsForView(QWidget *view);
    // Every HUD now shown, oldest first (for tests: "which toast is up?").
    [[nodiscard]] static QList<ProgressHUD *> visibleHUDs();

    // A text toast over `view` that hides and removes itself.
    static ProgressHUD *toast(QWidget *view, const QString &text, const ToastOptions &options = {});

    [[nodiscard]] Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    [[nodiscard]] QString labelText() const { return m_labelText; }
    void setLabelText(const QString &text);
    [[nodiscard]] QString detailsLabelText() const { return m_detailsText; }
    void setDetailsLabelText(const QString &text);
    void setLabelFont(const QFont &font);
    void setDetailsLabelFont(const QFont &font);
    void setMargin(int margin);
    void setCornerRadius(qreal radius);
    // Colour of the box (black at alpha 0.8 by default).
    void setColor(const QColor &color);
    // Alpha of a black box, the older way to say the same.
    void setOpacity(qreal opacity);
    void setDimBackground(bool dim);
    [[nodiscard]] bool takesTouches() const { return m_takesTouches; }
    void setTakesTouches(bool takes);
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }
    [[nodiscard]] qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    // Owned by the HUD.
    void setCustomView(QWidget *view);
    void setYOffset(qreal offset);
    void setMinSize(const QSize &size);
    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, int afterDelayMs);
    [[nodiscard]] bool isShown() const { return m_shown; }
    // Where the box is drawn (for tests and layout checks).
    [[nodiscard]] QRect boxRect() const;

signals:
    void hidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeTo(qreal target, std::function<void()> done);
    void finishHide();
    [[nodiscard]] QSize indicatorSize() const;

    Mode m_mode = Mode::Indeterminate;
    QString m_labelText;
    QString m_detailsText;
    QFont m_labelFont;
    QFont m_detailsFont;
    QColor m_color{0, 0, 0, 204};
    QPointer<QWidget> m_customView;
    std::function<void()> m_completion;
    QTimer *const m_spinTimer;
    QTimer *const m_hideTimer;
    QVariantAnimation *m_fade = nullptr;
    QSize m_minSize;
    qreal m_opacityLevel = 0;
    qreal m_progress = 0;
    qreal m_cornerRadius = 10;
    qreal m_yOffset = 0;
    int m_margin = 20;
    int m_spinStep = 0;
    bool m_dim = false;
    bool m_takesTouches = true;
    bool m_removeOnHide = false;
    bool m_shown = false;
};

// The window-wide status display: one at a time over the key window, with a
// spinner, a progress ring, or a success, error or information sign that
// hides itself after a time that grows with the text.
class StatusHUD final
{
public:
    static void show(const QString &status = {});
    static void showProgress(qreal progress, const QString &status = {});
    static void showSuccessWithStatus(const QString &status);
    static void showErrorWithStatus(const QString &status);
    static void showInfoWithStatus(const QString &status);
    static void dismiss();
    [[nodiscard]] static bool isVisible();
    [[nodiscard]] static ProgressHUD *current();
    [[nodiscard]] static int displayDurationForString(const QString &text);
};

} // namespace platform
