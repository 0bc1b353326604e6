/*
 * Decodes a school-affair notice and works out its row height, in a fixed order: map the fields,
 * parse the content string, then measure.
 */
#include "notices/LQSchoolMasterModel.h"

#include "notices/NoticeSupport.h"
#include "platform/foundation/RecordMapper.h"

namespace {

const bool kMasterRegistered = [] {
    platform::RecordMapper::registerRecord<LQTeacherKnowsModel>();
    return true;
}();

} // namespace

void LQSchoolMasterModel::calcCellHeight()
{
    calcCellHeight(NoticeSupport::screenWidth(), defaultMeasure());
}

void LQSchoolMasterModel::calcCellHeight(double W, const TextMeasure &measure)
{
    if (contentModel.text().isEmpty())
        contentModel.setText(kPictureNoticeText);
    const double T = measure(contentModel.text(), W - 24);
    contentTextHeight = T + 20;
    double P = 0;
    // The picture sizes match those the row sets, plus 8 points of gap. For a width of 320, three
    // give 96 + 8 = 104, two give 131.4 + 8 = 139.4, and other counts above one take no room.
    switch (contentModel.imageArray().size()) {
    case 3:
        P = (W - 32) / 3 + 8;
        break;
    case 2:
        P = (W - 28) * 0.5 * 0.9 + 8;
        break;
    case 1:
        P = (W - 24) / 1.5 + 8;
        break;
    default:
        break;
    }
    imageContentViewHeight = P;
    // The last part is 50 when the acknowledgement strip has something to show, otherwise a margin
    // of 12.
    cellHeight = T + 20 + 50 + P + ((isSelf || flag) ? 50 : 12);
}

std::optional<LQSchoolMasterModel> LQSchoolMasterModel::fromReply(const QJsonValue &element)
{
    (void)kMasterRegistered;
    if (!element.isObject())
        return std::nullopt;
    auto record = platform::RecordMapper::fromJson<LQSchoolMasterModel>(element.toObject());
    record.contentModel = OCContentModel(record.content);
    record.calcCellHeight();
    return record;
}
