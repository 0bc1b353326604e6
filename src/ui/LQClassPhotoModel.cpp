#include "ui/LQClassPhotoModel.h"

#include "platform/foundation/RecordMapper.h"

std::shared_ptr<LQClassPhotoModel> LQClassPhotoModel::classPhotoWithDict(const QJsonObject &dict)
{
    auto photo = std::make_shared<LQClassPhotoModel>(platform::RecordMapper::fromJson<LQClassPhotoModel>(dict));
    // The server's name for the description clashes with nothing here but is
    // not the field's name.
    const auto description = dict.value(QStringLiteral("description"));
    if (description.isString())
        photo->desString = description.toString();
    else if (description.isDouble())
        photo->desString = QString::number(description.toDouble());
    photo->praiseCount = std::max<qint64>(0, photo->praiseCount);
    return photo;
}
