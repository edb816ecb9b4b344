/*
 * Turns an event into an editable copy, tells whether that copy differs from the event, and writes
 * it back on save. rsWorkingCopy fills the fields, the small functions change them as a date, era,
 * track or file comes in, and rsWorkingCommit puts them into the event the store holds; until then
 * the event keeps its old values. The last part builds a filtered, date-ordered event list from
 * cached sort keys, which a commit discards because it edits events in place.
 */
#include "ui/research/event_editor/event_working_copy.h"

#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/year_infer.h"
#include "services/settings/l10n_service.h"
#include "ui/research/board/page/research_page_state.h"
#include "util/json_text.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace zelvora {

namespace {

// Nulls are dropped and other non-strings are kept as their JSON text, so ["a", null, 5] gives "a"
// and "5". Anything but an array gives an empty list.
QStringList wcListTexts(const nlohmann::ordered_json& value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const auto& item : value) {
        if (item.is_string())
            out << JsonText::qstr(item.get<std::string>());
        else if (!item.is_null())
            out << JsonText::qstr(item.dump());
    }
    return out;
}

QStringList wcSourcesEn(const ResearchEvent& event) {
    auto it = event.extra.find("sourcesEn");
    return it == event.extra.end() ? QStringList() : wcListTexts(*it);
}

// Joins a field prefix and a language code: "title_" and "ja" give "title_ja". Where callers take
// c_str() of the result, the temporary lives only to the end of that full expression, so the
// pointer must not be stored.
std::string wcKey(const char* head, const QString& lang) {
    return std::string(head) + lang.toStdString();
}

} // namespace

RsEditorGlobals& rsEditorGlobals() {
    static RsEditorGlobals globals;
    return globals;
}

// A null edit makes a new event with a fresh id, which joins the store's list only when
// rsWorkingCommit appends it.
EventWorkingCopy rsWorkingCopy(std::shared_ptr<ResearchEvent> edit, const QString& phase, const QString& track,
                               RsEventList navList) {
    EventWorkingCopy w;
    w.isNew = !edit;
    if (!edit) {
        edit = std::make_shared<ResearchEvent>(researchStore().newId(),
                                               phase.isEmpty() ? QString::fromUtf16(kRsFirstPhase) : phase,
                                               track.isEmpty() ? QString::fromUtf16(kRsFirstTrack) : track);
        // An era passed in by the caller counts as chosen, so later date changes leave it alone;
        // the default first era does not.
        w.phaseFixed = !phase.isEmpty();
    }
    w.event = edit;
    const ResearchEvent& e = *edit;
    w.year = e.year;
    w.mon = e.mon;
    w.day = e.day;
    w.titleKo = e.title;
    w.noteKo = e.note;
    w.titleEn = e.titleEn();
    w.noteEn = e.noteEn();
    const QString lang = l10n().uiLanguage();
    // Korean and English have fields of their own. Only another interface language sets thirdLang,
    // and without it the Loc fields are neither compared nor saved.
    if (lang != u"ko" && lang != u"en") {
        w.thirdLang = lang;
        w.titleLoc = rsExtraText(e.extra, wcKey("title_", lang).c_str());
        w.noteLoc = rsExtraText(e.extra, wcKey("note_", lang).c_str());
        w.insightLoc = e.insightLoc(lang);
    }
    w.insightKo = e.insight();
    w.insightEn = e.insightEn();
    if (w.isNew)
        w.phase = e.phase.trimmed().isEmpty() ? QString::fromUtf16(kRsFirstPhase) : e.phase;
    else
        w.phase = rsEraOf(e);
    // An existing event's era comes from rsEraOf, not from the raw field, so the starting value is
    // recorded here and rsWorkingDirty compares with it instead of e.phase.
    w.initialPhase = w.phase;
    w.track = e.track.isEmpty() ? QString::fromUtf16(kRsFirstTrack) : e.track;

    // The choices run from the built-in tracks to the user's own, and end with the event's track
    // if neither has it, so the current value can be picked again.
    w.trackChoices = kRsTracks();
    for (const QString& t : rsUserTracks())
        if (!rsIsBuiltinTrack(t) && !w.trackChoices.contains(t)) w.trackChoices << t;
    if (!w.trackChoices.contains(w.track)) w.trackChoices << w.track;
    w.phaseChoices = kRsPhases();
    if (!w.phaseChoices.contains(w.phase)) w.phaseChoices << w.phase;

    w.images = e.images;
    w.videos = e.videos;
    w.links = e.links;
    w.sources = e.sources;
    w.bookIds = e.bookIds;
    w.people = e.people;
    w.places = e.places;
    w.sourcesEn = wcSourcesEn(e);
    w.grade = rsGradeOf(e);

    // The position is set only when the event is found, but the list is kept either way. The
    // search has to come before the move, which takes the entries out of navList.
    if (!w.isNew && !navList.isEmpty()) {
        for (int i = 0; i < navList.size(); ++i)
            if (navList.at(i)->id == e.id) {
                w.navPos = i;
                break;
            }
        w.navList = std::move(navList);
    }
    return w;
}

