/*
 * Holds the board in memory and moves it between its two homes: the research database behind the
 * hub, or one JSON text in the list store. Loading picks the home and adopts the document, reusing
 * card objects whose content did not change. Saving to the database hands over a JSON map, while
 * saving to the list first stamps the changed cards and then writes the whole board as text. The
 * last text, or a marker in its place, is remembered so that the store's own writes are not read
 * back as news. Unknown keys are carried along in `extra`.
 */
#include "services/research/board/research_store.h"

#include "services/research/board/research_periods.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/workspace/database_workspace_service.h"
#include "util/debug_log.h"
#include "util/js_text.h"
#include "util/json_text.h"
#include "util/json_writer.h"
#include "util/packed_strings.h"
#include "util/state_error.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <array>
#include <chrono>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

// The top-level keys the board reads itself. _adoptMap leaves everything else in `extra`, and
// _rawNowUtf8 uses the same list to see whether `extra` clashes with them, so a new board key has
// to be added here as well as to the reader and both writers.
constexpr std::array<const char*, 6> kBoardKeys = {"stories", "events", "personTags", "placeMaps", "removed",
                                                   "cardTimes"};

qint64 boardMicrosNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void boardBadShape(const char* key) {
    throw StateError(l10n().t(QStringLiteral("rsBoardBadShape"), {{QStringLiteral("key"), QString::fromUtf8(key)}}));
}

// The member when it is there and of the kind asked for; none when it is absent or null.
const Json* boardMember(const Json& map, const char* key, bool array) {
    const Json* v = JsonText::member(map, key);
    if (v && (array ? !v->is_array() : !v->is_object())) boardBadShape(key);
    return v;
}

// The incoming list in document order; a card that reads as the current card of the same id
// keeps the current object, so views that hold it or memo by it keep pointing at it. Research
// files ship cards in a shorter form than the board writes: an unequal text is read and compared
// in the board's form before it counts as a change.
template <class Card>
std::shared_ptr<QList<std::shared_ptr<Card>>> boardAdoptCards(const Json& map, const char* key,
                                                               const QList<std::shared_ptr<Card>>& current) {
    auto out = std::make_shared<QList<std::shared_ptr<Card>>>();
    const Json* list = boardMember(map, key, true);
    // An absent list reads as an empty one, so a document without the key leaves the board with no
    // cards of that type.
    if (!list) return out;
    QHash<QString, std::shared_ptr<Card>> byId;
    byId.reserve(current.size());
    // When the current list repeats an id, the last card with it is the one compared.
    for (const auto& c : current) byId.insert(c->id, c);
    out->reserve(qsizetype(list->size()));
    for (const Json& item : *list) {
        // Entries that are not objects are dropped without refusing the rest of the list.
        if (!item.is_object()) continue;
        const auto found = byId.constFind(JsonText::field(item, "id"));
        if (found == byId.cend()) {
            out->append(Card::fromJson(item));
            continue;
        }
        const QString current = JsonText::dump((*found)->toJson());
        // Comparing the raw item first spares building a card when the document already has the
        // board's form.
        if (current == JsonText::dump(item)) {
            out->append(*found);
            continue;
        }
        std::shared_ptr<Card> read = Card::fromJson(item);
        // Equal after a round trip means that only the written form differed, so the object
        // already in use is kept and the one just read is discarded.
        out->append(JsonText::dump(read->toJson()) == current ? *found : std::move(read));
    }
    return out;
}

InsertionOrderedMap<QString> boardTextMap(const Json& map, const char* key) {
    InsertionOrderedMap<QString> out;
    if (const Json* v = boardMember(map, key, false))
        for (auto it = v->begin(); it != v->end(); ++it) out.insert(JsonText::qstr(it.key()), JsonText::of(it.value()));
    return out;
}

// A map of card ids to epoch milliseconds ("removed", "cardTimes").
InsertionOrderedMap<qint64> boardTimes(const Json& map, const char* key) {
    InsertionOrderedMap<qint64> out;
    if (const Json* v = boardMember(map, key, false)) {
        for (auto it = v->begin(); it != v->end(); ++it) {
            const Json& value = it.value();
            // A time may come as a number or as text; a number that yields no integer becomes 0.
            const qint64 ms = value.is_number() ? JsonText::saturatedInt(value).value_or(0) : rsNum(JsonText::of(value), 0);
            out.insert(JsonText::qstr(it.key()), ms);
        }
    }
    return out;
}

