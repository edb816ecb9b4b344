#pragma once

#include <QList>
#include <QString>

namespace zelvora {

// One language the mail translation offers: its code, the English name the engine is asked in,
// and the name the user knows it by.
struct MailTrLang {
    QString code;
    QString englishName;
    QString nativeName;
};

// The 16 languages in the order the drop-downs list them.
const QList<MailTrLang>& mailTrLangs();
// One of the 16 codes ("auto" is not).
bool mailTrIsLang(const QString& code);
// The English name of a code; "English" for a code outside the table.
QString mailTrLangName(const QString& code);
// The target for a UI locale such as "zh_TW": its language part when the table has it, else "en".
QString mailTrUiTarget(const QString& locale);

} // namespace zelvora
