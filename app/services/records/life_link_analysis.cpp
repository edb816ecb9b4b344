/*
 * Builds a report on how a user's own writings relate to the texts they have saved and the
 * searches they have made. The stores are read first into plain lists, one step at a time. A
 * worker then turns those lists into normalised documents and finds, and marks a find as cited by
 * each document that contains one of its probes. Per-area figures are counted from that, and a
 * second worker matches the search history against the same documents. Both sides of each
 * comparison go through linkNorm, so a change to it affects citations and searches alike. A stop
 * request makes the whole build give nothing, not a partial report.
 */
#include "services/records/life_link_analysis.h"

#include "repositories/agenda_doc_repository.h"
#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/research/grid/sr_send_box.h"
#include "services/shell/signal_wait.h"
#include "services/workspace/calendar_snippet_repository.h"
#include "services/writing/my_writings_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <limits>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// The characters the normalisation removes: one list, not a regular expression's "\s", whose
// members differ between engines.
bool linkStripped(char16_t c) {
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
    case 0x0022: case 0x201C: case 0x201D: case 0x2018: case 0x2019: case 0x0027:
    case 0x002E: case 0x002C: case 0x003B: case 0x003A: case 0x0021: case 0x003F:
    case 0x002D: case 0x2014: case 0x2013: case 0x00B7: case 0x2026:
    case 0x0028: case 0x0029: case 0x005B: case 0x005D: case 0x3014: case 0x3015: case 0x300C: case 0x300D:
    case 0x300E: case 0x300F: case 0x003C: case 0x003E:
    case 0x002F: case 0x005C: case 0x002A: case 0x005F: case 0x0023: case 0x0060: case 0x007E:
        return true;
    default:
        // The remaining spaces form one unbroken run, so a range test covers them.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Adds without wrapping. Two numbers overflow only when they have the same sign, so the sign of
// `b` alone tells which limit was passed.
qint64 linkSaturatedAdd(qint64 a, qint64 b) {
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

// Groups searches by month, as in "2024-03". The date's own fields are used, with no change of
// time zone.
QString linkMonthKey(const QDateTime& at) {
    const QDate d = at.date();
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
}

// Collects everything the workers need into `g`, so that they never touch a store. The steps that
// read a store catch its exceptions themselves, except agendaKind, whose caller does; a failing
// store then costs its own step and not the report.
struct LinkBuild {
    LinkGathered g;

    void addRaw(const QString& area, const QString& title, QStringList parts, bool delta, std::optional<QDateTime> at) {
        g.raw << LinkRawDoc{area, title, std::move(parts), delta, std::move(at)};
    }

    void agendaKind(const QString& kind) {
        for (const AgendaDoc& d : agendaDocRepository().byKind(kind)) {
            // The placeholder is only a title; it is not among the parts, so it can never match a
            // probe or a search term.
            const QString title = d.title.trimmed().isEmpty() ? koOrE("(제목 없음)", "(Untitled)") : d.title;
            // An invalid time becomes no time at all, because linkFigures compares any time it is
            // given when looking for an area's latest.
            addRaw(kind, title, {d.deltaKo, d.deltaEn}, true, d.updatedAt.isValid() ? std::optional<QDateTime>(d.updatedAt) : std::nullopt);
        }
    }

    // One note file; false when it cannot be read or decoded, or is over the read cap.
    void note(const MyWritingsEntry& f) {
        QString content;
        try {
            content = MyWritingsService::read(f.path);
        } catch (const std::exception&) {
            return;
        }
        // Bytes that are no UTF-8 decode to replacement characters: such a file is skipped.
        if (content.contains(QChar::ReplacementCharacter)) return;
        // Both separators are tested, so the folder is recognised whichever way the path is
        // written.
        const bool quotes = f.path.contains(QLatin1String("Research/Quotations")) || f.path.contains(QLatin1String("Research\\Quotations"));
        // A file carries no time, so it adds to its area's document count but leaves the area's
        // `lastAt` alone.
        addRaw(quotes ? QStringLiteral("quotes") : QStringLiteral("writing"), f.name, {content}, true, std::nullopt);
    }

    void calendar() {
        try {
            CalendarSnippetRepository& repo = calendarSnippetRepository();
            repo.ensureTables();
            for (const CalendarSnippet& s : repo.all()) {
                // Only the shown title falls back to the location; the parts searched are the
                // title and the two notes.
                const QString title = s.title.trimmed().isEmpty() ? s.location : s.title;
                addRaw(QStringLiteral("calendar"), title, {s.title, s.note, s.noteEn}, false, std::nullopt);
            }
        } catch (const std::exception& e) {
            debugLog("LINK", QStringLiteral("calendar step stopped: error=") + QString::fromUtf8(e.what()));
        }
    }

    void reflections() {
        try {
            for (JsonListStore* store : {&studyBooks(), &studyMeets(), &serviceActs()}) {
                store->load();
                for (const Json& r : store->items()) {
                    if (!r.is_object()) continue;
                    QString text;
                    // Every string field joins the text whatever its key, each ending in a line
                    // break. Numbers, lists and nested objects are left out.
                    for (const auto& [key, value] : r.items())
                        if (value.is_string()) text += JsonText::qstr(value.get_ref<const std::string&>()) + QLatin1Char('\n');
                    QString title;
                    // The first key found settles the title, even when its text is blank: the
                    // later keys are then not tried and the placeholder is used.
                    for (const char* key : {"title", "name", "book"})
                        if (const Json* v = JsonText::member(r, key)) {
                            title = JsonText::of(*v).trimmed();
                            break;
                        }
                    if (title.isEmpty()) title = koOrE("(성찰 기록)", "(Reflection)");
                    // "at" takes precedence over "date" by being there, not by being readable: an
                    // "at" that does not parse leaves the record without a time.
                    const Json* at = JsonText::member(r, "at");
                    addRaw(QStringLiteral("reflect"), title, {text}, false, _dt(at ? at : JsonText::member(r, "date")));
                }
            }
        } catch (const std::exception& e) {
            debugLog("LINK", QStringLiteral("reflection step stopped: error=") + QString::fromUtf8(e.what()));
        }
    }

    // A store's records as they stand; a failed read keeps what was read before it.
    static std::vector<Json> records(JsonListStore& store, const char* step) {
        try {
            store.load();
            // Returned as a copy, so the worker can read the records while the store goes on being
            // used.
            return store.items();
        } catch (const std::exception& e) {
            debugLog("LINK", QStringLiteral("%1 step stopped: error=").arg(QLatin1String(step)) + QString::fromUtf8(e.what()));
            return {};
        }
    }

    void sent() {
        try {
            SrSendBox& box = srSendBox();
            box.load();
            g.sent = box.items();
        } catch (const std::exception& e) {
            debugLog("LINK", QStringLiteral("send box step stopped: error=") + QString::fromUtf8(e.what()));
        }
    }

    void history() {
        try {
            JsonListStore& store = searchHistory();
            store.load();
            g.searches = store.items();
        } catch (const std::exception& e) {
            debugLog("LINK", QStringLiteral("search history step stopped: error=") + QString::fromUtf8(e.what()));
        }
    }
};

// An empty `stop` means that the build cannot be stopped.
bool linkStopped(const LinkBuildStop& stop) { return stop && stop->load(); }

// Characters that case mapping looks through when it decides a final sigma.
bool linkCaseIgnorable(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing: case QChar::Mark_Enclosing: case QChar::Other_Format: case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    // Punctuation that can stand inside a word, such as the apostrophe and the middle dot, is
    // listed by hand, since its category does not set it apart from other punctuation.
    switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x00AD: case 0x00B7: case 0x0387: case 0x05F4: case 0x2018: case 0x2019:
    case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
        return true;
    default:
        return false;
    }
}

bool linkCased(char32_t c) { return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c); }