Json boardTextMapJson(const InsertionOrderedMap<QString>& map) {
    Json o = Json::object();
    for (const QString& k : map.keys()) o[k.toStdString()] = map.value(k).toStdString();
    return o;
}

// No set means all cards, while an empty set means none; the two must not be confused when passing
// `only` on.
template <class List>
Json boardCardsJson(const List& cards, const std::optional<QSet<QString>>& only = std::nullopt) {
    Json a = Json::array();
    for (const auto& c : cards)
        if (!only || only->contains(c->id)) a.push_back(c->toJson());
    return a;
}

template <class List>
PackedStrings boardIds(const List& cards) {
    PackedStrings ids;
    ids.reserve(cards.size(), cards.size() * 16);
    for (const auto& c : cards) ids.append(c->id);
    return ids;
}

// The board document is written straight from the cards, as their toJson and a compact dump of
// the whole would write it, without building the tree of 12,000 cards first.
struct BoardWriter {
    // The methods that write a member, an element or a map entry leave a comma behind it, and
    // close() takes the last one away before the bracket. A new method has to keep to this, or the
    // JSON ends up with a stray or missing comma.
    std::string out;

    // The name is written without escaping, so it must be a plain literal; keys that come from
    // data go through JsonWriter::appendString.
    void key(const char* name) {
        out += '"';
        out += name;
        out += "\":";
    }
    void text(const char* name, const QString& value) {
        key(name);
        JsonWriter::appendString(out, QStringView(value));
        out += ',';
    }
    void texts(const char* name, const QStringList& list) {
        key(name);
        out += '[';
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            JsonWriter::appendString(out, QStringView(list.at(i)));
        }
        out += "],";
    }
    void ids(const char* name, const QList<qint64>& list) {
        key(name);
        out += '[';
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            out += std::to_string(list.at(i));
        }
        out += "],";
    }
    // The unknown keys come first; false when one of them is a known key, whose place toJson keeps.
    template <std::size_t N>
    bool extraFirst(const Json& extra, const std::array<const char*, N>& known) {
        if (!extra.is_object()) return true;
        // The whole check runs before the first byte is written, so a false result leaves nothing
        // of `extra` in the output.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            for (const char* k : known)
                if (it.key() == k) return false;
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            JsonWriter::appendString(out, it.key());
            out += ':';
            JsonWriter::appendCompact(out, it.value());
            out += ',';
        }
        return true;
    }
    // Opens the card with its unknown keys; false when the card was written whole through its toJson.
    template <class Card, std::size_t N>
    bool opened(const Card& card, const std::array<const char*, N>& known) {
        // The length is kept so that the opening brace can be taken back when toJson writes the
        // card instead. After true the caller still has to write the known fields and close the
        // object; after false it must add nothing.
        const std::size_t start = out.size();
        out += '{';
        if (extraFirst(card.extra, known)) return true;
        out.resize(start);
        JsonWriter::appendCompact(out, card.toJson());
        return false;
    }
    void close(char bracket) {
        // An empty list or object ends in its opening bracket, so nothing is removed. A comma
        // inside a value cannot be hit, since a string ends with a quotation mark.
        if (out.back() == ',') out.pop_back();
        out += bracket;
    }

    // The members must come in the order toJson uses, and each name written here must also be in
    // `known`. A name left out of it would appear twice if `extra` held the same key.
    void card(const ResearchEvent& e) {
        static constexpr std::array<const char*, 15> known = {"id",      "phase",  "track", "year",    "mon",
                                                              "day",     "title",  "note",  "sources", "images",
                                                              "videos",  "links",  "bookIds", "people", "places"};
        if (!opened(e, known)) return;
        text("id", e.id);
        text("phase", e.phase);
        text("track", e.track);
        text("year", e.year);
        text("mon", e.mon);
        text("day", e.day);
        text("title", e.title);
        text("note", e.note);
        texts("sources", e.sources);
        texts("images", e.images);
        texts("videos", e.videos);
        texts("links", e.links);
        ids("bookIds", e.bookIds);
        texts("people", e.people);
        texts("places", e.places);
        close('}');
    }
    void card(const ResearchStory& s) {
        static constexpr std::array<const char*, 12> known = {"id",     "title",  "year",    "mon",    "day",    "period",
                                                              "body",   "images", "videos",  "bookIds", "people", "places"};
        if (!opened(s, known)) return;
        text("id", s.id);
        text("title", s.title);
        text("year", s.year);
        text("mon", s.mon);
        text("day", s.day);
        text("period", s.period);
        text("body", s.body);
        texts("images", s.images);
        texts("videos", s.videos);
        ids("bookIds", s.bookIds);
        texts("people", s.people);
        texts("places", s.places);
        close('}');
    }
    template <class List>
    void cards(const char* name, const List& list) {
        key(name);
        out += '[';
        for (const auto& c : list) {
            card(*c);
            out += ',';
        }
        close(']');
        out += ',';
    }
    void textMap(const char* name, const InsertionOrderedMap<QString>& map) {
        key(name);
        out += '{';
        for (const QString& k : map.keys()) {
            JsonWriter::appendString(out, QStringView(k));
            out += ':';
            JsonWriter::appendString(out, QStringView(map.value(k)));
            out += ',';
        }
        close('}');
        out += ',';
    }
};

