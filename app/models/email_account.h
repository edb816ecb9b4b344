#pragma once

#include <QString>
#include <QVariantMap>
#include <stdexcept>

namespace zelvora {

// A row of email_accounts holds a value of the wrong kind for its column.
struct EmailAccountTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One mail account with its server settings. `password` is filled from the credential store,
// never from the table.
struct EmailAccount {
    QString id;
    QString displayName;
    QString emailAddress;
    QString username;
    QString password;
    QString incomingType = QStringLiteral("imap");
    QString incomingHost;
    int incomingPort = 993;
    bool incomingSsl = true;
    QString outgoingHost;
    int outgoingPort = 587;
    QString outgoingSecurity = QStringLiteral("starttls");

    // Null values take the defaults above; a text where a port belongs (or a number where a
    // text belongs) throws EmailAccountTypeError. `incoming_ssl` is true for anything but 0.
    static EmailAccount fromSqlMap(const QVariantMap& row);
    bool operator==(const EmailAccount&) const = default;
};

} // namespace zelvora
