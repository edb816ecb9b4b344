/*
 * Builds the chronology's event list from the built-in document, the research document and the
 * user's own entries, and turns journeys into events of the same shape. chronoLoad() drives the
 * merge in a fixed order: built-in, research, removal of absorbed events, user entries, then
 * finish(). Later sources replace earlier events of the same id, so that order decides which
 * version survives. ChronoMerge keeps events in slots with an index from id to slot. The alias map
 * in ChronologyDocs links the research step to the user step.
 */
#include "services/records/chronology_events.h"

#include "services/library/bilingual_text.h"
#include "services/records/chronology_docs.h"
#include "platform/asset_bundle.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/tavir_i18n.h"
#include "util/debug_log.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QString kStoryId = QStringLiteral("jrn_story_korea");

QString textOf(const Json& v) { return v.is_null() ? QString() : JsonText::of(v); }

// Accepts a JSON true and nothing else; the text "true" or the number 1 counts as false.
bool isTrue(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A list member: none when absent or null, false when present but no list.
bool listOf(const Json& object, const char* key, const Json*& out) {
    out = JsonText::member(object, key);
    return !out || out->is_array();
}

} // namespace

QString Ev::note() const {
    const QString en = noteEn();
    if (!koreanUi() && !en.isEmpty()) return en;
    return noteKo();
}

bool Ev::userEdited() const { return isTrue(map(), "_user") && !mine(); }

// The joined lower-case text is cached per UI language and rebuilt when the language differs from
// the cached one. It holds the stored names of people and places as well as their tavirName()
// forms, so either spelling is found. Search terms must be lower-cased too.
const QString& Ev::searchText() const {
    const QString lang = L10nService::instance().uiLanguage();
    if (!_searchText.isNull() && lang == _searchLang) return _searchText;
    const QStringList people = this->people();
    const QStringList places = this->places();
    QStringList peopleEn;
    for (const QString& p : people)
        peopleEn << tavirName(p);
    QStringList placesEn;
    for (const QString& p : places)
        placesEn << tavirName(p);
    _searchText = QStringList{titleKo(),
                              noteKo(),
                              titleEn(),
                              noteEn(),
                              people.join(QLatin1Char(' ')),
                              places.join(QLatin1Char(' ')),
                              peopleEn.join(QLatin1Char(' ')),
                              placesEn.join(QLatin1Char(' ')),
                              QString::number(year())}
                      .join(QLatin1Char(' '))
                      .toLower();
    _searchLang = lang;
    return _searchText;
}

// A month or day of 0 sorts ahead of known ones in the same year, and undated events, at 99999,
// land after ordinary years. std::sort is not stable, so events with an equal date have no
// guaranteed order among themselves.
void chronoSort(QList<EvPtr>& events) {
    std::sort(events.begin(), events.end(), [](const EvPtr& a, const EvPtr& b) {
        if (a->year() != b->year()) return a->year() < b->year();
        if (a->month() != b->month()) return a->month() < b->month();
        return a->day() < b->day();
    });
}

// An id already held is replaced in its slot, and a new one is appended. The whole event is
// exchanged; no field of the old one is carried over.
void ChronoMerge::_set(const QString& id, Json map) {
    const auto it = _index.constFind(id);
    if (it != _index.cend() && _slots[size_t(*it)]) {
        _slots[size_t(*it)] = std::move(map);
        return;
    }
    _index.insert(id, qsizetype(_slots.size()));
    _slots.emplace_back(std::move(map));
    ++_size;
}

// The slot is emptied but not erased, because erasing it would shift the later slots and
// invalidate the positions stored in _index.
void ChronoMerge::_remove(const QString& id) {
    const auto it = _index.constFind(id);
    if (it == _index.cend()) return;
    if (_slots[size_t(*it)]) --_size;
    _slots[size_t(*it)].reset();
    _index.erase(it);
}

