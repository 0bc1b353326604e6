/*
 * Splits a one-day leave list in two: the base class posts form() to its action and hands the
 * reply's array to fill(), while the template below stores the rows and serves them to the table.
 * A concrete list supplies form(), a model and a cell type.
 */
#pragma once

#include "attendance/AttendanceTableScreen.h"

#include <QJsonArray>
#include <QList>

// The leave requests covering one day of one person ("考勤明细"), loaded once.
class LeaveOfDayScreen : public AttendanceTableScreen
{
    Q_OBJECT

public:
    QString attendanceDate;

    void loadHttpData();

protected:
    LeaveOfDayScreen(const QString &action, bool withEmptyView);
    void viewDidLoad() override;
    [[nodiscard]] virtual QVariantMap form() const = 0;
    // Called for replies with status 1; the table is reloaded right after it returns.
    virtual void fill(const QJsonArray &askForLeaves) = 0;

private:
    const QString m_action;
    const bool m_withEmptyView;
};

// The rows of one kind of leave request: `Model::vacationWithDict` reads a
// reply element and `Cell::setVacaModel` shows it.
template<typename Model, typename Cell>
class LeaveOfDayList : public LeaveOfDayScreen
{
public:
    [[nodiscard]] const QList<Model> &vacationList() const { return m_vacationList; }

protected:
    using LeaveOfDayScreen::LeaveOfDayScreen;

    void viewDidLoad() override
    {
        LeaveOfDayScreen::viewDidLoad();
        tableView()->registerCellFactory(Cell::kReuseIdentifier, [] { return new Cell; });
    }

    void fill(const QJsonArray &askForLeaves) override
    {
        // Replaces the old rows, so loading again does not show them twice.
        m_vacationList.clear();
        for (const auto &value : askForLeaves)
            m_vacationList.append(Model::vacationWithDict(value.toObject()));
    }

    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_vacationList.size()); }

    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override
    {
        // The cast holds because viewDidLoad registers a factory making Cell under this same
        // identifier.
        auto *cell = static_cast<Cell *>(tableView->dequeueReusableCell(Cell::kReuseIdentifier, indexPath));
        cell->setVacaModel(m_vacationList.at(indexPath.row));
        return cell;
    }

    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override
    {
        // The height was measured when the record was built, so scrolling measures no text.
        return m_vacationList.at(indexPath.row).cellHeight;
    }

private:
    QList<Model> m_vacationList;
};
