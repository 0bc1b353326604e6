/*
 * Builds two white-on-dark waiting displays, a message box and a progress alert, and resolves
 * paths below the program and Documents folders. Both displays draw the same timer-driven spinner
 * and place their parts by fixed pixel offsets. The message box is handed over unshown, whereas
 * the alert is already on screen when its contents are added.
 */
#include "camera/VyrUtilitiesUI.h"

#include "platform/foundation/Sandbox.h"
#include "platform/ui/AlertView.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

namespace {

constexpr int kMsgWidth = 160;
constexpr int kMsgHeight = 90;
constexpr int kMsgLabelWidth = 140;
constexpr int kMsgLabelHeight = 50;
// The centre's height, not the top: the 50-pixel label covers 35 to 85 of the 90-pixel box, and
// the spinner, centred at 30, covers 20 to 40.
constexpr int kMsgLabelCentreY = 60;
constexpr int kMsgSpinnerCentreY = 30;
constexpr int kSpinnerSize = 20;
constexpr int kLargeSpinnerSize = 37;
constexpr int kAlertSpinnerAboveBottom = 40;
const QRect kAlertProgressFrame(30, 80, 225, 90);

// A white activity indicator that spins while it exists.
class WhiteSpinner final : public QWidget
{
public:
    WhiteSpinner(int size, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("activityIndicator"));
        setAttribute(Qt::WA_TranslucentBackground);
        resize(size, size);
        // As a child of the widget the timer ends with it. Twelve steps of 80 ms make one turn in
        // 960 ms.
        auto *const timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % kSpokes;
            update();
        });
        timer->start(80);
        setProperty("animating", true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const qreal radius = width() / 2.0;
        for (int i = 0; i < kSpokes; ++i) {
            QColor colour(Qt::white);
            // Adding kSpokes keeps the remainder from going negative. At m_step 3, spoke 3 is the
            // faintest at 0.25 and spoke 2 the brightest at 0.25 + 0.75 * 11 / 12, about 0.94; the
            // multiplication by 0.75 comes first, so the division is not an integer one.
            colour.setAlphaF(0.25 + 0.75 * ((i - m_step + kSpokes) % kSpokes) / kSpokes);
            painter.setPen(QPen(colour, radius / 4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
            // Rotations add up, so the same upright line is drawn 30 degrees further on each pass.
            painter.rotate(360.0 / kSpokes);
        }
    }

private:
    static constexpr int kSpokes = 12;
    int m_step = 0;
};

void centreAt(QWidget *widget, int x, int y)
{
    // Uses the current size, so the widget must be resized before it is centred.
    widget->move(x - widget->width() / 2, y - widget->height() / 2);
}

QString appendComponent(const QString &folder, const QString &component)
{
    if (component.isEmpty())
        return folder;
    return QDir(folder).filePath(platform::Sandbox::safeFileName(component));
}

} // namespace

QString VyrUtilitiesUI::bundlePath(const QString &component)
{
    return appendComponent(QCoreApplication::applicationDirPath(), component);
}

QString VyrUtilitiesUI::documentsPath(const QString &component)
{
    return appendComponent(platform::Sandbox::documents(), component);
}

QWidget *VyrUtilitiesUI::ShowMsg(const QString &message, bool activity)
{
    auto *const box = new QWidget;
    box->setObjectName(QStringLiteral("vyrMessageBox"));
    box->resize(kMsgWidth, kMsgHeight);
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the dark background from being applied to the child widgets as well.
    box->setStyleSheet(QStringLiteral("#vyrMessageBox { background: rgba(0,0,0,128); }"));

    auto *const label = new QLabel(message, box);
    // Without this, a message that looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont font = label->font();
    font.setPixelSize(17);
    label->setFont(font);
    label->resize(kMsgLabelWidth, kMsgLabelHeight);
    centreAt(label, kMsgWidth / 2, kMsgLabelCentreY);

    // No show() is needed here, since the children appear together with the still hidden box.
    if (activity)
        centreAt(new WhiteSpinner(kSpinnerSize, box), kMsgWidth / 2, kMsgSpinnerCentreY);
    return box;
}

platform::AlertView *VyrUtilitiesUI::createProgressionAlertWithMessage(const QString &message, bool activity)
{
    auto *const alert = new platform::AlertView(message, QString(), nullptr, QString());
    alert->show();
    auto *const box = alert->findChild<QWidget *>(QStringLiteral("alertBox"));
    // Without that child there is nowhere to put an indicator, so the alert stays up with its
    // message alone.
    if (!box)
        return alert;
    if (activity) {
        auto *const spinner = new WhiteSpinner(kLargeSpinnerSize, box);
        centreAt(spinner, box->width() / 2, box->height() - kAlertSpinnerAboveBottom);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        spinner->show();
    } else {
        auto *const progress = new QProgressBar(box);
        progress->setObjectName(QStringLiteral("progressView"));
        progress->setTextVisible(false);
        progress->setRange(0, 100);
        progress->setValue(0);
        progress->setGeometry(kAlertProgressFrame);
        progress->show();
    }
    return alert;
}

void VyrUtilitiesUI::StopProgressionAlert(platform::AlertView *alert)
{
    if (alert)
        alert->dismissWithClickedButtonIndex(0, false);
}