bool rsWorkingDirty(const EventWorkingCopy& w) {
    const ResearchEvent& e = *w.event;
    if (w.year.trimmed() != e.year || w.mon.trimmed() != e.mon || w.day.trimmed() != e.day) return true;
    if (w.titleKo.trimmed() != e.title || w.noteKo != e.note) return true;
    if (w.titleEn != e.titleEn() || w.noteEn != e.noteEn()) return true;
    if (w.thirdLang) {
        const QString& l = *w.thirdLang;
        if (w.titleLoc != rsExtraText(e.extra, wcKey("title_", l).c_str())) return true;
        if (w.noteLoc != rsExtraText(e.extra, wcKey("note_", l).c_str())) return true;
    }
    if (w.insightKo.trimmed() != e.insight() || w.insightEn.trimmed() != e.insightEn()) return true;
    if (w.thirdLang && w.insightLoc.trimmed() != e.insightLoc(*w.thirdLang)) return true;
    if (w.phase != w.initialPhase) return true;
    if (w.grade != rsGradeOf(e)) return true;
    // Uses the same fallback as rsWorkingCopy; without it an event with no track would count as
    // changed as soon as it was opened.
    if (w.track != (e.track.isEmpty() ? QString::fromUtf16(kRsFirstTrack) : e.track)) return true;
    // Every list by content and order: a replaced link or an edited source is a change too.
    if (w.images != e.images || w.videos != e.videos || w.links != e.links || w.sources != e.sources ||
        w.bookIds != e.bookIds || w.people != e.people || w.places != e.places)
        return true;
    return w.sourcesEn != wcSourcesEn(e);
}

// Lets the era follow the date until one has been chosen. A date that yields no era keeps the
// current one.
void rsWorkingDateChanged(EventWorkingCopy& w) {
    if (w.phaseFixed) return;
    const QString p = rsPhaseForYmd(w.year, w.mon, w.day);
    if (!p.isEmpty() && p != w.phase) w.phase = p;
    if (!w.phaseChoices.contains(w.phase)) w.phaseChoices << w.phase;
}

// Setting phaseFixed is what stops rsWorkingDateChanged from replacing this choice. An empty era
// selects the first one.
void rsWorkingChooseEra(EventWorkingCopy& w, const QString& era) {
    w.phase = era.isEmpty() ? kRsPhases().first() : era;
    w.phaseFixed = true;
}

void rsWorkingApplyGuess(EventWorkingCopy& w, const QString& year, const QString& mon, const QString& day) {
    w.year = year;
    w.mon = mon;
    w.day = day;
    const QString p = rsPhaseForYmd(year, mon, day);
    if (!p.isEmpty()) w.phase = p;
    if (!w.phaseChoices.contains(w.phase)) w.phaseChoices << w.phase;
}

