#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace platform {
class TableView;
} // namespace platform

// The empty-list view of the notice tables: while loading a turning
// "loading_icon" and a loading text, otherwise an image and the list's own
// text; the table's load-more footer hides while it shows.
class NoticeEmptyView final : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        QString loadingText;
        QString emptyText;
        QString emptyImage;  // empty: no image
        int smallOffset = -30; // screens below 568 points
        int offset = -80;
        QColor textColor{245, 148, 148};
    };

    // Installs itself as the table's empty view.
    NoticeEmptyView(platform::TableView *table, Look look);

    void setLoading(bool loading);
    [[nodiscard]] bool isLoading() const { return m_loading; }
    void setEmptyText(const QString &text);
    // A list that did not come says why in place of the empty text, until
    // the next load.
    void setFailure(const QString &message);
    [[nodiscard]] QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    Look m_look;
    QLabel *const m_label;
    QTimer *const m_spin;
    int m_angle = 0;
    bool m_loading = false;
    QString m_failure;
};