// Writes the map "name":{"id":ms,…}, when it is not empty.
void boardWriteTimes(BoardWriter& w, const char* name, const InsertionOrderedMap<qint64>& times) {
    // An empty map leaves the key out altogether, as the other writing path in _rawNowUtf8 does.
    if (times.isEmpty()) return;
    w.key(name);
    w.out += '{';
    for (const QString& id : times.keys()) {
        JsonWriter::appendString(w.out, QStringView(id));
        w.out += ':';
        w.out += std::to_string(times.value(id));
        w.out += ',';
    }
    w.close('}');
    w.out += ',';
}

Json boardTimesJson(const InsertionOrderedMap<qint64>& times) {
    Json r = Json::object();
    for (const QString& id : times.keys()) r[id.toStdString()] = times.value(id);
    return r;
}

// The hash of a card's written form, the same bytes the document holds for it.
template <class Card>
size_t boardCardForm(const Card& card, BoardWriter& scratch) {
    // The buffer is cleared but keeps its capacity, so one scratch writer serves thousands of
    // cards without allocating anew for each.
    scratch.out.clear();
    scratch.card(card);
    // std::hash promises equal results only within one run of the program, which is enough for
    // comparing forms held in memory.
    return std::hash<std::string>{}(scratch.out);
}

// The list store's board text; none when there is none, it is blank, or the read failed
// (`failed` then tells which).
std::optional<QString> boardStoredText(bool& failed) {
    failed = false;
    const std::optional<QString> text = listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey), &failed);
    // Blank text counts as no board, with `failed` still false, so _load0 may fill in the starter
    // events.
    if (!text || isJsBlank(*text)) return std::nullopt;
    return text;
}

// Without an active workspace that has a root path the hub is not initialised here. The documents
// folder is preferred, and the workspace root stands in when there is none.
void boardInitHub() {
    const std::optional<DatabaseWorkspace> ws = databaseWorkspaceService().activeWorkspace();
    if (!ws || ws->rootPath().isEmpty()) return;
    const std::optional<QString> docs = ShellOpener::documentsFolder();
    ResearchDbHub::instance().init(docs && !docs->isEmpty() ? *docs : ws->rootPath());
}

} // namespace

ResearchStore& ResearchStore::instance() {
    static ResearchStore store;
    return store;
}

// The stamp rises on every call, even for equal text, so a new stamp means the board was set or
// written, not that its content differs.
void ResearchStore::_setLastRaw(QString text) {
    _lastRaw = std::move(text);
    ++_lastRawStamp;
}

// New list objects replace the old ones instead of clearing them, so whoever still holds the
// earlier lists keeps their cards.
void ResearchStore::_emptyBoard() {
    stories = std::make_shared<RsStoryList>();
    events = std::make_shared<RsEventList>();
}

void ResearchStore::_reset() {
    _emptyBoard();
    personTags.clear();
    placeMaps.clear();
    removed.clear();
    cardTimes.clear();
    _cardForms.clear();
    extra = Json::object();
    loaded = fromDb = noDb = false;
    dbStamp.reset();
    rebasing.reset();
    idSeq = 0;
    _setLastRaw(QString());
}