// A wrongly typed list ends the call at that point: events merged before it stay, while later
// events and the stories are not read.
void ChronoMerge::addDoc(const std::optional<QString>& text, bool builtIn, ChronoDocExtras& extras) {
    if (!text) return;
    Json doc = JsonText::parse(*text);
    if (!doc.is_object()) return;

    if (const Json* places = JsonText::member(doc, "placeMaps")) {
        if (!places->is_object()) return;
        // The pattern is anchored at the start alone, so "32.5, 35.25 (hill)" gives the point
        // (32.5, 35.25). The first number is stored as x. Names already in llIndex are skipped
        // above, so the document added first decides a place's position.
        static const QRegularExpression latLng(
            QStringLiteral("^[\\s\\x{FEFF}]*(-?[0-9]+(?:\\.[0-9]+)?)[\\s\\x{FEFF}]*,[\\s\\x{FEFF}]*(-?[0-9]+(?:\\.[0-9]+)?)"));
        for (auto it = places->begin(); it != places->end(); ++it) {
            const QString name = JsonText::qstr(it.key());
            if (extras.llIndex.contains(name)) continue;
            const QRegularExpressionMatch m = latLng.match(textOf(it.value()));
            if (m.hasMatch()) extras.llIndex.insert(name, QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
        }
    }

    // The document is this call's own: its events move into the merge.
    Json* events = nullptr;
    if (const auto it = doc.find("events"); it != doc.end() && !it->is_null()) {
        if (!it->is_array()) return;
        events = &*it;
    }
    const QStringList& tracks = ChronologyDocs::tracks();
    static const QRegularExpression pathSep(QStringLiteral("[/\\\\]"));
    if (events) {
        for (Json& ev : *events) {
            if (!ev.is_object()) continue;
            const QString track = JsonText::field(ev, "track");
            if (!tracks.contains(track)) continue;
            if (!_koreaOn && track == ChronologyDocs::koreaTrack()) continue;
            if (!builtIn) {
                const Json* merged = nullptr;
                if (!listOf(ev, "mergedIds", merged)) return;
                const QString into = JsonText::field(ev, "id");
                if (merged) {
                    for (const Json& x : *merged) {
                        const QString old = textOf(x);
                        // An id that names its own event would remove the event that absorbs it.
                        if (old == into) continue;
                        // Two events that absorb each other: the first one keeps its place.
                        if (ChronologyDocs::alias().value(into) == old && _removed.contains(into)) continue;
                        // The removal is just noted here and carried out by removeAbsorbed(), so
                        // the absorbed event may stand before or after this one. If a lists b, b
                        // is noted with alias b -> a; when b then lists a, the check above skips
                        // it and a stays. Testing _removed as well keeps an alias left from an
                        // earlier load from deciding this.
                        _removed.insert(old);
                        ChronologyDocs::alias().insert(old, into);
                    }
                }
            }
            const Json* images = nullptr;
            if (!listOf(ev, "images", images)) return;
            if (images) {
                for (const Json& img : *images) {
                    const QString ref = textOf(img);
                    // Either slash separates folders: "maps/old\\plan.jpg" is filed under
                    // "plan.jpg". The first reference with a given file name wins.
                    const QString name = ref.split(pathSep).last();
                    if (!extras.imageByName.contains(name)) extras.imageByName.insert(name, ref);
                }
            }
            // The id has to be read before the move below, which leaves ev without its content.
            QString id = JsonText::field(ev, "id");
            Json copy = std::move(ev);
            if (id.isEmpty()) {
                // With 12 events held, an event without an id becomes "x12"; adding it raises the
                // count, so the next one gets "x13".
                id = QStringLiteral("x") + QString::number(_size);
                copy["id"] = id.toStdString();
            }
            // Must precede _set(), which enters the id in the index: afterwards every event would
            // look like a "plus".
            if (!builtIn) copy["_rs"] = _index.contains(id) ? "plus" : "new";
            _set(id, std::move(copy));
        }
    }

    if (builtIn && !_koreaOn) return;
    const Json* stories = nullptr;
    if (!listOf(doc, "stories", stories) || !stories) return;
    for (const Json& s : *stories) {
        if (!s.is_object() || JsonText::field(s, "id") != kStoryId) continue;
        // Among built-in stories the first match is kept. A research story replaces whatever is
        // there, so with several matches in that document the last one stands.
        if (builtIn && _storyFromBuiltIn) continue;
        _story = s;
        _storyFromBuiltIn = builtIn;
    }
}

// Has to run after the documents are added, or an absorbed event could come in later, and before
// the user's entries, so that an event they set is not taken out again.
void ChronoMerge::removeAbsorbed() {
    for (const QString& id : std::as_const(_removed))
        _remove(id);
}

void ChronoMerge::applyUserEntries(const QList<Json>& entries) {
    const QHash<QString, QString>& alias = ChronologyDocs::alias();
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        const QString own = JsonText::field(entry, "id");
        // An entry saved for an event that has since been absorbed is redirected to the absorbing
        // event.
        const QString id = alias.value(own, own);
        if (isTrue(entry, "del")) {
            // With alias b -> a, a deletion of b removes a. Without an alias the entry is merely
            // passed over, and a document event of that id stays.
            if (id != own) _remove(id);
            continue;
        }
        if (isTrue(entry, "hidden")) continue;
        // The user's version replaces the document's event completely, under the redirected id,
        // and is marked for userEdited().
        Json copy = entry;
        copy["id"] = id.toStdString();
        copy["_user"] = true;
        _set(id, std::move(copy));
    }
}