// Whether the capital sigma at `at` ends a word: a cased letter before it and none after it,
// looking through case-ignorable characters.
bool linkFinalSigma(const QString& text, qsizetype at) {
    // Walks back to the nearest character that is not ignorable; that one alone decides. A
    // surrogate pair is joined first, because half a pair has no case of its own.
    bool before = false;
    for (qsizetype i = at; i > 0;) {
        char32_t c = text.at(--i).unicode();
        if (QChar::isLowSurrogate(c) && i > 0 && text.at(i - 1).isHighSurrogate()) c = QChar::surrogateToUcs4(text.at(--i), QChar(c));
        if (linkCaseIgnorable(c)) continue;
        before = linkCased(c);
        break;
    }
    // A sigma with no cased letter before it, such as one standing alone, is never final.
    if (!before) return false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) c = QChar::surrogateToUcs4(QChar(c), text.at(++i));
        if (linkCaseIgnorable(c)) continue;
        return !linkCased(c);
    }
    // Nothing but ignorable characters followed, so the word ends with the text.
    return true;
}

// Unicode's default lower-casing: Qt's, and the final-sigma rule that Qt leaves out.
QString linkLower(const QString& text) {
    constexpr QChar kSigma(0x03A3);
    // Text without a capital sigma, by far the usual case, needs no splitting.
    if (!text.contains(kSigma)) return text.toLower();
    QString out;
    qsizetype from = 0;
    // The stretches between sigmas are lower-cased on their own and each sigma is written by hand.
    // The rule is asked about the whole text, not the stretch, since it needs the letters on both
    // sides. "ΣΑΣ" gives "σας": the first sigma has nothing before it, the last has a letter
    // before and none after.
    for (qsizetype at = text.indexOf(kSigma); at >= 0; at = text.indexOf(kSigma, at + 1)) {
        out += QStringView(text).mid(from, at - from).toString().toLower();
        out += QChar(linkFinalSigma(text, at) ? 0x03C2 : 0x03C3);
        from = at + 1;
    }
    return out + QStringView(text).mid(from).toString().toLower();
}

} // namespace

