/*
 * Builds a mail account from one table row, checking the kind of each value instead of letting
 * QVariant convert it. The helpers share one rule: a null or absent column gives the fallback, a
 * value of the wrong kind throws with the column's name. `fromSqlMap` therefore returns a whole
 * account or none.
 */
#include "models/email_account.h"

namespace zelvora {

namespace {

bool emailRowIsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

QString emailRowText(const QVariantMap& row, const char* column, const QString& fallback) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (emailRowIsNull(v)) return fallback;
    // Checked before `toString`, which would quietly turn a number into text.
    if (v.metaType().id() != QMetaType::QString)
        throw EmailAccountTypeError(std::string("email_accounts.") + column + " is not a text");
    return v.toString();
}

qint64 emailRowInteger(const QVariantMap& row, const char* column, qint64 fallback) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (emailRowIsNull(v)) return fallback;
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::ULongLong:
    case QMetaType::UInt: return v.toLongLong();
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    // Texts and fractional numbers end here, so a port stored as "993" throws.
    default: throw EmailAccountTypeError(std::string("email_accounts.") + column + " is not an integer");
    }
}

int emailRowPort(const QVariantMap& row, const char* column, int fallback) {
    // Tested at 64 bits, before narrowing: 4294968289 cast straight to int would typically pass as
    // 993. Here it gives 0, as do 70000 and -1.
    const qint64 port = emailRowInteger(row, column, fallback);
    // Clamped rather than refused: the account stays visible and its connect reports the port.
    if (port < 0 || port > 65535) return 0;
    return int(port);
}

} // namespace

EmailAccount EmailAccount::fromSqlMap(const QVariantMap& row) {
    EmailAccount a;
    const QVariant id = row.value(QStringLiteral("id"));
    // The id has no fallback: an account without one is refused.
    if (emailRowIsNull(id) || id.metaType().id() != QMetaType::QString)
        throw EmailAccountTypeError("email_accounts.id is not a text");
    a.id = id.toString();
    a.displayName = emailRowText(row, "display_name", {});
    a.emailAddress = emailRowText(row, "email_address", {});
    a.username = emailRowText(row, "username", {});
    a.password = emailRowText(row, "password", {});
    // The fallbacks from here on repeat the struct's member defaults, so both places have to
    // change together.
    a.incomingType = emailRowText(row, "incoming_type", QStringLiteral("imap"));
    a.incomingHost = emailRowText(row, "incoming_host", {});
    a.incomingPort = emailRowPort(row, "incoming_port", 993);
    a.incomingSsl = emailRowInteger(row, "incoming_ssl", 1) != 0;
    a.outgoingHost = emailRowText(row, "outgoing_host", {});
    a.outgoingPort = emailRowPort(row, "outgoing_port", 587);
    a.outgoingSecurity = emailRowText(row, "outgoing_security", QStringLiteral("starttls"));
    return a;
}

} // namespace zelvora
