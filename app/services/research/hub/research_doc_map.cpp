/*
 * Merges the cards of several research databases into one JSON document and writes changed cards
 * back to the files they came from. A read fills a DocRead with the document, the file uuid behind
 * each card key and each card's canonical text, and adopt() makes that the remembered state.
 * save() compares canonical texts against that state, writes the cards that differ, and updates
 * the state once every file has committed. A key is "e:" or "s:" plus the card id; the id is cut
 * out with mid(2), so a prefix must stay two characters long. readAll and canonTexts work on their
 * arguments alone, while adopt and applyRebase store the results.
 */
#include "services/research/hub/research_doc_map.h"

#include "db/database.h"
#include "db/outside_database.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

void logDocMap(const QString& text) {
    debugLog("RDB", text);
}

// UTF-8 orders by code point; UTF-16 puts the supplementary planes (surrogates, D800–DFFF)
// before U+E000–U+FFFF. Where two valid texts first differ in such a pair, both bytes lead a
// character, so swapping those two classes gives the code-unit order.
bool utf16Less(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        // U+1F600 starts with byte F0 and U+E000 with EE, so plain byte order would put U+E000
        // first; in UTF-16 the surrogate D83D is below E000, so the emoji must come first.
        if (x >= 0xF0 && (y == 0xEE || y == 0xEF)) return true;
        if (y >= 0xF0 && (x == 0xEE || x == 0xEF)) return false;
        return x < y;
    }
    return a.size() < b.size();
}

// The shortest text that reads back as the same number, in fixed form (with ".0" when integral)
// while the decimal point sits within 16 places, else with an exponent of at least two digits.
void putReal(std::string& out, double x) {
    // JSON has no NaN or infinity. putCanon still counts such a number as a value, so its member
    // stays in as null, whereas a real null is left out.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view s(buf, std::size_t(r.ptr - buf));
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    std::string digits(1, s[0]);
    // 125 arrives as "1.25e+02": the first digit is taken, the point skipped and "25" appended,
    // giving "125". A single digit such as "5e+00" has no point, so there is nothing to append.
    if (e > 1) digits.append(s.substr(2, e - 2));
    const int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    // The number of digits before the decimal point; zero or less means zeros follow the point
    // first. For 125 it is 3 and gives "125.0", for 1.25 it is 1, and for 0.00125 it is -2, which
    // gives "0." + "00" + "125".
    const int point = exponent + 1;
    const int count = int(digits.size());
    // The limits by example: 0.0001 has point -3 and stays fixed, 0.00001 has -4 and becomes
    // "1e-05"; 1e15 has 16 and is written out, 1e16 has 17 and becomes "1e+16".
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            out += "0.";
            out.append(std::size_t(-point), '0');
            out += digits;
        } else if (point >= count) {
            out += digits;
            out.append(std::size_t(point - count), '0');
            out += ".0";
        } else {
            out.append(digits, 0, std::size_t(point));
            out += '.';
            out.append(digits, std::size_t(point));
        }
        return;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
}

// Where a long text value of a card's own member stands, quoted, in the card's canonical text: the
// card's stored text quotes it the same, so it is copied from there instead of written again.
struct QuotedText {
    // Identifies the member by its address, so a note holds only while the card it was taken from
    // is neither moved nor changed.
    const Json* value;
    std::size_t at;
    std::size_t size;
};
using QuotedTexts = std::vector<QuotedText>;
// In UTF-8 bytes before escaping. Shorter texts are not noted, and compactWith quotes them again.
constexpr std::size_t kQuotedWorthKeeping = 64;

// Declared ahead because putCanon and putCanonObject call each other for nested values.
bool putCanon(std::string& out, const Json& v);