// Keys stay in the order in which they were first added. The search is linear, which suits the few
// areas, modes and months counted here.
void LinkCounts::add(const QString& key, qint64 n) {
    for (auto& [k, v] : _entries)
        if (k == key) {
            v = linkSaturatedAdd(v, n);
            return;
        }
    _entries.append({key, n});
}

// A key that was never added reads as zero, the same as one whose counts sum to zero.
qint64 LinkCounts::value(const QString& key) const {
    for (const auto& [k, v] : _entries)
        if (k == key) return v;
    return 0;
}

// The order here is the order of the areas in the report. The keys must equal the area names given
// to addRaw, or linkFigures leaves those documents out of the area figures.
const QStringList& lifeAreas() {
    static const QStringList areas{QStringLiteral("memo"),    QStringLiteral("agenda"),     QStringLiteral("minutes"),
                                   QStringLiteral("prayer"),  QStringLiteral("meditation"), QStringLiteral("writing"),
                                   QStringLiteral("quotes"),  QStringLiteral("calendar"),   QStringLiteral("reflect")};
    return areas;
}

// An unknown key gives a shared empty figure, so the returned reference is valid in either case. A
// reference to a found area lives only as long as the report's list is unchanged.
const AreaStat& LinkReport::area(const QString& key) const {
    for (const AreaStat& a : areas)
        if (a.area == key) return a;
    static const AreaStat none;
    return none;
}

int LinkReport::linkedAreas() const {
    return int(std::count_if(areas.begin(), areas.end(), [](const AreaStat& a) { return a.docs > 0; }));
}

int LinkReport::areasWithCite() const {
    return int(std::count_if(areas.begin(), areas.end(), [](const AreaStat& a) { return a.citedDocs > 0; }));
}

int LinkReport::citedCount() const {
    return int(std::count_if(found.begin(), found.end(), [](const FoundItem& f) { return f.cited(); }));
}

