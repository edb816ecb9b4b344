#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace zelvora {

// Placeholder key to the text that fills it.
using MtplValues = QHash<QString, QString>;

// Where a whole token, braces included, lies in a text: [start, end).
struct MtplTokenPos {
    int start = 0;
    int end = 0;
    bool operator==(const MtplTokenPos&) const = default;
};

// "{", 1 to 32 characters without braces or line feeds, "}"; the inner text is the raw key.
const QRegularExpression& _tokenRe();
// The placeholder keys in the order the menus and the bar show them.
const QStringList& mtplKeys();
// Key to its Korean alias, in the order of mtplKeys.
const QList<std::pair<QString, QString>>& mtplKoAliases();
// Korean alias to key.
const QHash<QString, QString>& _koToKey();
bool mtplIsDateKey(const QString& key);

// The key of a raw key text (trimmed first), whether written as the key or its Korean alias.
std::optional<QString> mtplKeyOf(const QString& raw);
// Every known token written with its English key; other tokens stay as they are.
QString mtplCanonical(const QString& text);
// For "ko" every known token with its Korean alias, else the canonical form.
QString mtplDisplay(const QString& text, const QString& lang);
// The token of a key as written in that language; any text is accepted as key.
QString mtplTokenFor(const QString& key, const QString& lang);
// The keys of the known tokens, each once, in the order they first appear.
QStringList mtplTokensIn(const QString& text);
// Each known token with a value that is not blank replaced by that value trimmed; the rest stays
// visible.
QString mtplFill(const QString& text, const MtplValues& values);
// The first known token of that key at or after `start` (clamped into the text).
std::optional<MtplTokenPos> mtplFindToken(const QString& text, const QString& key, int start = 0);
// "2025년 3월 7일" for "ko", "7 March 2025" otherwise.
QString mtplDateFor(const QString& lang, QDate date = QDate::currentDate());
// A signature body filled line by line: lines whose placeholders all lack values go, and the
// separators left dangling by missing values are tidied away.
QString mtplRenderSignature(const QString& body, const MtplValues& values);

} // namespace zelvora
