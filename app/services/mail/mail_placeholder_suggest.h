#pragma once

#include "models/contact.h"
#include "models/email_account.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// Where a placeholder suggestion comes from, in the order the menu knows them.
enum class PhSource { contact, account, inventory, product, form, issuer, group, recent, date };

struct PhSuggestion {
    QString value;
    QString label;
    QString detail;
    PhSource source = PhSource::recent;
    // Fits the mail at hand (the recipient's own contact, the sender's own account).
    bool primary = false;
    bool operator==(const PhSuggestion&) const = default;
};

enum class PhPickKind { value, find, type, pickDate };

struct PhPick {
    PhPickKind kind = PhPickKind::value;
    QString value;
    bool operator==(const PhPick&) const = default;
};

struct MtplQuickDate {
    int days = 0;
    QString value;
};

// Values remembered per key: at most ten, newest first.
constexpr int kMtplRecentMax = 10;
// Longer values, or values with line feeds, are filled but never remembered.
constexpr int kMtplRecentValueMax = 500;

// The ordered, de-duplicated suggestions for one placeholder key.
QCoro::Task<QList<PhSuggestion>> mtplSuggestions(QString key, EmailAccount account, QString lang, QString toText);
// The first contact with an e-mail entry equal to the first address of the To text.
std::optional<Contact> _matchedContact(const QString& toText);
QCoro::Task<QStringList> mtplRecentValues(QString key);
QCoro::Task<> mtplRememberValue(QString key, QString value);
// Today, tomorrow, +7, +14 and +30 days in the language's date form.
QList<MtplQuickDate> mtplQuickDates(const QString& lang, QDate today = QDate::currentDate());
QString mtplSourceLabel(PhSource source);

// The template store below this layer writes and searches texts with the placeholder forms of
// the mail service; they are installed when the application library loads.
bool mtplStoreFormsInstalled();

} // namespace zelvora
