#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <optional>

namespace zelvora {

class Preferences;

// One correction pair; never produced with an empty `from`.
struct RewriteEntry {
    QString from;
    QString to;
    QString category;
    QString note;

    bool operator==(const RewriteEntry&) const = default;
};

// A named term dictionary of one language.
struct UserTermDict {
    QString id;
    QString name;

    bool operator==(const UserTermDict&) const = default;
};

// User term dictionaries live as JSON text in the synced list store; the preferences store is the
// older place that values move out of. Every call reads the stores again.

// The three built-ins ("default", "josa", "auto") first, then the user's own in stored order.
QList<UserTermDict> listUserTermDicts(const QString& lang);
// Adds a dictionary with id "d" + milliseconds since 1970; a blank name becomes "새 용어 사전".
UserTermDict createUserTermDict(const QString& lang, const QString& name);
bool isBuiltinTermDict(const QString& id);
// The built-in's label in the UI language, or nothing for other ids.
std::optional<QString> builtinTermDictLabelOrNull(const QString& id);
QString builtinTermDictLabel(const QString& id);

// A built-in is only emptied; another dictionary leaves the registry.
void deleteUserTermDict(const QString& lang, const QString& id);

QList<RewriteEntry> loadUserTermEntries(const QString& dictId, const QString& lang);
void saveUserTermEntries(const QList<RewriteEntry>& entries, const QString& dictId, const QString& lang);

// The user's rewrite entries; with nothing stored, "ko" gives none and other languages one sample.
QList<RewriteEntry> loadUserRewriteEntries(const QString& lang = QStringLiteral("ko"));
// Always the Korean list.
void saveUserRewriteEntries(const QList<RewriteEntry>& entries);

// One pair per line, split at the first ">", "→", tab or ",".
QList<RewriteEntry> parseTermBulk(const QString& text);

// The comma-separated rewrite list: from, to, category, note (the rest of the line).
QList<RewriteEntry> parseRewriteDict(const QString& text);
// One line's fields with double-quote quoting; fields are not trimmed.
QStringList _csvFields(const QString& line);

// The storage rule every read and write of the dictionaries goes through: the synced store wins when
// it holds a non-empty text; a value found only in the preferences moves into the synced store.
std::optional<QString> _dictGet(Preferences& prefs, const QString& key);
void _dictPut(Preferences& prefs, const QString& key, const QString& text);

QString _userTermRegKey(const QString& lang);
QString _userTermKeyForId(const QString& lang, const QString& id);
QString _userRewriteKeyFor(const QString& lang);

} // namespace zelvora
