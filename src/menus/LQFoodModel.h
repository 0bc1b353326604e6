#pragma once

#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

// A meal kind of the school ("早餐", "午餐" ...).
struct LQFoodStyleModel
{
    Q_GADGET
    Q_PROPERTY(QJsonValue clOrScMealId MEMBER clOrScMealId)
    Q_PROPERTY(QString mealName MEMBER mealName)

public:
    // Ids travel back to the server exactly as the reply gave them.
    QJsonValue clOrScMealId;
    QString mealName;

    [[nodiscard]] static LQFoodStyleModel foodStyleWithDict(const QJsonObject &dict);
};

// One dish of a meal. `foodImage`, `isEdit` and `editStatus` are the edit
// and add screens' own, never filled from a reply.
struct LQFoodInfoModel
{
    Q_GADGET
    Q_PROPERTY(QJsonValue menuRelId MEMBER menuRelId)
    Q_PROPERTY(QJsonValue recipesId MEMBER recipesId)
    Q_PROPERTY(QString dishName MEMBER dishName)
    Q_PROPERTY(QString photoPath MEMBER photoPath)

public:
    enum EditStatus : qint64 { Unchanged = 0, NameChanged = 1, PhotoChanged = 2, BothChanged = 3 };

    QJsonValue menuRelId;
    QJsonValue recipesId;
    QString dishName;
    QString photoPath;
    QImage foodImage;
    bool isEdit = false;
    qint64 editStatus = Unchanged;

    [[nodiscard]] static LQFoodInfoModel foodInfosWithDict(const QJsonObject &dict);
    // The name or the photo was changed on the edit screen.
    void markNameChanged();
    void markPhotoChanged();
    [[nodiscard]] bool photoChanged() const { return (editStatus & PhotoChanged) != 0; }
};

// A dish added on the edit screen: the same fields, nothing from the server yet.
struct LQFoodEditModel : LQFoodInfoModel
{
    Q_GADGET

public:
    [[nodiscard]] static LQFoodEditModel foodEditWithDict(const QJsonObject &dict);
};

// One meal of one day, with its dishes and the row heights of the day menu,
// computed once for the screen width of the moment it is built.
struct LQFoodModel
{
    Q_GADGET
    Q_PROPERTY(QJsonValue clOrScMealId MEMBER clOrScMealId)
    Q_PROPERTY(QJsonValue menuId MEMBER menuId)
    Q_PROPERTY(qint64 schoolId MEMBER schoolId)
    Q_PROPERTY(qint64 classId MEMBER classId)
    Q_PROPERTY(QString mealName MEMBER mealName)
    Q_PROPERTY(QString content MEMBER content)

public:
    QJsonValue clOrScMealId;
    QJsonValue menuId;
    qint64 schoolId = 0;
    qint64 classId = 0;
    QString mealName;
    QString content;
    QList<LQFoodInfoModel> mealInfos;
    double contentHeight = 0;
    double mealInfosContentHeight = 0;
    double cellHeight = 0;

    [[nodiscard]] static LQFoodModel foodsWithDict(const QJsonObject &dict);
    void contentHandle();
    [[nodiscard]] static double textHeight(const QString &text);
    // Side of a dish picture in the row's grid: (S − 110) / 3.
    [[nodiscard]] static double dishItemSide();
};

// One entry of the school's dish catalogue as the dish search reads it.
struct LQFoodSchoolRecipesModel
{
    Q_GADGET
    Q_PROPERTY(QString dishName MEMBER dishName)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString recipesId MEMBER recipesId)

public:
    QString dishName;
    QString photoPath;
    QString recipesId;

    [[nodiscard]] static LQFoodSchoolRecipesModel recipesWithDict(const QJsonObject &dict);
};

// A dish name of the catalogue with its id kept as the number it came as.
struct LQFoodDishNameModel
{
    Q_GADGET
    Q_PROPERTY(QJsonValue recipesId MEMBER recipesId)
    Q_PROPERTY(QString dishName MEMBER dishName)
    Q_PROPERTY(QString photoPath MEMBER photoPath)

public:
    QJsonValue recipesId;
    QString dishName;
    QString photoPath;

    [[nodiscard]] static LQFoodDishNameModel dishNamesWithDict(const QJsonObject &dict);
};

// One dish row of the add screen.
struct LQFoodAddModel
{
    QString foodName;
    QString photoPath;
    QImage foodImage;
    // The dish has a photo of its own (or will upload the placeholder)
    // rather than a catalogue photo.
    bool isImage = false;
};

// A form value of an id kept as the reply gave it: a number goes as its
// decimal text, a text unchanged.
[[nodiscard]] QVariant formValueOfId(const QJsonValue &id);

Q_DECLARE_METATYPE(LQFoodStyleModel)
Q_DECLARE_METATYPE(LQFoodInfoModel)
Q_DECLARE_METATYPE(LQFoodModel)
