#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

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
    // Changed existing dishes (with `recipesIds`) or new dishes (without).
    // `editImageArray` is as long as `editNameArray`; a null picture means
    // that dish keeps its photo.
    virtual void editSchoolId(const QString &schoolId, const QVariant &clOrScMealId, const QDateTime &date,
                              const std::optional<QVariantList> &recipesIds, const QList<QImage> &editImageArray,
                              const QStringList &editNameArray)
        = 0;
};
