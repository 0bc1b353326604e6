/*
 * Fetches the signed-in user's address and keeps it both in memory and in an archive named after
 * the user id. Saving writes the shared in-memory record, so a reply is copied there first and
 * archived afterwards.
 */
#include "service/AddressModel.h"

#include "platform/foundation/RecordMapper.h"
#include "service/ArchiveNames.h"
#include "service/SessionRequest.h"
#include "service/UserModel.h"

#include <QJsonObject>

AddressModel &AddressModel::currAddress()
{
    static AddressModel current;
    return current;
}

QString AddressModel::archivePath()
{
    return userArchivePath(QStringLiteral("address"));
}

bool AddressModel::saveAddress()
{
    return saveUserArchive(currAddress(), QStringLiteral("address"));
}

std::optional<AddressModel> AddressModel::restoreAddress()
{
    return restoreUserArchive<AddressModel>(QStringLiteral("address"));
}

bool AddressModel::isExistAddress()
{
    return restoreAddress().has_value();
}

void AddressModel::deleteSaveAddress()
{
    removeUserArchive(QStringLiteral("address"));
}

void AddressModel::getCurrentAddressInfo(Success success, Failure failure)
{
    // Runs before the user check, so even a call that sends nothing leaves no archive; currAddress
    // keeps its former values.
    deleteSaveAddress();
    const auto user = UserModel::restoreMyself();
    if (!user || user->addressId.isEmpty())
        return;
    SessionRequest::downloadAccepted(
        QStringLiteral("address_findByAddressId.action"),
        {{QStringLiteral("addressId"), user->addressId}},
        failure, [success](const QJsonObject &reply) {
            const auto record = platform::RecordMapper::fromJson<AddressModel>(reply);
            // Without a success callback the reply is dropped: neither the shared record nor the
            // archive is filled.
            if (!success)
                return;
            record.copyToObject(currAddress());
            deleteSaveAddress();
            saveAddress();
            success(record);
        });
}
