#pragma once

#include "services/glossary/user_term_dict.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelvora {

// One term guard dictionary.
struct TgDict {
    QString id;

    bool operator==(const TgDict&) const = default;
};

// The term guard forces the canonical renderings of the faith's names and terms onto translated
// text. Its dictionaries are read from the synced list store at every call (other devices change
// them); with nothing stored the Korean guard works from the built-in seed list.

// The built-ins "base", "tavir", "userban", then the registry's further dictionaries.
QList<TgDict> loadTgDicts();
QStringList tgDictIds();
// Every id starts as on; only boolean members of the stored map count.
QHash<QString, bool> loadTermGuardDictOn();
QList<RewriteEntry> loadUserTermGuard(const QString& dictId, const QString& lang);
// The switched-on dictionaries' entries, each (from, to) pair once, first occurrence first.
QList<RewriteEntry> loadTermGuardMerged(const QString& lang);
// The 45 built-in rows: 32 canonical forms, then 13 banned Korean spellings.
QList<RewriteEntry> termGuardSeedEntries();
QString termGuardSeedText();

QString applyTermGuardToText(const QString& text, const QString& lang);
// The same with a merged list given; a Hangul `from` matches as a word, its syllables joined by
// optional white space.
QString applyTermGuardEntries(const QString& text, const QList<RewriteEntry>& entries);
// The pattern a Hangul `from` is found with, or an empty text for other terms.
QString termGuardHangulPattern(const QString& from);

QString _termGuardKeyFor(const QString& lang, const QString& dictId);

} // namespace zelvora
