/*
 * Loads the study inventory, the user's edits of it, its reference links and the transliteration
 * data, each in a singleton that remembers its result. The inventory, edits and links first go
 * through ensureIndexDb, which points the index at the documents folder and clears these three
 * when that folder changes. Edits live in the index while it is open and otherwise in a
 * preference; links fall back from the index to the study pack. Loads can suspend, so state is
 * checked again after waiting, and the inventory uses a generation number to recognise a load that
 * a reset has overtaken.
 */
#include "services/study/study_inventory_service.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/study/study_pack.h"
#include "services/workspace/index_db.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFuture>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {
using Json = JsonReader::Json;

// The inventory's keys in the entry's field order; "lk" is allowed and dropped.
constexpr const char* kKeys[] = {"c", "f", "le", "te", "tk", "oe", "ok", "ee", "ek", "ms", "pu", "tn", "rf", "sj", "sk"};

// The order here must match kKeys entry for entry, since the position found there selects the
// field here. `index` must be from 0 to 14.
QString* fieldOf(StudyInventoryEntry& e, int index) {
    QString* fields[] = {&e.c, &e.f, &e.le, &e.te, &e.tk, &e.oe, &e.ok, &e.ee, &e.ek,
                         &e.ms, &e.pu, &e.tn, &e.rf, &e.sj, &e.sk};
    return fields[index];
}

// Gives 0 for "c" and 14 for "sk". The two negative results differ in _parse: -2 is a known key
// whose value is checked and dropped, -1 an unknown key that is skipped unchecked.
int keyIndex(const std::string& key) {
    for (int i = 0; i < int(std::size(kKeys)); ++i)
        if (key == kKeys[i]) return i;
    return key == "lk" ? -2 : -1;
}
} // namespace