void rsWorkingChooseTrack(EventWorkingCopy& w, const QString& track) {
    w.track = track.isEmpty() ? kRsTracks().first() : track;
}

// The result of storing the track is ignored: the trimmed name is offered and selected for this
// event in either case, and a name already among the choices is not listed twice.
void rsWorkingAddTrack(EventWorkingCopy& w, const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return;
    (void)rsUserTrackAdd(n);
    if (!w.trackChoices.contains(n)) w.trackChoices << n;
    w.track = n;
}

RsCommitOutcome rsWorkingCommit(EventWorkingCopy& w) {
    RsCommitOutcome out;
    // The checks that can refuse a save come before the first write, so a blank title or a
    // vanished event leaves the store and the working copy as they were.
    if (w.titleKo.trimmed().isEmpty()) {
        out.kind = RsCommitOutcome::Kind::blankTitle;
        return out;
    }
    ResearchStore& store = researchStore();
    // A reload from another device may have replaced the object the editor opened: write into the
    // one the store holds now.
    std::shared_ptr<ResearchEvent> target;
    if (!w.isNew) {
        for (const auto& e : *store.events)
            if (e->id == w.event->id) {
                target = e;
                break;
            }
        if (!target) {
            out.kind = RsCommitOutcome::Kind::gone;
            return out;
        }
    } else {
        target = w.event;
    }
    ResearchEvent& e = *target;

    // A year is guessed only when it is blank and the title or note was edited, so saving another
    // field of an undated event does not date it. This compares with the stored text and must stay
    // above the writes to e.
    if (w.year.trimmed().isEmpty() && (w.titleKo.trimmed() != e.title || w.noteKo != e.note)) {
        const auto guess = rsInferYear({w.titleKo, w.noteKo});
        // A guess with several candidates is dropped. yearShown is filled only when the guess was
        // taken, so the caller can tell the two apart.
        if (guess && guess->hasYear() && guess->unique) {
            w.year = guess->year;
            w.mon = guess->month;
            w.day = guess->day;
            out.yearShown = guess->shown();
        }
    }
    // Runs after the guess, so that a guessed date counts too.
    const QString derived = rsPhaseForYmd(w.year, w.mon, w.day);
    if (!derived.isEmpty()) w.phase = derived;

    e.phase = w.phase;
    e.track = w.track;
    e.year = w.year.trimmed();
    e.mon = w.mon.trimmed();
    e.day = w.day.trimmed();
    e.title = w.titleKo.trimmed();
    e.note = w.noteKo;
    e.setTitleEn(w.titleEn);
    e.setNoteEn(w.noteEn);
    if (w.thirdLang) {
        e.extra[wcKey("title_", *w.thirdLang)] = JsonText::str(w.titleLoc.trimmed());
        e.extra[wcKey("note_", *w.thirdLang)] = JsonText::str(w.noteLoc);
    }
    auto en = nlohmann::ordered_json::array();
    for (const QString& s : w.sourcesEn) en.push_back(JsonText::str(s));
    // Written even when the list is empty, so that deleting the last English source also clears
    // the stored ones.
    e.extra["sourcesEn"] = std::move(en);
    e.setInsight(w.insightKo, w.insightEn);
    if (w.thirdLang) e.extra[wcKey("insight_", *w.thirdLang)] = JsonText::str(w.insightLoc.trimmed());
    e.sources = w.sources;
    e.images = w.images;
    e.videos = w.videos;
    e.links = w.links;
    e.bookIds = w.bookIds;
    e.people = w.people;
    e.places = w.places;
    // The setter runs only on a real difference, so an untouched grade is not written into the
    // event.
    if (w.grade != rsGradeOf(e)) rsSetGrade(e, w.grade);
    if (w.isNew) {
        store.events->append(target);
        // Saved once: a second Save of the inline form edits it in place.
        w.isNew = false;
    }
    // Later comparisons and saves must look at the object just written, which may not be the one
    // the editor opened.
    w.event = target;
    w.initialPhase = w.phase;
    // Its date, track or kind may have changed in place.
    rsNavListForget();
    (void)store.save(QSet<QString>{e.id});
    out.stored = target;
    return out;
}

