/*
 * Gives the attendance screens their shared colours, fonts, labels, photos, empty-list view and
 * text formats. The functions are free-standing and keep no state between calls; sizes come from
 * the key window at the moment of the call. emptyView() and setEmptyState() belong together: the
 * first names its child widgets, and the second finds them again by those names to change title
 * and picture.
 */
#include "attendance/AttendanceLook.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextColor.h"
#include "service/ServiceConfig.h"
#include "util/NSDateFormatterCategory.h"
#include "util/NSStringTextSize.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QUrl>
#include <QVBoxLayout>

namespace AttendanceLook {

QColor accent()
{
    return QColor::fromRgbF(0.3f, 0.5f, 0.17f);
}

QColor background()
{
    return QColor(244, 244, 244);
}

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

double screenWidth()
{
    // With no key window, or one not yet given a width, the default phone size stands in, so text
    // is never measured against a zero width.
    const auto *window = platform::PhoneWindow::keyWindow();
    return window && window->width() > 0 ? window->width() : platform::PhoneWindow::kDefaultSize.width();
}

double screenHeight()
{
    const auto *window = platform::PhoneWindow::keyWindow();
    return window && window->height() > 0 ? window->height() : platform::PhoneWindow::kDefaultSize.height();
}

QString photoURL(const QString &path)
{
    // Full addresses pass unchanged; other paths are appended to the server base, so "a/b.jpg"
    // becomes the base plus "/a/b.jpg".
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    return QStringLiteral("%1/%2").arg(ServiceConfig::mainBase(), path);
}

void loadPhoto(platform::ImageView *view, const QString &path, const QString &placeholder)
{
    const auto image = platform::imageNamed(placeholder);
    if (path.isEmpty()) {
        // The view may belong to a reused row: a load still under way for its earlier photo could
        // otherwise replace the placeholder.
        view->cancelCurrentImageLoad();
        view->setImage(image);
        return;
    }
    view->setImageWithURL(QUrl(photoURL(path)), image);
}

QFont font(int pixelSize)
{
    return platform::pixelFont(pixelSize);
}

double textHeight(const QString &text, int pointSize, double width)
{
    // Empty text takes no room at all, not the height of one blank line.
    if (text.isEmpty())
        return 0;
    // pointSize is handed to font() as a pixel size, the unit plainLabel() uses too, so measured
    // and drawn text agree.
    return NSStringTextSize::textSizeWithFont(text, font(pointSize), NSStringTextSize::LineBreakMode::WordWrapping,
                                              width);
}

QLabel *plainLabel(QWidget *parent, int pixelSize, const QColor &color, Qt::Alignment alignment)
{
    auto *label = platform::plainLabel(parent, pixelSize, color);
    label->setAlignment(alignment);
    return label;
}

platform::ProgressHUD *showProgress(QWidget *view, const QString &text)
{
    auto *hud = platform::ProgressHUD::showHUDAddedTo(view, true);
    hud->setLabelText(text);
    hud->setLabelFont(font(15));
    hud->setDimBackground(true);
    // Hiding the HUD also takes it out of the view, so the caller only has to hide it.
    hud->setRemoveFromSuperViewOnHide(true);
    return hud;
}

namespace {

QImage emptyPicture(bool loading)
{
    return platform::imageNamed(loading ? QStringLiteral("loading_icon") : QStringLiteral("empty_list_ attendance_icon"));
}

// The picture of an empty list; while loading it turns a quarter turn every 0.25 s.
class EmptyPicture final : public QWidget
{
public:
    explicit EmptyPicture(QWidget *parent)
        : QWidget(parent)
        , m_turn(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("emptyPicture"));
        setFixedSize(80, 80);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(1000);
        // Repeats without end until setLoading(false) stops it.
        m_turn->setLoopCount(-1);
        // The animation only supplies an angle; each step has to ask for a repaint.
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setLoading(bool loading)
    {
        m_image = emptyPicture(loading);
        // Starting an animation that already runs does nothing, so repeated calls do not make the
        // picture jump.
        if (loading)
            m_turn->start();
        else
            m_turn->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the centre, so the rotation turns the picture about its middle.
        painter.translate(width() / 2.0, height() / 2.0);
        // Once stopped, the picture is drawn upright, whatever angle it had reached.
        if (m_turn->state() == QAbstractAnimation::Running)
            painter.rotate(m_turn->currentValue().toDouble());
        const QSizeF size = m_image.size().scaled(QSizeF(width(), height()).toSize(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), m_image);
    }

private:
    QVariantAnimation *const m_turn;
    QImage m_image;
};

} // namespace

// The view is returned without a parent, so the caller has to place it in a parent or delete it.
QWidget *emptyView(const QString &title, const QColor &titleColor, bool loading)
{
    auto *view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    auto *layout = new QVBoxLayout(view);
    // The spare height is split 2 to 3 above and below, which puts the content a little over the
    // middle; screens lower than 568 split it evenly.
    layout->addStretch(screenHeight() < 568 ? 3 : 2);
    auto *picture = new EmptyPicture(view);
    picture->setLoading(loading);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto *label = plainLabel(view, 15, titleColor, Qt::AlignCenter);
    // setEmptyState() looks the label up by this name, so both must change together.
    label->setObjectName(QStringLiteral("emptyTitle"));
    label->setText(title);
    layout->addWidget(label);
    layout->addStretch(3);
    return view;
}

void setEmptyState(QWidget *emptyView, const QString &title, bool loading)
{
    if (!emptyView)
        return;
    if (auto *label = emptyView->findChild<QLabel *>(QStringLiteral("emptyTitle")))
        label->setText(title);
    // Only EmptyPicture carries this name (it has no meta-object of its own to cast by).
    if (auto *picture = emptyView->findChild<QWidget *>(QStringLiteral("emptyPicture")))
        static_cast<EmptyPicture *>(picture)->setLoading(loading);
}

QString approverText(const QString &name)
{
    const QString prefix = QStringLiteral("审批人: %1").arg(name);
    // The first four characters are the caption with its colon, drawn grey; the rest, a blank and
    // the name, keeps the label's colour. Cutting comes before escaping, so no entity is split.
    return QStringLiteral("<span style=\"color:#aaaaaa\">%1</span>%2")
        .arg(prefix.left(4).toHtmlEscaped(), prefix.mid(4).toHtmlEscaped());
}

QString minutesOf(const QString &text)
{
    // Drops the seconds: "2020-03-02 08:30:00" becomes "2020-03-02 08:30". Shorter text stays as
    // it is.
    return text.length() > 16 ? text.left(16) : text;
}

QString reformat(const QString &text, const QString &pattern)
{
    // Input must have this full form: "2020-03-02 08:30:00" with the pattern "HH:mm" gives
    // "08:30". Text that does not parse gives an empty string.
    const auto date = NSDateFormatterCategory::dateFormatterWithFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          .dateFromString(text);
    return date.isValid() ? NSDateFormatterCategory::dateFormatterWithFormat(pattern).stringFromDate(date) : QString();
}

QString leaveStateText(const QString &isAudit, const QString &isPass, bool lowerCase)
{
    QString text;
    if (isAudit == QLatin1String("N"))
        text = QStringLiteral("未审核");
    // A decision outranks the audit flag: isAudit "N" with isPass "Y" reads as agreed. lowerCase
    // widens only the isPass test. If neither flag matches, the text stays empty.
    if (isPass == QLatin1String("Y") || (lowerCase && isPass == QLatin1String("y")))
        text = QStringLiteral("已同意");
    else if (isPass == QLatin1String("N") || (lowerCase && isPass == QLatin1String("n")))
        text = QStringLiteral("未同意");
    return text;
}

} // namespace AttendanceLook
