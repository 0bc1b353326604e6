#pragma once

#include <QString>

// (field name, kind name) of one stored field.
struct HSPair
{
    HSPair() = default;
    HSPair(QString first, QString second)
        : first(std::move(first))
        , second(std::move(second))
    {
    }

    QString first;
    QString second;

    [[nodiscard]] bool operator==(const HSPair &other) const = default;
};