void rsDeleteEvent(const QString& id) {
    ResearchStore& store = researchStore();
    store.events->removeIf([&](const std::shared_ptr<ResearchEvent>& e) { return e->id == id; });
    // Records the id with the time of deletion in milliseconds. Both this and the removal from the
    // list have to precede save, which stores them.
    store.removed.insert(id, QDateTime::currentMSecsSinceEpoch());
    (void)store.save();
}

const QStringList& rsImageExtensions() {
    static const QStringList ext = {u"png"_qs, u"jpg"_qs, u"jpeg"_qs, u"gif"_qs, u"webp"_qs, u"bmp"_qs};
    return ext;
}

const QStringList& rsVideoExtensions() {
    static const QStringList ext = {u"mp4"_qs, u"mov"_qs, u"webm"_qs, u"mkv"_qs, u"avi"_qs, u"m4v"_qs};
    return ext;
}

// Sorts files into images, videos or sources by extension, ignoring case: "A.JPG" is an image,
// while a name without a dot is a source. URLs that are not local files give an empty path and are
// skipped, as are values of other types.
void rsTakeFiles(EventWorkingCopy& w, const QList<QVariant>& items) {
    static const QSet<QString> imageExt(rsImageExtensions().begin(), rsImageExtensions().end());
    static const QSet<QString> videoExt(rsVideoExtensions().begin(), rsVideoExtensions().end());
    QSet<QString> haveImages(w.images.begin(), w.images.end());
    QSet<QString> haveVideos(w.videos.begin(), w.videos.end());
    QSet<QString> haveSources(w.sources.begin(), w.sources.end());
    for (const QVariant& item : items) {
        QString path;
        if (item.typeId() == QMetaType::QUrl)
            path = item.toUrl().toLocalFile();
        else if (item.typeId() == QMetaType::QString)
            path = item.toString();
        if (path.trimmed().isEmpty()) continue;
        const qsizetype dot = path.lastIndexOf(u'.');
        const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
        QStringList* list = &w.sources;
        QSet<QString>* have = &haveSources;
        if (imageExt.contains(ext)) {
            list = &w.images;
            have = &haveImages;
        } else if (videoExt.contains(ext)) {
            list = &w.videos;
            have = &haveVideos;
        }
        // Compares the exact path with the chosen list only. Inserting it below also catches a
        // file that occurs twice in the same batch.
        if (have->contains(path)) continue;
        have->insert(path);
        list->append(path);
    }
}

namespace {

// Plain digits, the common case, without the trimming and conversion of rsNum.
qint64 navNum(const QString& text, qint64 fallback) {
    const qsizetype n = text.size();
    // Eighteen digits are sure to fit, as the qint64 limit is about 9.2e18, a number of nineteen
    // digits. Empty or longer text is left to rsNum.
    if (n == 0 || n > 18) return rsNum(text, fallback);
    qint64 v = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') return rsNum(text, fallback);
        v = v * 10 + (u - u'0');
    }
    return v;
}

} // namespace

