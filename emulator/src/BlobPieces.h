#pragma once

#include "Database.h"
#include "HttpEngine.h"

#include <cstdint>
#include <memory>
#include <string>

// A stored value (a picture, a video) sent a piece at a time as the reader
// takes it, from `first` on: never read whole into memory, and never on a
// polling thread (the engine reads it on its workers). Past its first MiB
// the value is opened once for the rest of the answer, so a piece costs its
// own bytes, never a walk from the value's start.
class BlobPieces final : public http::Source
{
public:
    BlobPieces(Database &db, std::string table, std::string column, std::int64_t row, std::int64_t first = 0)
        : m_db(db), m_table(std::move(table)), m_column(std::move(column)), m_row(row), m_first(first)
    {
    }
    long read(std::uint64_t offset, char *buffer, size_t max) override
    {
        const auto at = m_first + std::int64_t(offset);
        // Near the value's start a piece is read on the worker's own
        // connection, opening the value afresh (a short walk); past it, the
        // answer opens a connection and handle of its own, once.
        if (!m_opened && at >= kOwnHandleFrom) {
            m_opened = true;
            m_reader = m_db.openBlob(m_table.c_str(), m_column.c_str(), m_row);
        }
        const auto got = m_reader ? m_reader->read(at, buffer, max)
                                  : m_db.readBlob(m_table.c_str(), m_column.c_str(), m_row, at, buffer, max);
        return got > 0 ? static_cast<long>(got) : got == 0 ? kEnd : kFail;
    }
    void finished() override { m_reader.reset(); }
    [[nodiscard]] bool blocks() const override { return true; }

private:
    static constexpr std::int64_t kOwnHandleFrom = 1 << 20;
    Database &m_db;
    std::string m_table;
    std::string m_column;
    std::int64_t m_row;
    std::int64_t m_first;
    bool m_opened = false;
    std::unique_ptr<BlobReader> m_reader;
};
