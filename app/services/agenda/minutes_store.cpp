/*
 * Keeps meeting details, institutions and tags in memory and moves them between that copy and two
 * places of storage: the list store, which is asked first, and the preferences behind it. load()
 * fills the copy and passes over texts it already knows by comparing them with `_lastMeta` and
 * `_lastBodies`. The methods that write details or institutions set those two before they write,
 * so their own text is not taken for news. They end in _announce(), which raises the revision and
 * emits changed(). The free functions at the end turn tags, times and meeting numbers into the
 * forms used for filing and display.
 */
#include "services/agenda/minutes_store.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/iso_time.h"
#include "util/js_text.h"
#include "util/json_reader.h"

#include <QRegularExpression>
#include <QThreadPool>

#include <climits>
#include <unordered_map>

namespace zelvora {

namespace {

using Json = MinutesStore::Json;

// Values come from other devices: bounded depth, strict UTF-8; a refused text does not decode.
std::optional<Json> decodeValue(const QString& text) {
    // Nesting past the limit refuses the whole text, not just its deep part.
    JsonReader::Limits limits;
    limits.maxDepth = 64;
    JsonReader::Result r = JsonReader::read(text.toUtf8(), limits);
    if (!r.ok()) return std::nullopt;
    return std::move(r.value);
}

// A value as text, the way the other devices print one that is no text.
QString textForm(const Json& v) {
    // A string comes out without quotes; dump() gives the rest their JSON form, so 5 becomes "5"
    // and null becomes "null".
    if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string&>());
    if (v.is_object()) return QStringLiteral("[object Object]");
    return QString::fromStdString(v.dump());
}

// The details as load() keeps them: an object's members that are objects, else nothing.
Json metaRead(const QString& text) {
    // Text that does not decode and text that holds an array both give {}. Of {"a": {}, "b": 3}
    // only "a" is kept.
    std::optional<Json> m = decodeValue(text);
    if (!m || !m->is_object()) return Json::object();
    // Taken over whole: a lookup per member in the ordered object would cost a pass each.
    for (auto it = m->begin(); it != m->end();) it = it->is_object() ? std::next(it) : m->erase(it);
    return std::move(*m);
}

// Compact JSON. Bytes that are not UTF-8 become U+FFFD; the default handler would throw, after
// set() has already changed `meta`.
QString dumpText(const Json& v) {
    return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A map of thousands of entries takes as long to free as to build: the UI thread hands it on.
void freeOnWorker(Json spent) {
    // The lambda holds only a pointer, so copying it into the pool never copies the map.
    auto* held = new Json(std::move(spent));
    QThreadPool::globalInstance()->start([held] { delete held; });
}

} // namespace

MinutesStore& MinutesStore::instance() {
    static MinutesStore store;
    return store;
}

MinutesStore& minutesStore() {
    return MinutesStore::instance();
}

void MinutesStore::_announce() {
    // Raised before the signal, so a listener that asks for revision() already gets the new
    // number.
    ++_revision;
    Q_EMIT changed();
}

void MinutesStore::resetForTests() {
    // A worker's copy taken before the reset must not pass for current, so the revision moves on
    // even though no signal goes out.
    ++_revision;
    meta = Json::object();
    _metaText = MetaText{QStringLiteral("{}"), true};
    bodies.clear();
    tags.clear();
    _lastMeta.reset();
    _lastBodies.reset();
}

// An empty text in the list store counts as missing, just like a failed read, and sends the lookup
// on to the preferences. Only when both have nothing usable does the caller see none or an empty
// text.
std::optional<QString> MinutesStore::_read(const QString& key) const {
    std::optional<QString> text;
    try {
        text = ListDbSyncService::instance().get(key);
    } catch (const std::exception&) {
        text.reset();
    }
    if (text && !text->isEmpty()) return text;
    try {
        return Preferences::instance().getString(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each store has its own try block, so a failure in one does not keep the text from the other.
// With `listStoreToo` false only the preferences are written.
void MinutesStore::_write(const QString& key, const QString& text, bool listStoreToo) {
    try {
        Preferences::instance().setString(key, text);
    } catch (const std::exception&) {
        // The list store is still written.
    }
    if (!listStoreToo) return;
    try {
        ListDbSyncService::instance().put(key, text);
    } catch (const std::exception&) {
    }
}

void MinutesStore::load() {
    if (!_subscribed) {
        _subscribed = true;
        connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this, [this] {
            // The change this store announced of rows it holds is the one change it need not read;
            // one made by a listener meanwhile moved the counter again.
            if (!_ownChange || ListDbSyncService::instance().changeCounter() != *_ownChange) load();
        });
    }
    const std::optional<QString> metaText = _read(kMetaKey);
    const std::optional<QString> bodiesText = _read(kBodiesKey);
    const std::optional<QString> tagsText = _read(kTagsKey);
    // Tags are rebuilt on every load, ahead of the comparison below, so they are current even when
    // the entries and institutions turn out unchanged.
    tags.clear();
    if (const std::optional<Json> list = decodeValue(tagsText.value_or(QStringLiteral("[]"))); list && list->is_array())
        for (const Json& t : *list) tags.append(textForm(t));

    // Equal texts mean the parsed copies still hold, which spares the parsing and the notice. When
    // neither text exists the load goes on regardless: at the start both last texts are empty too,
    // and without that condition the first load of an empty store would announce nothing.
    if (metaText == _lastMeta && bodiesText == _lastBodies && (metaText || bodiesText)) return;
    _lastMeta = metaText;
    _lastBodies = bodiesText;
    bodies.clear();
    // Marked as not stored because the raw text may hold members that metaRead() drops; metaFrom()
    // then has to drop them again to arrive at the same map.
    _metaText = MetaText{metaText.value_or(QStringLiteral("{}")), false};
    meta = metaRead(_metaText.text);
    if (std::optional<Json> b = decodeValue(bodiesText.value_or(QStringLiteral("[]"))); b && b->is_array())
        for (Json& body : *b)
            if (body.is_object()) bodies.append(std::move(body));
    _announce();
}

// An entry that is no object is saved as {}, which keeps the rule that every value in `meta` is an
// object.
void MinutesStore::set(const QString& docId, const Json& entry) {
    meta[docId.toStdString()] = entry.is_object() ? entry : Json::object();
    const QString text = dumpText(meta);
    // Set ahead of the write: should the write lead back into load(), the text read there equals
    // this one and the map is not parsed again.
    _lastMeta = text;
    _metaText = MetaText{text, true};
    _write(kMetaKey, text);
    _announce();
}

// `text` must be the stored form of `merged`. load() compares texts only, so a mismatch between
// the two would stay in memory until a different text is stored.
void MinutesStore::replaceMeta(Json merged, const QString& text, bool listStoreHasIt) {
    const bool object = merged.is_object();
    // The old map is swapped out and freed on a worker, while the new one is in place before
    // anyone is told.
    freeOnWorker(std::exchange(meta, object ? std::move(merged) : Json::object()));
    _lastMeta = text;
    _metaText = MetaText{object ? text : QStringLiteral("{}"), true};
    _write(kMetaKey, text, !listStoreHasIt);
    _announce();
}

// The same duty as in replaceMeta() holds here: `text` has to be bodiesText() of `list`, since
// load() will take it as already read.
void MinutesStore::replaceBodies(QList<Json> list, const QString& text, bool listStoreHasIt) {
    bodies = std::move(list);
    _lastBodies = text;
    _write(kBodiesKey, text, !listStoreHasIt);
    _announce();
}

void MinutesStore::announceListStore() {
    ListDbSyncService& lists = ListDbSyncService::instance();
    // Noted before announce(), because the handler set up in load() may run inside that call. With
    // the counter at 7 this stores 8: the handler skips its load at 8, but loads at 9, when
    // someone else has changed the store too.
    _ownChange = lists.changeCounter() + 1;
    lists.announce();
}

// Given a map with a and b, and the entries b = {"x": 1}, c = {"x": 2}, b = {"x": 3}, the result
// is a, b = {"x": 3}, c = {"x": 2}. An entry that is no object becomes {}.
Json MinutesStore::withEntries(const Json& meta, std::vector<std::pair<std::string, Json>> entries) {
    std::unordered_map<std::string, size_t> last;
    // Later indexes overwrite earlier ones, which is what makes the last entry of a repeated id
    // win.
    for (size_t i = 0; i < entries.size(); ++i) last[entries[i].first] = i;
    Json out = Json::object();
    // The ordered map's own lookups are linear: it is filled through its vector, each key once.
    auto& items = static_cast<std::vector<std::pair<const std::string, Json>>&>(out.get_ref<Json::object_t&>());
    items.reserve((meta.is_object() ? meta.size() : 0) + last.size());
    if (meta.is_object()) {
        for (auto it = meta.begin(); it != meta.end(); ++it) {
            const auto found = last.find(it.key());
            if (found == last.end()) {
                items.emplace_back(it.key(), it.value());
                continue;
            }
            Json& entry = entries[found->second].second;
            items.emplace_back(it.key(), entry.is_object() ? std::move(entry) : Json::object());
            // Taking the id out marks it as placed. The loop below relies on this to add only new
            // ids, as emplace_back() does not check for a key that is already there.
            last.erase(found);
        }
    }
    // New ids go last in the order they first came, each with its last entry.
    for (const auto& given : entries) {
        const auto found = last.find(given.first);
        // Either the id replaced an entry above or an earlier duplicate has already placed it.
        if (found == last.end()) continue;
        Json& entry = entries[found->second].second;
        items.emplace_back(given.first, entry.is_object() ? std::move(entry) : Json::object());
        last.erase(found);
    }
    return out;
}

QString MinutesStore::storedText(const Json& meta) { return dumpText(meta); }

std::optional<Json> MinutesStore::metaFrom(const MetaText& text) {
    if (!text.stored) return metaRead(text.text);
    // Written out by this class: read back whole, whatever it holds.
    JsonReader::Limits any;
    // Entries set while running are not checked for depth, so the limit in decodeValue() could
    // refuse a text that stands for the live map.
    any.maxDepth = INT_MAX;
    any.refuseHugeNumbers = false;
    JsonReader::Result read = JsonReader::read(text.text.toUtf8(), any);
    if (!read.ok() || !read.value.is_object()) return std::nullopt;
    return std::move(read.value);
}

QString MinutesStore::bodiesText(const QList<Json>& list) {
    Json array = Json::array();
    for (const Json& b : list) array.push_back(b);
    return dumpText(array);
}

void MinutesStore::saveBodies() {
    const QString text = bodiesText(bodies);
    _lastBodies = text;
    _write(kBodiesKey, text);
    _announce();
}

void MinutesStore::useTags(const QStringList& used) {
    // Going backwards leaves the first used tag in front. With tags x, y, z and used z, w, first w
    // is prepended, then z is moved up, giving z, w, x, y.
    for (auto it = used.crbegin(); it != used.crend(); ++it) {
        const qsizetype at = tags.indexOf(*it);
        if (at >= 0) tags.removeAt(at);
        tags.prepend(*it);
    }
    // The tags at the end, unused for longest, are the ones that drop out.
    if (tags.size() > kTagCap) tags.resize(kTagCap);
    Json list = Json::array();
    for (const QString& t : tags) list.push_back(t.toStdString());
    _write(kTagsKey, dumpText(list));
    _announce();
}

QString MinutesStore::textOf(const Json& value) {
    return textForm(value);
}

// Returns a copy, and a lookup of an unknown document adds nothing to `meta`.
Json MinutesStore::of(const QString& docId) const {
    const auto it = meta.find(docId.toStdString());
    return it != meta.end() ? *it : Json::object();
}

Json MinutesStore::attOf(const QString& docId, const QString& institutionId) const {
    const Json entry = of(docId);
    const auto att = entry.find("att");
    if (att != entry.end() && att->is_object()) {
        const auto record = att->find(institutionId.toStdString());
        if (record != att->end() && record->is_object()) return *record;
    }
    // An institution without a record counts as taking part but has no marks, so attendeesText()
    // lists all its named members as absent.
    return Json{{"on", true}, {"m", Json::array()}};
}

// Only blanks at the end are cut. Those in between stay, because attendance marks refer to members
// by position: in "A", "", "B", "" the mark of B is still the third.
QStringList MinutesStore::membersOf(const Json& institution) {
    QStringList out;
    const auto m = institution.find("m");
    if (m != institution.end() && m->is_array())
        for (const Json& name : *m) out.append(textForm(name));
    while (!out.isEmpty() && isJsBlank(out.last())) out.removeLast();
    return out;
}

// Writes one block for each institution, in the order of `bodies`. Members A, B, C with the marks
// true, false give A as present and B and C as absent, since a missing mark counts as false.
QString MinutesStore::attendeesText(const QString& docId, bool english) const {
    const L10nService& l = l10n();
    QString out;
    for (const Json& body : bodies) {
        // contains() has to come first: operator[] on a const JSON object must not be given a key
        // that is not there.
        const QString id = body.contains("id") ? textForm(body["id"]) : QString();
        const Json record = attOf(docId, id);
        const auto on = record.find("on");
        // Only a literal false leaves the institution out; a missing or non-boolean "on" counts as
        // taking part.
        if (on != record.end() && on->is_boolean() && !on->get<bool>()) continue;
        QList<bool> flags;
        if (const auto m = record.find("m"); m != record.end() && m->is_array())
            for (const Json& f : *m) flags.append(f.is_boolean() && f.get<bool>());
        QStringList present, absent;
        const QStringList members = membersOf(body);
        for (qsizetype i = 0; i < members.size(); ++i) {
            const QString name = jsTrimmed(members[i]);
            // A blank name is skipped while `i` still advances, so the names after it keep their
            // own marks.
            if (name.isEmpty()) continue;
            (i < flags.size() && flags[i] ? present : absent).append(name);
        }
        // An institution without a single named member gets no block, not even a heading.
        if (present.isEmpty() && absent.isEmpty()) continue;
        QString name = body.contains("name") ? jsTrimmed(textForm(body["name"])) : QString();
        const QString comma = QStringLiteral(", ");
        if (english) {
            if (name.isEmpty()) name = l.tE(QStringLiteral("(unnamed institution)"));
            const QString none = l.tE(QStringLiteral("None"));
            out += QStringLiteral("■ ") + name + QLatin1Char('\n') + l.tE(QStringLiteral("Present")) + QStringLiteral(": ") +
                   (present.isEmpty() ? none : present.join(comma)) + QLatin1Char('\n') + l.tE(QStringLiteral("Absent")) +
                   QStringLiteral(": ") + (absent.isEmpty() ? none : absent.join(comma)) + QLatin1Char('\n');
        } else {
            if (name.isEmpty()) name = QStringLiteral("(이름 없는 기구)");
            const QString none = QStringLiteral("없음");
            out += QStringLiteral("■ ") + name + QStringLiteral("\n참석자: ") + (present.isEmpty() ? none : present.join(comma)) +
                   QStringLiteral("\n불참자: ") + (absent.isEmpty() ? none : absent.join(comma)) + QLatin1Char('\n');
        }
    }
    return out;
}

const QList<MinutesTagPair>& minutesBuiltInTags() {
    static const QList<MinutesTagPair> pairs{
        {QStringLiteral("교도"), QStringLiteral("Believers")},
        {QStringLiteral("헌금"), QStringLiteral("Fund")},
        {QStringLiteral("성찰 모임"), QStringLiteral("Reflection Meeting")},
        {QStringLiteral("연수원"), QStringLiteral("Training Institute")},
        {QStringLiteral("공동체"), QStringLiteral("Community")},
        {QStringLiteral("19일 축제"), QStringLiteral("Zavaziri Dud Ororo")},
        {QStringLiteral("9개년 계획"), QStringLiteral("Nine Year Plan")},
        {QStringLiteral("최고평의회 답신"), QStringLiteral("SCT Reply")},
        {QStringLiteral("최고평의회 보고"), QStringLiteral("SCT Report")},
        {QStringLiteral("스터디 서클"), QStringLiteral("Study Circle")},
        {QStringLiteral("핵심 활동"), QStringLiteral("Core Activities")},
        {QStringLiteral("기도 모임"), QStringLiteral("Devotional Gathering")},
        {QStringLiteral("어린이 교실"), QStringLiteral("Children's Class")},
        {QStringLiteral("주니어 클래스"), QStringLiteral("Junior Youth Group")},
        {QStringLiteral("개척자"), QStringLiteral("Pioneer")},
        {QStringLiteral("성일"), QStringLiteral("Holy Day")},
    };
    return pairs;
}

// Turns " #Nine Year Plan! " into "Nine_Year_Plan": the ends are trimmed, the listed signs
// removed, then each run of white space becomes one underscore. Letter case is kept.
QString minutesTagNorm(const QString& tag) {
    static const QRegularExpression removed(QStringLiteral("[#,.;:!?()\\[\\]]"));
    static const QRegularExpression spaces(jsSpaceClass() + QStringLiteral("+"));
    QString t = jsTrimmed(tag);
    t.remove(removed);
    t.replace(spaces, QStringLiteral("_"));
    return t;
}

QString minutesTagKey(const QString& tag) {
    for (const MinutesTagPair& p : minutesBuiltInTags()) {
        const QString key = minutesTagNorm(p.en);
        // `tag` is compared as given and only the built-in names are normalised, so it should
        // already have been through minutesTagNorm(): "Study_Circle" matches, "Study Circle" does
        // not. Because the English form is returned, a tag files under the same key in whatever
        // language it was written.
        if (tag == minutesTagNorm(p.ko) || tag == key || tag == minutesTagNorm(l10n().tE(p.en))) return key;
    }
    return tag;
}

QString minutesWhen(const QString& iso) {
    const QDateTime t = parseIsoTime(iso);
    if (!t.isValid()) return {};
    const QDate d = t.date();
    const QTime h = t.time();
    // Pads to two digits, so 5 becomes "05"; seconds are dropped, not rounded.
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day()) +
           QLatin1Char(' ') + two(h.hour()) + QLatin1Char(':') + two(h.minute());
}

QString minutesShortNo(const QString& number) {
    // Anchored at the end, so only a number closing with an underscore, digits and a date is
    // shortened: "A_12-2024-03-05" gives "12", while "12" stays as it is.
    static const QRegularExpression proposed(QStringLiteral("_([0-9]+)-[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QString t = jsTrimmed(number);
    const QRegularExpressionMatch m = proposed.match(t);
    return m.hasMatch() ? m.captured(1) : t;
}

} // namespace zelvora
