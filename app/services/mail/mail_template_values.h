#pragma once

#include "models/email_account.h"
#include "services/mail/mail_template_fill.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace zelvora {

// What the recipient's contact gives the placeholders.
struct MtplRecipientValues {
    QString company;
    QString name;
    bool operator==(const MtplRecipientValues&) const = default;
};

// The sender's own company, phone and website. This system keeps no such record.
struct MtplIssuerInfo {
    QString company;
    QString phone;
    QString website;
    bool operator==(const MtplIssuerInfo&) const = default;
};

// An address as the placeholders look for it; \w is ASCII, as the stored texts were matched.
const QRegularExpression& _emailRe();
// The first address in the text, lower-cased.
std::optional<QString> mtplFirstAddress(const QString& text);
// The contact of the first address in To, from the loaded contacts (nothing is loaded here).
MtplRecipientValues mtplRecipientFor(const QString& toText, const QString& lang);
QCoro::Task<MtplIssuerInfo> mtplIssuerInfo();
// my_name (empty when it is an address), my_email, my_company, my_phone, website.
QCoro::Task<MtplValues> mtplSenderValues(EmailAccount account);
// The sender's, the recipient's and today's values, without blank ones.
QCoro::Task<MtplValues> mtplKnownValues(EmailAccount account, QString lang, QString toText);
// Loads the contacts store when it is not; a failure leaves it as it is.
QCoro::Task<> mtplEnsureSources();

} // namespace zelvora
