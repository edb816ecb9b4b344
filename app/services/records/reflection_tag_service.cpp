/*
 * Keeps reflection topics, item links and pair records in memory and mirrors them as one JSON text
 * to two stores. Loading runs through _apply, which rebuilds the state from a text; the mutators
 * shown change memory and then call _save, which prunes, encodes, writes both copies and emits
 * changed(). _last holds the text most recently applied or written, and by it a change signal from
 * the synced store is told apart from an echo of the service's own write. Links and pairs refer to
 * topics by id, and _save is what keeps them free of unknown ids.
 */
#include "services/records/reflection_tag_service.h"

#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QSet>
#include <array>
#include <cmath>

namespace zelvora {

namespace {

constexpr char kReflectTagsKey[] = "reflect_tags_v1";

constexpr std::array<qint64, 8> kPalette = {0xFF55705F, 0xFF3F6E8C, 0xFF8C6D3F, 0xFF7A5C8E,
                                            0xFF4E8A84, 0xFFA0644E, 0xFF5B6B8C, 0xFF7D8450};

QString key() { return QString::fromLatin1(kReflectTagsKey); }

bool hasStoredText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// A failed read looks the same as a missing copy to the callers: load then tries the preferences,
// and _reloadShared keeps the state in memory.
std::optional<QString> syncedCopy() {
    try {
        return ListDbSyncService::instance().get(key());
    } catch (const std::exception& e) {
        debugLog("RTG", QStringLiteral("synced read failed: error=%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// Local time with milliseconds, and the microseconds only when there are any.
QString atText(const QDateTime& at) { return isoTime(at, 3); }

} // namespace

ReflectTag::ReflectTag(QString id_, QString name_, qint64 c_, QString note_, QString docId,
                       std::optional<QDateTime> at_)
    : id(std::move(id_)), name(std::move(name_)), c(c_), note(std::move(note_)), doc(std::move(docId)),
      at(at_.value_or(QDateTime::currentDateTime())) {}

std::optional<ReflectTag> ReflectTag::from(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    qint64 colour = ReflectionTagService::kDefaultColour;
    if (const auto it = json.find("c"); it != json.end() && !it->is_null()) {
        bool ok = false;
        // A value whose text form parses as a number counts too. Fractions are cut toward zero, so
        // 12.9 gives 12; text that is no number, or a value that is not finite, leaves the default
        // colour.
        const double v = it->is_number() ? it->get<double>() : JsonText::of(*it).toDouble(&ok);
        if ((it->is_number() || ok) && std::isfinite(v)) colour = qint64(std::trunc(v));
    }
    QDateTime at = parseIsoTime(JsonText::field(json, "at"));
    // A missing or unreadable time becomes the moment of loading, so `at` is valid in a loaded
    // topic.
    if (!at.isValid()) at = QDateTime::currentDateTime();
    return ReflectTag(JsonText::field(json, "id"), JsonText::field(json, "name"), colour, JsonText::field(json, "note"), JsonText::field(json, "doc"), at);
}

ReflectTag::Json ReflectTag::toJson() const {
    Json out = Json::object();
    out["id"] = JsonText::str(id);
    out["name"] = JsonText::str(name);
    out["c"] = c;
    out["note"] = JsonText::str(note);
    out["doc"] = JsonText::str(doc);
    out["at"] = JsonText::str(atText(at));
    return out;
}

ReflectionTagService& ReflectionTagService::instance() {
    // Allocated once and never deleted, so references to the service stay valid until the process
    // ends, static destructors included.
    static ReflectionTagService* service = new ReflectionTagService;
    return *service;
}

ReflectionTagService& reflectTags() { return ReflectionTagService::instance(); }

void ReflectionTagService::load() {
    // load may be called again to reread the text; the flag keeps a second call from connecting
    // the slot twice, which would run it twice for each change.
    if (!_hooked) {
        _hooked = true;
        connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this,
                &ReflectionTagService::_reloadShared);
    }
    std::optional<QString> text = syncedCopy();
    // The synced copy wins. The preferences are read only when it is missing, empty or could not
    // be read.
    if (!hasStoredText(text)) {
        try {
            text = Preferences::instance().getString(key());
        } catch (const std::exception& e) {
            debugLog("RTG", QStringLiteral("preferences read failed: error=%1").arg(QString::fromUtf8(e.what())));
        }
    }
    _apply(text);
}

// Replaces the whole state, so a missing or empty text leaves no topics, links or pairs. The
// cached counts go with the links they were counted from. Unlike _save, nothing is pruned here:
// ids without a topic stay in the links until the next save.
void ReflectionTagService::_apply(const std::optional<QString>& text) {
    _tags.clear();
    _links.clear();
    _counts.reset();
    _pairs.clear();
    if (hasStoredText(text)) {
        const Json root = JsonText::parse(*text);
        if (root.is_object()) {
            // A member of a wrong type is passed over, so the rest still loads and survives the
            // next save.
            if (const auto tags = root.find("tags"); tags != root.end() && tags->is_array())
                for (const Json& t : *tags)
                    if (auto tag = ReflectTag::from(t)) _tags.append(*tag);
            if (const auto links = root.find("links"); links != root.end() && links->is_object())
                for (const auto& [item, ids] : links->items()) {
                    if (!ids.is_array()) continue;
                    QStringList list;
                    for (const Json& id : ids)
                        list << JsonText::of(id);
                    if (!list.isEmpty()) _links.insert(JsonText::qstr(item), list);
                }
            if (const auto pairs = root.find("pairs"); pairs != root.end() && pairs->is_object())
                for (const auto& [pair, record] : pairs->items())
                    if (record.is_object()) _pairs.insert(JsonText::qstr(pair), record);
        } else {
            debugLog("RTG", QStringLiteral("apply: stored=unreadable result=empty"));
        }
    }
    // The text is kept as it was read, not as encoded() would write it, because _reloadShared
    // compares it with the stored text. It is set before the signal, so a listener that causes a
    // reload already meets the new value.
    _last = text;
    Q_EMIT changed();
}

void ReflectionTagService::_reloadShared() {
    const std::optional<QString> text = syncedCopy();
    // An empty or unreadable shared copy must not wipe the topics in memory, and a text equal to
    // _last brings nothing new, so neither reaches _apply or emits changed().
    if (!hasStoredText(text) || text == _last) return;
    _apply(text);
}

// Writes topics in list order and the entries of both maps in the order their keys() gives, with
// the ordered JSON type keeping that order in the text.
QString ReflectionTagService::encoded() const {
    Json root = Json::object();
    Json tags = Json::array();
    for (const ReflectTag& t : _tags)
        tags.push_back(t.toJson());
    root["tags"] = std::move(tags);
    Json links = Json::object();
    for (const QString& item : _links.keys()) {
        Json ids = Json::array();
        for (const QString& id : _links.value(item))
            ids.push_back(JsonText::str(id));
        links[item.toStdString()] = std::move(ids);
    }
    root["links"] = std::move(links);
    Json pairs = Json::object();
    for (const QString& pair : _pairs.keys())
        pairs[pair.toStdString()] = _pairs.value(pair);
    root["pairs"] = std::move(pairs);
    return JsonText::dump(root);
}

// Every mutator ends here, so dangling references are cleared in one place. If t2 is removed, an
// item linked to t1 and t2 keeps t1, an item linked to t2 alone loses its entry, and the pair
// "t1|t2" is dropped. Pruning must come before encoded(), or the stored text would still hold the
// old ids.
void ReflectionTagService::_save() {
    _counts.reset();
    QSet<QString> known;
    for (const ReflectTag& t : _tags)
        known.insert(t.id);
    // Walks a copy of the keys, since entries are removed and rewritten inside the loop.
    for (const QString& item : QStringList(_links.keys())) {
        QStringList ids = _links.value(item);
        ids.removeIf([&](const QString& id) { return !known.contains(id); });
        if (ids.isEmpty())
            _links.remove(item);
        else
            _links.insert(item, ids);
    }
    for (const QString& pair : QStringList(_pairs.keys())) {
        bool keep = true;
        // Splits the key that pairKey built; both ids must still belong to a topic.
        for (const QString& part : pair.split(QLatin1Char('|')))
            if (!known.contains(part)) keep = false;
        const Json record = _pairs.value(pair);
        if (keep) {
            const auto manual = record.find("manual");
            const bool isManual = manual != record.end() && manual->is_boolean() && manual->get<bool>();
            // A record must carry something to be kept: the manual flag as a real JSON true, a
            // note that is not blank, or a document id. Clearing the only note of a pair therefore
            // deletes its record.
            keep = isManual || !JsonText::field(record, "note").trimmed().isEmpty() || !JsonText::field(record, "doc").isEmpty();
        }
        if (!keep) _pairs.remove(pair);
    }
    const QString text = encoded();
    // Remembered first, so the change signal of our own write finds nothing new.
    _last = text;
    // The two writes are tried separately, so a failure of the preferences does not keep the text
    // from the synced store.
    try {
        Preferences::instance().setString(key(), text);
    } catch (const std::exception& e) {
        debugLog("RTG", QStringLiteral("preferences write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    try {
        ListDbSyncService::instance().put(key(), text);
    } catch (const std::exception& e) {
        debugLog("RTG", QStringLiteral("synced write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    Q_EMIT changed();
}

QStringList ReflectionTagService::tagsOf(const QString& itemKey) const { return _links.value(itemKey); }

void ReflectionTagService::setTags(const QString& itemKey, const QStringList& ids) {
    QStringList unique;
    for (const QString& id : ids)
        if (!unique.contains(id)) unique << id;
    if (unique.isEmpty())
        _links.remove(itemKey);
    else
        _links.insert(itemKey, unique);
    _save();
}

// The pointer leads into _tags and holds only until that list changes; add, remove or a reload
// from the synced store can leave it dangling. Copy what is needed before calling a mutator.
const ReflectTag* ReflectionTagService::byId(const QString& id) const {
    for (const ReflectTag& t : _tags)
        if (t.id == id) return &t;
    return nullptr;
}

QStringList ReflectionTagService::itemsOf(const QString& id) const {
    QStringList out;
    for (const QString& item : _links.keys())
        if (_links.value(item).contains(id)) out << item;
    return out;
}

qsizetype ReflectionTagService::countOf(const QString& id) const {
    if (!_counts) {
        _counts.emplace();
        for (const QString& item : _links.keys()) {
            const QStringList ids = _links.value(item);
            // Counts an id at its first position only. setTags removes repeats but _apply does
            // not, so a loaded list t1, t1, t2 adds one to t1 and one to t2, which agrees with
            // itemsOf.
            for (qsizetype i = 0; i < ids.size(); ++i)
                if (ids.indexOf(ids[i]) == i) ++(*_counts)[ids[i]];
        }
    }
    return _counts->value(id);
}

int ReflectionTagService::shared(const QString& a, const QString& b) const {
    int n = 0;
    for (const QString& item : _links.keys()) {
        const QStringList ids = _links.value(item);
        if (ids.contains(a) && ids.contains(b)) ++n;
    }
    return n;
}

ReflectTag ReflectionTagService::add(const QString& name) {
    // Two topics made within one microsecond would otherwise share an id.
    static qint64 lastMicros = 0;
    // If the clock gives 1000 twice, the ids are t1000 and t1001. A clock set back also yields
    // rising ids as long as the process runs.
    lastMicros = std::max(nowMicros(), lastMicros + 1);
    ReflectTag tag(QLatin1Char('t') + QString::number(lastMicros), name.trimmed(),
                   kPalette[std::size_t(_tags.size() % qsizetype(kPalette.size()))]);
    _tags.append(tag);
    _save();
    return tag;
}

void ReflectionTagService::remove(const QString& id) {
    // Only the topic itself is taken out; _save then drops its id from the links and the pairs
    // that name it.
    _tags.removeIf([&](const ReflectTag& t) { return t.id == id; });
    _save();
}

void ReflectionTagService::rename(const QString& id, const QString& name) {
    for (ReflectTag& t : _tags)
        if (t.id == id) {
            t.name = name.trimmed();
            break;
        }
    _save();
}

void ReflectionTagService::setDoc(const QString& id, const QString& docId) {
    for (ReflectTag& t : _tags)
        if (t.id == id) {
            t.doc = docId;
            break;
        }
    // Runs even when no topic has the id, so changed() is emitted in that case too.
    _save();
}

QString ReflectionTagService::pairKey(const QString& a, const QString& b) {
    // Puts the smaller text first, so (t2, t1) and (t1, t2) both give "t1|t2". The order is that
    // of text, not numbers: t10 comes before t9. An id must not contain '|', because _save splits
    // the key there.
    return a < b ? a + QLatin1Char('|') + b : b + QLatin1Char('|') + a;
}

void ReflectionTagService::setPair(const QString& a, const QString& b, std::optional<QString> note,
                                   std::optional<QString> doc, std::optional<bool> manual) {
    const QString k = pairKey(a, b);
    // Starts from the existing record, so arguments left out keep their stored values and other
    // members survive. The record lasts only if _save finds both topics and a reason to keep it.
    Json record = _pairs.value(k, Json::object());
    if (note) record["note"] = JsonText::str(*note);
    if (doc) record["doc"] = JsonText::str(*doc);
    if (manual) record["manual"] = *manual;
    _pairs.insert(k, record);
    _save();
}

void ReflectionTagService::removePair(const QString& a, const QString& b) {
    _pairs.remove(pairKey(a, b));
    _save();
}

} // namespace zelvora