// Errors are logged and swallowed, so callers carry on without an exception and must cope with an
// index that is not open.
QCoro::Task<> ensureIndexDb() {
    try {
        const QString docs = ShellOpener::documentsFolderOrPlatform();
        auto& index = IndexDb::instance();
        const std::optional<QString> before = index.dir();
        index.init(docs);
        // The first init has no earlier folder and clears nothing. When this runs inside
        // StudyInventoryService::_load, the reset also retires that load: its caller still gets
        // the entries, but they are not kept.
        if (before && index.dir() != before) {
            StudyInventoryService::instance().reset();
            StudyRefLinks::instance().drop();
            StudyInventoryEdits::instance().reset();
        }
    } catch (const std::exception& e) {
        debugLog("STI", QStringLiteral("index db: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

StudyInventoryService& StudyInventoryService::instance() {
    static StudyInventoryService s;
    return s;
}

StudyInventoryService& studyInventoryService() {
    return StudyInventoryService::instance();
}

// All or nothing: an element that is not an object, or a known key whose value is not a text,
// rejects the whole inventory. It runs on a worker thread, so it must not touch the service's
// members.
std::optional<QList<StudyInventoryEntry>> StudyInventoryService::_parse(const QByteArray& text) {
    JsonReader::Result r = JsonReader::read(text, {});
    if (!r.ok() || !r.value.is_object()) return std::nullopt;
    const auto entries = r.value.find("entries");
    if (entries == r.value.end() || !entries->is_array()) return std::nullopt;
    QList<StudyInventoryEntry> out;
    out.reserve(qsizetype(entries->size()));
    for (const Json& element : *entries) {
        if (!element.is_object()) return std::nullopt;
        StudyInventoryEntry e;
        for (auto it = element.begin(); it != element.end(); ++it) {
            const int index = keyIndex(it.key());
            if (index == -1) continue;
            // Comes after the check for unknown keys, so those may hold any type, while "lk" must
            // be a text even though it is dropped.
            if (!it->is_string()) return std::nullopt;
            if (index >= 0) *fieldOf(e, index) = JsonText::qstr(it->get_ref<const std::string&>());
        }
        out << std::move(e);
    }
    return out;
}

QCoro::Task<QList<StudyInventoryEntry>> StudyInventoryService::ensureLoaded() {
    // A loop and not a single check, because loadEnded also fires for a load that a reset made
    // outdated. A waiter then finds no entries and either starts a new load or waits for the one
    // under way.
    while (!_entries) {
        if (!_loading) co_return co_await _load();
        // One load for every caller: the others wait for its end.
        co_await qCoro(this, &StudyInventoryService::loadEnded);
    }
    const QList<StudyInventoryEntry> entries = *_entries;
    co_return entries;
}

QCoro::Task<QList<StudyInventoryEntry>> StudyInventoryService::_load() {
    // Set before the first suspension, so a caller arriving meanwhile waits and does not start a
    // second load.
    _loading = true;
    const int generation = ++_generation;
    QList<StudyInventoryEntry> entries;
    try {
        co_await ensureIndexDb();
        if (const std::optional<QString> text = IndexDb::instance().inventoryJson()) {
            // Parsed on a pool thread to keep a large inventory from blocking the caller's thread;
            // the coroutine picks up the result afterwards.
            QFuture<std::optional<QList<StudyInventoryEntry>>> parsed =
                QtConcurrent::run(&StudyInventoryService::_parse, text->toUtf8());
            co_await parsed;
            if (auto result = parsed.takeResult()) entries = std::move(*result);
            else debugLog("STI", QStringLiteral("inventory: malformed, shown empty"));
        }
    } catch (const std::exception& e) {
        debugLog("STI", QStringLiteral("inventory: ") + QString::fromUtf8(e.what()));
        entries.clear();
    }
    // A reset while this ran wants a fresh load, not this one.
    if (generation == _generation) {
        _entries = entries;
        _loading = false;
    }
    // Sent for outdated loads too, or callers waiting on them would never wake.
    Q_EMIT loadEnded();
    co_return entries;
}

// An entry must have exactly the given figure, if there is one, and contain the query in at least
// one of five fields. c, te and ee are compared in lower case, tk and ek as typed. A blank query
// lets each entry of the figure through.
QList<StudyInventoryEntry> StudyInventoryService::filter(const QList<StudyInventoryEntry>& entries,
                                                         const std::optional<QString>& figure, const QString& query) {
    const QString typed = query.trimmed();
    const QString q = typed.toLower();
    QList<StudyInventoryEntry> out;
    for (const StudyInventoryEntry& e : entries) {
        if (figure && e.f != *figure) continue;
        if (!q.isEmpty() && !e.c.toLower().contains(q) && !e.te.toLower().contains(q) && !e.tk.contains(typed) &&
            !e.ee.toLower().contains(q) && !e.ek.contains(typed))
            continue;
        out << e;
    }
    return out;
}

// Raising the generation makes a running load drop its result, and clearing _loading lets the next
// caller start afresh without waiting for it.
void StudyInventoryService::reset() {
    _entries.reset();
    _loading = false;
    ++_generation;
}

// --- edits -------------------------------------------------------------------------------------

StudyInventoryEdits& StudyInventoryEdits::instance() {
    static StudyInventoryEdits s;
    return s;
}

StudyInventoryEdits& studyInventoryEdits() {
    return StudyInventoryEdits::instance();
}

namespace {
// The preference's map of maps; none when its text is no such map.
std::optional<QMap<QString, StudyInventoryEdits::Fields>> readPreference(const QString& text) {
    QMap<QString, StudyInventoryEdits::Fields> out;
    if (text.isEmpty()) return out;
    const JsonReader::Result r = JsonReader::read(text.toUtf8(), {});
    if (!r.ok() || !r.value.is_object()) return std::nullopt;
    for (auto it = r.value.begin(); it != r.value.end(); ++it) {
        if (!it->is_object()) return std::nullopt;
        StudyInventoryEdits::Fields fields;
        for (auto f = it->begin(); f != it->end(); ++f) {
            if (!f->is_string()) return std::nullopt;
            fields.insert(JsonText::qstr(f.key()), JsonText::qstr(f->get_ref<const std::string&>()));
        }
        out.insert(JsonText::qstr(it.key()), fields);
    }
    return out;
}

QVariantMap toVariant(const StudyInventoryEdits::Fields& fields) {
    QVariantMap out;
    for (auto it = fields.begin(); it != fields.end(); ++it) out.insert(it.key(), it.value());
    return out;
}
} // namespace

// Throws when the preference is damaged, and _loaded stays false. save and clear load first, so
// they throw as well and cannot overwrite the damaged text.
QCoro::Task<> StudyInventoryEdits::ensureLoaded() {
    if (_loaded) co_return;
    const QString text = Preferences::instance().getString(kPref).value_or(QString());
    const auto fromPreference = readPreference(text);
    if (!fromPreference) {
        debugLog("STI", QStringLiteral("edits: the preference is damaged and kept as it is"));
        throw StateError(L10nService::instance().tr(QStringLiteral("studyInventoryEditsDamaged")));
    }
    co_await ensureIndexDb();
    // Another caller may have finished loading during the wait; going on would replace its edits.
    if (_loaded) co_return;
    auto& index = IndexDb::instance();
    if (index.isOpen()) {
        QMap<QString, Fields> edits = index.loadEdits();
        for (auto it = fromPreference->begin(); it != fromPreference->end(); ++it) {
            // The index wins over the preference. With A and B in the preference and A in the
            // index, A keeps the index's fields, and B is copied into the index and the result.
            if (edits.contains(it.key())) continue;
            index.saveEdit(it.key(), toVariant(it.value()));
            edits.insert(it.key(), it.value());
        }
        _edits = edits;
    } else {
        _edits = *fromPreference;
    }
    _loaded = true;
    Q_EMIT changed();
}

QCoro::Task<> StudyInventoryEdits::save(QString code, Fields fields) {
    // Loaded first, so a write never replaces edits it has not read.
    co_await ensureLoaded();
    // Merges into the existing edits, so fields that were not passed keep their value. With te "x"
    // and ee "y" stored, saving te as " " leaves only ee.
    Fields next = _edits.value(code);
    for (auto it = fields.begin(); it != fields.end(); ++it) next.insert(it.key(), it.value());
    // Trimming only decides whether a value is blank; the rest are kept with their spaces. erase
    // returns the next position, so the loop must not advance as well.
    for (auto it = next.begin(); it != next.end();) it = it.value().trimmed().isEmpty() ? next.erase(it) : std::next(it);
    if (next.isEmpty()) _edits.remove(code);
    else _edits.insert(code, next);
    _persist(code);
    Q_EMIT changed();
}

QCoro::Task<> StudyInventoryEdits::clear(QString code) {
    co_await ensureLoaded();
    _edits.remove(code);
    _persist(code);
    Q_EMIT changed();
}

// A code or field without an edit shows the fallback, so save can express "back to the original"
// by removing a blank field.
QString StudyInventoryEdits::eff(const QString& code, const QString& field, const QString& fallback) const {
    const auto it = _edits.constFind(code);
    if (it == _edits.constEnd()) return fallback;
    const auto f = it->constFind(field);
    return f == it->constEnd() ? fallback : *f;
}

// The index takes one code at a time, and a code that was just removed is passed with no fields.
// The preference is rewritten from the whole map, which therefore has to be loaded before this is
// called.
void StudyInventoryEdits::_persist(const QString& code) {
    auto& index = IndexDb::instance();
    if (index.isOpen()) {
        index.saveEdit(code, toVariant(_edits.value(code)));
        return;
    }
    Json all = Json::object();
    for (auto it = _edits.begin(); it != _edits.end(); ++it) {
        Json fields = Json::object();
        for (auto f = it->begin(); f != it->end(); ++f) fields[f.key().toStdString()] = f.value().toStdString();
        all[it.key().toStdString()] = std::move(fields);
    }
    Preferences::instance().setString(kPref, JsonText::dump(all));
}

void StudyInventoryEdits::reset() {
    _loaded = false;
    _edits.clear();
}

// --- reference links ---------------------------------------------------------------------------

StudyRefLinks& StudyRefLinks::instance() {
    static StudyRefLinks s;
    return s;
}

StudyRefLinks& studyRefLinks() {
    return StudyRefLinks::instance();
}

// An index without links counts the same as no index, and the study pack's file is read instead.
// Whatever comes out is kept, even an empty map, so a missing file is not looked for on each call.
QCoro::Task<QMap<QString, QString>> StudyRefLinks::ensureLoaded() {
    if (!_links) {
        co_await ensureIndexDb();
        std::optional<QMap<QString, QString>> fromIndex = IndexDb::instance().refLinks();
        if (fromIndex && !fromIndex->isEmpty()) {
            _links = std::move(*fromIndex);
        } else {
            QMap<QString, QString> links;
            auto reading = StudyPack::loadString(QStringLiteral("assets/") + StudyPack::kRefLinks);
            const std::optional<QString> text = co_await std::move(reading);
            if (text) {
                const JsonReader::Result r = JsonReader::read(text->toUtf8(), {});
                bool ok = r.ok() && r.value.is_object();
                for (auto it = ok ? r.value.begin() : r.value.end(); ok && it != r.value.end(); ++it) {
                    if (!it->is_string()) ok = false;
                    else links.insert(JsonText::qstr(it.key()), JsonText::qstr(it->get_ref<const std::string&>()));
                }
                // One value that is not a text discards the links read before it too.
                if (!ok) links.clear();
            }
            // A second caller may have filled the links while this one was reading; the first
            // result stays.
            if (!_links) _links = std::move(links);
        }
    }
    const QMap<QString, QString> links = *_links;
    co_return links;
}

// Finds nothing until ensureLoaded has run. A token without a link of its own is tried again with
// its final "x" removed or added: "12x" falls back to "12", and "12" to "12x".
std::optional<QString> StudyRefLinks::urlFor(const QString& token) const {
    if (!_links) return std::nullopt;
    const QString t = token.trimmed();
    if (const auto it = _links->constFind(t); it != _links->constEnd()) return *it;
    const QString other = t.endsWith(QLatin1Char('x')) ? t.chopped(1) : t + QLatin1Char('x');
    if (const auto it = _links->constFind(other); it != _links->constEnd()) return *it;
    return std::nullopt;
}

QString StudyRefLinks::inventoryUrl(const QString& code) {
    // One path segment whatever the code holds: separators, queries and dot segments are escaped.
    QByteArray segment = QUrl::toPercentEncoding(code);
    // Percent-encoding leaves full stops alone, hence this second step. Only a code that is
    // nothing but one or two of them is changed: ".." becomes "%2E%2E", while "a.b" stays.
    if (segment == "." || segment == "..") segment.replace(".", "%2E");
    return kInventorySite + QStringLiteral("/inventory/") + QString::fromLatin1(segment);
}

// --- transliteration ---------------------------------------------------------------------------

StudyTranslitRules& StudyTranslitRules::instance() {
    static StudyTranslitRules s;
    return s;
}

StudyTranslitRules& studyTranslitRules() {
    return StudyTranslitRules::instance();
}

namespace {
// A text member or "" when absent or null; none when it holds anything else.
std::optional<QString> translitText(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return QString();
    if (!it->is_string()) return std::nullopt;
    return JsonText::qstr(it->get_ref<const std::string&>());
}
} // namespace

// Each row becomes five texts in the fixed order e, k, f, a, d, with absent or null members as
// empty ones, so positions can be relied on. A missing or null "maps" gives no rows, while a wrong
// type anywhere it looks gives none at all.
std::optional<QList<QStringList>> StudyTranslitRules::_decode(const QString& text) {
    const JsonReader::Result r = JsonReader::read(text.toUtf8(), {});
    if (!r.ok() || !r.value.is_object()) return std::nullopt;
    if (const auto guide = r.value.find("guide"); guide != r.value.end() && !guide->is_object() && !guide->is_null())
        return std::nullopt;
    QList<QStringList> rows;
    const auto maps = r.value.find("maps");
    if (maps == r.value.end() || maps->is_null()) return rows;
    if (!maps->is_array()) return std::nullopt;
    for (const Json& row : *maps) {
        if (!row.is_object()) return std::nullopt;
        QStringList fields;
        for (const char* key : {"e", "k", "f", "a", "d"}) {
            const std::optional<QString> value = translitText(row, key);
            if (!value) return std::nullopt;
            fields << *value;
        }
        rows << fields;
    }
    return rows;
}

QCoro::Task<> StudyTranslitRules::ensureLoaded() {
    if (_loaded) co_return;
    auto reading = StudyPack::loadString(kAsset);
    const std::optional<QString> text = co_await std::move(reading);
    // Keeps two callers that waited together from both sending loadedChanged.
    if (_loaded) co_return;
    // The text is decoded only to choose whether to log; loading counts as done either way.
    if (!text || !_decode(*text)) debugLog("STI", QStringLiteral("translit rules: missing or malformed, left out"));
    _loaded = true;
    Q_EMIT loadedChanged();
}

StudyTranslitEdits& StudyTranslitEdits::instance() {
    static StudyTranslitEdits s;
    return s;
}

StudyTranslitEdits& studyTranslitEdits() {
    return StudyTranslitEdits::instance();
}

// Only checks the shape. The three members are optional, but unlike in the rules above a null one
// is refused. Each "added" element must be exactly two texts: ["a", "b"] passes, ["a"] does not.
bool StudyTranslitEdits::_decode(const QString& text) {
    const JsonReader::Result r = JsonReader::read(text.toUtf8(), {});
    if (!r.ok() || !r.value.is_object()) return false;
    if (const auto edits = r.value.find("edits"); edits != r.value.end()) {
        if (!edits->is_object()) return false;
        for (const Json& v : *edits)
            if (!v.is_string()) return false;
    }
    if (const auto added = r.value.find("added"); added != r.value.end()) {
        if (!added->is_array()) return false;
        for (const Json& pair : *added)
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return false;
    }
    if (const auto removed = r.value.find("removed"); removed != r.value.end()) {
        if (!removed->is_array()) return false;
        for (const Json& v : *removed)
            if (!v.is_string()) return false;
    }
    return true;
}

QCoro::Task<> StudyTranslitEdits::ensureLoaded() {
    if (_loaded) co_return;
    const QString text = Preferences::instance().getString(kPref).value_or(QString());
    // A blank preference simply means no edits and is not logged. A malformed one does not stop
    // the load, and nothing is written back.
    if (!text.trimmed().isEmpty() && !_decode(text))
        debugLog("STI", QStringLiteral("translit edits: the preference is malformed, left as it is"));
    _loaded = true;
    Q_EMIT changed();
    co_return;
}

} // namespace zelvora
