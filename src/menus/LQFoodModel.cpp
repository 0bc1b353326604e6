/*
 * Turns server replies into the menu models, works out the row heights of the day menu and
 * converts ids to form values. RecordMapper fills the declared properties, while nested dishes and
 * derived heights are added by hand afterwards.
 */
#include "menus/LQFoodModel.h"

#include "platform/foundation/RecordMapper.h"
#include "ui/UIScreenBounds.h"
#include "util/NSStringTextSize.h"

#include <QJsonArray>

#include <cmath>

using platform::RecordMapper;

LQFoodStyleModel LQFoodStyleModel::foodStyleWithDict(const QJsonObject &dict)
{
    return RecordMapper::fromJson<LQFoodStyleModel>(dict);
}

LQFoodInfoModel LQFoodInfoModel::foodInfosWithDict(const QJsonObject &dict)
{
    return RecordMapper::fromJson<LQFoodInfoModel>(dict);
}

void LQFoodInfoModel::markNameChanged()
{
    isEdit = true;
    // The flags are separate bits, so changing the name (1) and then the photo (2) gives 3,
    // BothChanged.
    editStatus |= NameChanged;
}

void LQFoodInfoModel::markPhotoChanged()
{
    isEdit = true;
    editStatus |= PhotoChanged;
}

LQFoodEditModel LQFoodEditModel::foodEditWithDict(const QJsonObject &dict)
{
    LQFoodEditModel model;
    // The mapped properties belong to the base struct, so its part of the object is filled using
    // its own meta-object.
    RecordMapper::fill(static_cast<LQFoodInfoModel *>(&model), LQFoodInfoModel::staticMetaObject, dict);
    return model;
}

LQFoodModel LQFoodModel::foodsWithDict(const QJsonObject &dict)
{
    auto model = RecordMapper::fromJson<LQFoodModel>(dict);
    // mealInfos is not a declared property, so the mapper skips it. It must be read before
    // contentHandle(), which counts the dishes; a missing array gives no dishes.
    model.mealInfos = RecordMapper::listFromJson<LQFoodInfoModel>(dict.value(QStringLiteral("mealInfos")).toArray());
    model.contentHandle();
    return model;
}

double LQFoodModel::dishItemSide()
{
    return (UIScreenBounds::width() - 110) / 3.0;
}

double LQFoodModel::textHeight(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return std::ceil(NSStringTextSize::textSizeWithFont(text, UIScreenBounds::systemFont(15),
                                                        NSStringTextSize::LineBreakMode::WordWrapping,
                                                        UIScreenBounds::width() - 98));
}

// Up to three dishes take one grid row, more take two. At a width of 410 an item is 100 + 21 = 121
// high, so three dishes need 133 and four need 260; without text the cell is 190 or 317.
void LQFoodModel::contentHandle()
{
    contentHeight = textHeight(content);
    const double itemHeight = dishItemSide() + 21;
    const auto count = mealInfos.size();
    if (count == 0)
        mealInfosContentHeight = 0;
    else if (count <= 3)
        mealInfosContentHeight = itemHeight + 12;
    else
        mealInfosContentHeight = 2 * itemHeight + 18;
    cellHeight = contentHeight + 57 + mealInfosContentHeight;
}

LQFoodSchoolRecipesModel LQFoodSchoolRecipesModel::recipesWithDict(const QJsonObject &dict)
{
    return RecordMapper::fromJson<LQFoodSchoolRecipesModel>(dict);
}

LQFoodDishNameModel LQFoodDishNameModel::dishNamesWithDict(const QJsonObject &dict)
{
    return RecordMapper::fromJson<LQFoodDishNameModel>(dict);
}

QVariant formValueOfId(const QJsonValue &id)
{
    if (id.isDouble()) {
        const double number = id.toDouble();
        // Whole numbers go out without exponent or fraction, so 12.0 becomes "12". The limit lies
        // below 2^53, where a double still holds each integer exactly.
        if (number == std::floor(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    if (id.isString())
        return id.toString();
    // Null, missing and other kinds of value become an empty string.
    return QString();
}
