#pragma once

#include "menus/LQFoodModel.h"

#include <QDateTime>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// What the add and edit screens hand to the day menu, which uploads the new
// pictures and saves the meal after they have gone.
class FoodAddViewControllerDelegate
{
public:
    virtual ~FoodAddViewControllerDelegate() = default;
    // Own-photo dishes (pictures and names, index for index) and catalogue
    // dishes (paths and names). `replacedMenuId`, when not null, is the
    // day's meal of that kind the teacher agreed to overwrite: it is deleted
    // only once the pictures are up, right before the new meal is saved.
    // `replacing`, when not empty, is the kept meal that did not go which
    // this one, edited from it, takes the place of.
    virtual void sendSchoolId(const QString &schoolId, const QVariant &clOrScMealId, const QDateTime &date,
                              const QList<QImage> &imgsArray, const QStringList &foodnameArray,
                              const QStringList &photoPathArray, const QStringList &photoNameArray,
                              const QJsonValue &replacedMenuId, const QString &replacing)
        = 0;
};

class FoodEditViewControllerDelegate
{
public:
    virtual ~FoodEditViewControllerDelegate() = default;
    // One tap on 保存: the meal's dishes as the edit screen has them, the
    // first `firstListCount` already on the server (those marked edited are
    // saved again, with a new picture where the photo changed), then the new
    // dishes. Both saves go as one, once every new picture is up.
    // `replacing`, when not empty, is the kept edit that did not go which
    // this one takes the place of.
    virtual void editSchoolId(const QString &schoolId, const QVariant &clOrScMealId, const QDateTime &date,
                              const QString &mealTime, const QList<std::shared_ptr<LQFoodInfoModel>> &dishes,
                              int firstListCount, const QString &replacing)
        = 0;
};
