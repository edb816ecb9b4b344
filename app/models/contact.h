#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>

namespace zelvora {

// A typed value of a contact: an e-mail address, a phone number or a link.
struct ContactField {
    QString type;
    QString value;

    static ContactField fromJson(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
    // A stored JSON column; anything unreadable gives the empty list, never an error.
    static QList<ContactField> listFromJsonString(const QString& text);
    static QString listToJsonString(const QList<ContactField>& list);
    bool operator==(const ContactField&) const = default;
};

struct ContactAddress {
    QString type = QStringLiteral("home");
    QString street;
    QString city;
    QString region;
    QString postalCode;
    QString country;

    // "type" defaults to "home", the rest to empty texts.
    static ContactAddress fromJson(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
    static QList<ContactAddress> listFromJsonString(const QString& text);
    static QString listToJsonString(const QList<ContactAddress>& list);
    bool isEmpty() const { return street.isEmpty() && city.isEmpty() && region.isEmpty() && postalCode.isEmpty() && country.isEmpty(); }
    bool operator==(const ContactAddress&) const = default;
};

// One person or organisation of the contacts store. `country` is kept in the column "birthday".
struct Contact {
    QString id;
    QString displayName;
    QString englishName;
    QString firstName;
    QString lastName;
    QString photoPath;
    QString cardPath;
    QString kakaoId;
    QString organization;
    QString jobTitle;
    QList<ContactField> emails;
    QList<ContactField> phones;
    QList<ContactAddress> addresses;
    QList<ContactField> urls;
    QString country;
    QString note;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // The fields a change may give; those left out keep this record's value.
    struct Changes {
        std::optional<QString> displayName, englishName, firstName, lastName, photoPath, cardPath, kakaoId, organization,
            jobTitle, note;
        std::optional<QList<ContactField>> emails, phones, urls;
        std::optional<QList<ContactAddress>> addresses;
        // Both set the country: `country` when given, else `birthday` (the store's name for it).
        std::optional<QString> country, birthday;
    };

    static Contact fromSqlMap(const QVariantMap& row);
    // A row read through `column` (a column's value by name; invalid when the row lacks it).
    // `times`, when given, keeps the time texts already parsed: a reload meets the same few
    // seconds over and over, and each parse of a zoneless time costs a local-time conversion.
    static Contact fromRow(const std::function<QVariant(const char*)>& column,
                           QHash<QString, std::optional<QDateTime>>* times = nullptr);
    // The name to show and sort by: display, English, "first last", the first e-mail address, or
    // the no-name label. Empty only when the first e-mail address is empty.
    QString effectiveName() const;
    // In the UI language; defined beside the localisation service (services/contacts/contact_labels).
    static QString noNameLabel();
    // A new record with the same id and times.
    Contact copyWith(const Changes& changes) const;
    bool operator==(const Contact&) const = default;
};

// A named group of contacts; `folder` is empty at the top level and "country" for the automatic
// country groups.
struct ContactGroup {
    QString id;
    QString name;
    int sortOrder = 0;
    QString folder;

    static ContactGroup fromSqlMap(const QVariantMap& row);
    bool operator==(const ContactGroup&) const = default;
};

} // namespace zelvora
