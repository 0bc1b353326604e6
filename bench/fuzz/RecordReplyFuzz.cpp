// A server reply as the request layer hands it on: JSON text to records of
// every field kind, nested records and lists of them.
#include "TestRecords.h"

#include "platform/foundation/RecordMapper.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        platform::RecordMapper::registerRecord<TestSchool>();
        return true;
    }();
    (void)registered;
    const auto document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const auto object = document.object();
    const auto records = object.value(QStringLiteral("data"));
    (void)platform::RecordMapper::fromJson<TestUser>(object);
    (void)platform::RecordMapper::fromJson<TestTyped>(object);
    (void)platform::RecordMapper::listFromJson<TestUser>(records.toArray());
    (void)platform::RecordMapper::toJson(platform::RecordMapper::fromJson<TestUser>(records.toObject()));
    return 0;
}