// Reduces a text to what is compared: lower case, without spaces, quotes, brackets or common
// punctuation. "God is love." (1 John 4:8) becomes "godislove1john48", so a quotation is still
// found when it was spaced or punctuated differently.
QString linkNorm(const QString& text) {
    const QString lower = linkLower(text);
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower)
        if (!linkStripped(c.unicode())) out += c;
    return out;
}

QString deltaPlain(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    // Only a text opening with a bracket or brace can be an operation list, so ordinary prose is
    // returned without being parsed.
    if (!trimmed.startsWith(QLatin1Char('[')) && !trimmed.startsWith(QLatin1Char('{'))) return text;
    const Json parsed = JsonText::parse(trimmed);
    // Accepts both a bare list of operations and an object holding it under "ops". Anything else
    // comes back as it was given, so a note that merely begins with a bracket keeps its words.
    const Json* ops = parsed.is_array() ? &parsed : JsonText::member(parsed, "ops");
    if (!ops || !ops->is_array()) return text;
    QString out;
    for (const Json& op : *ops) {
        const Json* insert = JsonText::member(op, "insert");
        // Inserts that are not text, such as an embedded image object, add nothing: "Hi ", an
        // image and "all" give "Hi all".
        if (insert && insert->is_string()) out += JsonText::qstr(insert->get_ref<const std::string&>());
    }
    return out;
}

// Cuts each language version into the pieces looked for in documents; one piece found is enough
// for a citation. Lengths are those of the normalised text. Below 8 units there is no probe, as so
// short a piece would turn up by chance, and from 8 to 23 the whole text is the probe.
QStringList _probesOf(const QString& ko, const QString& en) {
    QStringList out;
    for (const QString& t : {ko, en}) {
        const QString n = linkNorm(t);
        const qsizetype len = n.size();
        if (len < 8) continue;
        if (len < 24) {
            out << n;
            continue;
        }
        // A longer text gives its first 18 units and the 18 around its middle, so a partial
        // quotation can still match. For 40 units the second piece starts at (40 - 18) / 2 = 11
        // and covers 11 to 28.
        out << n.left(18) << n.mid((len - 18) / 2, 18);
    }
    return out;
}

// A missing value and an unreadable one both give no time, so callers can pass a lookup's result
// straight in.
std::optional<QDateTime> _dt(const Json* value) {
    if (!value) return std::nullopt;
    const QDateTime t = parseIsoTime(JsonText::of(*value));
    if (!t.isValid()) return std::nullopt;
    return t;
}

QStringList linkTerms(const QString& query) {
    QStringList out;
    qsizetype from = 0;
    // Runs one step past the last character, so that the final term is closed by the end of the
    // text as the others are by a separator.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool end = i == query.size();
        if (!end) {
            const char16_t c = query.at(i).unicode();
            // Separators are the ASCII, full-width and ideographic commas and the slash. A space
            // is none: "living water, hope" gives "livingwater" and "hope", so words within a term
            // must stand together in that order.
            if (c != u',' && c != 0xFF0C && c != 0x3001 && c != u'/') continue;
        }
        const QString term = linkNorm(query.mid(from, i - from));
        // A single character would match nearly every document, and an empty term would match all
        // of them.
        if (term.size() >= 2) out << term;
        from = i + 1;
    }
    return out;
}

QList<LinkDocPtr> linkMakeDocs(const QList<LinkRawDoc>& raw) {
    QList<LinkDocPtr> docs;
    docs.reserve(raw.size());
    for (const LinkRawDoc& r : raw) {
        QString text;
        for (qsizetype i = 0; i < r.parts.size(); ++i) {
            // The line break keeps the language versions apart in the readable text. linkNorm
            // removes it again, so in `norm` the parts run together.
            if (i) text += QLatin1Char('\n');
            text += r.delta ? deltaPlain(r.parts[i]) : r.parts[i];
        }
        QString norm = linkNorm(text);
        // A document with nothing left to compare is dropped here, so it is missing from the
        // document counts too.
        if (norm.isEmpty()) continue;
        docs << std::make_shared<const LinkDoc>(LinkDoc{r.area, r.title, std::move(text), std::move(norm), r.at});
    }
    return docs;
}

