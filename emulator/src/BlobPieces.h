#pragma once

#include "Database.h"
#include "HttpEngine.h"

#include <cstdint>
#include <string>

// A stored value (a picture, a video) sent a piece at a time as the reader
// takes it, from `first` on: never read whole into memory.
class BlobPieces final : public http::Source
{
public:
    BlobPieces(Database &db, std::string table, std::string column, std::int64_t row, std::int64_t first = 0)
        : m_db(db), m_table(std::move(table)), m_column(std::move(column)), m_row(row), m_first(first)
    {
    }
    long read(std::uint64_t offset, char *buffer, size_t max) override
    {
        const auto got = m_db.readBlob(m_table.c_str(), m_column.c_str(), m_row, m_first + std::int64_t(offset),
                                       buffer, max);
        return got > 0 ? static_cast<long>(got) : got == 0 ? kEnd : kFail;
    }

private:
    Database &m_db;
    std::string m_table;
    std::string m_column;
    std::int64_t m_row;
    std::int64_t m_first;
};
