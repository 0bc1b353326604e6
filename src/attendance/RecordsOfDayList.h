/*
 * Turns the "schoolRecords" array of a reply into table rows and picks one of two cell types for
 * each record. A subclass fetches its records and calls fillRecords, which replaces the list and
 * reloads, after which the table asks for counts, heights and cells by row. The class has no
 * Q_OBJECT because Qt's moc doesn't support templates.
 */
#pragma once

#include "attendance/AttendanceRecordCodes.h"
#include "attendance/AttendanceTableScreen.h"

#include <QJsonArray>
#include <QList>

// The rows of one person's gate records of a day: a machine passage shows in
// `MachineCell`, a roll call ("ELECTRON") in `RollCallCell`; each screen asks
// for its own records and hands the reply to fillRecords.
template<typename Model, typename MachineCell, typename RollCallCell>
class RecordsOfDayList : public AttendanceTableScreen
{
public:
    [[nodiscard]] const QList<Model> &checkList() const { return m_checkList; }

protected:
    void viewDidLoad() override
    {
        AttendanceTableScreen::viewDidLoad();
        // Both cell types must be registered before the first dequeue, under different
        // identifiers.
        tableView()->registerCellFactory(MachineCell::kReuseIdentifier, [] { return new MachineCell; });
        tableView()->registerCellFactory(RollCallCell::kReuseIdentifier, [] { return new RollCallCell; });
    }

    void fillRecords(const QJsonObject &reply)
    {
        // Cleared first, so a second reply replaces the rows instead of adding to them. A reply
        // without "schoolRecords" gives an empty array and so an empty table.
        m_checkList.clear();
        for (const auto &value : reply.value(QStringLiteral("schoolRecords")).toArray())
            m_checkList.append(Model::checkInfoWithDict(value.toObject()));
        tableView()->reloadData();
    }

    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_checkList.size()); }

    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override
    {
        const auto &record = m_checkList.at(indexPath.row);
        if (record.machineType == AttendanceRecordCodes::kElectron)
            return dequeue<RollCallCell>(tableView, indexPath, record);
        return dequeue<MachineCell>(tableView, indexPath, record);
    }

    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override
    {
        // The height comes from the record itself, so the Model has to set cellHeight while it is
        // built from the reply.
        return m_checkList.at(indexPath.row).cellHeight;
    }

private:
    template<typename Cell>
    static platform::TableViewCell *dequeue(platform::TableView *tableView, const platform::IndexPath &indexPath,
                                            const Model &record)
    {
        // The cast holds because the same Cell type supplies both the identifier and the factory
        // registered for it.
        auto *cell = static_cast<Cell *>(tableView->dequeueReusableCell(Cell::kReuseIdentifier, indexPath));
        cell->setCheckInfoModel(record);
        return cell;
    }

    QList<Model> m_checkList;
};
