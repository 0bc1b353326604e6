#pragma once

#include "notices/LQTeacherKnowsModel.h"
#include "notices/OCClassNoticeModel.h"

#include <QList>

// A school-affair notice as the director's list row shows it.
struct LQSchoolMasterModel : OCClassNoticeModel
{
    Q_GADGET
    Q_PROPERTY(qint64 knowCount MEMBER knowCount)
    Q_PROPERTY(QList<LQTeacherKnowsModel> teacherKnows MEMBER teacherKnows)

public:
    qint64 knowCount = 0;
    QList<LQTeacherKnowsModel> teacherKnows;

    // An empty text becomes "图片通知" before it is measured.
    void calcCellHeight();
    void calcCellHeight(double screenWidth, const TextMeasure &measure);

    [[nodiscard]] static std::optional<LQSchoolMasterModel> fromReply(const QJsonValue &element);

    static inline const QString kPictureNoticeText = QStringLiteral("图片通知");
};
Q_DECLARE_METATYPE(LQSchoolMasterModel)
