/*
 * Keeps cross-reference snapshots in the bound database, with the file library as fallback, and
 * uses them to swap known sentences for tokens. Binding creates the table, copies file snapshots
 * into it if it is empty, and drops the index. The next masking call rebuilds the index by walking
 * every listed snapshot down to its sentences and looking up the Korean text of each paragraph.
 * Index keys and lookups go through the same normalisation, so differences in white space do not
 * prevent a match.
 */
#include "services/workspace/cross_ref_service.h"

#include "services/workspace/paragraph_extras_service.h"
#include "services/research/cards/source_map_service.h"
#include "services/workspace/tavir_scripture_store.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/js_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace zelvora {

namespace {
const QString kCategory = QStringLiteral("Cross References");
constexpr int kMaxTokens = 8;

// White space as the stored snapshots were written with it in mind (Unicode spaces included).
const QRegularExpression& whiteRun() {
    static const QRegularExpression re(jsSpaceClass() + QLatin1Char('+'));
    return re;
}

// Turns any JSON value into text: missing and null become empty, arrays and objects compact JSON.
// Whole numbers lose their decimal point, so 3.0 gives "3" while 2.5 gives "2.5".
QString textOf(const QJsonValue& v) {
    if (v.isUndefined() || v.isNull()) return {};
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The 1e15 limit keeps the cast well inside qint64, where every whole double is still
        // exact. Larger values take the general format below.
        if (d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The build fails on shapes it cannot read, like a number that is a text.
struct BadSnapshot : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

CrossRefService& CrossRefService::instance() {
    static CrossRefService s;
    return s;
}

CrossRefService& crossRefService() {
    return CrossRefService::instance();
}

// Once runs are collapsed, at most one blank is left at each end, so removing a single character
// there is enough. A text of only white space ends up empty.
QString CrossRefService::normalizeSentence(const QString& sentence) {
    QString s = sentence;
    s.replace(whiteRun(), QStringLiteral(" "));
    if (s.startsWith(QLatin1Char(' '))) s.remove(0, 1);
    if (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

// Index 0 gives S0 between the brackets U+27E6 and U+27E7.
QString CrossRefService::maskToken(int index) {
    return QStringLiteral("\u27E6S") + QString::number(index) + QStringLiteral("\u27E7");
}

// Does not build the index: an empty result means either that no index exists yet or that the
// sentence is unknown.
std::optional<QString> CrossRefService::standardFor(const QString& sentence) const {
    if (!_index) return std::nullopt;
    auto it = _index->constFind(normalizeSentence(sentence));
    return it == _index->cend() ? std::nullopt : std::optional<QString>(*it);
}

void CrossRefService::bind(AppDatabase& adb) {
    _db = adb.connection();
    try {
        _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS crossref_snapshot (base_title TEXT PRIMARY KEY, "
                                 "book_id INTEGER, threshold REAL, scanned_at TEXT, doc TEXT)"));
        _migrateFromFiles();
    } catch (const std::exception& e) {
        debugLog("XRF", QStringLiteral("bind: table failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // Done outside the try block, so an index built from the previous database is dropped even
    // when the table could not be created.
    _index.reset();
}

void CrossRefService::_migrateFromFiles() {
    if (!_db) return;
    try {
        // Files are copied only into an empty table, so binding again does not overwrite stored
        // snapshots with the file copies.
        if (_db->scalar(QStringLiteral("SELECT COUNT(*) FROM crossref_snapshot")).toLongLong() > 0) return;
        auto& store = TavirScriptureStore::instance();
        int moved = 0;
        for (const QString& title : store.listScriptures()) {
            const auto file = store.loadScripture(kCategory, title);
            if (!file) continue;
            const QJsonValue snapshot = file->value(QStringLiteral("crossRef"));
            if (!snapshot.isObject()) continue;
            _upsert(title, snapshot.toObject());
            ++moved;
        }
        if (moved > 0) debugLog("XRF", QStringLiteral("migrated snapshots from files: count=%1").arg(moved));
    } catch (const std::exception& e) {
        debugLog("XRF", QStringLiteral("migration from files stopped: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The whole snapshot goes into doc, the only column loadSnapshot reads back; book, threshold and
// time are copies taken from it. Values of the wrong type get defaults, so a missing baseBookId is
// stored as 0 while 12.9 is cut to 12. An existing row with the same title is replaced.
void CrossRefService::_upsert(const QString& title, const QJsonObject& snapshot) {
    if (!_db) return;
    const QJsonValue book = snapshot.value(QStringLiteral("baseBookId"));
    const QJsonValue threshold = snapshot.value(QStringLiteral("threshold"));
    const QJsonValue scanned = snapshot.value(QStringLiteral("scannedAt"));
    const qint64 bookId = book.isDouble() ? qint64(std::trunc(book.toDouble())) : 0;
    const double th = threshold.isDouble() ? threshold.toDouble() : 0.72;
    const QString scannedAt = scanned.isUndefined() || scanned.isNull() ? isoLocalNow() : textOf(scanned);
    _db->exec(
        QStringLiteral(
            "INSERT OR REPLACE INTO crossref_snapshot (base_title, book_id, threshold, scanned_at, doc) "
            "VALUES (?, ?, ?, ?, ?)"),
        {title, bookId, th, scannedAt,
         QString::fromUtf8(QJsonDocument(snapshot).toJson(QJsonDocument::Compact))});
}

// An empty table gives an empty list; the file library is asked only when no database is bound or
// the query throws.
QStringList CrossRefService::listSnapshots() {
    if (_db) {
        try {
            QStringList titles;
            _db->forEach(QStringLiteral("SELECT base_title FROM crossref_snapshot ORDER BY base_title"), {},
                         [&](const SqlCursor& c) { titles << c.text(0); });
            return titles;
        } catch (const std::exception& e) {
            debugLog("XRF", QStringLiteral("listing snapshots failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return TavirScriptureStore::instance().listScriptures();
}

// Unlike the listing, this also falls back to the file when the row is missing or its doc is not a
// JSON object.
std::optional<QJsonObject> CrossRefService::loadSnapshot(const QString& title) {
    if (_db) {
        try {
            auto row = _db->queryOne(QStringLiteral("SELECT doc FROM crossref_snapshot WHERE base_title = ?"),
                                     {title});
            if (row) {
                const QJsonDocument doc =
                    QJsonDocument::fromJson(row->value(QStringLiteral("doc")).toString().toUtf8());
                // The stored object is wrapped under crossRef again, the key under which
                // ensureStdIndex looks for it whether it came from the table or a file.
                if (doc.isObject())
                    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("crossref")},
                                       {QStringLiteral("title"), title},
                                       {QStringLiteral("crossRef"), doc.object()}};
            }
        } catch (const std::exception& e) {
            debugLog("XRF", QStringLiteral("loading snapshot failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return TavirScriptureStore::instance().loadScripture(kCategory, title);
}

// The user's note on the paragraph wins over body_ko; a note of only blanks does not count. An
// empty result makes ensureStdIndex leave the sentence out.
QString CrossRefService::_standardKorean(qint64 paragraphId) {
    const QString note = ParagraphExtrasService::instance().userNoteOf(paragraphId).trimmed();
    if (!note.isEmpty()) return note;
    if (!hasSessionDatabase()) return {};
    const QVariant ko =
        database().sql().scalar(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {paragraphId});
    return ko.toString().trimmed();
}

void CrossRefService::ensureStdIndex() {
    if (_index || _building) return;
    _building = true;
    try {
        // Filled locally and moved into _index only at the end, so an exception cannot leave a
        // partial index behind. If a sentence occurs in several snapshots, the last one read wins.
        QHash<QString, QString> map;
        for (const QString& title : listSnapshots()) {
            const auto loaded = loadSnapshot(title);
            if (!loaded) continue;
            const QJsonValue snapshot = loaded->value(QStringLiteral("crossRef"));
            if (!snapshot.isObject()) continue;
            const QJsonValue groups = snapshot.toObject().value(QStringLiteral("groups"));
            if (!groups.isArray()) continue;
            for (const QJsonValue group : groups.toArray()) {
                if (!group.isObject()) continue;
                const QJsonValue sentences = group.toObject().value(QStringLiteral("sentences"));
                if (sentences.isUndefined() || sentences.isNull()) continue;
                // Missing or null sentences are skipped, but any other non-list value aborts the
                // whole build, as does a standardPid that is not a number.
                if (!sentences.isArray()) throw BadSnapshot("sentences is not a list");
                for (const QJsonValue entry : sentences.toArray()) {
                    if (!entry.isObject()) continue;
                    const QJsonObject e = entry.toObject();
                    const QJsonValue pid = e.value(QStringLiteral("standardPid"));
                    if (pid.isUndefined() || pid.isNull()) continue;
                    if (!pid.isDouble()) throw BadSnapshot("standardPid is not a number");
                    const QString sentence = normalizeSentence(textOf(e.value(QStringLiteral("sentence"))));
                    if (sentence.isEmpty()) continue;
                    const QString ko = _standardKorean(qint64(std::trunc(pid.toDouble())));
                    if (!ko.isEmpty()) map.insert(sentence, ko);
                }
            }
        }
        _index = std::move(map);
        _building = false;
    } catch (...) {
        // Without this reset, the check at the top would turn every later call away and the index
        // could never be built.
        _building = false;
        throw;
    }
}

// If only the second of three sentences is known, it alone is replaced by the S0 token, and tokens
// holds that token with its Korean text. Sentences are handled in order until kMaxTokens have been
// replaced; the rest stay as they are.
StandardMask CrossRefService::maskStandards(const QString& text) {
    try {
        ensureStdIndex();
        if (!_index || _index->isEmpty()) return {text, {}};
        StandardMask out{text, {}};
        int counter = 0;
        for (const QString& sentence : SourceMapService::splitSentences(text)) {
            if (counter >= kMaxTokens) break;
            const QString ko = _index->value(normalizeSentence(sentence));
            if (ko.isEmpty()) continue;
            // Searches the text as masked so far, so a repeated sentence finds its next
            // occurrence, the earlier one being a token already. A sentence not found verbatim is
            // skipped.
            const qsizetype at = out.text.indexOf(sentence);
            if (at < 0) continue;
            const QString token = maskToken(counter);
            out.text.replace(at, sentence.size(), token);
            out.tokens.append({token, ko});
            // Counted only after a replacement, so token numbers have no gaps and match positions
            // in out.tokens.
            ++counter;
        }
        return out;
    } catch (const std::exception& e) {
        debugLog("XRF", QStringLiteral("masking skipped: %1").arg(QString::fromUtf8(e.what())));
        // Returns the original text, dropping replacements made before the error.
        return {text, {}};
    }
}

} // namespace zelvora
