/*
 * Holds a tree of folders, the books placed in them, book tags and title overrides in memory, and
 * keeps it all as one JSON document in both the synced list store and the local preferences.
 * load() reads that text and decodes it, first through a streaming reader and otherwise through a
 * JSON tree; the two routes must agree on what they accept. Mutators edit the collections and then
 * call _changed(), which rebuilds the parent links, tells listeners and starts a timer whose
 * flush() encodes and writes. The flags _dirty, _writing, _reading and _again keep a reload from
 * replacing edits not yet written. Queries follow the repaired links in _parents rather than the
 * parent stored in each folder.
 */
#include "services/research/tree/book_tree_store.h"

#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <QRandomGenerator>
#include <algorithm>
#include <limits>
#include <string_view>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// These names are the stored format, and _encode() spells them out again as literals, so both
// places must change together. A section saved under a name no longer listed here would be loaded
// as a foreign member into _extra instead of being decoded.
const char* const kFolders = "folders";
const char* const kPlacement = "placement";
const char* const kTags = "tags";
const char* const kTagTypes = "tagTypes";
const char* const kTitles = "titles";

// Keeps the five known sections out of _extra; one that slipped in would be written twice by
// _encode().
bool isOwnKey(const std::string& key) {
    return key == kFolders || key == kPlacement || key == kTags || key == kTagTypes || key == kTitles;
}

