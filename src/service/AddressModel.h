#pragma once

#include "platform/foundation/Error.h"

#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

// The address record of the signed-in user's address id; its archive carries the user id.
struct AddressModel
{
    Q_GADGET
    Q_PROPERTY(QString addressName MEMBER addressName)
    Q_PROPERTY(QString districtId MEMBER districtId)
    Q_PROPERTY(QString districtName MEMBER districtName)
    Q_PROPERTY(QString districtTypeId MEMBER districtTypeId)
    Q_PROPERTY(QString districtTypeName MEMBER districtTypeName)
    Q_PROPERTY(QString countryId MEMBER countryId)
    Q_PROPERTY(QString countryName MEMBER countryName)

public:
    QString addressName;
    QString districtId;
    QString districtName;
    QString districtTypeId;
    QString districtTypeName;
    QString countryId;
    QString countryName;

    [[nodiscard]] bool operator==(const AddressModel &other) const = default;
    void copyToObject(AddressModel &target) const { target = *this; }

    using Success = std::function<void(const AddressModel &)>;
    using Failure = std::function<void(const platform::Error &)>;

    // "address_findByAddressId.action" with the archived user's `addressId`;
    // without one nothing is sent and neither block is called.
    static void getCurrentAddressInfo(Success success, Failure failure);

    static AddressModel &currAddress();
    static bool saveAddress();
    [[nodiscard]] static std::optional<AddressModel> restoreAddress();
    [[nodiscard]] static bool isExistAddress();
    static void deleteSaveAddress();
    // Empty when the stored user id is not a plain number (no file is used then).
    [[nodiscard]] static QString archivePath();
};

Q_DECLARE_METATYPE(AddressModel)
