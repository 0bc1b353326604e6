/*
 * Checks that md5Hex returns 32 lower-case hex digits, and that text gives the same digest as its
 * UTF-8 bytes.
 */
#include "platform/foundation/Digest.h"

#include <gtest/gtest.h>

TEST(DigestTest, Md5IsLowerCaseHexOfUtf8)
{
    const struct { const char *name; QString text; const char *hex; } cases[] = {
        {"empty", QString(), "d41d8cd98f00b204e9800998ecf8427e"},
        {"ascii", QStringLiteral("123456"), "e10adc3949ba59abbe56e057f20f883e"},
        {"chinese as utf-8", QStringLiteral("教师"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto hex = platform::md5Hex(c.text);
        EXPECT_EQ(hex.size(), 32);
        EXPECT_EQ(hex, hex.toLower());
        // A null hex marks a case with no fixed digest to compare against.
        if (c.hex)
            EXPECT_EQ(hex, QString::fromLatin1(c.hex));
        else
            EXPECT_EQ(hex, platform::md5Hex(c.text.toUtf8()));
    }
}