// An object's canonical text; its own members' long texts noted in `quoted` when given.
bool putCanonObject(std::string& out, const Json& v, QuotedTexts* quoted) {
    std::vector<std::pair<const std::string*, const Json*>> members;
    members.reserve(v.size());
    for (const auto& m : v.get_ref<const Json::object_t&>())
        members.emplace_back(&m.first, &m.second);
    // Sorting makes the text independent of member order: {"b":1,"a":2} and {"a":2,"b":1} both
    // give {"a":2,"b":1}. Pointers are sorted, so the card itself keeps its order.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return utf16Less(*a.first, *b.first); });
    out += '{';
    bool any = false;
    for (const auto& [key, value] : members) {
        // Taken before the comma, so that dropping a member also drops its separator. For
        // {"a":1,"b":""} the mark at "b" is 6; the text grows by ,"b":"" and is cut back to 6,
        // leaving {"a":1}.
        const std::size_t mark = out.size();
        if (any) out += ',';
        JsonWriter::appendString(out, *key);
        out += ':';
        const std::size_t at = out.size();
        if (!putCanon(out, *value)) {
            out.resize(mark);
            continue;
        }
        any = true;
        // An offset is noted, not a pointer, because `out` may reallocate as it grows. Nested
        // objects are written with no note list, so just the card's own members appear here.
        if (quoted && value->is_string() && value->get_ref<const std::string&>().size() >= kQuotedWorthKeeping)
            quoted->push_back({value, at, out.size() - at});
    }
    out += '}';
    // An object with no member left counts as empty itself, so emptiness climbs: in {"a":{"b":""}}
    // the inner object is dropped too and the whole text is {}.
    return any;
}

// The card's compact text (JsonWriter::compact's bytes), its noted texts copied from `canonical`.
std::string compactWith(const Json& card, const std::string& canonical, const QuotedTexts& quoted) {
    if (quoted.empty() || !card.is_object()) return JsonWriter::compact(card);
    std::string out;
    out.reserve(canonical.size() + 64);
    out += '{';
    bool first = true;
    // Goes through the members in the card's own order and keeps the empty ones, unlike the
    // canonical text; the two share nothing but the quoted strings.
    for (const auto& [key, value] : card.get_ref<const Json::object_t&>()) {
        if (!std::exchange(first, false)) out += ',';
        JsonWriter::appendString(out, key);
        out += ':';
        // Matched by address, not by content, so `card` must be the very object that `quoted` was
        // filled from. A copy would find no match and be quoted anew.
        const auto noted = std::find_if(quoted.begin(), quoted.end(), [&value](const QuotedText& q) { return q.value == &value; });
        if (noted != quoted.end())
            out.append(canonical, noted->at, noted->size);
        else
            JsonWriter::appendCompact(out, value);
    }
    out += '}';
    return out;
}

// Appends the canonical text of `v`; false when it is a value its member is left out for.
bool putCanon(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::number_integer: out += std::to_string(v.get<Json::number_integer_t>()); return true;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<Json::number_unsigned_t>()); return true;
    case Json::value_t::number_float: putReal(out, v.get<double>()); return true;
    case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        JsonWriter::appendString(out, s);
        // The quotes are appended even when the result is false: an array keeps them, while
        // putCanonObject cuts them off again.
        return !s.empty();
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& e : v) {
            if (!first) out += ',';
            first = false;
            // The result is ignored on purpose, since leaving out an element would shift the ones
            // after it: ["",1] stays ["",1].
            putCanon(out, e);
        }
        out += ']';
        return !v.empty();
    }
    case Json::value_t::object: return putCanonObject(out, v, nullptr);
    // Null and value types not handled above leave their member out, so a null member equals a
    // missing one. False and 0 are kept and differ from missing.
    default: out += "null"; return false;
    }
}

// Derives from std::runtime_error so that the std::exception handlers of readAll and readText
// catch it and go on with the next file.
struct CardFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws on text that cannot be read, which ends the reading of that file and not just of this
// card. The limits are built once, at the first call.
Json parseCard(const QByteArray& text) {
    static const JsonReader::Limits limits = [] {
        JsonReader::Limits l;
        l.refuseHugeNumbers = false;
        return l;
    }();
    JsonReader::Result r = JsonReader::read(text, limits);
    if (!r.ok()) throw CardFault("card json: " + r.detail);
    return std::move(r.value);
}

