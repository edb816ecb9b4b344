/*
 * Holds term and rendering pairs in memory and stores them as one encoded text under the same key
 * in both the preferences and the synced list. Loading merges the two copies, and replacing one
 * dataset's pairs writes the full list back to both.
 */
#include "services/research/study/guardian_anthology_store.h"

#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/research/study/study_user_rows.h"

#include <QSet>

namespace zelvora {

namespace {
// Pairs are joined by the first character and the fields of a pair by the second; encodePairs and
// readPairs must agree on both.
constexpr QChar kPairSep(0x0001);
constexpr QChar kFieldSep(0x0002);
} // namespace

GuardianAnthologyStore& GuardianAnthologyStore::instance() {
    static GuardianAnthologyStore s;
    return s;
}

GuardianAnthologyStore& guardianAnthology() {
    return GuardianAnthologyStore::instance();
}

QString GuardianAnthologyStore::key() {
    return QStringLiteral("sv949_guardian_anthology");
}

QString GuardianAnthologyStore::encodePairs(const QList<GuardianPair>& pairs) {
    QStringList parts;
    parts.reserve(pairs.size());
    for (const GuardianPair& p : pairs) {
        parts << StudyCellCodec::encode(p.term) + kFieldSep + StudyCellCodec::encode(p.rendering) +
                     kFieldSep + StudyCellCodec::encode(p.id);
    }
    return parts.join(kPairSep);
}

// The caller shares the seen set between calls, so the text read first wins: after "Grace", a
// later "grace" is dropped. A part with two fields is accepted and gets an empty id.
void GuardianAnthologyStore::readPairs(const QString& text, QList<GuardianPair>& into, QSet<QString>& seen) {
    if (text.isEmpty()) return;
    for (const QString& part : text.split(kPairSep)) {
        const QStringList fields = part.split(kFieldSep);
        if (fields.size() < 2) continue;
        const QString term = StudyCellCodec::decode(fields[0]).trimmed();
        const QString rendering = StudyCellCodec::decode(fields[1]).trimmed();
        if (term.isEmpty() || rendering.isEmpty()) continue;
        const QString folded = term.toLower();
        if (seen.contains(folded)) continue;
        seen.insert(folded);
        into << GuardianPair{term, rendering,
                             fields.size() >= 3 ? StudyCellCodec::decode(fields[2]) : QString()};
    }
}

QCoro::Task<> GuardianAnthologyStore::ensureLoaded() {
    if (_loaded) co_return;
    _loaded = true;
    // Both copies are read synchronously: a change cannot land between the reads and the merge.
    _load();
    co_return;
}

void GuardianAnthologyStore::_load() {
    QList<GuardianPair> pairs;
    QSet<QString> seen;
    readPairs(Preferences::instance().getString(key()).value_or(QString()), pairs, seen);
    const qsizetype fromPrefs = pairs.size();
    if (const auto synced = listDbSyncService().get(key()); synced && !synced->isEmpty())
        readPairs(*synced, pairs, seen);
    _pairs = pairs;
    // The second read can only append, so a different size means the synced copy added pairs: 3
    // from the preferences and 2 new ones give 5, and both copies are rewritten.
    if (_pairs.size() != fromPrefs) _save();
}

QCoro::Task<> GuardianAnthologyStore::setFrom(const QString& datasetId, const QList<GuardianPair>& pairs) {
    // Loading comes first, or the save below would replace the stored pairs of other datasets.
    co_await ensureLoaded();
    QList<GuardianPair> next;
    next.reserve(_pairs.size() + pairs.size());
    // Pairs of other datasets keep their order and the new ones follow; an empty list just removes
    // the dataset's pairs.
    for (const GuardianPair& p : _pairs)
        if (p.id != datasetId) next << p;
    next << pairs;
    _pairs = next;
    _save();
}

void GuardianAnthologyStore::_save() {
    const QString text = encodePairs(_pairs);
    Preferences::instance().setString(key(), text);
    listDbSyncService().put(key(), text);
}

} // namespace zelvora
