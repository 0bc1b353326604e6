#pragma once

#include <QString>
#include <QTest>

#include <ostream>

#include <gtest/gtest.h>

// QTRY_* only return from the function when they fail, which GoogleTest
// never hears about; these wait the same way and report the failure.
#define ASSERT_SOON(condition, timeoutMs)                                                       \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs))                    \
        << "waited " << (timeoutMs) << " ms for: " #condition
#define EXPECT_SOON(condition, timeoutMs)                                                       \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs))                    \
        << "waited " << (timeoutMs) << " ms for: " #condition

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
