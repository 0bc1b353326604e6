/*
 * Builds a notice record from JSON and fills in the heights its list row needs, choosing between
 * two possible body fields first.
 */
#include "notices/LQNoticeModel.h"

#include "notices/NoticeModel.h"
#include "platform/foundation/RecordMapper.h"

namespace {

const bool kRegistered = [] {
    platform::RecordMapper::registerRecord<LQNoticeStudentsModel>();
    return true;
}();

} // namespace

LQNoticeModel LQNoticeModel::noticeWithDict(const QJsonObject &dict)
{
    (void)kRegistered;
    auto notice = platform::RecordMapper::fromJson<LQNoticeModel>(dict);
    // A key that holds null counts as absent, but an empty string counts as present, so an empty
    // "content" still wins over a filled "remark".
    const bool hasContent = dict.contains(QStringLiteral("content")) && !dict.value(QStringLiteral("content")).isNull();
    const bool hasRemark = dict.contains(QStringLiteral("remark")) && !dict.value(QStringLiteral("remark")).isNull();
    if (!hasContent && !hasRemark)
        return notice;
    notice.showBody(hasContent ? notice.content : notice.remark);
    notice.commentViewHeight = NoticeModel::pupilGridHeight(notice.students.size());
    notice.cellHeight = notice.contentLabelHeight + notice.contentImageHeight + notice.commentViewHeight + 100;
    return notice;
}