// One file's part of the map; throws at the first failure, and what it added before stays.
void readFile(Database& db, const QString& uuid, const QStringList& tracks, bool canon, DocRead& into) {
    // Reads one card table into `list`. `origin` is filled even without `canon`, because it is
    // also what detects duplicates; `base` and `ids` are filled for a read that will be adopted.
    const auto take = [&](const QString& sql, const QVariantList& args, QLatin1String prefix, Json& list, OriginIdIndex& ids) {
        db.forEach(sql, args, [&](const SqlCursor& c) {
            const QString key = prefix + c.text(0);
            // The first file that holds a key wins, so the order of the files decides which card
            // is shown. Checking before the parse means a broken duplicate cannot stop the file.
            if (into.origin.contains(key)) return;
            // Parsed before anything is recorded, so a card that throws leaves no key behind and a
            // later file may still supply it.
            Json card = parseCard(c.blob(1));
            if (canon) {
                into.base.insert(key, ResearchDocMap::canonOf(card));
                ids.insert(QStringView(key).mid(2));
            }
            into.origin.insert(key, uuid);
            list.push_back(std::move(card));
        });
    };
    QString eventSql = QStringLiteral("SELECT id, json FROM rs_event WHERE deleted = 0");
    QVariantList eventArgs;
    if (!tracks.isEmpty()) {
        // One placeholder per track, such as "?,?,?" for three, with the names themselves bound.
        // Stories are read without this filter.
        eventSql += QStringLiteral(" AND track IN (") +
                    QStringList(tracks.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        for (const QString& t : tracks)
            eventArgs << t;
    }
    take(eventSql, eventArgs, QLatin1String("e:"), into.doc["events"], into.eventIds);
    take(QStringLiteral("SELECT id, json FROM rs_story WHERE deleted = 0"), {}, QLatin1String("s:"),
         into.doc["stories"], into.storyIds);
    // The reference stays valid because emptyRead has already created all the keys: an
    // ordered_json object is a vector, and a new member could move the others.
    Json& places = into.doc["placeMaps"];
    db.forEach(QStringLiteral("SELECT name, latlng FROM rs_place_map"), {}, [&](const SqlCursor& c) {
        const std::string name = c.text(0).toStdString();
        if (!places.contains(name)) places[name] = c.text(1).toStdString();
    });
    Json& persons = into.doc["personTags"];
    db.forEach(QStringLiteral("SELECT name, tags FROM rs_person_tag"), {}, [&](const SqlCursor& c) {
        const std::string name = c.text(0).toStdString();
        if (persons.contains(name)) return;
        const QString stored = c.text(1);
        const Json decoded = JsonText::parse(stored);
        // Tags are stored as a quoted JSON string, the form save() writes. A stored text that
        // decodes to something else, such as a number or an array, is taken as it stands.
        persons[name] = decoded.is_string() ? decoded : JsonText::str(stored);
    });
}

// All the containers exist from the start, so a read that finds no rows still has the full shape,
// and adopt() can use at() without throwing.
DocRead emptyRead() {
    DocRead r;
    r.doc = Json::object();
    r.doc["events"] = Json::array();
    r.doc["stories"] = Json::array();
    r.doc["placeMaps"] = Json::object();
    r.doc["personTags"] = Json::object();
    r.doc["rdb"] = true;
    return r;
}

QString textOf(const Json& card, const char* key) {
    return JsonText::field(card, key);
}

} // namespace

// Two cards have equal text when they differ only in member order or in empty members:
// {"id":"x","note":""} and {"id":"x"} both give {"id":"x"}. A save therefore sees no change
// between them.
std::string ResearchDocMap::canonOf(const Json& value) {
    std::string out;
    putCanon(out, value);
    return out;
}

// Opens a read-only connection of its own to each source instead of using handles held elsewhere.
// A source that fails is logged and the next is read; what it gave before the failure stays in the
// result.
DocRead ResearchDocMap::readAll(const std::vector<DocSource>& sources) {
    DocRead read = emptyRead();
    for (const DocSource& s : sources) {
        std::shared_ptr<Database> db;
        try {
            db = openOutsideDatabase(s.path, {.writable = false});
            readFile(*db, s.uuid, {}, true, read);
        } catch (const std::exception& e) {
            logDocMap(QStringLiteral("doc map read stopped: path=%1 error=%2").arg(s.path, QString::fromUtf8(e.what())));
        }
        // Reached after a failure as well; `db` is null here when the opening itself threw.
        closeOutsideQuietly(db);
    }
    read.eventIds.pack();
    read.storyIds.pack();
    return read;
}

