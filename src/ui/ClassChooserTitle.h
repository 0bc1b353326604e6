#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

namespace platform {
class ImageView;
}

// The class chooser in a screen's title (140 × 40): the first class name
// with a drop-down arrow when there are several, a plain name for one, the
// fallback title for none. A tap opens the popover list of the names under
// it; choosing a class shows its name and calls `chosen` with its row.
class ClassChooserTitle final : public QWidget
{
    Q_OBJECT

public:
    ClassChooserTitle(const QStringList &names, const QString &fallback, std::function<void(int)> chosen);

    [[nodiscard]] QLabel *titleLabel() const { return m_label; }
    [[nodiscard]] platform::ImageView *arrowView() const { return m_arrow; }
    // Runs just before the list opens (a screen settles its state first).
    void setAboutToOpen(std::function<void()> action) { m_aboutToOpen = std::move(action); }
    // Shows a class name without choosing it.
    void setTitle(const QString &title);
    void openList();
    void choose(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList m_names;
    std::function<void(int)> m_chosen;
    std::function<void()> m_aboutToOpen;
    QLabel *m_label = nullptr;
    platform::ImageView *m_arrow = nullptr;
};
