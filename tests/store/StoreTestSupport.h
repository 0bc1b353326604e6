/*
 * Gives a store test a temporary home as its sandbox root, with the HSDatabase service stopped
 * before and after, and adds free helpers for checking what landed on disk. The raw helpers each
 * open their own sqlite connection on a path, usually one from storeFile, and close it before
 * returning, so they share no state with the fixture. The field comparison works on two records in
 * memory through their meta-object and touches no file.
 */
#pragma once

// A fresh sandbox and a closed store around every store test, plus a way to
// look at the files with sqlite itself, past the store.

#include "platform/foundation/Sandbox.h"
#include "store/HSDatabase.h"

#include <QMetaProperty>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include <sqlite3.h>

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root moves only while the service is stopped, here and in TearDown.
        HSDatabase::stopService();
        ASSERT_TRUE(m_home.isValid());
        m_previousRoot = platform::Sandbox::root();
        platform::Sandbox::setRoot(m_home.path());
    }

    void TearDown() override
    {
        // The fixture's members are destroyed after TearDown, so the service has stopped before
        // m_home deletes its folder.
        HSDatabase::stopService();
        platform::Sandbox::setRoot(m_previousRoot);
    }

    [[nodiscard]] QString storeFolder() const { return m_home.path() + "/Documents/HSDataRoot"; }
    [[nodiscard]] QString storeFile(const QString &name) const { return storeFolder() + "/" + name; }

    QTemporaryDir m_home;
    QString m_previousRoot;
};

// Rows of a statement run on the file directly, each column as text ("NULL"
// for null). Empty with a failure when the file or statement is refused.
inline QList<QStringList> rawRows(const QString &file, const QString &sql,
                                  const QVariantList &values = {})
{
    QList<QStringList> rows;
    sqlite3 *db = nullptr;
    // A missing file is created empty, so a wrong path shows up as a refused statement rather than
    // a failed open.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        // sqlite can hand back a handle even when the open fails, and it still has to be closed.
        sqlite3_close(db);
        return rows;
    }
    // Waits up to five seconds for a lock that another connection holds on the file.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.toStdString();
    } else {
        // Parameters count from 1, so values[0] fills ?1. Values are bound as text: the number 42
        // goes in as "42".
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray text = values.at(i).toString().toUtf8();
            // SQLITE_TRANSIENT makes sqlite copy the bytes, since text dies at the end of each
            // pass.
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                // The length is asked for after the text, so it counts the UTF-8 bytes of that
                // conversion.
                row.append(text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, c))
                                : QStringLiteral("NULL"));
            }
            rows.append(row);
        }
    }
    // Finalizing null does nothing, so a refused statement can come this way too. It must precede
    // the close, which sqlite refuses while a statement is open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

inline void rawExecute(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    // A fatal failure returns from this helper only; the calling test runs on unless it checks for
    // one.
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Compares the fields a record class declares itself (not rowid).
template<typename R>
::testing::AssertionResult sameFields(const R &actual, const R &expected)
{
    const QMetaObject &meta = R::staticMetaObject;
    // propertyOffset is the number of inherited properties: with one in the base, the loop starts
    // at index 1. The first field that differs ends the comparison and is the one reported.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QVariant a = property.readOnGadget(&actual);
        const QVariant e = property.readOnGadget(&expected);
        if (a != e) {
            return ::testing::AssertionFailure()
                   << property.name() << ": got " << a.toString().toStdString() << " ("
                   << a.typeName() << "), expected " << e.toString().toStdString() << " ("
                   << e.typeName() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}