QList<FoundItem> linkMakeFound(const LinkGathered& g) {
    QList<FoundItem> found;
    // Gems come first, then bookmarks, then sent items; the later steps keep this order.
    for (const bool gem : {true, false})
        for (const Json& r : gem ? g.gems : g.bookmarks) {
            const QString text = JsonText::field(r, "text").trimmed();
            if (text.isEmpty()) continue;
            QString title;
            if (gem) {
                title = JsonText::field(r, "source").trimmed();
                // The placeholder was put in `g` beforehand, so the worker need not ask for the
                // interface language.
                if (title.isEmpty()) title = g.noSource;
            } else {
                const QString label = JsonText::field(r, "label").trimmed();
                title = JsonText::field(r, "book") + QStringLiteral(" § ") + JsonText::field(r, "num");
                // A bookmark reads like "Book § 12 · label", or "Book § 12" when its label is
                // blank.
                if (!label.isEmpty()) title += QStringLiteral(" · ") + label;
            }
            found << FoundItem{gem ? QStringLiteral("gem") : QStringLiteral("bookmark"), JsonText::field(r, "id"), title, text, {},
                               _probesOf(text, JsonText::field(r, "textEn"))};
        }
    // The text shown is the Korean one, or the English one when that is blank, while the probes
    // come from both. Unlike the records above, an item with no text is kept; it has no probes and
    // so no citations.
    for (const SrSentItem& s : g.sent)
        found << FoundItem{QStringLiteral("srbox"), s.id, s.title(), s.ko.trimmed().isEmpty() ? s.en : s.ko, {}, _probesOf(s.ko, s.en)};
    return found;
}

bool linkCiteAll(QList<FoundItem>& found, const QList<LinkDocPtr>& docs, const LinkBuildStop& stop) {
    constexpr qsizetype kChunk = 25;
    // Chunks of items are checked side by side, each on its own items; a stop ends every chunk
    // that has not begun.
    FoundItem* items = found.data();
    QList<std::pair<qsizetype, qsizetype>> chunks;
    // Half-open ranges: 60 items give 0 to 25, 25 to 50 and 50 to 60. As they do not overlap, each
    // item is written by one thread only and no lock is needed.
    for (qsizetype from = 0; from < found.size(); from += kChunk) chunks.append({from, std::min(found.size(), from + kChunk)});
    // Blocks until every chunk is done, which keeps the locals captured by reference alive. The
    // documents are only read, and the list of finds must not be resized meanwhile, as the chunks
    // write through its raw pointer.
    QtConcurrent::blockingMap(chunks, [items, &docs, &stop](const std::pair<qsizetype, qsizetype>& chunk) {
        if (linkStopped(stop)) return;
        for (qsizetype i = chunk.first; i < chunk.second; ++i) {
            FoundItem& item = items[i];
            if (item.probes.isEmpty()) continue;
            for (const LinkDocPtr& d : docs) {
                const QStringView norm(d->norm);
                for (const QString& p : item.probes)
                    if (norm.contains(p)) {
                        // Leaving the probe loop here records a document once per find, even when
                        // several probes occur in it.
                        item.citingDocs << d;
                        break;
                    }
            }
        }
    });
    // A stopped check may have skipped chunks, and their finds would look uncited; false tells the
    // caller to discard the list.
    return !linkStopped(stop);
}

