/*
 * Shows which classes can see one post, or a single header line when the post is private. The post
 * id has to be set before viewDidLoad, which prepares the table and sends the one request. The
 * reply fills m_permissionType and m_classNames, from which both the header and the row count
 * follow. Header and rows exclude each other.
 */
#include "feed/LQFriendVisibleViewController.h"

#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "ui/UIScreenBounds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>

LQFriendVisibleViewController::LQFriendVisibleViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Plain, this))
{
    setHidesBottomBarWhenPushed(true);
}

void LQFriendVisibleViewController::viewDidLoad()
{
    // The base class goes first, so that its own set-up is done before the title and the layout
    // are changed here.
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_tableView->setRowHeight(44);
    m_tableView->setDataSource(this);
    m_tableView->setTableFooterView(new QWidget);
    setHeaderShown(false);
    // Lays the table out at once without waiting for Qt to send a resize. The event is null here,
    // so neither this override nor the base may read from it.
    resizeEvent(nullptr);
    loadHttpData();
}

void LQFriendVisibleViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(contentRect());
}

void LQFriendVisibleViewController::setHeaderShown(bool shown)
{
    if (!shown) {
        // The label is a child of the header, so the pointer is cleared before the table lets the
        // header go and onlyLabel() can't return a stale one.
        m_onlyLabel = nullptr;
        m_tableView->setTableHeaderView(nullptr);
        return;
    }
    auto *head = new QWidget;
    // The height of 45 is the 44 of the label plus the 1 of the line under it. Both start at x =
    // 14 with the full screen width, and the header clips the overhang, so the line reaches the
    // right edge.
    head->setFixedSize(UIScreenBounds::width(), 45);
    m_onlyLabel = new QLabel(QStringLiteral("仅自己可见"), head);
    m_onlyLabel->setFont(UIScreenBounds::systemFont(15));
    m_onlyLabel->setGeometry(14, 0, UIScreenBounds::width(), 44);
    auto *line = new QWidget(head);
    line->setStyleSheet(QStringLiteral("background:rgb(244,244,244);"));
    line->setGeometry(14, 44, UIScreenBounds::width(), 1);
    m_tableView->setTableHeaderView(head);
}

void LQFriendVisibleViewController::loadHttpData()
{
    // A post without an id has nobody to ask about.
    if (m_talkRecordId.isEmpty())
        return;
    // The reply can arrive after the page is closed; QPointer turns null when the page is
    // destroyed, and the callback then leaves before touching a member.
    QPointer<LQFriendVisibleViewController> self(this);
    LQHttpDownload::download(kAction, {{QStringLiteral("talkRecordId"), m_talkRecordId}},
                             [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 // Set before the checks below, so it means that an answer came,
                                 // even a failed one.
                                 self->m_loaded = true;
                                 if (error) {
                                     self->showMessageWithHUD(error->domain);
                                     return;
                                 }
                                 if (LQHttpDownload::statusOf(json) != 1) {
                                     self->setHeaderShown(false);
                                     return;
                                 }
                                 const QJsonObject reply = json.object();
                                 self->m_permissionType = reply.value(QLatin1String("permissionType")).toString();
                                 self->m_classNames.clear();
                                 // The permission type has to be stored first, because isPrivate()
                                 // reads it. A reply without that field counts as not private.
                                 if (!self->isPrivate()) {
                                     // A missing permissions array adds no names, while an entry
                                     // without className adds an empty one and so a blank row.
                                     for (const auto &entry : reply.value(QLatin1String("permissions")).toArray())
                                         self->m_classNames.append(entry.toObject().value(QLatin1String("className")).toString());
                                 }
                                 self->setHeaderShown(self->isPrivate());
                                 self->m_tableView->reloadData();
                             });
}

platform::TableViewCell *LQFriendVisibleViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                            const platform::IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell(QStringLiteral("seeCell"), indexPath);
    // QLabel guesses the format by default, so a class name such as "<b>1</b>" would otherwise be
    // drawn as markup.
    cell->textLabel()->setTextFormat(Qt::PlainText);
    cell->textLabel()->setFont(UIScreenBounds::systemFont(15));
    // at() requires a valid index, so each change of m_classNames needs a reload before the table
    // asks for rows again.
    cell->textLabel()->setText(m_classNames.at(indexPath.row));
    return cell;
}
