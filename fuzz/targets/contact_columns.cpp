// The contact row's JSON columns from peers and backups: any text reads as a list (maybe empty),
// and what reads is written and read back the same.
#include "support/fuzz_support.h"

#include "models/contact.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QList<ContactField> fields = ContactField::listFromJsonString(text);
    if (ContactField::listFromJsonString(ContactField::listToJsonString(fields)) != fields) __builtin_trap();
    const QList<ContactAddress> addresses = ContactAddress::listFromJsonString(text);
    if (ContactAddress::listFromJsonString(ContactAddress::listToJsonString(addresses)) != addresses) __builtin_trap();
    // A list led by a space is the same JSON, and no column as written: the full reader reads it,
    // and must read what the quick one read.
    if (text.startsWith(QLatin1Char('['))) {
        const QString spaced = QLatin1Char(' ') + text;
        if (ContactField::listFromJsonString(spaced) != fields || ContactAddress::listFromJsonString(spaced) != addresses) __builtin_trap();
    }
    const Contact c = Contact::fromSqlMap({{QStringLiteral("id"), QStringLiteral("ct")}, {QStringLiteral("emails_json"), text},
                                           {QStringLiteral("addresses_json"), text}, {QStringLiteral("created_at"), text}});
    (void)c.effectiveName();
    return 0;
}
