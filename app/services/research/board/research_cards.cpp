/*
 * Converts research cards between JSON and objects, and picks the text a view shows for the UI
 * language. Reading checks that the value is an object, copies the known keys into fields and
 * keeps the rest in `extra`; writing starts from `extra` and lays the fields over it, so a card
 * keeps keys this code does not know. Translations such as "titleEn" or "title_ja" live in `extra`
 * too, which is where their getters and setters look. Dates stay as text in the card and are
 * parsed by rsYmd on demand.
 */
#include "services/research/board/research_cards.h"

#include "services/settings/l10n_service.h"
#include "util/js_text.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <array>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

// A key listed here is left out of `extra`, so fromJson and toJson must both handle it or its
// value is lost on the next save. The array size has to match the list as well: a spare slot would
// be a null pointer, which rsCardKnownKey would compare with a string.
constexpr std::array<const char*, 15> kEventKeys = {"id",     "phase",  "track",  "year", "mon",
                                                    "day",    "title",  "note",   "sources", "images",
                                                    "videos", "links",  "bookIds", "people", "places"};
constexpr std::array<const char*, 12> kStoryKeys = {"id",     "title",  "year",    "mon",    "day",    "period",
                                                    "body",   "images", "videos",  "bookIds", "people", "places"};

template <std::size_t N>
bool rsCardKnownKey(const std::array<const char*, N>& keys, const std::string& key) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

QString rsCardText(const Json& json, const char* key) {
    return JsonText::field(json, key);
}

const Json* rsCardList(const Json& json, const char* key) {
    const Json* v = JsonText::member(json, key);
    // A wrong type is refused and not read as empty, since toJson would then write an empty list
    // over the stored value.
    if (v && !v->is_array())
        throw StateError(l10n().t(QStringLiteral("rsCardListNotList"), {{QStringLiteral("key"), QString::fromUtf8(key)}}));
    return v;
}

QStringList rsCardTexts(const Json& json, const char* key) {
    QStringList out;
    if (const Json* v = rsCardList(json, key)) {
        out.reserve(qsizetype(v->size()));
        for (const Json& e : *v) out.append(JsonText::of(e));
    }
    return out;
}

QList<qint64> rsCardBookIds(const Json& json) {
    QList<qint64> out;
    if (const Json* v = rsCardList(json, "bookIds")) {
        // An element that yields no integer is dropped, so the result can be shorter than the
        // stored list; rsCardTexts keeps one string per element.
        for (const Json& e : *v)
            if (const auto n = JsonText::saturatedInt(e)) out.append(*n);
    }
    return out;
}

Json rsCardTextsJson(const QStringList& list) {
    Json a = Json::array();
    for (const QString& s : list) a.push_back(s.toStdString());
    return a;
}

Json rsCardIdsJson(const QList<qint64>& list) {
    Json a = Json::array();
    for (qint64 n : list) a.push_back(n);
    return a;
}

template <std::size_t N>
Json rsCardExtra(const Json& json, const std::array<const char*, N>& keys) {
    Json extra = Json::object();
    // it.key() works on objects only, which is one reason fromJson calls rsCheckObject before it
    // reads anything.
    for (auto it = json.begin(); it != json.end(); ++it)
        if (!rsCardKnownKey(keys, it.key())) extra[it.key()] = it.value();
    return extra;
}

// `extra` must be an object here, as erasing by key throws on other JSON types. Erasing a key that
// is absent does nothing.
void rsCardSetTrimmed(Json& extra, const char* key, const QString& text) {
    const QString t = jsTrimmed(text);
    if (t.isEmpty())
        extra.erase(key);
    else
        extra[key] = t.toStdString();
}

QString uiLang() {
    return l10n().uiLanguage();
}

// Korean UI: the Korean text; another language's own text where it is not blank; then the English
// one; then the Korean one again.
QString rsShown(const QString& ko, const QString& loc, const QString& en) {
    const QString lang = uiLang();
    if (lang == u"ko") return ko;
    // For English the `loc` text is passed over: _loc would look under "title_en", while the
    // English text is kept as "titleEn". In a Japanese UI "title_ja" wins when it is not blank,
    // then "titleEn", then the Korean title.
    if (lang != u"en" && !isJsBlank(loc)) return loc;
    return en.isEmpty() ? ko : en;
}

void rsCheckObject(const Json& json) {
    if (!json.is_object()) throw StateError(l10n().tr(QStringLiteral("rsCardNotObject")));
}

} // namespace