// Fills the area figures, so `report.areas` and `report.found` must be complete beforehand and it
// must run once per report, as it adds to the counts already there.
void linkFigures(LinkReport& report, const QList<LinkDocPtr>& docs) {
    const auto areaOf = [&report](const QString& key) -> AreaStat* {
        for (AreaStat& a : report.areas)
            if (a.area == key) return &a;
        return nullptr;
    };
    for (const LinkDocPtr& d : docs) {
        AreaStat* a = areaOf(d->area);
        if (!a) continue;
        ++a->docs;
        // A document without a time is counted but cannot become the area's latest.
        if (d->at && (!a->lastAt || *d->at > *a->lastAt)) a->lastAt = d->at;
    }
    report.docCount = int(docs.size());
    // `cites` counts pairs of find and document, `citedDocs` counts distinct documents: two finds
    // quoted in one memo give 2 and 1. Addresses can serve as identity because the finds share the
    // very objects in `docs`.
    QSet<const LinkDoc*> cited;
    QList<const LinkDoc*> citedOrder;
    for (const FoundItem& f : report.found)
        for (const LinkDocPtr& d : f.citingDocs) {
            if (AreaStat* a = areaOf(d->area)) ++a->cites;
            if (!cited.contains(d.get())) {
                cited.insert(d.get());
                citedOrder << d.get();
            }
        }
    for (const LinkDoc* d : citedOrder)
        if (AreaStat* a = areaOf(d->area)) ++a->citedDocs;
}

bool linkCondenseSearches(LinkReport& report, const std::vector<Json>& entries, const QList<LinkDocPtr>& docs, const LinkBuildStop& stop) {
    constexpr int kChunk = 20;
    for (const Json& e : entries) {
        // Looked at before the first entry and after each 20 kept ones, so a long history can be
        // left midway.
        if (report.searches.size() % kChunk == 0 && linkStopped(stop)) return false;
        const QString q = JsonText::field(e, "q").trimmed();
        if (q.isEmpty()) continue;
        // An entry without a count stands for one search.
        qint64 count = 1;
        if (const Json* c = JsonText::member(e, "count")) {
            // A count that is no number ends the history, as a failed read would.
            if (!c->is_number()) break;
            const std::optional<qint64> whole = JsonText::saturatedInt(*c);
            if (!whole) break;
            count = *whole;
        }
        SearchStat s;
        s.q = q;
        s.mode = JsonText::field(e, "mode", QStringLiteral("word"));
        s.count = count;
        s.at = _dt(JsonText::member(e, "at"));
        s.cat = JsonText::field(e, "cat").trimmed();
        const QStringList terms = linkTerms(q);
        // A query with no usable term matches no document, yet still counts in the totals below.
        if (!terms.isEmpty())
            for (const LinkDocPtr& d : docs) {
                const QStringView norm(d->norm);
                // One matching term is enough, and a document counts once however many of the
                // terms it holds.
                if (std::any_of(terms.begin(), terms.end(), [&](const QString& t) { return norm.contains(t); })) {
                    s.byArea.add(d->area, 1);
                    ++s.docs;
                }
            }
        report.totalSearches = linkSaturatedAdd(report.totalSearches, count);
        report.byMode.add(s.mode, count);
        // A search without a readable time is missing from the months only, so their sum can be
        // below the total.
        if (s.at) report.byMonth.add(linkMonthKey(*s.at), count);
        report.searches << std::move(s);
    }
    // Most frequent first; being stable, the sort leaves equal counts in the order of the history.
    std::stable_sort(report.searches.begin(), report.searches.end(), [](const SearchStat& a, const SearchStat& b) { return a.count > b.count; });
    return !linkStopped(stop);
}

