/*
 * Fetches two lists, recommended lessons and replays, and shows them under two headings in one
 * scrolled column. reload() sends both requests; each reply rebuilds only its own widgets, and
 * layoutContent() then places everything again, so the replies may arrive in either order. A
 * generation number shared by the requests drops replies that a newer reload() has overtaken. Taps
 * come through eventFilter(), which finds the widget in m_cells or m_replayRows and opens the
 * matching page.
 */
#include "lessons/LQLessonShelfViewController.h"

#include "lessons/LQBabyRecommendClassCell.h"
#include "lessons/LQLessonPanel.h"

#include "service/LQHttpDownload.h"
#include "ui/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

namespace {

constexpr int kRowHeight = 56;
constexpr int kHeaderHeight = 40;

QLabel *header(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; padding-left: 10px;").arg(LQLessonPanel::kGreen.name()));
    return label;
}

} // namespace

LQLessonShelfViewController::LQLessonShelfViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQLessonShelfViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("学堂"));
    // Resize events can arrive before this point, which is why resizeEvent() and layoutContent()
    // test the two pointers.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    // A palette built from one colour uses it for the window role too, and that is what the
    // automatic fill paints.
    m_content->setPalette(QPalette(LQLessonPanel::kGrey));
    m_scroll->setWidget(m_content);
    reload();
}

void LQLessonShelfViewController::reload()
{
    // Each request remembers the number it was sent with. After two quick reloads the first pair
    // holds 1 while m_generation is 2, so its replies are ignored and cannot overwrite the newer
    // lists.
    const int generation = ++m_generation;
    QPointer<LQLessonShelfViewController> self(this);
    // self is tested first because the page may be destroyed before a reply arrives; only then may
    // m_generation be read.
    const auto current = [self, generation] { return self && generation == self->m_generation; };
    LQHttpDownload::eduDownload(kRecommendAction, {{QStringLiteral("start"), QStringLiteral("0")},
                                                   {QStringLiteral("limit"), QStringLiteral("8")}},
                                [self, current](const QByteArray &, const QJsonDocument &json,
                                                const std::optional<platform::Error> &error) {
                                    if (!current())
                                        return;
                                    // Only this request reports its error. The replay request
                                    // fails silently, so one network failure does not bring up two
                                    // messages.
                                    if (error) {
                                        self->showMessageWithHUD(error->domain);
                                        return;
                                    }
                                    // Any other status leaves the cells already on screen as they
                                    // are.
                                    if (LQHttpDownload::statusOf(json) == 1)
                                        self->showRecommended(json.object().value(QStringLiteral("recordList")).toArray());
                                });
    LQHttpDownload::eduDownload(kReplayAction, {{QStringLiteral("start"), QStringLiteral("0")},
                                                {QStringLiteral("limit"), QStringLiteral("10")}},
                                [self, current](const QByteArray &, const QJsonDocument &json,
                                                const std::optional<platform::Error> &error) {
                                    if (!current() || error || LQHttpDownload::statusOf(json) != 1)
                                        return;
                                    self->showReplays(json.object().value(QStringLiteral("liveList")).toArray());
                                });
}

void LQLessonShelfViewController::showRecommended(const QJsonArray &records)
{
    // The old cells are deleted at once and the list cleared straight after, so eventFilter() and
    // layoutContent() do not meet dead pointers.
    qDeleteAll(m_cells);
    m_cells.clear();
    for (const auto &value : records) {
        auto *cell = new LQBabyRecommendClassCell(width(), m_content);
        cell->setRecommendModel(LQRecommendClassModel::recommendWithDict(value.toObject()));
        cell->setCursor(Qt::PointingHandCursor);
        cell->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        m_cells.append(cell);
    }
    layoutContent();
}

void LQLessonShelfViewController::showReplays(const QJsonArray &lives)
{
    qDeleteAll(m_replayRows);
    m_replayRows.clear();
    for (const auto &value : lives) {
        const auto live = value.toObject();
        auto *row = new QLabel(m_content);
        row->setTextFormat(Qt::PlainText);
        // The first arg() fills name and speaker, the second the count. JSON numbers are doubles,
        // and the cast to qint64 prints them as whole numbers without an exponent; a missing count
        // reads as 0.
        row->setText(QStringLiteral("%1\n主讲人:%2   播放次数:%3次")
                         .arg(live.value(QStringLiteral("liveName")).toString(),
                              live.value(QStringLiteral("liveHead")).toString())
                         .arg(qint64(live.value(QStringLiteral("sumLiveCount")).toDouble())));
        row->setStyleSheet(QStringLiteral("background: white; color: #333333; padding-left: 10px;"));
        row->setProperty("liveId", QString::number(qint64(live.value(QStringLiteral("liveId")).toDouble())));
        row->setProperty("livePhoto", live.value(QStringLiteral("livePhoto")).toString());
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
        row->show();
        m_replayRows.append(row);
    }
    layoutContent();
}