QString rsExtraText(const Json& extra, const char* key) {
    return JsonText::field(extra, key);
}

ResearchEvent::ResearchEvent(QString id_, QString phase_, QString track_)
    : id(std::move(id_)), phase(std::move(phase_)), track(std::move(track_)) {}

Json ResearchEvent::toJson() const {
    // `extra` is a public field, so anything but an object is replaced by an empty one; assigning
    // by key to an array or a string would throw. A known key that got into `extra` is overwritten
    // below but keeps its early place in the output.
    Json j = extra.is_object() ? extra : Json::object();
    j["id"] = id.toStdString();
    j["phase"] = phase.toStdString();
    j["track"] = track.toStdString();
    j["year"] = year.toStdString();
    j["mon"] = mon.toStdString();
    j["day"] = day.toStdString();
    j["title"] = title.toStdString();
    j["note"] = note.toStdString();
    j["sources"] = rsCardTextsJson(sources);
    j["images"] = rsCardTextsJson(images);
    j["videos"] = rsCardTextsJson(videos);
    j["links"] = rsCardTextsJson(links);
    j["bookIds"] = rsCardIdsJson(bookIds);
    j["people"] = rsCardTextsJson(people);
    j["places"] = rsCardTextsJson(places);
    return j;
}

std::shared_ptr<ResearchEvent> ResearchEvent::fromJson(const Json& json) {
    rsCheckObject(json);
    QString track = rsCardText(json, "track");
    // Only an empty track gets the default; one made of blanks stays as it is.
    if (track.isEmpty()) track = QString::fromUtf16(kRsFirstTrack);
    auto e = std::make_shared<ResearchEvent>(rsCardText(json, "id"), rsCardText(json, "phase"), track);
    e->year = rsCardText(json, "year");
    e->mon = rsCardText(json, "mon");
    e->day = rsCardText(json, "day");
    e->title = rsCardText(json, "title");
    e->note = rsCardText(json, "note");
    // Older notes spelled the grade head with the word before the digit.
    static const QString oldHead = QStringLiteral("〔등급 ");
    // Turns "〔등급 2〕" into "〔2〕", at the first occurrence only. The card holds the new form from
    // here on, so the next toJson stores it.
    if (const qsizetype at = e->note.indexOf(oldHead); at >= 0) e->note.replace(at, oldHead.size(), QStringLiteral("〔"));
    e->sources = rsCardTexts(json, "sources");
    e->images = rsCardTexts(json, "images");
    e->videos = rsCardTexts(json, "videos");
    e->links = rsCardTexts(json, "links");
    e->bookIds = rsCardBookIds(json);
    e->people = rsCardTexts(json, "people");
    e->places = rsCardTexts(json, "places");
    e->extra = rsCardExtra(json, kEventKeys);
    return e;
}

QString ResearchEvent::titleEn() const { return rsExtraText(extra, "titleEn"); }
QString ResearchEvent::noteEn() const { return rsExtraText(extra, "noteEn"); }
QString ResearchEvent::insight() const { return rsExtraText(extra, "insight"); }
QString ResearchEvent::insightEn() const { return rsExtraText(extra, "insightEn"); }

QString ResearchEvent::insightLoc(const QString& lang) const {
    // The temporary byte array lives until the end of the full expression, so its pointer holds
    // for the whole call. Taking constData() into a variable first would leave it dangling.
    return rsExtraText(extra, (QStringLiteral("insight_") + lang).toUtf8().constData());
}

QString ResearchEvent::_loc(const QString& field) const {
    return rsExtraText(extra, (field + u'_' + uiLang()).toUtf8().constData());
}

void ResearchEvent::setTitleEn(const QString& text) { rsCardSetTrimmed(extra, "titleEn", text); }
void ResearchEvent::setNoteEn(const QString& text) { rsCardSetTrimmed(extra, "noteEn", text); }

// Both languages are set together: passing an empty `en` removes an English insight stored before.
void ResearchEvent::setInsight(const QString& ko, const QString& en) {
    rsCardSetTrimmed(extra, "insight", ko);
    rsCardSetTrimmed(extra, "insightEn", en);
}

QString ResearchEvent::titleShown() const { return rsShown(title, _loc(QStringLiteral("title")), titleEn()); }
QString ResearchEvent::noteShown() const { return rsShown(note, _loc(QStringLiteral("note")), noteEn()); }
QString ResearchEvent::insightShown() const { return rsShown(insight(), insightLoc(uiLang()), insightEn()); }

