#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// A scripture reference resolved to the active workspace's library.
struct SrcLinkHit {
    QString code;
    qint64 paraId = 0; // 0 when only the book was found
    QString num;
    qint64 bookId = 0;
    bool operator==(const SrcLinkHit&) const = default;
};

// The seven values of a stored reference ("paraUid", "bookUid", "code", "num", "ch", "pos", "hl")
// as texts, joined by "|": two references with the same key are the same reference.
QString srcRefKey(const nlohmann::ordered_json& ref);

// The paragraph a stored reference points to, tried by paragraph uid, book (uid, else code), then
// chapter and position, number, and a passage of the English text; a book-only answer when only
// the book is found. Answers are kept in memory and, per library stamp, in the session database.
// Never throws: an error gives none.
std::optional<SrcLinkHit> resolveSrcRef(const nlohmann::ordered_json& ref);

// Changes whenever the library's set of books or an attached research file changes; computed at
// most once every 15 s.
QString srcSnapStamp();

// A per-book map of paragraph id -> texts, kept under the current stamp and a tag.
std::optional<QHash<qint64, QStringList>> srcRevGet(qint64 bookId, const QString& tag);
// Errors are ignored.
void srcRevPut(qint64 bookId, const QString& tag, const QList<std::pair<qint64, QStringList>>& map);

// Forgets the answers, normalised bodies and stamp held in memory.
void resetSrcLinkCache();

} // namespace zelvora
