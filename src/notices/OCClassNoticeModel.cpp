#include "notices/OCClassNoticeModel.h"

#include "notices/NoticeSupport.h"
#include "platform/foundation/RecordMapper.h"

#include <cmath>

OCClassNoticeModel::TextMeasure OCClassNoticeModel::defaultMeasure()
{
    return [](const QString &text, double width) { return std::ceil(NoticeSupport::textHeight(text, 16, width)); };
}

void OCClassNoticeModel::calcCellHeight()
{
    calcCellHeight(NoticeSupport::screenWidth(), defaultMeasure());
}

void OCClassNoticeModel::calcCellHeight(double W, const TextMeasure &measure)
{
    const double T = measure(contentModel.text(), W - 63);
    contentTextHeight = T + 16;
    const auto pictures = contentModel.imageArray().size();
    double P = 0;
    if (pictures == 2 || pictures == 3)
        P = (W - 71) / 3 + 8;
    else if (pictures == 1)
        P = (W - 63) / 1.5 + 8;
    imageContentViewHeight = P;
    cellHeight = T + 16 + 47 + P + (flag ? 50 : 38.5);
}

std::optional<OCClassNoticeModel> OCClassNoticeModel::fromReply(const QJsonValue &element)
{
    if (!element.isObject())
        return std::nullopt;
    auto record = platform::RecordMapper::fromJson<OCClassNoticeModel>(element.toObject());
    record.contentModel = OCContentModel(record.content);
    record.calcCellHeight();
    return record;
}
