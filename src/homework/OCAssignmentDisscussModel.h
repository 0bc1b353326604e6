#pragma once

#include <QMetaType>
#include <QString>

// One comment on a submission, as the submissions reply carries it.
struct OCAssignmentDisscussModel
{
    Q_GADGET
    Q_PROPERTY(qint64 completaId MEMBER completaId)
    Q_PROPERTY(qint64 userId MEMBER userId)
    Q_PROPERTY(qint64 discussAssignmentsId MEMBER discussAssignmentsId)
    Q_PROPERTY(QString contents MEMBER contents)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(QString discussDatetime MEMBER discussDatetime)

public:
    qint64 completaId = 0;
    qint64 userId = 0;
    qint64 discussAssignmentsId = 0;
    QString contents;
    QString picturePath;
    QString nick;
    QString discussDatetime;
    // Layout values (0 until the layout step runs).
    double cellHeight = 0;
    double contentLabelHeight = 0;

    // Without text the row has no height.
    void disscussContentHandle();
    [[nodiscard]] static double disscussTextSize(const QString &text);

    [[nodiscard]] bool operator==(const OCAssignmentDisscussModel &other) const = default;
};
Q_DECLARE_METATYPE(OCAssignmentDisscussModel)