// Three outcomes. If the hub has research and yields a document, the board comes from the
// database. If there is no hub folder, it comes from the list store. If there is a folder but no
// document was obtained, the board is emptied and marked noDb, and save() then does nothing.
QCoro::Task<> ResearchStore::_load0() {
    boardInitHub();
    ResearchDbHub& hub = ResearchDbHub::instance();
    if (hub.hasResearch()) {
        const QString stamp = hub.dataStamp();
        // The database is unchanged since the last load or save, so the board in memory stands and
        // reading is skipped.
        if (loaded && fromDb && dbStamp == stamp) co_return;
        QElapsedTimer watch;
        watch.start();
        auto reading = hub.loadDocMapAsync();
        std::optional<Json> map = co_await reading;
        if (map) {
            const qint64 readMs = watch.restart();
            _adoptMap(*map);
            // A marker in place of the text, as no text was read; it also moves the stamp on.
            _setLastRaw(QStringLiteral("rdb:") + QString::number(boardMicrosNow()));
            // The cards are turned into JSON before the rebase task is made, so the task works on
            // its own copy and later edits to the cards do not reach it. save() waits for this
            // task before it writes.
            std::vector<std::pair<QString, Json>> items;
            items.reserve(std::size_t(stories->size() + events->size()));
            for (const auto& s : *stories) items.emplace_back(QStringLiteral("s"), s->toJson());
            for (const auto& e : *events) items.emplace_back(QStringLiteral("e"), e->toJson());
            rebasing.emplace(hub.rebaseAsync(std::move(items)));
            fromDb = true;
            noDb = false;
            loaded = true;
            dbStamp = hub.dataStamp();
            debugLog(QStringLiteral("FAST01 리서치 읽기 %1ms + 모델 %2ms · 사건 %3 · 이야기 %4")
                         .arg(readMs)
                         .arg(watch.elapsed())
                         .arg(events->size())
                         .arg(stories->size()));
            co_return;
        }
    }
    if (!hub.hubFolder()) {
        // The board in memory came from a database folder that is no longer there. Dropping it,
        // with `loaded` and the marker, makes the list store be read afresh below.
        if (fromDb) {
            fromDb = false;
            loaded = false;
            _setLastRaw(QString());
            _emptyBoard();
        }
        // A board already loaded stays as it is while the list service is not ready; only a first
        // load goes on to try the read.
        if (loaded && !listDbSyncService().isReady()) co_return;
        bool failed = false;
        const std::optional<QString> text = boardStoredText(failed);
        // Text equal to the last one read or written brings nothing new. A refused text is logged,
        // and since `text` is set the starters are not put in its place.
        if (text && (!loaded || *text != _lastRaw)) {
            try {
                _adopt(*text);
            } catch (const std::exception& e) {
                debugLog("RSB", QStringLiteral("adopt refused: ") + QString::fromUtf8(e.what()));
            }
        }
        // Only a store that holds no board at all gets the starters: a stored board whose events
        // were all deleted stays empty, and a failed read must not put starters over a real board.
        if (!text && !failed && events->isEmpty()) events = std::make_shared<RsEventList>(seedEvents());
        loaded = true;
        co_return;
    }
    fromDb = false;
    noDb = true;
    _emptyBoard();
    personTags.clear();
    placeMaps.clear();
    _setLastRaw(QString());
    loaded = true;
}

