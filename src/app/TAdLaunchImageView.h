#pragma once

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QPointer>
#include <QString>
#include <QWidget>


class LaunchImageViewDelegate
{
public:
    virtual ~LaunchImageViewDelegate() = default;
    virtual void enterDetailPageBtnClicked(QWidget *button) {}
};

// The launch advert over the launch image: the picture over the top 85%, a
// "跳过 Ns" countdown in the top right corner and a tap area that opens the
// detail page. Lives in the window it is shown in.
class TAdLaunchImageView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDetailButtonTag = 1009;
    static constexpr int kSkipButtonTag = 1010;
    static inline const QString kSkipFormat = QStringLiteral("跳过 %1s");
    // The picture fades in over the launch image this long after the display
    // starts, over kPictureFadeMs.
    static constexpr int kPictureDelayMs = 100;
    static constexpr int kPictureFadeMs = 300;

    explicit TAdLaunchImageView(const QImage &launchImage, QWidget *window);
    ~TAdLaunchImageView() override;

    // Reads what the drawn launch image (a null launch image) shows on a
    // worker, for an advert about to be shown.
    static void prepareLaunchImage();

    [[nodiscard]] QLabel *adImageView() const { return m_adImageView; }
    [[nodiscard]] QImage lauchImage() const { return m_lauchImage; }
    void setLauchImage(const QImage &image);
    // The picture decoded on a worker (a full-screen photo costs the start
    // more than the whole home) and shown once decoded: the launch image
    // covers the window until then, and the picture fades in over it.
    void loadLauchImage(const QString &path);
    [[nodiscard]] QString URLString() const { return m_URLString; }
    // Starts the display: picture, detail button and countdown.
    void setURLString(const QString &url);
    [[nodiscard]] qint64 secondsCountDown() const { return m_secondsCountDown; }
    void setSecondsCountDown(qint64 seconds) { m_secondsCountDown = seconds; }
    [[nodiscard]] QTimer *countDownTimer() const { return m_countDownTimer; }
    [[nodiscard]] QWidget *skipView() const { return m_skipView; }
    [[nodiscard]] QLabel *skipLabel() const { return m_skipLabel; }
    [[nodiscard]] QPushButton *detailButton() const { return m_detailButton; }
    void setDelegate(LaunchImageViewDelegate *delegate) { m_delegate = delegate; }

    // Shows over the whole window and fades out (0.6 s) after `delayMs`.
    void showWithFadeAfter(int delayMs);

    void enterBtnClick();
    void skipBtnClick();
    void timeFireMethod();
    void removeEnterDetailPageBtn();
    void removeSkipViewWhenEnd();

signals:
    // The advert's first frame was painted: from then on it covers the window.
    void firstFramePainted();
    // The advert left the screen (faded, skipped or opened).
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setEnterDetailPageBtn();
    void setSkipStartAdvertViewBtn();
    void fadeOut(int durationMs, qreal endScale);
    void finish();

    QWidget *const m_window;
    QImage m_launchImage; // null: a drawn one
    bool m_pictureShown = false;     // the display started: a picture shows on arrival
    QImage m_lauchImage;
    QString m_URLString;
    QLabel *m_adImageView = nullptr;
    QPointer<QPushButton> m_detailButton;
    QPointer<QWidget> m_skipView;
    QPointer<QLabel> m_skipLabel;
    QPointer<QTimer> m_countDownTimer;
    LaunchImageViewDelegate *m_delegate = nullptr; // the app delegate, which outlives the view
    qint64 m_secondsCountDown = 0;
    qreal m_scale = 1;
    bool m_finished = false;
    bool m_painted = false;
    // One fade at a time: a second one would replace (and delete) the
    // opacity effect the running animation still writes to.
    bool m_fading = false;
};