// Integers as they are, other numbers cut toward zero, anything else read from its text form.
qint64 orderOf(const Json& object, const char* key) {
    const Json* v = JsonText::member(object, key);
    if (!v) return 0;
    if (v->is_number()) return JsonText::saturatedInt(*v).value_or(0);
    bool ok = false;
    // Text is trimmed before parsing, so " 12 " gives 12, while "abc" or "12.5" is no whole number
    // and gives 0.
    const qint64 n = JsonText::of(*v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Covers the precomposed syllables U+AC00 to U+D7A3; single jamo letters lie outside that range
// and do not count.
bool hasHangul(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

// Appends a member whose key is known to be new: the ordered map's own insert looks for the key
// first, which would make the document of a large tree quadratic to build.
void appendMember(Json& object, const std::string& key, Json value) {
    // get_ref throws if the value is not an object, so the target must have been set to
    // Json::object() beforehand. The cast reaches the vector beneath the ordered map, whose
    // emplace_back does no key search; uniqueness is therefore the caller's duty.
    auto& members = object.get_ref<Json::object_t&>();
    static_cast<Json::object_t::Container&>(members).emplace_back(key, std::move(value));
}

// Gives tagsOf() something lasting to refer to for a book without tags, since it returns a
// reference.
const QList<BtTag>& noTags() {
    static const QList<BtTag> none;
    return none;
}

// The length is passed along, so a NUL character inside the text does not cut it short.
QString textOf(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The document as this program writes it, read straight from its text into the store's own
// collections: the tree of a large document costs more to build and free than the reading itself.
// It takes only what it can read exactly as the reading of the tree does: string fields, whole
// numbers for orders, known members, each key once. At anything else it stops, and the document
// is read through its tree (`done` stays false).
class StoredTreeReader final : public nlohmann::json_sax<Json> {
  public:
    // These collections are filled as events arrive, so they may be partial until `done` is true;
    // _decode() takes them over after checking it.
    QList<BtFolder> folders;
    BtOrderedMap<BtPlace> places;
    BtOrderedMap<QList<BtTag>> tags;
    QStringList tagTypes;
    BtOrderedMap<std::pair<QString, QString>> titles;
    // Set when the root object closes, which is the one point where the whole document has been
    // accepted.
    bool done = false;

    // Returning false from an event stops the parse. Nulls, booleans and fractions are left to the
    // tree route, which has its own conversions for them: an order of 2.7 becomes 2 there.
    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool binary(binary_t&) override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool number_integer(number_integer_t v) override { return order(v); }
    // Past 2^63 an order is held at the bound, as saturatedInt holds it.
    bool number_unsigned(number_unsigned_t v) override {
        // Converting a larger value directly would make it negative: 9223372036854775808 is held
        // at 9223372036854775807 instead.
        return order(v > number_unsigned_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v));
    }

    // Ids, folder names and parents are taken exactly as written, while tags, types and titles are
    // trimmed, just as _decodeThroughTree() does. An order given as a string matches no branch
    // here and sends the document to the tree route.
    bool string(string_t& v) override {
        switch (_at) {
        case At::folder:
            if (_field == kId) _folder.id = textOf(v);
            else if (_field == kName) _folder.name = textOf(v);
            else if (_field == kParent) _folder.parent = textOf(v);
            else return false;
            return true;
        case At::place:
            if (_field != kFolder) return false;
            _place.folder = textOf(v);
            return true;
        case At::tag:
            if (_field == kType) _tag.type = textOf(v).trimmed();
            else if (_field == kValue) _tag.value = textOf(v).trimmed();
            else return false;
            return true;
        case At::title:
            if (_field == kKo) _title.first = textOf(v).trimmed();
            else if (_field == kEn) _title.second = textOf(v).trimmed();
            else return false;
            return true;
        case At::tagTypes: {
            const QString type = textOf(v).trimmed();
            // Blank and repeated types are dropped, and the first occurrence sets the position.
            if (!type.isEmpty() && !tagTypes.contains(type)) tagTypes.append(type);
            return true;
        }
        default: return false;
        }
    }

    bool key(string_t& k) override {
        switch (_at) {
        case At::root: {
            // The number serves twice: as a bit in _sections to detect a repeated section, and in
            // start_object() and start_array() to check the kind of value. Sections 0 and 3 must
            // be arrays, 1, 2 and 4 objects.
            const int section = k == kFolders ? 0 : k == kPlacement ? 1 : k == kTags ? 2 : k == kTagTypes ? 3 : k == kTitles ? 4 : -1;
            // A member of another kind is kept as it is, which takes its tree.
            if (section < 0 || (_sections & (1 << section))) return false;
            _sections |= 1 << section;
            _section = section;
            return true;
        }
        // A repeated book takes its later value in its first place, as in the tree; but a later
        // list of no tags would take the book out, which a list read before cannot undo.
        case At::placement:
        case At::titles: _uid = textOf(k); return true;
        case At::tags:
            _uid = textOf(k);
            // A book whose list was empty leaves no entry in `tags`, so _emptyTags has to be asked
            // as well to notice the repeated key.
            return !tags.contains(_uid) && !_emptyTags.contains(_uid);
        case At::folder: return field(k, {{"id", kId}, {"name", kName}, {"parent", kParent}, {"order", kOrder}});
        case At::place: return field(k, {{"folder", kFolder}, {"order", kOrder}});
        case At::tag: return field(k, {{"type", kType}, {"value", kValue}});
        case At::title: return field(k, {{"ko", kKo}, {"en", kEn}});
        default: return false;
        }
    }

    bool start_object(std::size_t) override {
        // One mask is enough because an object with named fields never contains another accepted
        // object.
        _seen = 0;
        switch (_at) {
        case At::start: _at = At::root; return true;
        case At::root:
            // A section of the wrong kind, such as "tags" holding a string or an array, ends the
            // fast reading; the tree route skips just that section.
            if (_section == 1) _at = At::placement;
            else if (_section == 2) _at = At::tags;
            else if (_section == 4) _at = At::titles;
            else return false;
            return true;
        case At::folders:
            // Starting from a fresh value keeps members missing in this object from carrying over
            // from the folder before it.
            _folder = BtFolder{};
            _at = At::folder;
            return true;
        case At::placement:
            _place = BtPlace{};
            _at = At::place;
            return true;
        case At::tagList:
            _tag = BtTag{};
            _at = At::tag;
            return true;
        case At::titles:
            _title = {};
            _at = At::title;
            return true;
        default: return false;
        }
    }

    bool start_array(std::size_t) override {
        if (_at == At::root && _section == 0) _at = At::folders;
        else if (_at == At::root && _section == 3) _at = At::tagTypes;
        else if (_at == At::tags) {
            _list.clear();
            _at = At::tagList;
        } else
            return false;
        return true;
    }

    bool end_object() override {
        switch (_at) {
        // After this the state is `end`, where further keys, values, objects or arrays are
        // refused. An empty object {} also arrives here, with nothing collected.
        case At::root: _at = At::end; done = true; return true;
        case At::placement:
        case At::tags:
        case At::titles: _at = At::root; return true;
        case At::folder:
            // The first folder with a given id wins and folders without an id are dropped. The id
            // goes into _ids before the folder is moved away, since the move may leave it empty.
            if (!_folder.id.isEmpty() && !_ids.contains(_folder.id)) {
                _ids.insert(_folder.id);
                folders.append(std::move(_folder));
            }
            _at = At::folders;
            return true;
        case At::place:
            places[_uid] = std::move(_place);
            _at = At::placement;
            return true;
        case At::tag:
            // A tag needs both a type and a value; half a tag is skipped without stopping the
            // reading.
            if (!_tag.type.isEmpty() && !_tag.value.isEmpty()) _list.append(std::move(_tag));
            _at = At::tagList;
            return true;
        case At::title:
            titles[_uid] = std::move(_title);
            _at = At::titles;
            return true;
        default: return false;
        }
    }

    bool end_array() override {
        switch (_at) {
        case At::folders:
        case At::tagTypes: _at = At::root; return true;
        case At::tagList:
            // Books with no usable tag get no entry, so the presence of a key in `tags` means at
            // least one tag.
            if (_list.isEmpty())
                _emptyTags.insert(_uid);
            else
                tags[_uid] = std::move(_list);
            _list = {};
            _at = At::tags;
            return true;
        default: return false;
        }
    }

  private:
    // A plural state is the container between entries, its singular one entry inside it. Reading
    // one folder goes start, root, folders, folder, folders, root, end.
    enum class At { start, root, folders, folder, placement, place, tags, tagList, tag, tagTypes, titles, title, end };
    // The values double as bit positions in _seen, so the list must stay shorter than the number
    // of bits in an unsigned.
    enum Field { kId, kName, kParent, kOrder, kFolder, kType, kValue, kKo, kEn };

    // The member's field among the names it may have; each at most once in its object.
    bool field(const std::string& k, std::initializer_list<std::pair<std::string_view, Field>> names) {
        // For a folder's "order", kOrder is 3, so bit 8 is set in _seen; a second "order" in the
        // same object finds that bit and stops the reading. An unknown name falls through to false
        // as well.
        for (const auto& [name, f] : names) {
            if (k != name) continue;
            if (_seen & (1u << f)) return false;
            _seen |= 1u << f;
            _field = f;
            return true;
        }
        return false;
    }

    bool order(qint64 v) {
        // A number standing where text belongs, such as a numeric name, is refused here and left
        // to the tree route.
        if (_field != kOrder) return false;
        if (_at == At::folder) _folder.order = v;
        else if (_at == At::place) _place.order = v;
        else return false;
        return true;
    }

    At _at = At::start;
    int _section = -1;
    int _sections = 0;
    Field _field = kId;
    unsigned _seen = 0;
    QString _uid;
    BtFolder _folder;
    BtPlace _place;
    BtTag _tag;
    QList<BtTag> _list;
    std::pair<QString, QString> _title;
    QSet<QString> _ids;
    QSet<QString> _emptyTags;
};
} // namespace

// Gives the parent as stored, which can differ from the repaired link in _parents.
Json BtFolder::toJson() const {
    Json o = Json::object();
    o["id"] = JsonText::str(id);
    o["name"] = JsonText::str(name);
    o["parent"] = JsonText::str(parent);
    o["order"] = order;
    return o;
}

BookTreeStore& BookTreeStore::instance() {
    static BookTreeStore s;
    return s;
}

BookTreeStore::BookTreeStore() {
    // Each change restarts this timer, so a burst of edits leads to a single write, kWriteDelayMs
    // after the last one.
    _debounce.setSingleShot(true);
    _debounce.setInterval(kWriteDelayMs);
    connect(&_debounce, &QTimer::timeout, this, [this] { (void)flush(); });
}

QStringList BookTreeStore::builtInTypes() {
    // The Korean words for author, period, subject, kind and language. They are saved in the
    // document as plain text like types added by the user.
    return {QStringLiteral("저자"), QStringLiteral("시대"), QStringLiteral("주제"), QStringLiteral("종류"),
            QStringLiteral("언어")};
}

// ---- storage ----

std::optional<QString> BookTreeStore::_read() const {
    // The synced copy has precedence; the preferences are asked when it is absent, empty or cannot
    // be read. A failure in both gives nullopt, which decodes to an empty tree with the built-in
    // types.
    std::optional<QString> text;
    try {
        text = ListDbSyncService::instance().get(storeKey);
    } catch (const std::exception& e) {
        debugLog("BTR", QStringLiteral("synced read failed: error=%1").arg(QString::fromUtf8(e.what())));
        text.reset();
    }
    if (text && !text->isEmpty()) return text;
    try {
        return Preferences::instance().getString(storeKey);
    } catch (const std::exception& e) {
        debugLog("BTR", QStringLiteral("preferences read failed: error=%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// The two stores are written independently: an exception from the first is logged and the second
// is still tried.
void BookTreeStore::_write(const QString& text) {
    try {
        Preferences::instance().setString(storeKey, text);
    } catch (const std::exception& e) {
        debugLog("BTR", QStringLiteral("preferences write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    try {
        ListDbSyncService::instance().put(storeKey, text);
    } catch (const std::exception& e) {
        debugLog("BTR", QStringLiteral("synced write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> BookTreeStore::load() {
    try {
        // The connection is made on the first load and guarded by the flag, because load() runs
        // again on each change signal and would otherwise connect once more every time.
        if (!_hooked) {
            _hooked = true;
            connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this, &BookTreeStore::_onRev);
        }
        // Memory is newer than the store while edits are pending, so reading now would lose them.
        // The request is remembered in _again, and flush() or the running load() takes it up
        // afterwards.
        if (_dirty || _writing || _reading) {
            _again = true;
            co_return;
        }
        _reading = true;
        const std::optional<QString> text = _read();
        _reading = false;
        // Checked again because an edit may have arrived during the read, which would make the
        // text just read the older of the two.
        if (_dirty || _writing) {
            _again = true;
            co_return;
        }
        // flush() records what it writes in _lastText, so the store's notice about our own write
        // finds equal text and causes neither a decode nor a signal. The _loaded test lets the
        // first load go through even when nothing is stored and both sides are nullopt.
        if (!_loaded || text != _lastText) {
            _loaded = true;
            _lastText = text;
            _decode(text);
            Q_EMIT changed();
        }
        if (_again) {
            // Cleared before the call, or the nested load() would see it still set and start yet
            // another.
            _again = false;
            (void)load();
        }
    } catch (const std::exception& e) {
        _reading = false;
        debugLog("BTR", QStringLiteral("load failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> BookTreeStore::flush() {
    try {
        // Stops the timer so that a direct call is not followed by a second run for the same
        // edits.
        _debounce.stop();
        if (_dirty) {
            // Cleared before encoding and writing, so an edit made while the write is going on
            // marks the store dirty again rather than being forgotten.
            _dirty = false;
            const QString text = _encode();
            // Must be set before _write(): a change notice coming out of the write is compared
            // with this text.
            _lastText = text;
            // While this is set, a load() triggered from inside the write only notes itself in
            // _again, which is handled further down.
            _writing = true;
            _write(text);
            _writing = false;
            Q_EMIT written();
        }
        if (_again) {
            _again = false;
            (void)load();
        }
    } catch (const std::exception& e) {
        _writing = false;
        debugLog("BTR", QStringLiteral("flush failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // Nothing is awaited here, so this statement is what makes the function a coroutine; its body
    // runs to the end within the call.
    co_return;
}

void BookTreeStore::_onRev() {
    (void)load();
}

void BookTreeStore::_changed() {
    // Links are rebuilt before the signal, so listeners that query the tree from changed() see the
    // new structure. Mutators must finish here after all their edits, since _parents still
    // describes the old tree until then.
    _fix();
    _dirty = true;
    Q_EMIT changed();
    _debounce.start();
}

// ---- the document ----

void BookTreeStore::_decode(const std::optional<QString>& text) {
    if (text && !text->trimmed().isEmpty()) {
        StoredTreeReader reader;
        // Both conditions are needed before anything is taken over: the text was read through and
        // the root object was closed. Otherwise the partly filled reader is dropped and the
        // members of the store stay untouched until the tree route clears them.
        if (JsonReader::readEvents(text->toUtf8(), reader) == JsonReader::Events::done && reader.done) {
            _folders = std::move(reader.folders);
            _places = std::move(reader.places);
            _tags = std::move(reader.tags);
            _tagTypes = std::move(reader.tagTypes);
            _titles = std::move(reader.titles);
            // The reader refuses documents with foreign members, so there is nothing to preserve
            // on this route, but leftovers from an earlier document must go.
            _extra = Json::object();
            if (_tagTypes.isEmpty()) _tagTypes = builtInTypes();
            _fix();
            return;
        }
    }
    _decodeThroughTree(text);
}

void BookTreeStore::_decodeThroughTree(const std::optional<QString>& text) {
    _folders.clear();
    _places.clear();
    _tags.clear();
    _tagTypes.clear();
    _titles.clear();
    _extra = Json::object();

    Json root;
    if (text && !text->trimmed().isEmpty()) {
        root = JsonText::parse(*text);
        // A null result stands for unreadable text unless the text really is "null". The original
        // is copied under badCopyKey because the next flush() would replace it with a new
        // document.
        if (root.is_null() && text->trimmed() != u"null") {
            debugLog("BTR", QStringLiteral("decode: stored=unreadable bytes=%1 kept=%2").arg(text->size()).arg(badCopyKey));
            try {
                Preferences::instance().setString(badCopyKey, *text);
            } catch (const std::exception& e) {
                debugLog("BTR", QStringLiteral("bad copy failed: error=%1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    if (root.is_object()) {
        // Members this code does not know are kept and written back by _encode(), so saving does
        // not strip them from the document.
        for (auto it = root.begin(); it != root.end(); ++it)
            if (!isOwnKey(it.key())) appendMember(_extra, it.key(), it.value());

        // Each section is checked by itself: one with the wrong kind of value is skipped and the
        // others are still read.
        if (const auto f = root.find(kFolders); f != root.end() && f->is_array()) {
            QSet<QString> seen;
            for (const Json& e : *f) {
                if (!e.is_object()) continue;
                BtFolder folder{JsonText::field(e, "id"), JsonText::field(e, "name"), JsonText::field(e, "parent"),
                                orderOf(e, "order")};
                // Same rule as in the streaming reader: no empty ids, and the first folder of an
                // id is kept.
                if (folder.id.isEmpty() || seen.contains(folder.id)) continue;
                seen.insert(folder.id);
                _folders.append(std::move(folder));
            }
        }
        if (const auto p = root.find(kPlacement); p != root.end() && p->is_object()) {
            _places.reserve(p->size());
            for (auto it = p->begin(); it != p->end(); ++it) {
                if (!it->is_object()) continue;
                _places[JsonText::qstr(it.key())] = BtPlace{JsonText::field(*it, "folder"), orderOf(*it, "order")};
            }
        }
        if (const auto t = root.find(kTags); t != root.end() && t->is_object()) {
            _tags.reserve(t->size());
            for (auto it = t->begin(); it != t->end(); ++it) {
                if (!it->is_array()) continue;
                QList<BtTag> list;
                for (const Json& e : *it) {
                    if (!e.is_object()) continue;
                    BtTag tag{JsonText::field(e, "type").trimmed(), JsonText::field(e, "value").trimmed()};
                    if (!tag.type.isEmpty() && !tag.value.isEmpty()) list.append(std::move(tag));
                }
                if (list.isEmpty()) continue;
                // A key met twice in a hostile document: the later list holds, as a JSON reader keeps it.
                _tags[JsonText::qstr(it.key())] = std::move(list);
            }
        }
        if (const auto y = root.find(kTagTypes); y != root.end() && y->is_array()) {
            for (const Json& e : *y) {
                const QString type = JsonText::of(e).trimmed();
                if (!type.isEmpty() && !_tagTypes.contains(type)) _tagTypes.append(type);
            }
        }
        if (const auto n = root.find(kTitles); n != root.end() && n->is_object()) {
            _titles.reserve(n->size());
            for (auto it = n->begin(); it != n->end(); ++it) {
                if (!it->is_object()) continue;
                _titles[JsonText::qstr(it.key())] = {JsonText::field(*it, "ko").trimmed(), JsonText::field(*it, "en").trimmed()};
            }
        }
    }
    // An empty type list does not survive storage; decoding it brings the built-in types back.
    if (_tagTypes.isEmpty()) _tagTypes = builtInTypes();
    _fix();
}

QString BookTreeStore::_encode() const {
    // Written straight as text, byte for byte what the JSON library's compact dump gives: a large
    // tree is not first built as a JSON value only to be thrown away.
    std::string out;
    // Only an estimate to save reallocations; the string grows if it is too small. With 10
    // folders, 100 places, no titles and 50 tagged books it reserves 64 * 110 + 96 * 50 + 256 =
    // 12096 bytes.
    out.reserve(64 * (_folders.size() + _places.size() + _titles.size()) + 96 * _tags.size() + 256);
    const auto text = [&out](const QString& t) { JsonWriter::appendString(out, t); };
    const auto key = [&out](const QString& k) {
        JsonWriter::appendString(out, k);
        out += ':';
    };
    const auto number = [&out](qint64 n) { out += std::to_string(n); };
    out += '{';
    // Each foreign member can end with a comma because "folders" is written after them in any
    // case.
    for (auto it = _extra.begin(); it != _extra.end(); ++it) {
        JsonWriter::appendString(out, it.key());
        out += ':';
        JsonWriter::appendCompact(out, it.value());
        out += ',';
    }
    out += "\"folders\":[";
    for (const BtFolder& f : _folders) {
        // The last character tells whether a comma is due: '[' means this is the first element,
        // while a finished one ends in '}'. The same test serves the sections below; type names
        // end in their closing quote, so a name ending in '[' does not mislead it.
        if (out.back() != '[') out += ',';
        out += "{\"id\":";
        text(f.id);
        out += ",\"name\":";
        text(f.name);
        out += ",\"parent\":";
        // Writes the stored parent, so links that _fix() cut for the view are not erased from the
        // document by saving.
        text(f.parent);
        out += ",\"order\":";
        number(f.order);
        out += '}';
    }
    out += "],\"placement\":{";
    for (const auto& [uid, place] : _places) {
        if (out.back() != '{') out += ',';
        key(uid);
        out += "{\"folder\":";
        text(place.folder);
        out += ",\"order\":";
        number(place.order);
        out += '}';
    }
    out += "},\"tags\":{";
    for (const auto& [uid, list] : _tags) {
        if (out.back() != '{') out += ',';
        key(uid);
        out += '[';
        for (const BtTag& t : list) {
            if (out.back() != '[') out += ',';
            out += "{\"type\":";
            text(t.type);
            out += ",\"value\":";
            text(t.value);
            out += '}';
        }
        out += ']';
    }
    out += "},\"tagTypes\":[";
    for (const QString& t : _tagTypes) {
        if (out.back() != '[') out += ',';
        text(t);
    }
    out += "],\"titles\":{";
    for (const auto& [uid, pair] : _titles) {
        if (out.back() != '{') out += ',';
        key(uid);
        out += "{\"ko\":";
        text(pair.first);
        out += ",\"en\":";
        text(pair.second);
        out += '}';
    }
    out += "}}";
    return QString::fromStdString(out);
}

void BookTreeStore::_fix() {
    // Every folder gets an entry first, with an empty parent meaning top level. Real links are
    // added in a second pass because a parent may come later in the list than its child; links to
    // itself or to an unknown folder stay empty.
    _parents.clear();
    _parents.reserve(_folders.size());
    for (const BtFolder& f : _folders)
        _parents.insert(f.id, QString());
    for (const BtFolder& f : _folders)
        if (!f.parent.isEmpty() && f.parent != f.id && _parents.contains(f.parent)) _parents[f.id] = f.parent;

    // A chain that has not ended after n + 1 steps runs round a cycle; the first folder met in
    // document order whose chain does so moves to the top level, which breaks its cycle when it
    // is a member. Each folder is walked once: what a walk learns (the chain ends, or leads into a
    // cycle that is still whole) holds for every folder on it, so a long hostile chain costs n
    // steps in all rather than n per folder.
    enum class Known { nothing, ends, cycle };
    // `cycle` is an index into `whole`, and `member` separates folders on the ring from those
    // whose chain merely leads into it.
    struct Mark {
        Known known = Known::nothing;
        int cycle = -1;
        bool member = false;
    };
    QHash<QString, Mark> marks;
    marks.reserve(_folders.size());
    // True for a cycle until one of its members is lifted; after that, chains leading into it do
    // end.
    QList<bool> whole;
    const auto lift = [&](const QString& id) {
        Mark& m = marks[id];
        if (m.known == Known::cycle && m.member) whole[m.cycle] = false;
        _parents[id] = QString();
        m = Mark{Known::ends, -1, false};
    };
    for (const BtFolder& f : _folders) {
        // Example with A under B, B under C, C under B, in document order A, B, C. The walk from A
        // finds the ring B, C and lifts A, which is no member, so the ring stays whole. B is then
        // lifted and breaks it, and C finds it broken and stays under B. A and B end at the top
        // level.
        const Mark mine = marks.value(f.id);
        if (mine.known == Known::ends) continue;
        if (mine.known == Known::cycle) {
            if (whole[mine.cycle])
                lift(f.id);
            else
                marks[f.id] = Mark{Known::ends, -1, false};
            continue;
        }
        QStringList path{f.id};
        // Maps each id on the path to its position, so meeting an id again shows at once where the
        // ring begins.
        QHash<QString, qsizetype> at{{f.id, 0}};
        QString up = _parents.value(f.id);
        while (true) {
            const Mark m = up.isEmpty() ? Mark{Known::ends, -1, false} : marks.value(up);
            if (m.known == Known::ends || (m.known == Known::cycle && !whole[m.cycle])) {
                for (const QString& id : path)
                    marks[id] = Mark{Known::ends, -1, false};
                break;
            }
            if (m.known == Known::cycle) {
                for (const QString& id : path)
                    marks[id] = Mark{Known::cycle, m.cycle, false};
                // Has to follow the loop above, which marks this folder as leading into the cycle;
                // lifting replaces that with `ends`.
                lift(f.id);
                break;
            }
            if (const auto seen = at.constFind(up); seen != at.cend()) {
                const int cycle = int(whole.size());
                whole.append(true);
                // Folders before the position where the repeated id was first met lead into the
                // ring; from that position on they belong to it.
                for (qsizetype i = 0; i < path.size(); ++i)
                    marks[path[i]] = Mark{Known::cycle, cycle, i >= *seen};
                lift(f.id);
                break;
            }
            at.insert(up, path.size());
            path.append(up);
            up = _parents.value(up);
        }
    }
}

QString BookTreeStore::_newFolderId() {
    // A random part from 0 to 1048575 follows the time in microseconds, so ids made in the same
    // microsecond will hardly coincide.
    const quint32 noise = QRandomGenerator::global()->bounded(1u << 20);
    return QLatin1Char('f') + QString::number(nowMicros(), 36) + QString::number(noise, 36);
}

// ---- queries ----

const BtFolder* BookTreeStore::folder(const QString& id) const {
    // The pointer leads into _folders and must not be kept across a change to that list.
    const int i = _folderIndex(id);
    return i < 0 ? nullptr : &_folders[i];
}

int BookTreeStore::_folderIndex(const QString& id) const {
    if (!_isFolder(id)) return -1;
    for (int i = 0; i < _folders.size(); ++i)
        if (_folders[i].id == id) return i;
    return -1;
}

std::pair<QString, QString> BookTreeStore::titlePair(const SrBook& book) const {
    QString ko = book.titleKo;
    QString en = book.titleEn;
    // Overrides work per language: an empty half leaves the book's own title in place.
    if (const auto* over = _titles.find(book.bookUid)) {
        if (!over->first.isEmpty()) ko = over->first;
        if (!over->second.isEmpty()) en = over->second;
    }
    // One and the same title without Hangul in both fields is not a Korean title, so "Genesis"
    // twice gives an empty Korean half and "Genesis" as the English one. Identical titles
    // containing Hangul are both kept.
    if (ko == en && !hasHangul(ko)) ko.clear();
    return {ko, en};
}

const QList<BtTag>& BookTreeStore::tagsOf(const QString& uid) const {
    const QList<BtTag>* list = _tags.find(uid);
    return list ? *list : noTags();
}

bool BookTreeStore::matches(const QString& uid, const BtFilter& filter) const {
    // Types are combined with "and", values of one type with "or": a filter with two periods and
    // one author wants either period together with that author. A type with no chosen values sets
    // no condition.
    const QList<BtTag>& tags = tagsOf(uid);
    for (auto it = filter.cbegin(); it != filter.cend(); ++it) {
        if (it.value().isEmpty()) continue;
        const bool met = std::any_of(tags.cbegin(), tags.cend(),
                                     [&](const BtTag& t) { return t.type == it.key() && it.value().contains(t.value); });
        if (!met) return false;
    }
    return true;
}

QString BookTreeStore::folderOf(const QString& uid) const {
    const BtPlace* place = _places.find(uid);
    // A place naming a folder that does not exist counts as no folder, so such a book shows up
    // among the unplaced ones.
    return place && _isFolder(place->folder) ? place->folder : QString();
}

QList<SrBook> BookTreeStore::booksIn(const QString& folderId, const QList<SrBook>& books) const {
    QList<SrBook> out;
    for (const SrBook& b : books)
        if (folderOf(b.bookUid) == folderId) out.append(b);
    // Books outside any folder have no order of their own and stay in the order of the given list.
    if (!folderId.isEmpty()) _sortByPlace(out);
    return out;
}

QHash<QString, QList<SrBook>> BookTreeStore::booksByFolder(const QList<SrBook>& books) const {
    // One pass over the books gives the same lists as booksIn() per folder; folders without books
    // have no entry.
    QHash<QString, QList<SrBook>> out;
    for (const SrBook& b : books)
        out[folderOf(b.bookUid)].append(b);
    for (auto it = out.begin(); it != out.end(); ++it)
        if (!it.key().isEmpty()) _sortByPlace(it.value());
    return out;
}

void BookTreeStore::_sortByPlace(QList<SrBook>& books) const {
    // Stable, so books with equal orders keep the order of the given list; a book without a place
    // counts as 0.
    std::stable_sort(books.begin(), books.end(), [this](const SrBook& a, const SrBook& b) {
        const BtPlace* pa = _places.find(a.bookUid);
        const BtPlace* pb = _places.find(b.bookUid);
        return (pa ? pa->order : 0) < (pb ? pb->order : 0);
    });
}

QStringList BookTreeStore::allTypes() const {
    // Declared types come first, followed by types found only on tags, in the order they are met.
    QStringList out = _tagTypes;
    for (const auto& [uid, list] : _tags)
        for (const BtTag& t : list)
            if (!out.contains(t.type)) out.append(t.type);
    return out;
}

int BookTreeStore::countIn(const QString& folderId, const QList<SrBook>& books, const BtFilter& filter, int depth) const {
    // Walked with a list of its own rather than the call stack: a hostile tree may be deep.
    const qsizetype limit = _folders.size() + 1;
    int count = 0;
    QList<std::pair<QString, qsizetype>> todo{{folderId, depth}};
    while (!todo.isEmpty()) {
        const auto [id, d] = todo.takeLast();
        if (d > limit) continue;
        for (const SrBook& b : booksIn(id, books))
            if (matches(b.bookUid, filter)) ++count;
        for (const BtFolder& child : childFolders(id))
            todo.append({child.id, d + 1});
    }
    return count;
}

QList<BtFolder> BookTreeStore::childFolders(const QString& parentId) const {
    QList<BtFolder> out;
    // Goes by the repaired links, so folders with a missing parent are listed at the top level.
    // The result holds copies, which lets callers edit _folders while going through it.
    for (const BtFolder& f : _folders)
        if (_parents.value(f.id) == parentId) out.append(f);
    std::stable_sort(out.begin(), out.end(), [](const BtFolder& a, const BtFolder& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.name < b.name;
    });
    return out;
}

bool BookTreeStore::typeInUse(const QString& type) const {
    for (const auto& [uid, list] : _tags)
        for (const BtTag& t : list)
            if (t.type == type) return true;
    return false;
}

bool BookTreeStore::isAncestor(const QString& ancestorId, const QString& folderId) const {
    const qsizetype limit = _folders.size() + 2;
    QString at = folderId;
    for (qsizetype i = 0; i < limit; ++i) {
        // A folder counts as its own ancestor, which moveFolder() relies on. This test comes
        // before the one for empty, so the empty id is an ancestor of every folder.
        if (at == ancestorId) return true;
        if (at.isEmpty()) return false;
        at = _parents.value(at);
    }
    return false;
}

bool BookTreeStore::hasDataFor(const QList<SrBook>& books) const {
    if (!_folders.isEmpty()) return true;
    return std::any_of(books.cbegin(), books.cend(), [this](const SrBook& b) { return _tags.contains(b.bookUid); });
}

// ---- mutations ----

QString BookTreeStore::addFolder(const QString& name, const QString& parentId) {
    const QString id = _newFolderId();
    // The number of present children puts the new folder last when they are numbered from 0; it is
    // counted before the folder is in the list.
    _folders.append(BtFolder{id, name, parentId, qint64(childFolders(parentId).size())});
    _changed();
    return id;
}

void BookTreeStore::renameFolder(const QString& id, const QString& name) {
    const int i = _folderIndex(id);
    const QString trimmed = name.trimmed();
    if (i < 0 || trimmed.isEmpty()) return;
    _folders[i].name = trimmed;
    _changed();
}

void BookTreeStore::deleteFolder(const QString& id) {
    const int at = _folderIndex(id);
    if (at < 0) return;
    const QString up = parentOf(id);
    // Children move up behind the existing ones. With three folders at the upper level, the
    // deleted one included, the first child gets 3 and the next 4; the gap left by the deletion
    // does no harm to sorting.
    qint64 next = childFolders(up).size();
    for (const BtFolder& child : childFolders(id)) {
        BtFolder& c = _folders[_folderIndex(child.id)];
        c.parent = up;
        c.order = next++;
    }
    // Starts far above the numbers _placeAll() hands out from 0, so the books taken over sort
    // behind those already in the upper folder.
    qint64 order = 100000;
    for (auto& [uid, place] : _places) {
        if (place.folder != id) continue;
        place.folder = up;
        place.order = order++;
    }
    _folders.removeAt(_folderIndex(id));
    _changed();
}

bool BookTreeStore::moveFolder(const QString& id, const QString& newParentId) {
    // Moving a folder into itself or below itself would form a cycle, so it is refused. An empty
    // newParentId is allowed and means the top level.
    if (!_isFolder(id) || newParentId == id || isAncestor(id, newParentId)) return false;
    QList<BtFolder> siblings = childFolders(newParentId);
    // Taken out first in case the folder already lies there, then appended, so the moved folder
    // ends up last. The lookup below cannot give null, as the id was checked above.
    siblings.removeIf([&](const BtFolder& f) { return f.id == id; });
    siblings.append(*folder(id));
    for (int i = 0; i < siblings.size(); ++i) {
        BtFolder& f = _folders[_folderIndex(siblings[i].id)];
        if (f.id == id) f.parent = newParentId;
        f.order = i;
    }
    _changed();
    return true;
}

void BookTreeStore::moveFolderBy(const QString& id, int step) {
    QList<BtFolder> siblings = childFolders(parentOf(id));
    const auto it = std::find_if(siblings.cbegin(), siblings.cend(), [&](const BtFolder& f) { return f.id == id; });
    if (it == siblings.cend()) return;
    const int from = int(it - siblings.cbegin());
    const int to = from + step;
    // A step past either end changes nothing. Moving C by -2 in A, B, C gives C, A, B, renumbered
    // 0, 1, 2.
    if (to < 0 || to >= siblings.size()) return;
    siblings.move(from, to);
    for (int i = 0; i < siblings.size(); ++i)
        _folders[_folderIndex(siblings[i].id)].order = i;
    _changed();
}

void BookTreeStore::_placeAll(const QString& folderId, const QStringList& uids) {
    // Renumbers just the uids given; a book stored in the folder but absent from the caller's list
    // keeps its old order.
    for (int i = 0; i < uids.size(); ++i)
        _places[uids[i]] = BtPlace{folderId, i};
}

void BookTreeStore::moveBook(const QString& uid, const QString& folderId, const QList<SrBook>& books,
                             const std::optional<QString>& before) {
    // Being outside all folders is expressed by having no place, so the entry is removed.
    if (folderId.isEmpty()) {
        _places.remove(uid);
        _changed();
        return;
    }
    QStringList uids;
    for (const SrBook& b : booksIn(folderId, books))
        if (b.bookUid != uid) uids.append(b.bookUid);
    // The position is looked up in the list without the moved book. Moving c before a in a, b, c
    // searches a, b, finds 0 and gives c, a, b; without `before`, or with one not in the folder,
    // the book goes last.
    const qsizetype at = before ? uids.indexOf(*before) : -1;
    uids.insert(at < 0 ? uids.size() : at, uid);
    _placeAll(folderId, uids);
    _changed();
}

void BookTreeStore::moveBookBy(const QString& uid, int step, const QList<SrBook>& books) {
    const QString folderId = folderOf(uid);
    if (folderId.isEmpty()) return;
    QStringList uids;
    for (const SrBook& b : booksIn(folderId, books))
        uids.append(b.bookUid);
    const qsizetype from = uids.indexOf(uid);
    const qsizetype to = from + step;
    if (from < 0 || to < 0 || to >= uids.size()) return;
    uids.move(from, to);
    _placeAll(folderId, uids);
    _changed();
}

void BookTreeStore::setTitle(const QString& uid, const QString& ko, const QString& en) {
    const QString k = ko.trimmed();
    const QString e = en.trimmed();
    // Two blank titles remove the override, and the book's own titles show again. A single blank
    // one is stored empty, which titlePair() treats as not overridden.
    if (k.isEmpty() && e.isEmpty())
        _titles.remove(uid);
    else
        _titles[uid] = {k, e};
    _changed();
}

void BookTreeStore::addTag(const QString& uid, const QString& type, const QString& value) {
    const BtTag tag{type.trimmed(), value.trimmed()};
    // These checks come before _tags[uid], which creates an entry: a refused tag must not leave an
    // empty list behind.
    if (tag.type.isEmpty() || tag.value.isEmpty() || tagsOf(uid).contains(tag)) return;
    _tags[uid].append(tag);
    if (!_tagTypes.contains(tag.type)) _tagTypes.append(tag.type);
    _changed();
}

void BookTreeStore::removeTag(const QString& uid, const BtTag& tag) {
    QList<BtTag>* list = _tags.find(uid);
    if (!list) return;
    list->removeAll(tag);
    // An empty list is removed with its key because hasDataFor() takes the mere presence of the
    // key as data.
    if (list->isEmpty()) _tags.remove(uid);
    _changed();
}

bool BookTreeStore::addType(const QString& name) {
    const QString type = name.trimmed();
    // Compared with allTypes(), so a type that exists only on tags also counts as taken.
    if (type.isEmpty() || allTypes().contains(type)) return false;
    _tagTypes.append(type);
    _changed();
    return true;
}

bool BookTreeStore::renameType(const QString& oldType, const QString& newName) {
    const QString name = newName.trimmed();
    // A name already in use is refused, so renaming cannot merge two types.
    if (name.isEmpty() || name == oldType || allTypes().contains(name)) return false;
    // A type known only from tags has no position in _tagTypes, so its new name is appended.
    const qsizetype at = _tagTypes.indexOf(oldType);
    if (at >= 0)
        _tagTypes[at] = name;
    else
        _tagTypes.append(name);
    for (auto& [uid, list] : _tags)
        for (BtTag& t : list)
            if (t.type == oldType) t.type = name;
    _changed();
    return true;
}

bool BookTreeStore::deleteType(const QString& type) {
    // A type still on a tag would go on appearing in allTypes(), so it has to be unused before it
    // can be deleted.
    if (typeInUse(type)) return false;
    _tagTypes.removeAll(type);
    _changed();
    return true;
}

} // namespace zelvora