void LQLessonShelfViewController::layoutContent()
{
    if (!m_content)
        return;
    const int w = width();
    // Two columns with 10 points at the left, between them and at the right: a width of 320 gives
    // cells of 145 at x = 10 and x = 165.
    const int cellWidth = (w - 30) / 2;
    int y = 0;
    // The headings are made on the first pass and found again by object name afterwards, so
    // repeated layouts do not add more of them.
    auto *recommended = m_content->findChild<QLabel *>(QStringLiteral("recommendHeader"));
    if (!recommended) {
        recommended = header(QStringLiteral("推荐课程"), m_content);
        recommended->setObjectName(QStringLiteral("recommendHeader"));
    }
    recommended->setGeometry(0, y, w, kHeaderHeight);
    y += kHeaderHeight;
    for (int i = 0; i < m_cells.size(); ++i) {
        auto *cell = m_cells.at(i);
        const int rowHeight = cell->coverHeight() + 30;
        // i % 2 picks the column and i / 2 the row. The rows line up only while all cells report
        // the same cover height, because each position is worked out from the cell's own height.
        cell->setGeometry(10 + (i % 2) * (cellWidth + 10), y + (i / 2) * (rowHeight + 10), cellWidth, rowHeight);
    }
    // Rounds up to whole rows: three cells make (3 + 1) / 2 = 2 rows. Each takes the cover plus 30
    // for the cell's remainder and 10 for the gap. With no cells the second heading follows the
    // first directly.
    if (!m_cells.isEmpty())
        y += int((m_cells.size() + 1) / 2) * (m_cells.first()->coverHeight() + 40);
    auto *replays = m_content->findChild<QLabel *>(QStringLiteral("replayHeader"));
    if (!replays) {
        replays = header(QStringLiteral("往期回顾"), m_content);
        replays->setObjectName(QStringLiteral("replayHeader"));
    }
    replays->setGeometry(0, y, w, kHeaderHeight);
    y += kHeaderHeight;
    for (auto *row : m_replayRows) {
        row->setGeometry(0, y, w, kRowHeight);
        // The extra point lets the grey background show as a line between rows.
        y += kRowHeight + 1;
    }
    // The scroll area does not resize its widget, so the height has to be set here for the column
    // to scroll to its end.
    m_content->resize(w, y + 10);
}

void LQLessonShelfViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (m_scroll)
        m_scroll->setGeometry(contentRect());
    layoutContent();
}

bool LQLessonShelfViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Other events go on to the widget untouched; a release on a known cell or row is consumed.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    if (auto *cell = qobject_cast<LQBabyRecommendClassCell *>(watched); cell && m_cells.contains(cell)) {
        openRecorded(cell);
        return true;
    }
    if (auto *row = qobject_cast<QWidget *>(watched); row && m_replayRows.contains(row)) {
        openReplay(row);
        return true;
    }
    return false;
}

void LQLessonShelfViewController::openRecorded(LQBabyRecommendClassCell *cell)
{
    const auto &record = cell->recommendModel();
    auto *page = ScreenRegistry::make(QStringLiteral("LQVideoOnDemandViewController"),
                                      {{QStringLiteral("recordId"), record.recordId},
                                       {QStringLiteral("recordPhoto"), record.recordPhoto},
                                       {QStringLiteral("videourl"), record.videoAddress()}});
    // Without a navigation controller nothing would take the new page, so it is deleted here.
    // openReplay() does the same.
    if (auto *nav = navigationController())
        nav->pushViewController(page, true);
    else
        delete page;
}

void LQLessonShelfViewController::openReplay(QWidget *row)
{
    const auto liveId = row->property("liveId").toString();
    // The live lesson's id is passed under both keys, recordId and liveId.
    auto *page = ScreenRegistry::make(QStringLiteral("LQVideoKestrelOnDemandViewController"),
                                      {{QStringLiteral("recordId"), liveId},
                                       {QStringLiteral("recordPhoto"), row->property("livePhoto")},
                                       {QStringLiteral("liveId"), liveId}});
    if (auto *nav = navigationController())
        nav->pushViewController(page, true);
    else
        delete page;
}
