#include "service/AddressModel.h"

#include "platform/foundation/RecordMapper.h"
#include "service/ArchiveNames.h"
#include "service/LQHttpDownload.h"
#include "service/SignInSession.h"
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
    deleteSaveAddress();
    const auto user = UserModel::restoreMyself();
    if (!user || user->addressId.isEmpty())
        return;
    LQHttpDownload::download(
        QStringLiteral("address_findByAddressId.action"),
        {{QStringLiteral("addressId"), user->addressId}},
        [success, failure, session = SignInSession::current()](const QByteArray &, const QJsonDocument &json,
                                                               const std::optional<platform::Error> &error) {
            if (!SignInSession::isCurrent(session))
                return;
            const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
            if (!reply)
                return;
            const auto record = platform::RecordMapper::fromJson<AddressModel>(*reply);
            if (!success)
                return;
            record.copyToObject(currAddress());
            deleteSaveAddress();
            saveAddress();
            success(record);
        });
}