// Moves the events out and resets slots, index and count; the story is left alone, so chronoLoad()
// can still ask for it afterwards.
QList<EvPtr> ChronoMerge::finish() {
    QList<EvPtr> out;
    out.reserve(_size);
    for (auto& slot : _slots)
        if (slot) out << std::make_shared<const Ev>(std::move(*slot));
    _slots.clear();
    _index.clear();
    _size = 0;
    chronoSort(out);
    return out;
}

ChronoListKeys ChronoListKeys::fromTexts(const std::optional<QString>& chipOrder, const std::optional<QString>& cats,
                                         const std::optional<QString>& user) {
    // An absent text is read as an empty list, so it gives the same result as a stored "[]".
    const auto listIn = [](const std::optional<QString>& text) {
        return JsonText::parse(text.value_or(QStringLiteral("[]")));
    };
    ChronoListKeys out;
    if (const Json order = listIn(chipOrder); order.is_array()) {
        // Another device's order that is not a list of texts counts as no order at all.
        QStringList keys;
        for (const Json& k : order) {
            if (!k.is_string()) {
                keys.clear();
                break;
            }
            keys << textOf(k);
        }
        out.chipOrder = keys;
    }
    if (const Json list = listIn(cats); list.is_array()) {
        QStringList names;
        for (const Json& c : list)
            if (const QString n = textOf(c).trimmed(); !n.isEmpty()) names << n;
        out.userCats = names;
    }
    if (const Json list = listIn(user); list.is_array())
        for (const Json& e : list)
            if (e.is_object()) out.userEntries << e;
    return out;
}

ChronoListKeys ChronoListKeys::read() {
    ListDbSyncService& store = ListDbSyncService::instance();
    if (!store.isReady()) return fromTexts(std::nullopt, std::nullopt, std::nullopt);
    return fromTexts(store.get(QStringLiteral("chronology_chip_order_v1")), store.get(QStringLiteral("chronology_cats_v1")),
                     store.get(QStringLiteral("chronology_user_v1")));
}

