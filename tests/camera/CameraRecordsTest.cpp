// The camera-cloud records the wrapper hands to screens.
#include "camera/NodeLocationModel.h"
#include "camera/VyrSystemNotice.h"

#include <gtest/gtest.h>

// Checks two plain value records filled by hand: the text a location makes of its parts, and how a
// notice compares and survives archiving. Both tests work on local objects, so they need neither a
// server nor any order.
TEST(CameraRecordsTest, LocationDescriptionShowsMissingParts)
{
    NodeLocationModel location;
    location.city = QStringLiteral("深圳市");
    // Two slots stand before the city and one after it. The address takes the last slot, so the
    // district's slot also precedes the city, and each null part prints as (null).
    EXPECT_EQ(location.description(), QStringLiteral("(null)(null)深圳市(null)"));
    location.province = QStringLiteral("广东省");
    location.district = QString(""); // empty is not missing
    location.address = QStringLiteral("1号");
    EXPECT_EQ(location.description(), QStringLiteral("广东省深圳市1号"));
}

TEST(CameraRecordsTest, SystemNoticeComparesByIdAndArchivesAllFields)
{
    VyrSystemNotice notice;
    notice.noticeCmd = 3;
    notice.noticeId = QStringLiteral("77");
    notice.noticeKindId = QStringLiteral("1");
    notice.noticeKindName = QStringLiteral("系统通知");
    notice.noticeGroupId = QStringLiteral("9");
    notice.noticeTitle = QStringLiteral("维护");
    notice.noticeContent = QStringLiteral("今晚维护");
    notice.noticeDateTime = QStringLiteral("2026-12-14 08:00:00");
    notice.unRead = true;

    const VyrSystemNotice copy = VyrSystemNotice::initWithCoder(notice.encodeWithCoder());
    EXPECT_EQ(copy.encodeWithCoder(), notice.encodeWithCoder());
    EXPECT_TRUE(copy.unRead);

    VyrSystemNotice other;
    other.noticeId = QStringLiteral("77");
    other.noticeTitle = QStringLiteral("另一个标题");
    EXPECT_TRUE(notice.isEqual(other));

    // Without an id a notice is unequal even to itself, so a search through isEqual cannot find
    // it.
    const VyrSystemNotice noId;
    EXPECT_FALSE(noId.isEqual(noId)) << "a notice without id equals nothing";
    EXPECT_FALSE(notice.isEqual(noId));
}
