/*
 * Builds and places the widgets under a lesson player. The constructor makes the whole widget tree
 * once; layout() positions it from the page's size and stores the width for layoutIntro(), which
 * sizes the intro and the scrolled content from the measured height of the text. layoutIntro()
 * runs at the end of both layout() and setIntro(), so the two may come in either order, but
 * nothing has its real place until layout() has run.
 */
#include "lessons/LQLessonPanel.h"

#include "platform/ui/ImageNamed.h"

#include <QFontMetrics>
#include <QPixmap>

const QColor LQLessonPanel::kGreen = QColor::fromRgbF(0.3f, 0.5f, 0.17f);
const QColor LQLessonPanel::kGrey = QColor(244, 244, 244);

namespace {

QWidget *whiteBox(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Qt::white);
    box->setPalette(palette);
    return box;
}

QLabel *label(QWidget *parent, const QColor &colour, int size, Qt::Alignment alignment)
{
    auto *text = new QLabel(parent);
    // Plain text keeps any markup in the text visible as typed; setPrefixedText() later switches
    // its own label to rich text.
    text->setTextFormat(Qt::PlainText);
    QFont font = text->font();
    font.setPixelSize(size);
    text->setFont(font);
    text->setAlignment(alignment | Qt::AlignVCenter);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return text;
}

void fillGrey(QWidget *widget)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, LQLessonPanel::kGrey);
    widget->setPalette(palette);
}

} // namespace

// Members are built in declaration order, so the four labels of the title and info bars start
// without a parent: m_titleBar and m_infoBar do not exist yet. The body hands the labels over.
LQLessonPanel::LQLessonPanel(QWidget *page, bool withEpisodes)
    : QObject(page)
    , footView(new QWidget(page))
    , scrollView(new QScrollArea(footView))
    , content(new QWidget)
    , recordName(label(nullptr, QColor(51, 51, 51), 16, Qt::AlignLeft))
    , jumpSrc(label(nullptr, QColor(170, 170, 170), 15, Qt::AlignRight))
    , recordPerson(label(nullptr, kGreen, 15, Qt::AlignLeft))
    , hits(label(nullptr, kGreen, 15, Qt::AlignRight))
    , episodesBar(withEpisodes ? whiteBox(content) : nullptr)
    , chosePlayVideoSV(withEpisodes ? new QWidget(episodesBar) : nullptr)
    , introView(whiteBox(content))
    , introConView(whiteBox(introView))
    , introInLabel(label(introConView, QColor(51, 51, 51), 15, Qt::AlignLeft))
    , onLineView(whiteBox(page))
    , onLineButton(new QPushButton(QStringLiteral("在线咨询"), onLineView))
    , m_titleBar(whiteBox(content))
    , m_infoBar(whiteBox(content))
    , m_detailLabel(label(introView, kGreen, 16, Qt::AlignLeft))
{
    fillGrey(footView);
    fillGrey(content);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of content, which was created without a parent.
    scrollView->setWidget(content);
    // content keeps the size layoutIntro() gives it instead of being stretched to the viewport.
    scrollView->setWidgetResizable(false);
    recordName->setParent(m_titleBar);
    jumpSrc->setParent(m_titleBar);
    recordPerson->setParent(m_infoBar);
    hits->setParent(m_infoBar);
    introInLabel->setWordWrap(true);
    introInLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_detailLabel->setText(QStringLiteral("详情"));
    if (episodesBar) {
        auto *episodes = label(episodesBar, kGreen, 16, Qt::AlignLeft);
        episodes->setText(QStringLiteral("选集"));
        episodes->setGeometry(10, 0, 140, 40);
    }
    QFont buttonFont = onLineButton->font();
    buttonFont.setPixelSize(15);
    onLineButton->setFont(buttonFont);
    onLineButton->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("信息_icon")))));
    onLineButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; }")
                                    .arg(kGreen.name()));
    onLineButton->setCursor(Qt::PointingHandCursor);
    // The foot ends at h - 40 but this bar starts at h - 50, so it has to stay on top in the 10
    // points they share.
    onLineView->raise();
}

void LQLessonPanel::layout(int w, int h)
{
    m_width = w;
    // A 320 x 568 page gives the player 180, so the foot starts at 200 and is 568 - 200 - 40 = 328
    // high. At a height of 480 or less the ratio is 3:2, and the same width gives 213.
    const int player = h > 480 ? w * 9 / 16 : w * 320 / 480;
    footView->setGeometry(0, player + 20, w, qMax(0, h - (player + 20) - 40));
    scrollView->setGeometry(0, 1, w, qMax(0, footView->height() - 1));
    m_titleBar->setGeometry(0, 0, w, 40);
    recordName->setGeometry(10, 0, w - 100, 40);
    jumpSrc->setGeometry(w - 110, 0, 100, 40);
    m_infoBar->setGeometry(0, 46, w, 40);
    recordPerson->setGeometry(10, 0, w - 140, 40);
    hits->setGeometry(w - 150, 0, 140, 40);
    if (episodesBar) {
        episodesBar->setGeometry(0, 92, w, kEpisodesBarHeight);
        chosePlayVideoSV->setGeometry(0, 46, w, 40);
    }
    onLineView->setGeometry(0, h - 50, w, 50);
    onLineButton->setGeometry(w - 100, 0, 100, 50);
    layoutIntro();
}

void LQLessonPanel::setIntro(const QString &text)
{
    introInLabel->setText(text);
    layoutIntro();
}

void LQLessonPanel::layoutIntro()
{
    const int w = m_width;
    const int h = textHeight(introInLabel->text(), w - 20);
    // The info bar ends at 86 and the episodes bar, when there is one, at 92 + 92 = 184; a gap of
    // 6 follows either.
    const int top = episodesBar ? 190 : 92;
    introInLabel->setGeometry(10, 0, w - 20, h);
    introConView->setGeometry(0, 40, w, h + 6);
    m_detailLabel->setGeometry(10, 0, w, 40);
    introView->setGeometry(0, top, w, h + 46);
    // introView ends at h + 236 with episodes and at h + 138 without, which leaves 34 or 40 points
    // of grey below it.
    content->resize(w, h + (episodesBar ? 270 : 178));
}

void LQLessonPanel::setPrefixedText(QLabel *label, const QString &text, int greyCount)
{
    label->setTextFormat(Qt::RichText);
    // Escaping comes after the cut, so greyCount counts characters of the text and not of an
    // entity. The two-argument arg() fills both places at once, so a "%2" inside the text is left
    // alone.
    label->setText(QStringLiteral("<span style=\"color:#aaaaaa\">%1</span>%2")
                       .arg(text.left(greyCount).toHtmlEscaped(), text.mid(greyCount).toHtmlEscaped()));
}

int LQLessonPanel::textHeight(const QString &text, int width)
{
    QFont font;
    // Must stay equal to the size given to introInLabel, or the label would be cut off or leave a
    // gap.
    font.setPixelSize(15);
    // Before the first layout() the width arrives as 0 - 20 and is raised to 1 here.
    const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, qMax(1, width), 100000), Qt::TextWordWrap, text);
    return box.height();
}
