#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace platform {

class MediaPlayer;

// Paints the pictures of a MediaPlayer: the last picture stays until the
// next one arrives; the rest of the view is black. A source of sound alone
// shows a note in place of the placeholder once it is open, so that it does
// not look as if it never started.
class VideoView : public QWidget
{
    Q_OBJECT

public:
    enum class Fill { Fit, Fill }; // whole picture inside the view / view covered, edges cut

    explicit VideoView(QWidget *parent = nullptr);

    // Not owned; null shows nothing.
    void setPlayer(MediaPlayer *player);
    [[nodiscard]] MediaPlayer *player() const { return m_player; }
    void setFill(Fill fill);
    [[nodiscard]] Fill fill() const { return m_fill; }
    // Shown until the player's first picture (a cover from the server, say).
    void setPlaceholder(const QImage &picture);
    [[nodiscard]] QImage picture() const { return m_picture; }
    [[nodiscard]] bool showsSoundOnly() const { return m_soundOnly; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void show(const QImage &picture);
    void followState();

    QPointer<MediaPlayer> m_player;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_stateConnection;
    bool m_soundOnly = false;
    QImage m_picture;
    Fill m_fill = Fill::Fit;
};

} // namespace platform
