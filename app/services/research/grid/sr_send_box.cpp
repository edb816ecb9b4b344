#include "services/research/grid/sr_send_box.h"

#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <algorithm>
#include <stdexcept>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

QString timeText(const QDateTime& t) {
    // Milliseconds always; QDateTime holds no microseconds to add.
    return isoTime(t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime(), 3);
}

// The members of a record as toJson() writes them.
constexpr const char* kMembers[] = {"id", "book", "ch", "num", "en", "ko", "meaningEn", "meaningKo", "people", "at"};
constexpr std::size_t kPeople = 8;
constexpr std::size_t kAt = 9;

// True when toJson() of `item`, read from `record`, writes `record` again byte for byte: the same
// members in the same order, every one text (read text is valid UTF-8 and comes back unchanged
// through QString), and the time as it writes it.
bool writtenAgainAsIs(const Json& record, const SrSentItem& item) {
    if (!record.is_object() || record.size() != std::size(kMembers)) return false;
    std::size_t i = 0;
    for (auto it = record.begin(); it != record.end(); ++it, ++i) {
        if (it.key() != kMembers[i]) return false;
        const Json& v = it.value();
        if (i != kPeople) {
            if (!v.is_string()) return false;
        } else if (!v.is_array() || !std::all_of(v.begin(), v.end(), [](const Json& p) { return p.is_string(); })) {
            return false;
        }
    }
    const std::string& at = record[kMembers[kAt]].get_ref<const std::string&>();
    return QByteArrayView(at.data(), qsizetype(at.size())) == timeText(item.at).toUtf8();
}

// The records of a decoded array; odd elements are skipped so one bad record loses no other.
// Where `asRead` is given, the records that would be written again as they are move into it by id.
QList<SrSentItem> itemsOf(Json& list, QHash<QString, Json>* asRead = nullptr) {
    QList<SrSentItem> out;
    QSet<QString> seen;
    for (Json& e : list) {
        try {
            SrSentItem item = SrSentItem::fromJson(e);
            if (seen.contains(item.id)) continue;
            seen.insert(item.id);
            if (asRead && writtenAgainAsIs(e, item)) asRead->emplace(item.id, std::move(e));
            out << std::move(item);
        } catch (const std::exception& ex) {
            debugLog("SRB", QStringLiteral("record skipped: error=%1").arg(QString::fromUtf8(ex.what())));
        }
    }
    return out;
}

} // namespace

std::optional<QList<SrSentItem>> srSentItemsOf(const QString& text) {
    Json list = JsonText::parse(text);
    if (!list.is_array()) return std::nullopt;
    return itemsOf(list);
}

SrSentItem SrSentItem::make(const QString& id, const QString& book, const QString& ch, const QString& num,
                            const QString& en, const QString& ko, const QString& meaningEn, const QString& meaningKo,
                            const QStringList& people, const std::optional<QDateTime>& at) {
    return {id, book, ch, num, en, ko, meaningEn, meaningKo, people, at ? at->toLocalTime() : QDateTime::currentDateTime()};
}

QString SrSentItem::title() const { return book + QStringLiteral(" · § ") + num; }

QString SrSentItem::fullText() const {
    QStringList lines;
    const QString e = en.trimmed(), k = ko.trimmed(), me = meaningEn.trimmed(), mk = meaningKo.trimmed();
    if (!e.isEmpty()) lines << e;
    if (!k.isEmpty()) lines << k;
    if (!me.isEmpty() || !mk.isEmpty()) {
        lines << QString() << QStringLiteral("Contextual Meaning");
        if (!me.isEmpty()) lines << me;
        if (!mk.isEmpty()) lines << mk;
    }
    if (!people.isEmpty()) lines << QString() << people.join(QStringLiteral(" · "));
    return lines.join(QLatin1Char('\n')).trimmed();
}

SrSentItem SrSentItem::fromJson(const Json& o) {
    if (!o.is_object()) throw std::invalid_argument("a record is no object");
    SrSentItem item;
    item.id = JsonText::field(o, "id");
    item.book = JsonText::field(o, "book");
    item.ch = JsonText::field(o, "ch");
    item.num = JsonText::field(o, "num");
    item.en = JsonText::field(o, "en");
    item.ko = JsonText::field(o, "ko");
    item.meaningEn = JsonText::field(o, "meaningEn");
    item.meaningKo = JsonText::field(o, "meaningKo");
    if (const Json* p = JsonText::member(o, "people")) {
        if (!p->is_array()) throw std::invalid_argument("\"people\" is no list");
        for (const Json& e : *p) item.people << JsonText::of(e);
    }
    const Json* at = JsonText::member(o, "at");
    const QDateTime t = at ? parseIsoTime(JsonText::of(*at)) : QDateTime();
    item.at = t.isValid() ? t.toLocalTime() : QDateTime::currentDateTime();
    return item;
}

Json SrSentItem::toJson() const {
    Json o = Json::object();
    o["id"] = JsonText::str(id);
    o["book"] = JsonText::str(book);
    o["ch"] = JsonText::str(ch);
    o["num"] = JsonText::str(num);
    o["en"] = JsonText::str(en);
    o["ko"] = JsonText::str(ko);
    o["meaningEn"] = JsonText::str(meaningEn);
    o["meaningKo"] = JsonText::str(meaningKo);
    Json p = Json::array();
    for (const QString& s : people) p.push_back(JsonText::str(s));
    o["people"] = std::move(p);
    o["at"] = JsonText::str(timeText(at));
    return o;
}