// The parameters are taken by value, so they live in the coroutine's frame and outlast the
// caller's own across each wait. An empty result means the build was stopped; a store that failed
// still gives a report, with less in it.
QCoro::Task<std::optional<LinkReport>> buildLinkReport(std::function<void(const QString&)> onStage, LinkBuildStop stop) {
    const auto stage = [&onStage](const char* ko, const char* en) {
        if (onStage) onStage(koOrE(ko, en));
    };
    // The UI thread only reads the stores, with a turn of the event loop between reads; every
    // text is worked on by a worker.
    const auto turn = [] { return sleepFor(std::chrono::milliseconds(0)); };
    LinkReport report;
    report.at = QDateTime::currentDateTime();
    // Every area gets its row before anything is counted, so one without documents appears with
    // zeros.
    for (const QString& key : lifeAreas()) report.areas << AreaStat{key, 0, 0, 0, std::nullopt};
    LinkBuild build;
    stage("메모·회의록·기도·명상", "Memos · minutes · prayers · meditations");
    try {
        agendaDocRepository().ensureTables();
        // The guard surrounds the whole loop: if one kind fails, the kinds after it are skipped
        // and those already gathered stay.
        for (const char* kind : {"memo", "agenda", "minutes", "prayer", "meditation", "writing"}) {
            build.agendaKind(QString::fromLatin1(kind));
            co_await turn();
        }
    } catch (const std::exception& e) {
        debugLog("LINK", QStringLiteral("agenda step stopped: error=") + QString::fromUtf8(e.what()));
    }
    stage("내 글 파일", "My writing files");
    try {
        const QList<MyWritingsEntry> notes = MyWritingsService::listAllNotes();
        for (qsizetype i = 0; i < notes.size(); ++i) {
            build.note(notes[i]);
            // Lets the event loop run after the 50th, 100th and each further fiftieth file, so
            // that many files do not hold up the interface.
            if (i % 50 == 49) co_await turn();
        }
    } catch (const std::exception& e) {
        debugLog("LINK", QStringLiteral("writings step stopped: error=") + QString::fromUtf8(e.what()));
    }
    co_await turn();
    stage("달력 메모", "Calendar notes");
    build.calendar();
    co_await turn();
    stage("성찰 기록", "Reflections");
    build.reflections();
    co_await turn();
    stage("찾은 것", "Finds");
    build.g.noSource = koOrE("(출처 없음)", "(No source)");
    build.g.gems = LinkBuild::records(gemLibrary(), "gem");
    co_await turn();
    build.g.bookmarks = LinkBuild::records(bookmarkLibrary(), "bookmark");
    build.sent();
    // The first look at `stop`: the gathering above runs through before a request takes effect.
    if (linkStopped(stop)) co_return std::nullopt;

    // The comparing is pure work on what was gathered: a worker does it, checking `stop` between
    // its chunks.
    stage("인용 대조", "Citation check");
    using Checked = std::optional<std::pair<QList<LinkDocPtr>, QList<FoundItem>>>;
    // The gathered data is moved into the worker, not copied. `stop` is captured by value, so the
    // worker holds its own handle to the flag.
    QFuture<Checked> citing = QtConcurrent::run([g = std::move(build.g), stop]() -> Checked {
            QList<LinkDocPtr> docs = linkMakeDocs(g.raw);
            QList<FoundItem> found = linkMakeFound(g);
            if (!linkCiteAll(found, docs, stop)) return std::nullopt;
            return std::pair{std::move(docs), std::move(found)};
        });
    Checked checked = co_await citing;
    if (!checked || linkStopped(stop)) co_return std::nullopt;
    const QList<LinkDocPtr> docs = std::move(checked->first);
    report.found = std::move(checked->second);
    linkFigures(report, docs);

    stage("검색 기록", "Search history");
    // Read only now, so searches made during the citation check are included. The rest of
    // `build.g` was moved away above; only `searches`, set afresh here, may be used from it.
    build.history();
    // The lambda is mutable so that it can fill the report and move it out again. Its copy of
    // `docs` shares the documents themselves, so the finds' pointers still refer to the same
    // objects.
    QFuture<std::optional<LinkReport>> condensing =
        QtConcurrent::run([r = std::move(report), entries = std::move(build.g.searches), docs, stop]() mutable -> std::optional<LinkReport> {
            if (!linkCondenseSearches(r, entries, docs, stop)) return std::nullopt;
            return std::move(r);
        });
    std::optional<LinkReport> done = co_await condensing;
    // Checked once more after the wait, so a stop that came when the worker had just finished
    // still gives nothing.
    if (!done || linkStopped(stop)) co_return std::nullopt;
    co_return done;
}

} // namespace zelvora