std::optional<ChronoJourneys> chronoJourneyEvents(const QList<JourneyData>& journeys, QHash<QString, QString>& labelsEn,
                                                  QHash<QString, QColor>& colors) {
    static const QList<QColor> palette = {QColor(0x6D4C41), QColor(0x4A148C), QColor(0x2B5C8F), QColor(0x00838F),
                                          QColor(0x9A7B00), QColor(0xAD1457), QColor(0x00897B), QColor(0x5D4037)};
    // "1868-08-31" yields year 1868, month 08 and day 31. Missing parts are captured as empty
    // texts, which ChronoLite's parsers would read as month or day 0 and, for the year, as
    // undated.
    static const QRegularExpression dateRe(QStringLiteral("^(-?[0-9]+)(?:-([0-9]+))?(?:-([0-9]+))?"));
    ChronoJourneys out;
    for (qsizetype i = 0; i < journeys.size(); ++i) {
        const JourneyData& j = journeys[i];
        const QString key = JsonText::field(j.map(), "title_ko", j.id());
        out.groups << key;
        labelsEn.insert(key, JsonText::field(j.map(), "title_en", key));
        // Colours repeat after eight journeys: the ninth, i = 8, gets the first one again.
        colors.insert(key, palette[i % palette.size()]);
        int n = 0;
        for (const JourneyStop& stop : j.stops()) {
            ++n;
            const Json& s = stop.map();
            Json ev = Json::object();
            // The journey's id is part of the event id, so equal stop ids in two journeys stay
            // apart.
            ev["id"] = (QStringLiteral("jr_") + j.id() + QLatin1Char('_') + stop.id()).toStdString();
            ev["jrNo"] = n;
            const Json* lat = JsonText::member(s, "lat");
            const Json* lng = JsonText::member(s, "lng");
            // A coordinate that is present but not a number voids the whole result, though labels
            // and colours entered so far remain in the caller's maps. If one of the two is merely
            // absent, the event goes without a position.
            if ((lat && !lat->is_number()) || (lng && !lng->is_number())) return std::nullopt;
            if (lat && lng) {
                ev["lat"] = lat->get<double>();
                ev["lng"] = lng->get<double>();
            }
            const QRegularExpressionMatch m = dateRe.match(JsonText::field(s, "date_from"));
            ev["year"] = m.captured(1).toStdString();
            ev["mon"] = m.captured(2).toStdString();
            ev["day"] = m.captured(3).toStdString();
            const QString nameEn = JsonText::field(s, "name_en");
            const QString eventEn = JsonText::field(s, "event_en");
            ev["title"] = JsonText::field(s, "name_ko", nameEn).toStdString();
            ev["titleEn"] = nameEn.toStdString();
            ev["note"] = JsonText::field(s, "event_ko", eventEn).toStdString();
            ev["noteEn"] = eventEn.toStdString();
            ev["track"] = key.toStdString();
            const QString place = JsonText::field(s, "place_ko", JsonText::field(s, "city_ko"));
            ev["places"] = Json::array();
            if (!place.isEmpty()) ev["places"].push_back(place.toStdString());
            ev["sources"] = Json::array();
            ev["links"] = Json::array();
            for (const Json& ref : stop.refs()) {
                const QString title = JsonText::field(ref, "title");
                const QString locator = JsonText::field(ref, "locator");
                // A reference with a blank title gives no source line, but its address can still
                // become a link below.
                if (!title.trimmed().isEmpty())
                    ev["sources"].push_back(
                        (locator.trimmed().isEmpty() ? title : title + QStringLiteral(" · ") + locator).toStdString());
                const QString url = JsonText::field(ref, "url");
                if (url.startsWith(QLatin1String("http"))) ev["links"].push_back(url.toStdString());
            }
            ev["images"] = Json::array();
            if (const std::optional<QString> photo = j.photoOf(stop.id())) ev["images"].push_back(photo->toStdString());
            out.events << std::make_shared<const Ev>(std::move(ev));
        }
    }
    return out;
}

// extras is taken by value, so the coroutine shares ownership and the object outlives the
// suspensions. It is filled after both awaits.
QCoro::Task<ChronoLoad> chronoLoad(std::shared_ptr<ChronoDocExtras> extras) {
    std::optional<QString> research;
    // A standard exception from the research side is logged and leaves research empty; addDoc()
    // ignores an absent text, so the built-in events still load.
    try {
        ChronologyDocs::ensureHub();
        if (ResearchDbHub::instance().hasResearch()) research = ChronologyDocs::researchText(ChronologyDocs::tracks());
    } catch (const std::exception& e) {
        debugLog("CHRONO", QStringLiteral("research events left out: error=") + QString::fromUtf8(e.what()));
    }
    // The asset is read off the UI thread; loads started meanwhile run side by side.
    QFuture<std::optional<QString>> read = QtConcurrent::run(&ChronologyDocs::builtInText);
    const std::optional<QString> builtIn = co_await read;
    co_await tavirI18nEnsure();
    ChronoLoad out;
    out.keys = ChronoListKeys::read();
    ChronoMerge m(ResearchDbHub::instance().koreaOn());
    m.addDoc(builtIn, true, *extras);
    m.addDoc(research, false, *extras);
    m.removeAbsorbed();
    m.applyUserEntries(out.keys.userEntries);
    out.events = std::make_shared<const QList<EvPtr>>(m.finish());
    out.story = m.story();
    co_return out;
}

// Two files in use give a text such as "true|a.db,b.db". The order of the files counts, while
// their contents do not enter it.
QString chronoResearchSignature() {
    const ResearchDbHub& hub = ResearchDbHub::instance();
    QStringList paths;
    for (const RdbFile& f : hub.onFiles())
        paths << f.path;
    return (hub.hasResearch() ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
           paths.join(QLatin1Char(','));
}

} // namespace zelvora