// Applies only to a loaded board from the list store. True means a different text was adopted;
// blank, failed, unchanged or refused text gives false.
QCoro::Task<bool> ResearchStore::reload() {
    if (fromDb || noDb || !loaded || !listDbSyncService().isReady()) co_return false;
    bool failed = false;
    const std::optional<QString> text = boardStoredText(failed);
    if (!text || *text == _lastRaw) co_return false;
    try {
        _adopt(*text);
    } catch (const std::exception& e) {
        debugLog("RSB", QStringLiteral("reload refused: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

// `only` limits the cards handed to the database; the list store gets the whole board regardless.
// Exceptions are logged here, so the awaiting caller sees a normal end even when the save failed.
QCoro::Task<> ResearchStore::save(std::optional<QSet<QString>> only) {
    try {
        if (noDb && !fromDb) co_return;
        ResearchDbHub& hub = ResearchDbHub::instance();
        if (fromDb && hub.hasResearch()) {
            if (rebasing) {
                // The task is moved into a local and the member cleared before waiting, so the
                // member does not hold a moved-from task while this coroutine is suspended.
                QCoro::Task<> pending = std::move(*rebasing);
                rebasing.reset();
                co_await pending;
            }
            _setLastRaw(QStringLiteral("save:") + QString::number(boardMicrosNow()));
            Json map = Json::object();
            map["stories"] = boardCardsJson(*stories, only);
            map["events"] = boardCardsJson(*events, only);
            map["personTags"] = boardTextMapJson(personTags);
            map["placeMaps"] = boardTextMapJson(placeMaps);
            std::optional<PackedStrings> eventIds, storyIds;
            // With a subset the map holds just the named cards, so the ids of all cards on the
            // board go along beside it. Without one both id lists stay unset.
            if (only) {
                eventIds = boardIds(*events);
                storyIds = boardIds(*stories);
            }
            hub.saveDocMap(map, eventIds, storyIds);
            // Taken after the write, so that the next _load0 finds the stamp it compares with and
            // does not reload what was just saved.
            dbStamp = hub.dataStamp();
            co_return;
        }
        // Must come before writing, because the card times are part of the text.
        _stampChangedCards();
        _writeToList();
    } catch (const std::exception& e) {
        debugLog("RSB", QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
}

void ResearchStore::_writeToList() {
    // Stored as the bytes written: a board of thousands of cards is not turned into UTF-16 and
    // back on its way to the database.
    const std::string raw = _rawNowUtf8();
    // Remembering exactly the text that is stored lets _load0 and reload() recognise it as the
    // board's own write.
    _setLastRaw(JsonText::qstr(raw));
    listDbSyncService().putUtf8(QString::fromLatin1(kBoardKey), QByteArray(raw.data(), qsizetype(raw.size())));
}

QString ResearchStore::_rawNow() const { return JsonText::qstr(_rawNowUtf8()); }

// A board read through _adoptMap has an object without board keys in `extra` and takes the direct
// writer. The tree below is for an `extra` that holds a board key or is not an object.
std::string ResearchStore::_rawNowUtf8() const {
    bool plainExtra = extra.is_object();
    if (plainExtra)
        for (const char* k : kBoardKeys) plainExtra = plainExtra && !extra.contains(k);
    if (plainExtra) {
        BoardWriter w;
        // A rough guess of 640 bytes a card to save regrowing the buffer; the string still grows
        // if the cards are longer.
        w.out.reserve(std::size_t(events->size() + stories->size()) * 640 + 64);
        w.out += '{';
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            JsonWriter::appendString(w.out, it.key());
            w.out += ':';
            JsonWriter::appendCompact(w.out, it.value());
            w.out += ',';
        }
        w.cards("stories", *stories);
        w.cards("events", *events);
        w.textMap("personTags", personTags);
        w.textMap("placeMaps", placeMaps);
        boardWriteTimes(w, "removed", removed);
        boardWriteTimes(w, "cardTimes", cardTimes);
        w.close('}');
        // `w.out` is a member of a local rather than a local itself, so without std::move the
        // whole document would be copied.
        return std::move(w.out);
    }
    // A top-level key of the board held among the unknown ones keeps its place, as a dump has it.
    Json doc = extra.is_object() ? extra : Json::object();
    doc["stories"] = boardCardsJson(*stories);
    doc["events"] = boardCardsJson(*events);
    doc["personTags"] = boardTextMapJson(personTags);
    doc["placeMaps"] = boardTextMapJson(placeMaps);
    if (!removed.isEmpty()) doc["removed"] = boardTimesJson(removed);
    if (!cardTimes.isEmpty()) doc["cardTimes"] = boardTimesJson(cardTimes);
    return JsonWriter::compact(doc);
}

// The text is remembered last. If parsing or adopting throws, _lastRaw keeps its earlier value,
// and the refused text still counts as new on the next reload.
void ResearchStore::_adopt(const QString& text) {
    const Json map = JsonText::parse(text);
    _adoptMap(map);
    _noteCardForms();
    _setLastRaw(text);
}

// Records how each card looks as loaded, the baseline _stampChangedCards compares with. Stories
// and events share one table keyed by id.
void ResearchStore::_noteCardForms() {
    _cardForms.clear();
    _cardForms.reserve(stories->size() + events->size());
    BoardWriter scratch;
    for (const auto& c : *stories) _cardForms.insert(c->id, boardCardForm(*c, scratch));
    for (const auto& c : *events) _cardForms.insert(c->id, boardCardForm(*c, scratch));
}

// Gives a card the present time when its written form differs from the baseline or it has none, as
// with a new card or a starter. If A was edited and B was not, A gets `now` and B keeps its
// earlier time, or stays without one. Cards of one save share the same time.
void ResearchStore::_stampChangedCards() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QHash<QString, size_t> forms;
    forms.reserve(stories->size() + events->size());
    InsertionOrderedMap<qint64> times;
    BoardWriter scratch;
    const auto stamp = [&](const QString& id, size_t form) {
        if (id.isEmpty()) return;
        forms.insert(id, form);
        const auto before = _cardForms.constFind(id);
        if (before == _cardForms.cend() || *before != form)
            times.insert(id, now);
        else if (cardTimes.contains(id))
            times.insert(id, cardTimes.value(id));
    };
    for (const auto& c : *stories) stamp(c->id, boardCardForm(*c, scratch));
    for (const auto& c : *events) stamp(c->id, boardCardForm(*c, scratch));
    // Both maps are rebuilt from the cards now on the board, so entries of deleted cards fall
    // away, and the new forms become the baseline for the next save.
    cardTimes = std::move(times);
    _cardForms = std::move(forms);
}

void ResearchStore::_adoptMap(const Json& map) {
    if (!map.is_object()) throw StateError(l10n().tr(QStringLiteral("rsBoardNotObject")));
    // Both lists are read before either is assigned, so an "events" member of the wrong shape
    // throws while the stories are still the old ones.
    auto newStories = boardAdoptCards<ResearchStory>(map, "stories", *stories);
    auto newEvents = boardAdoptCards<ResearchEvent>(map, "events", *events);
    stories = std::move(newStories);
    events = std::move(newEvents);
    personTags = boardTextMap(map, "personTags");
    placeMaps = boardTextMap(map, "placeMaps");
    removed = boardTimes(map, "removed");
    cardTimes = boardTimes(map, "cardTimes");
    // Unknown top-level keys are collected so that the next text written for the list store
    // carries them again.
    Json rest = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool known = false;
        for (const char* k : kBoardKeys) known = known || it.key() == k;
        if (!known) rest[it.key()] = it.value();
    }
    extra = std::move(rest);
}

// The counter keeps ids apart that are made within the same millisecond; the time keeps them apart
// after _reset sets the counter back to 0.
QString ResearchStore::newId() {
    ++idSeq;
    const qint64 us = boardMicrosNow();
    // Toward minus infinity, also for a clock set before 1970.
    const qint64 ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    return u'r' + QString::number(ms) + u'_' + QString::number(idSeq);
}

// Ids follow the position in the table, "seed_01" and onward, so they are the same on every call;
// inserting a row in the middle would shift the ids after it.
RsEventList ResearchStore::seedEvents() {
    struct Seed {
        const char16_t* year;
        const char16_t* title;
        const char16_t* note;
        const char16_t* track;
    };
    static constexpr Seed kSeeds[] = {
        {u"1817", u"테헤란에서 탄생", u"11월 12일", nullptr},
        {u"1844", u"오케브의 선언", u"5월 23일, 쉬라즈", nullptr},
        {u"1852", u"테헤란 지하 감옥 투옥", u"넉 달간의 투옥", nullptr},
        {u"1853", u"바그다드 유배", u"가족과 함께 겨울 여정", nullptr},
        {u"1854", u"술라이마니야 은둔", u"두 해에 걸친 은둔", nullptr},
        {u"1863", u"리즈반 정원 선언", u"4월 — 사명의 공개 선언", nullptr},
        {u"1863", u"콘스탄티노플 이동", u"여름", nullptr},
        {u"1863", u"아드리아노플 이동", u"12월", nullptr},
        {u"1868", u"아카 도착", u"8월 — 감옥 도시 유배", nullptr},
        {u"1873", u"케탑-에-악다스 계시", u"아카 시내에서", nullptr},
        {u"1877", u"마즈라에 이주", u"성 밖 거주 시작", nullptr},
        {u"1879", u"바지 저택 이주", u"", nullptr},
        {u"1892", u"바지에서 서거", u"5월 29일", nullptr},
        {u"1844", u"아편전쟁 뒤 개항 물결", u"동아시아 질서 변동", u"세계 정치"},
        {u"1861", u"미국 남북전쟁 시작", u"", u"세계 정치"},
        {u"1859", u"종의 기원 출간", u"찰스 다윈", u"과학"},
        {u"1866", u"병인양요", u"조선", u"한국사"},
        {u"1869", u"수에즈 운하 개통", u"", u"중동사"},
        {u"1871", u"독일 제국 성립", u"", u"유럽사"},
    };
    RsEventList out;
    int n = 0;
    for (const Seed& s : kSeeds) {
        const QString year = QString::fromUtf16(s.year);
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("seed_%1").arg(++n, 2, 10, QLatin1Char('0')),
                                                 rsPhaseForYmd(year, {}, {}),
                                                 QString::fromUtf16(s.track ? s.track : kRsFirstTrack));
        e->year = year;
        e->title = QString::fromUtf16(s.title);
        e->note = QString::fromUtf16(s.note);
        out.append(std::move(e));
    }
    return out;
}

} // namespace zelvora
