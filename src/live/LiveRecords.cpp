/*
 * Turns the live server's JSON objects into shared records and holds the small conversions the
 * screens need around them. Each static factory goes through made(), which creates an empty record
 * and calls its initWithDict; that fills the fields by property name and, for two of the records,
 * then takes the introduction from its own key. The liverecords functions keep no state: they
 * normalise ids and like counts, pack a record into screen arguments and build picture addresses.
 */
#include "live/LiveRecords.h"

#include "platform/foundation/RecordMapper.h"

namespace {

const QString kDescriptionKey = QStringLiteral("description");

// The record type's own meta object is passed in, so a field is filled only if it is declared as a
// Q_PROPERTY there or in a base gadget.
template<typename Record>
void fillByName(Record &record, const QJsonObject &dict)
{
    platform::RecordMapper::fill(&record, Record::staticMetaObject, dict);
}

// The introduction travels as "description", a name the records cannot use
// for a field of their own.
void takeDescription(QString &field, const QJsonObject &dict)
{
    const auto value = dict.value(kDescriptionKey);
    // A missing key, a null or a value of another type leaves the field as it was.
    if (value.isString())
        field = value.toString();
}

template<typename Record>
std::shared_ptr<Record> made(const QJsonObject &dict)
{
    auto record = std::make_shared<Record>();
    record->initWithDict(dict);
    return record;
}

} // namespace

std::shared_ptr<LQEducateLiveRadioModel> LQEducateLiveRadioModel::liveListWithDict(const QJsonObject &dict)
{
    return made<LQEducateLiveRadioModel>(dict);
}

void LQEducateLiveRadioModel::initWithDict(const QJsonObject &dict)
{
    fillByName(*this, dict);
    takeDescription(liveDescription, dict);
}

std::shared_ptr<LQClassReviewModel> LQClassReviewModel::reviewListWithDict(const QJsonObject &dict)
{
    return made<LQClassReviewModel>(dict);
}

void LQClassReviewModel::initWithDict(const QJsonObject &dict)
{
    fillByName(*this, dict);
}

std::shared_ptr<LQEducateChildrenModel> LQEducateChildrenModel::recordListWithDict(const QJsonObject &dict)
{
    return made<LQEducateChildrenModel>(dict);
}

void LQEducateChildrenModel::initWithDict(const QJsonObject &dict)
{
    fillByName(*this, dict);
}

std::shared_ptr<LQMyClassBunchModel> LQMyClassBunchModel::bunchListWithDict(const QJsonObject &dict)
{
    return made<LQMyClassBunchModel>(dict);
}

void LQMyClassBunchModel::initWithDict(const QJsonObject &dict)
{
    fillByName(*this, dict);
    takeDescription(liveDescription, dict);
}

std::shared_ptr<LQEducateLiveRadioFollowModel> LQEducateLiveRadioFollowModel::liveListWithDict(const QJsonObject &dict)
{
    return made<LQEducateLiveRadioFollowModel>(dict);
}

void LQEducateLiveRadioFollowModel::initWithDict(const QJsonObject &dict)
{
    fillByName(*this, dict);
}

namespace liverecords {

// " 42 " gives "42" and "007" gives "7"; text, an empty id or a value too large for 64 bits gives
// "0".
QString liveIdFormValue(const QString &liveId)
{
    bool ok = false;
    const auto value = liveId.trimmed().toLongLong(&ok);
    return QString::number(ok ? value : 0);
}

// With 12 known, an answer of 10 keeps 12 and 15 gives 15; a negative answer counts as 0. A number
// sent as a string is not a JSON number, so it keeps 12 too.
qint64 newerPraiseCount(qint64 known, const QJsonValue &answered)
{
    if (!answered.isDouble())
        return known;
    return qMax(known, qMax<qint64>(0, qint64(answered.toDouble())));
}

LQEducateLiveRadioModelPtr liveRecordArgument(const QVariantMap &arguments)
{
    return arguments.value(kLiveRecordArgument).value<LQEducateLiveRadioModelPtr>();
}

QVariantMap liveRecordArguments(const LQEducateLiveRadioModelPtr &record)
{
    return {{kLiveRecordArgument, QVariant::fromValue(record)}};
}

QString pictureUrl(const QString &base, const QString &path)
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the base is
    // not replaced by the path.
    return QStringLiteral("%1/%2").arg(base, path);
}

} // namespace liverecords