ResearchStory::ResearchStory(QString id_) : id(std::move(id_)) {}

Json ResearchStory::toJson() const {
    Json j = extra.is_object() ? extra : Json::object();
    j["id"] = id.toStdString();
    j["title"] = title.toStdString();
    j["year"] = year.toStdString();
    j["mon"] = mon.toStdString();
    j["day"] = day.toStdString();
    j["period"] = period.toStdString();
    j["body"] = body.toStdString();
    j["images"] = rsCardTextsJson(images);
    j["videos"] = rsCardTextsJson(videos);
    j["bookIds"] = rsCardIdsJson(bookIds);
    j["people"] = rsCardTextsJson(people);
    j["places"] = rsCardTextsJson(places);
    return j;
}

std::shared_ptr<ResearchStory> ResearchStory::fromJson(const Json& json) {
    rsCheckObject(json);
    auto s = std::make_shared<ResearchStory>(rsCardText(json, "id"));
    s->title = rsCardText(json, "title");
    s->year = rsCardText(json, "year");
    s->mon = rsCardText(json, "mon");
    s->day = rsCardText(json, "day");
    s->period = rsCardText(json, "period");
    s->body = rsCardText(json, "body");
    s->images = rsCardTexts(json, "images");
    s->videos = rsCardTexts(json, "videos");
    s->bookIds = rsCardBookIds(json);
    s->people = rsCardTexts(json, "people");
    s->places = rsCardTexts(json, "places");
    s->extra = rsCardExtra(json, kStoryKeys);
    return s;
}

QString ResearchStory::titleEn() const { return rsExtraText(extra, "titleEn"); }

// Unlike rsShown, this looks for no "title_ja": every UI language but Korean gets the English
// title, or the Korean one when that is blank.
QString ResearchStory::titleShown() const {
    if (uiLang() == u"ko") return title;
    const QString en = titleEn();
    return isJsBlank(en) ? title : en;
}

QString ResearchStory::bodyShown() const {
    if (uiLang() == u"ko") return body;
    const QString en = rsExtraText(extra, "bodyEn");
    return isJsBlank(en) ? body : en;
}

QStringList ResearchStory::tags() const {
    QStringList out;
    const Json* v = JsonText::member(extra, "tags");
    // Tags are not among the known keys, so fromJson did not check their type; anything but a list
    // gives no tags here instead of an exception.
    if (v && v->is_array())
        for (const Json& e : *v) out.append(JsonText::of(e));
    return out;
}

qint64 rsNum(const QString& text, qint64 fallback) {
    // Dates are read for every card of a view: a text without blanks at its ends is read in place.
    const bool plain = text.isEmpty() || (!isJsSpace(text.front()) && !isJsSpace(text.back()));
    const QString t = plain ? text : jsTrimmed(text);
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    // An empty text or a lone sign has no digits left and gives the fallback.
    if (i == t.size()) return fallback;
    // Only ASCII digits pass, so "12a", "1 2" and "3.5" all give the fallback instead of a partial
    // number.
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9') return fallback;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // "99999999999999999999" passes the digit test but does not fit 64 bits; `ok` is what catches
    // it.
    return ok ? n : fallback;
}

RsYmd rsYmd(const QString& year, const QString& mon, const QString& day) {
    // No range is checked: month "13" comes out as 13. The marker for a missing year, 2^30, is far
    // above real years, which suits a date order that puts undated cards last.
    return {rsNum(year, kRsNoYear), rsNum(mon, -1), rsNum(day, -1)};
}

QString rsLabel(const QString& year, const QString& mon, const QString& day) {
    const RsYmd d = rsYmd(year, mon, day);
    // Without a year, the month and day are not shown either. The parts are printed from the
    // parsed numbers, so "1863", "04" and an empty day give "1863.4".
    if (d.y == kRsNoYear) return l10n().tr(QStringLiteral("rsNoYear"));
    QString out = QString::number(d.y);
    if (d.m != -1) {
        out += u'.' + QString::number(d.m);
        if (d.d != -1) out += u'.' + QString::number(d.d);
    }
    return out;
}

QString rsKE(const QString& ko, const QString& en) {
    return uiLang() == u"ko" ? ko : l10n().tE(en);
}

} // namespace zelvora