SrSendBox& SrSendBox::instance() {
    static SrSendBox box;
    return box;
}

SrSendBox& srSendBox() { return SrSendBox::instance(); }

std::optional<SrSendBox::Read> SrSendBox::_read() {
    std::optional<QString> text;
    try {
        Preferences& prefs = Preferences::instance();
        if (prefs.contains(key)) {
            const std::optional<QVariant> raw = prefs.raw(key);
            if (!raw) return std::nullopt;
            text = raw->toString();
        }
    } catch (const std::exception& e) {
        debugLog("SRB", QStringLiteral("preferences not read: error=%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    if (!text) {
        bool failed = false;
        text = listDbSyncService().get(key, &failed);
        if (failed) return std::nullopt;
    }
    Read out;
    if (!text || text->isEmpty()) return out;
    QByteArray utf8 = text->toUtf8();
    Json list = JsonText::parseUtf8(utf8);
    if (!list.is_array()) {
        // Kept aside before the box from memory replaces it at the next save.
        debugLog("SRB", QStringLiteral("stored box does not decode: kept=%1").arg(badKey));
        try {
            Preferences::instance().setString(badKey, *text);
        } catch (const std::exception&) {
        }
        return out;
    }
    out.found = true;
    out.items = itemsOf(list, &out.asRead);
    out.utf8 = std::move(utf8);
    return out;
}

void SrSendBox::load() {
    if (_loaded) return;
    _loaded = true;
    std::optional<Read> r = _read();
    if (!r) return;
    _readOk = true;
    if (!r->found) return;
    _items = std::move(r->items);
    _asRead = std::move(r->asRead);
    _knownUtf8 = std::move(r->utf8);
    Q_EMIT changed();
}

bool SrSendBox::add(const SrSentItem& item) {
    load();
    if (has(item.id)) return false;
    _items.prepend(item);
    _removed.remove(item.id);
    _save();
    return true;
}

bool SrSendBox::has(const QString& id) const {
    return std::any_of(_items.cbegin(), _items.cend(), [&](const SrSentItem& i) { return i.id == id; });
}

void SrSendBox::remove(const QString& id) {
    load();
    _items.removeIf([&](const SrSentItem& i) { return i.id == id; });
    _asRead.remove(id);
    _removed.insert(id);
    _save();
}

void SrSendBox::clear() {
    load();
    for (const SrSentItem& i : std::as_const(_items)) _removed.insert(i.id);
    _items.clear();
    _asRead.clear();
    _save();
}

void SrSendBox::_save() {
    Q_EMIT changed();
    bool grew = false;
    if (!_readOk) {
        // The stored box was never read: read it now and keep its records beside the changes.
        std::optional<Read> r = _read();
        if (!r) {
            debugLog("SRB", QStringLiteral("save held back: the stored box was not read"));
            return;
        }
        _readOk = true;
        _knownUtf8 = std::move(r->utf8);
        grew = _keepOthers(r->items, &r->asRead);
    }
    try {
        // Records another device added since this one loaded stay.
        ListDbSyncService& lists = listDbSyncService();
        bool failed = false;
        // Compared as the stored bytes: the text this box read or wrote holds no record it does
        // not know, and another is read as every reader of the store reads it.
        const std::optional<QByteArray> there = lists.getUtf8(key, &failed);
        if (there && *there != _knownUtf8)
            if (const std::optional<QString> theirs = lists.get(key); theirs)
                if (const std::optional<QList<SrSentItem>> found = srSentItemsOf(*theirs); found && _keepOthers(*found))
                    grew = true;
        if (grew)
            std::stable_sort(_items.begin(), _items.end(),
                             [](const SrSentItem& a, const SrSentItem& b) { return a.at > b.at; });
        // The array's compact text, each record read that would come back the same written as read.
        std::string out = "[";
        for (const SrSentItem& i : std::as_const(_items)) {
            if (out.size() > 1) out += ',';
            const auto asRead = _asRead.constFind(i.id);
            JsonWriter::appendCompact(out, asRead != _asRead.cend() ? *asRead : i.toJson());
        }
        out += ']';
        const QString text = JsonText::qstr(out);
        Preferences::instance().setString(key, text);
        _knownUtf8 = QByteArray(out.data(), qsizetype(out.size()));
        // Another device's records may be in the list store: nothing is written over them unseen.
        if (!failed) lists.putUtf8(key, _knownUtf8);
    } catch (const std::exception& e) {
        debugLog("SRB", QStringLiteral("box not saved: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

bool SrSendBox::_keepOthers(const QList<SrSentItem>& found, QHash<QString, nlohmann::ordered_json>* asRead) {
    QSet<QString> held;
    for (const SrSentItem& i : std::as_const(_items)) held.insert(i.id);
    bool grew = false;
    for (const SrSentItem& i : found)
        if (!held.contains(i.id) && !_removed.contains(i.id)) {
            held.insert(i.id);
            _items << i;
            if (asRead && asRead->contains(i.id)) _asRead.emplace(i.id, asRead->take(i.id));
            grew = true;
        }
    return grew;
}

void SrSendBox::resetForTests() {
    _knownUtf8.clear();
    _asRead.clear();
    _items.clear();
    _loaded = false;
    _readOk = false;
    _removed.clear();
}

} // namespace zelvora
