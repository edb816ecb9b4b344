#pragma once

#include <QList>
#include <QString>

namespace zelvora {

// One target language of the AI translations. Entries are constants, compared by address.
struct GreenLang {
    QString code;       // "ko", "zh_TW", "pt_BR"
    QString name;       // English name, the one the AI is told
    QString nativeName; // shown to the user
    bool viaChinese = false;
};

// One continent of the catalogue: localisation key of its name, emoji, entries in order.
struct GreenLangGroup {
    QString key;
    QString emoji;
    QList<const GreenLang*> langs;
};

// The six groups, Asia first ("ko", "ja", "zh", "zh_TW" lead it).
const QList<GreenLangGroup>& greenLangGroups();
// Every entry in catalogue order.
const QList<const GreenLang*>& greenLangs();
// The first entry of that code, or null.
const GreenLang* greenLangFind(const QString& code);
// The entry of that code, else the Japanese one.
const GreenLang& greenOf(const QString& code);

} // namespace zelvora