namespace {

// The board's events in date order with what the filters read, kept while the store's data is
// the same: the same events list, as long, under the same stamp of its last read or save. A
// call then only filters. Tracks and kinds are numbered, so a call tests each distinct one once.
struct NavKeys {
    struct Row {
        qint64 y, m, d;
        double t;
        int track, kind;
        std::shared_ptr<ResearchEvent> event;
    };
    // Weak, so the cache does not keep a replaced list alive. The rows do hold their events until
    // the cache is rebuilt or forgotten.
    std::weak_ptr<RsEventList> list;
    qsizetype size = -1;
    quint64 stamp = 0;
    QStringList tracks, kinds;
    std::vector<Row> rows;
};

NavKeys& navKeys() {
    static NavKeys keys;
    return keys;
}

const NavKeys& navKeysNow() {
    NavKeys& k = navKeys();
    const ResearchStore& store = researchStore();
    const std::shared_ptr<RsEventList>& all = store.events;
    // All three must match. A cleared cache has size -1, which no list can have, so it is rebuilt.
    if (k.list.lock() == all && k.size == all->size() && k.stamp == store.lastRawStamp()) return k;
    k = NavKeys{};
    k.list = all;
    k.size = all->size();
    k.stamp = store.lastRawStamp();
    QHash<QString, int> trackNo, kindNo;
    // Gives each distinct name the index of its first appearance: "a", "b", "a" become 0, 1, 0.
    // The indexes point into names, so the order of that list must not change afterwards.
    const auto number = [](QHash<QString, int>& seen, QStringList& names, const QString& name) {
        auto it = seen.constFind(name);
        if (it != seen.cend()) return *it;
        names << name;
        return *seen.insert(name, int(names.size() - 1));
    };
    k.rows.reserve(size_t(all->size()));
    for (const auto& e : *all) {
        double t = 0;
        QString kind = QStringLiteral("event");
        if (!e->extra.empty()) {
            kind = rsKindOf(*e);
            auto it = e->extra.find("timeStart");
            if (it != e->extra.end() && it->is_number()) t = it->get<double>();
        }
        // A year that falls back to 999999 sorts behind ordinary years. A month or day of 0 sorts
        // first, so an event dated only 1592 comes before one in April 1592.
        k.rows.push_back({navNum(e->year, 999999), navNum(e->mon, 0), navNum(e->day, 0), t,
                          number(trackNo, k.tracks, e->track), number(kindNo, k.kinds, kind), e});
    }
    // The stable sort keeps events with the same date and time in the order of the store's list.
    std::stable_sort(k.rows.begin(), k.rows.end(), [](const NavKeys::Row& x, const NavKeys::Row& y) {
        if (x.y != y.y) return x.y < y.y;
        if (x.m != y.m) return x.m < y.m;
        if (x.d != y.d) return x.d < y.d;
        return x.t < y.t;
    });
    return k;
}

} // namespace

// An edit in place leaves the list pointer and length as they were, so the cache has to be dropped
// by hand.
void rsNavListForget() {
    navKeys() = NavKeys{};
}

RsEventList _rsNavList() {
    const NavKeys& k = navKeysNow();
    const auto& off = TavirResearchPageState::rsMvOffG();
    const auto& grades = TavirResearchPageState::rsGradeOn();
    const auto& kinds = TavirResearchPageState::rsKindOn();
    std::vector<char> trackOn(size_t(k.tracks.size())), kindOn(size_t(k.kinds.size()));
    // The two filters work in opposite ways: the track set names what is hidden, the kind set what
    // is shown. An empty track set thus passes everything and an empty kind set nothing.
    for (qsizetype i = 0; i < k.tracks.size(); ++i) trackOn[size_t(i)] = off.isEmpty() || !off.contains(k.tracks[i]);
    for (qsizetype i = 0; i < k.kinds.size(); ++i) kindOn[size_t(i)] = kinds.contains(k.kinds[i]);
    RsEventList out;
    out.reserve(qsizetype(k.rows.size()));
    // The rows are already in date order, so filtering them one by one keeps the result sorted.
    for (const NavKeys::Row& r : k.rows) {
        if (!trackOn[size_t(r.track)] || !kindOn[size_t(r.kind)]) continue;
        // The grade is read each time: the grade chips change it in place.
        if (!grades.isEmpty() && !grades.contains(rsGradeOf(*r.event))) continue;
        out << r.event;
    }
    return out;
}

} // namespace zelvora