// Reads on the handles that are already open and skips files without one. With no canonical texts
// kept, the result cannot serve as a base for save().
QString ResearchDocMap::readText(const QList<RdbFile>& files, const QStringList& tracks) {
    DocRead read = emptyRead();
    for (const RdbFile& f : files) {
        if (!f.handle) continue;
        try {
            readFile(*f.handle, f.uuid(), tracks, false, read);
        } catch (const std::exception& e) {
            logDocMap(QStringLiteral("doc text read stopped: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    return JsonText::dump(read.doc);
}

// An id without a row is absent from the result, so a caller can tell an unknown card from a known
// one.
QHash<QString, CardRow> ResearchDocMap::cardRows(Database& db, bool event, const QStringList& ids) {
    // One statement per chunk instead of one per card; the chunk stays well under SQLite's limit
    // of bound parameters.
    constexpr qsizetype chunk = 500;
    const QString head = QStringLiteral("SELECT id, origin, edited FROM ") +
                         (event ? QStringLiteral("rs_event") : QStringLiteral("rs_story")) + QStringLiteral(" WHERE id IN (");
    QHash<QString, CardRow> rows;
    rows.reserve(ids.size());
    // 1200 ids make three statements, of 500, 500 and 200; an empty list makes none.
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        const qsizetype n = std::min(chunk, ids.size() - from);
        QString sql = head;
        sql.reserve(head.size() + 2 * n + 1);
        QVariantList args;
        args.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i == 0 ? QLatin1String("?") : QLatin1String(",?");
            args << ids[from + i];
        }
        sql += QLatin1Char(')');
        db.forEach(sql, args, [&rows](const SqlCursor& r) {
            // The flag is true for a row whose origin is "received" and whose `edited` is 0 or
            // null.
            rows.insert(r.text(0), CardRow{r.text(1) == QLatin1String("received") && r.optInt64(2).value_or(0) == 0});
        });
    }
    return rows;
}

// The row stays in the table and the readers pass over it by its deleted flag. An id without a row
// changes nothing.
void ResearchDocMap::markDeleted(Database& db, bool event, const QString& id, const QString& now, const QString& author) {
    db.exec(QStringLiteral("UPDATE ") + (event ? QStringLiteral("rs_event") : QStringLiteral("rs_story")) +
                QStringLiteral(" SET deleted = 1, updated_at = ?, author = ? WHERE id = ?"),
            {now, author, id});
}

// Accepts "r", at least ten digits, "_" and more digits: "r1700000000000_3" matches, "r123_1" does
// not.
bool ResearchDocMap::systemMadeId(const QString& id) {
    static const QRegularExpression systemId(QStringLiteral("^r[0-9]{10,}_[0-9]+$"));
    return systemId.match(id).hasMatch();
}

// _eventIds and _storyIds hold the ids of the keys in _origin without their prefix, so the three
// are cleared and changed together.
void ResearchDocMap::clear() {
    _origin.clear();
    _eventIds.clear();
    _storyIds.clear();
    _base.clear();
    _places.clear();
    _persons.clear();
    _refused.clear();
    _written.clear();
}

// Moves the lookups out of `read` but leaves its document whole, so the caller can still use that.
void ResearchDocMap::adopt(DocRead& read) {
    _origin = std::move(read.origin);
    _base = std::move(read.base);
    _eventIds = std::move(read.eventIds);
    _storyIds = std::move(read.storyIds);
    const Json& doc = read.doc;
    _places.clear();
    _persons.clear();
    for (const auto& [name, value] : doc.at("placeMaps").items())
        _places.insert(JsonText::qstr(name), JsonText::of(value));
    for (const auto& [name, value] : doc.at("personTags").items())
        _persons.insert(JsonText::qstr(name), JsonText::of(value));
}

// Cards of this file stop being candidates for deletion at the next save. Their canonical texts
// stay, so one still on the board unchanged is not written into another file.
void ResearchDocMap::dropOrigins(const QString& uuid) {
    for (auto it = _origin.begin(); it != _origin.end();) {
        if (*it == uuid) {
            // Done before the erase, which would invalidate the key.
            _idsOf(it.key()).remove(QStringView(it.key()).mid(2));
            it = _origin.erase(it);
        } else {
            ++it;
        }
    }
}

// Writes go into one transaction per file, while the changes to the remembered state are gathered
// in locals. They are taken over after the last commit, so a failed save leaves the state as it
// was and the next one compares against the old texts.
int ResearchDocMap::save(const Files& files, const Json& map, const std::optional<PackedStrings>& eventIds,
                         const std::optional<PackedStrings>& storyIds) {
    const QString now = isoLocalNow(3);
    const QString me = QStringLiteral("me");
    _refused.clear();
    _written.clear();
    int count = 0;

    // A named value because listOf returns a reference. A list that is missing from the map counts
    // as empty, so its remembered cards are then gone unless the caller's ids name them.
    const Json empty = Json::array();
    const auto listOf = [&map, &empty](const char* key) -> const Json& {
        const Json* v = JsonText::member(map, key);
        return v && v->is_array() ? *v : empty;
    };
    const Json& events = listOf("events");
    const Json& stories = listOf("stories");

    // Each card's id, read once: the cards that are objects, in order.
    const auto idsOf = [](const Json& list) {
        PackedStrings ids;
        for (const Json& c : list)
            if (c.is_object()) ids.append(textOf(c, "id"));
        return ids;
    };
    const PackedStrings presentEvents = idsOf(events);
    const PackedStrings presentStories = idsOf(stories);
    // Counts the cards on the board that were neither read from a file nor written to one. At 200
    // they may still go in; at 201 every new card is refused, so a board whose origins were lost
    // is not copied whole into the write target. Edits of known cards are still saved.
    int orphans = 0;
    for (const auto& [present, ids] : {std::pair{&presentEvents, &_eventIds}, std::pair{&presentStories, &_storyIds}})
        for (qsizetype i = 0; i < present->size(); ++i)
            if (!ids->contains(present->at(i))) ++orphans;
    const bool newAllowed = orphans <= 200;
    if (!newAllowed)
        logDocMap(QStringLiteral("ORPHAN01 주인 없는 항목 %1개 — 쓰기 DB 에 넣지 않음").arg(orphans));

    // What this call would change in what is remembered; taken over only when every file committed.
    QHash<QString, QString> newOrigins;
    QHash<QString, std::string> newBases;
    QStringList gone;
    QHash<QString, QString> newPlaces;
    QHash<QString, QString> newPersons;
    QList<RefusedCard> refused;
    WrittenCards staged;
    // The returned reference is good until the next new file is added to `staged`, so it is used
    // at once and not kept.
    const auto stagedFor = [&staged](const QString& uuid) -> CardChanges& {
        for (auto& [u, cards] : staged)
            if (u == uuid) return cards;
        return staged.emplace_back(uuid, CardChanges{}).second;
    };
    // Looks at this call's origins first, so a second card with the same new id goes to the file
    // chosen for the first.
    const auto originOf = [&](const QString& key) -> const QString* {
        if (const auto it = newOrigins.constFind(key); it != newOrigins.constEnd()) return &*it;
        if (const auto it = _origin.constFind(key); it != _origin.constEnd()) return &*it;
        return nullptr;
    };

    // Every file in a transaction: the research files that are on from the start, any other open
    // file (one switched off) when a card of it is written.
    QList<RdbFile> open;
    // SQLite refuses a BEGIN inside a transaction, so a handle that has one is passed over. This
    // makes it fine to call before each write.
    const auto begin = [&open](const RdbFile& f) {
        for (const RdbFile& o : std::as_const(open))
            if (o.handle == f.handle) return;
        f.handle->exec(QStringLiteral("BEGIN"));
        open << f;
    };
    // Errors are swallowed so that one file failing to roll back does not keep the others from it.
    const auto rollback = [&open] {
        for (const RdbFile& f : std::as_const(open)) {
            try {
                f.handle->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
    };

    try {
        // Per file, its writer: each card goes over its row, or in as a new one, without a look first.
        std::map<Database*, std::unique_ptr<CardWriter>> writers;
        for (const RdbFile& f : files.on)
            begin(f);
        const auto saveCard = [&](const Json& c, const QString& id, QLatin1String prefix, bool event) {
            if (id.isEmpty()) return;
            const QString key = prefix + id;
            std::string canonical;
            QuotedTexts quoted;
            if (c.is_object())
                putCanonObject(canonical, c, &quoted);
            else
                putCanon(canonical, c);
            // A text written earlier in this call comes before the remembered one, so a card
            // listed twice is compared with what its row now holds.
            const std::string* known = nullptr;
            if (const auto it = newBases.constFind(key); it != newBases.constEnd())
                known = &*it;
            else if (const auto was = _base.constFind(key); was != _base.constEnd())
                known = &*was;
            if (known && *known == canonical) return;
            std::optional<RdbFile> file;
            // A card whose file is not found among the open ones is handled like a new one: it is
            // refused, or goes to the write target, which then replaces its old origin.
            if (const QString* o = originOf(key)) file = files.byUuid(*o);
            if (!file) {
                std::optional<RefusedCard::Reason> why;
                if (!newAllowed)
                    why = RefusedCard::Reason::tooMany;
                else if (!systemMadeId(id))
                    why = RefusedCard::Reason::idNotSystemMade;
                else if (!files.writeTarget)
                    why = RefusedCard::Reason::noWriteTarget;
                // A refused card leaves no origin and no canonical text behind, so the next save
                // tries it again.
                if (why) {
                    refused << RefusedCard{key, *why};
                    return;
                }
                file = files.writeTarget;
                newOrigins.insert(key, file->uuid());
            }
            begin(*file);
            std::unique_ptr<CardWriter>& writer = writers[file->handle.get()];
            if (!writer) writer = std::make_unique<CardWriter>(*file->handle);
            std::string text = compactWith(c, canonical, quoted);
            writer->save(event, id, c, text, now, me);
            // The entry points into the caller's map, so what save() leaves in _written is usable
            // only while that map lives.
            stagedFor(file->uuid()).push_back({key, &c, std::move(text)});
            ++count;
            newBases.emplace(key, std::move(canonical));
        };

        for (const auto& [list, present, prefix, event] :
             {std::tuple{&events, &presentEvents, QLatin1String("e:"), true}, std::tuple{&stories, &presentStories, QLatin1String("s:"), false}}) {
            // presentEvents and presentStories hold ids of object cards only, so the index moves
            // on just for those; counting other elements would pair cards with the wrong ids.
            qsizetype n = 0;
            for (const Json& c : *list)
                if (c.is_object()) saveCard(c, present->at(n++).toString(), prefix, event);
        }
        // New cards of this call are present: only the origins from before can be gone.
        for (const auto& [ids, prefix, event] : {std::tuple{&_eventIds, QLatin1String("e:"), true},
                                                 std::tuple{&_storyIds, QLatin1String("s:"), false}}) {
            // Ids given by the caller count as present beside those in the map, so a map holding
            // just part of the board does not delete the rest.
            const std::optional<PackedStrings>& given = event ? eventIds : storyIds;
            for (const QString& id : ids->missingFrom(given ? &*given : nullptr, event ? presentEvents : presentStories)) {
                const QString key = prefix + id;
                const std::optional<RdbFile> file = files.byUuid(_origin.value(key));
                // A gone card whose file is not open stays remembered, so a later save with that
                // file open can still mark it.
                if (!file) continue;
                begin(*file);
                markDeleted(*file->handle, event, id, now, me);
                // The null card is what tells a deletion from a written card.
                stagedFor(file->uuid()).push_back({key, nullptr, {}});
                gone << key;
                ++count;
            }
        }

        if (files.writeTarget) {
            const RdbFile& target = *files.writeTarget;
            // Names missing from the map stay in the files; changed values go to the write target.
            const auto putEntries = [&](const char* key, const QHash<QString, QString>& cache, QHash<QString, QString>& changed,
                                        const QString& sql, bool asJson) {
                const Json* entries = JsonText::member(map, key);
                if (!entries || !entries->is_object()) return;
                for (const auto& [name, value] : entries->items()) {
                    const QString n = JsonText::qstr(name);
                    const QString v = JsonText::of(value);
                    const auto staged = changed.constFind(n);
                    const auto cached = cache.constFind(n);
                    // The value staged in this call decides when there is one, else the remembered
                    // one; an equal value writes nothing and opens no transaction.
                    if (staged != changed.constEnd() ? *staged == v : cached != cache.constEnd() && *cached == v) continue;
                    begin(target);
                    target.handle->exec(sql, {n, asJson ? JsonText::dump(JsonText::str(v)) : v, now});
                    changed.insert(n, v);
                }
            };
            putEntries("placeMaps", _places, newPlaces,
                       QStringLiteral("INSERT OR REPLACE INTO rs_place_map (name, latlng, updated_at) VALUES (?,?,?)"), false);
            putEntries("personTags", _persons, newPersons,
                       QStringLiteral("INSERT OR REPLACE INTO rs_person_tag (name, tags, updated_at) VALUES (?,?,?)"), true);
        }

        // Each file commits on its own, so there is no undo across files. If the second of three
        // fails, `open` is cut to the second and third, which are then rolled back, and the first
        // keeps its rows.
        for (qsizetype i = 0; i < open.size(); ++i) {
            try {
                open[i].handle->exec(QStringLiteral("COMMIT"));
            } catch (...) {
                // The files before it keep their rows; the next save writes the cards again.
                open = open.mid(i);
                throw;
            }
        }
        // From here every file has committed, so the remembered state may follow.
        for (const QString& key : std::as_const(gone)) {
            _idsOf(key).remove(QStringView(key).mid(2));
            _origin.remove(key);
            _base.remove(key);
        }
        for (auto it = newOrigins.cbegin(); it != newOrigins.cend(); ++it)
            _idsOf(it.key()).insert(QStringView(it.key()).mid(2));
        _origin.insert(newOrigins);
        // Moved: each is a card's canonical text, kilobytes, and the call's own are dropped now.
        for (auto it = newBases.begin(); it != newBases.end(); ++it)
            _base.emplace(it.key(), std::move(it.value()));
        _places.insert(newPlaces);
        _persons.insert(newPersons);
        _written = std::move(staged);
    } catch (const std::exception& e) {
        logDocMap(QStringLiteral("save rolled back: written=%1 error=%2").arg(count).arg(QString::fromUtf8(e.what())));
        rollback();
    }
    // Set outside the try block, so the refusals are reported even when the save was rolled back.
    _refused = refused;
    for (const RefusedCard& r : std::as_const(_refused))
        logDocMap(QStringLiteral("new card not written: key=%1 reason=%2")
                    .arg(r.key)
                    .arg(r.reason == RefusedCard::Reason::tooMany           ? QStringLiteral("too many")
                         : r.reason == RefusedCard::Reason::idNotSystemMade ? QStringLiteral("id not made here")
                                                                            : QStringLiteral("no write target")));
    return count;
}

// Keeps only cards with a known origin: a new card must stay without a base text, or the next save
// would take it as unchanged and never write it.
std::vector<std::pair<QString, Json>> ResearchDocMap::rebaseItems(const std::vector<std::pair<QString, Json>>& items) const {
    std::vector<std::pair<QString, Json>> kept;
    for (const auto& [kind, card] : items) {
        const QString key = kind + QLatin1Char(':') + textOf(card, "id");
        if (_origin.contains(key)) kept.emplace_back(key, card);
    }
    return kept;
}

// The costly part of a rebase; it reads no member, so it need not hold up the owner of the map.
QHash<QString, std::string> ResearchDocMap::canonTexts(const std::vector<std::pair<QString, Json>>& keyed) {
    QHash<QString, std::string> out;
    out.reserve(qsizetype(keyed.size()));
    for (const auto& [key, card] : keyed)
        out.insert(key, canonOf(card));
    return out;
}

// The origin is checked again because a save or dropOrigins may have removed the card since
// rebaseItems picked it.
void ResearchDocMap::applyRebase(const QHash<QString, std::string>& texts) {
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (_origin.contains(it.key())) _base.insert(it.key(), it.value());
}

} // namespace zelvora
