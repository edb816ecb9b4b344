#include "services/records/prayer_collections.h"

#include "models/app_database.h"
#include "repositories/agenda_doc_repository.h"
#include "repositories/scripture_repository.h"
#include "services/records/reflection_tag_service.h"
#include "services/sync/bridge/mw_bridge.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

QString gemId(const RefCard& card) {
    return isoTime(card.at.toLocalTime());
}

void logFailure(const char* step, const std::exception& e) {
    debugLog("PRC", QStringLiteral("%1 failed: error=%2").arg(QLatin1String(step), QString::fromUtf8(e.what())));
}

// The books and bookmarked paragraphs of the workspace, by row id.
struct BookmarkSource {
    QHash<qint64, Book> books;
    QHash<qint64, Paragraph> paragraphs;
};

Json bookmarkEntry(const QString& id, const Book& book, const Paragraph& p, const QString& num,
                   const QString& label) {
    const QString own = ParagraphExtrasService::instance().userNoteOf(p.id).trimmed();
    return Json{{"id", JsonText::str(id)},
                {"code", JsonText::str(book.code)},
                {"book", JsonText::str(book.titleKo.isEmpty() ? book.titleEn : book.titleKo)},
                {"bookEn", JsonText::str(book.titleEn)},
                {"num", JsonText::str(num)},
                {"pid", p.id},
                {"text", JsonText::str(own.isEmpty() ? p.bodyKo : own)},
                {"textEn", JsonText::str(p.bodyEn)},
                {"label", JsonText::str(label)},
                {"at", JsonText::str(isoLocalNow())}};
}

// Every card the reference tray appends becomes a gem.
class GemFromCard : public RefCardListener {
  public:
    void cardAdded(const RefCard& card) override { _gemFromCard(card); }
};

bool prayerCollectionsStarted = false;

} // namespace

void forgetPrayerCollectionsStartForTests() { prayerCollectionsStarted = false; }

QCoro::Task<> initPrayerCollections() {
    if (prayerCollectionsStarted) co_return;
    prayerCollectionsStarted = true;

    for (JsonListStore* store :
         {&gemLibrary(), &bookmarkLibrary(), &myPrayers(), &meditationNotes(), &prayerIntents()})
        store->load();

    static GemFromCard gemFromCard;
    RefTrayService::instance().setCardListener(&gemFromCard);

    try {
        RefTrayService& tray = RefTrayService::instance();
        tray.load();
        bool added = false;
        for (const RefCard& card : tray.cards())
            added = _addGemLocal(card) || added;
        if (added) gemLibrary().save();
    } catch (const std::exception& e) {
        logFailure("tray pass", e);
    }

    // Started, not awaited: the collections are usable before the copy ends.
    (void)syncBookmarkLibrary();
    (void)_migrateNotesToDocs();
}

QString newAgendaDocId(std::optional<qint64> fromMicros) {
    static QSet<QString> handedOut;
    qint64 micros = fromMicros.value_or(nowMicros());
    for (;; ++micros) {
        const QString id = QStringLiteral("ag-") + QString::number(micros);
        if (handedOut.contains(id)) continue;
        if (database().sql().queryOne(QStringLiteral("SELECT 1 FROM agenda_docs WHERE id = ?"), {id})) continue;
        handedOut.insert(id);
        return id;
    }
}

namespace {

// The member that holds the document id an entry was given before its document was written.
constexpr const char* kMovingTo = "movingToDoc";

// The document is in agenda_docs or in its trash.
bool agendaDocStored(const QString& id) {
    Database& sql = database().sql();
    return sql.queryOne(QStringLiteral("SELECT 1 FROM agenda_docs WHERE id = ?"), {id}).has_value() ||
           sql.queryOne(QStringLiteral("SELECT 1 FROM agenda_trash WHERE id = ?"), {id}).has_value();
}

// No document has this id, or the one that has it is of this kind.
bool agendaDocKindFits(const QString& id, const QString& kind) {
    Database& sql = database().sql();
    for (const char* table : {"agenda_docs", "agenda_trash"}) {
        const auto row = sql.queryOne(QStringLiteral("SELECT kind FROM %1 WHERE id = ?").arg(QLatin1String(table)), {id});
        if (row) return row->value(QStringLiteral("kind")).toString() == kind;
    }
    return true;
}

AgendaDoc migratedDoc(const Json& entry, const QString& kind, const QString& id) {
    QString title = JsonText::field(entry, "title").trimmed().isEmpty() ? QString() : JsonText::field(entry, "title");
    if (title.isEmpty()) {
        const Json* at = JsonText::member(entry, "at");
        QDateTime when = at && at->is_string() ? parseIsoTime(JsonText::qstr(at->get<std::string>())) : QDateTime();
        if (!when.isValid()) when = QDateTime::currentDateTime();
        title = prayerDocTitle(kind, when.toLocalTime());
    }
    AgendaDoc doc = AgendaDoc::make(kind, title, id);
    const QString text = JsonText::field(entry, "text");
    if (!text.isEmpty()) doc.deltaKo = MwBridge::plainToDelta(text);
    return doc;
}

} // namespace

QCoro::Task<> _migrateNotesToDocs() {
    try {
        agendaDocRepository().ensureTables();
        ReflectionTagService& tags = reflectTags();
        tags.load();
        const std::pair<JsonListStore*, const char*> lists[] = {{&myPrayers(), "prayer"}, {&meditationNotes(), "meditation"}};
        for (const auto& [store, kindName] : lists) {
            const QString kind = QString::fromLatin1(kindName);
            const QString prefix = kind == QLatin1String("prayer") ? QStringLiteral("pr") : QStringLiteral("med");
            store->load();
            if (store->items().empty()) continue;
            // Every entry learns its document id first, in one save. An entry found with its id
            // already was being moved when a start stopped: its document, when written, is kept as
            // it is (it may have been edited since), never written a second time.
            QSet<QString> resumed;
            bool named = false;
            // The look-ups of thousands of ids in one read of the file, not one each.
            database().sql().transaction([&] {
                for (Json& e : store->items()) {
                    if (!e.is_object()) continue;
                    // Only an id this move could have given counts: one per entry, of a document
                    // of this kind if there is one. Anything else from elsewhere gets a fresh id.
                    const Json* given = JsonText::member(e, kMovingTo);
                    const QString was = given && given->is_string() ? JsonText::qstr(given->get<std::string>()) : QString();
                    if (was.startsWith(QLatin1String("ag-")) && !resumed.contains(was) && agendaDocKindFits(was, kind)) {
                        resumed.insert(was);
                        continue;
                    }
                    e[kMovingTo] = JsonText::str(newAgendaDocId());
                    named = true;
                }
            });
            if (named) store->save();
            const std::vector<Json> entries = store->items();
            // The entries whose documents and topics are stored, in list order. They leave the
            // list in one pass: one by one from its front, each moved every entry after it.
            std::vector<const Json*> moved;
            moved.reserve(entries.size());
            const auto dropMoved = [&] {
                auto& items = store->items();
                size_t next = 0;
                items.erase(std::remove_if(items.begin(), items.end(),
                                           [&](const Json& e) {
                                               if (next == moved.size() || e != *moved[next]) return false;
                                               ++next;
                                               return true;
                                           }),
                            items.end());
                moved.clear();
            };
            try {
                for (const Json& entry : entries) {
                    // What is no record stays in the list rather than being lost.
                    if (!entry.is_object()) continue;
                    const QString id = JsonText::field(entry, kMovingTo);
                    // Each document its own commit, through the tables ensured above: ensured
                    // again for each of thousands, the schema look-ups cost more than the rows.
                    if (!resumed.contains(id) || !agendaDocStored(id))
                        AgendaDocRepository::upsertAll(database().sql(), {migratedDoc(entry, kind, id)});
                    killPoint("prayer.migrate.doc");
                    const QString oldId = JsonText::field(entry, "id");
                    const QString oldKey = prefix + QLatin1Char(':') + oldId;
                    const QStringList topics = oldId.isEmpty() ? QStringList() : tags.tagsOf(oldKey);
                    if (!topics.isEmpty()) {
                        const QString newKey = prefix + QLatin1Char(':') + id;
                        QStringList joined = tags.tagsOf(newKey);
                        for (const QString& t : topics)
                            if (!joined.contains(t)) joined << t;
                        tags.setTags(newKey, joined);
                        tags.setTags(oldKey, {});
                    }
                    moved.push_back(&entry);
                }
            } catch (...) {
                dropMoved();
                throw;
            }
            dropMoved();
            // One save for the list: the ids saved above keep a stop from doubling a document.
            store->save();
            killPoint("prayer.migrate.list");
        }
    } catch (const std::exception& e) {
        logFailure("note migration", e);
    }
    co_return;
}

QCoro::Task<> syncBookmarkLibrary() {
    try {
        JsonListStore& library = bookmarkLibrary();
        library.load();
        const auto bookmarks = ParagraphExtrasService::instance().allBookmarks();
        if (bookmarks.isEmpty()) co_return;

        BookmarkSource src;
        for (const Book& b : ScriptureRepository::instance().getAllBooks())
            src.books.insert(b.id, b);
        QList<qint64> ids;
        ids.reserve(bookmarks.size());
        for (const auto& [pid, label] : bookmarks)
            ids << pid;
        for (const Paragraph& p : ScriptureRepository::instance().getParagraphsByIds(ids))
            src.paragraphs.insert(p.id, p);

        bool changed = false;
        // Read through the const side and edited only where a bookmark brings a change: an
        // unchanged list stays as read, and the next load need not parse it again.
        const std::vector<Json>& items = std::as_const(library).items();
        // Entries by id, the first of equal ids as a linear search finds it: a search per
        // bookmark made each start quadratic in the bookmarks.
        QHash<QString, std::size_t> byId;
        byId.reserve(qsizetype(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto it = items[i].is_object() ? items[i].find("id") : items[i].end();
            if (it == items[i].end() || !it->is_string()) continue;
            const QString id = JsonText::of(*it);
            if (!byId.contains(id)) byId.insert(id, i);
        }
        for (const auto& [pid, label] : bookmarks) {
            const auto p = src.paragraphs.constFind(pid);
            if (p == src.paragraphs.cend()) continue;
            const auto book = src.books.constFind(p->bookId);
            if (book == src.books.cend()) continue;
            const QString num = p->number.value_or(QString()).trimmed();
            const QString id = book->code + QLatin1Char('|') + (num.isEmpty() ? QString::number(p->id) : num);
            const auto found = byId.constFind(id);
            if (found == byId.cend()) {
                byId.insert(id, items.size());
                library.items().push_back(bookmarkEntry(id, *book, *p, num, label));
                changed = true;
            } else if (JsonText::field(items[*found], "label") != label) {
                Json copy = items[*found];
                copy["label"] = JsonText::str(label);
                library.items()[*found] = std::move(copy);
                changed = true;
            }
        }
        if (changed) library.save();
    } catch (const std::exception& e) {
        logFailure("bookmark copy", e);
    }
}

QString prayerDocTitle(const QString& kind, const QDateTime& at) {
    const QString date = ymd(at);
    const bool prayer = kind == QLatin1String("prayer");
    if (L10nService::instance().uiLanguage() == QLatin1String("ko"))
        return (prayer ? QStringLiteral("기도 · ") : QStringLiteral("명상 · ")) + date;
    return L10nService::instance().tF(prayer ? QStringLiteral("Prayer · {0}") : QStringLiteral("Meditation · {0}"),
                                      {date});
}

bool _addGemLocal(const RefCard& card) {
    if (card.text.trimmed().isEmpty()) return false;
    const QString id = gemId(card);
    auto& items = gemLibrary().items();
    const bool known = std::any_of(items.begin(), items.end(), [&](const Json& g) {
        const auto it = g.find("id");
        if (it != g.end() && it->is_string() && JsonText::of(*it) == id) return true;
        return JsonText::field(g, "text") == card.text && JsonText::field(g, "source") == card.source;
    });
    if (known) return false;
    items.push_back(Json{{"id", JsonText::str(id)},
                         {"text", JsonText::str(card.text)},
                         {"textEn", JsonText::str(card.textEn)},
                         {"source", JsonText::str(card.source)},
                         {"fullSource", JsonText::str(card.fullSource)},
                         {"at", JsonText::str(id)},
                         {"origin", "tray"}});
    return true;
}

void _gemFromCard(const RefCard& card) {
    try {
        JsonListStore& gems = gemLibrary();
        gems.load();
        if (_addGemLocal(card)) gems.save();
    } catch (const std::exception& e) {
        logFailure("tray gem", e);
    }
}

bool bookPresent(const QString& code) {
    try {
        const auto books = ScriptureRepository::instance().getAllBooks();
        return std::any_of(books.begin(), books.end(), [&](const Book& b) { return b.code == code; });
    } catch (const std::exception& e) {
        logFailure("book lookup", e);
        return false;
    }
}

namespace {
// The calendar day of a stored "date"; invalid when it does not parse.
QDate intentStart(const Json& intent) {
    const QString text = JsonText::field(intent, "date");
    // The editor writes a bare day; that form is read first, as the calendar asks for every cell.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) return day;
    const QDateTime t = parseIsoTime(text);
    if (t.isValid()) return t.date();
    return QDate::fromString(text.trimmed(), Qt::ISODate);
}

// An intention's start and rule, read once for any number of days.
struct IntentRule {
    QDate start;
    QString repeat;
    explicit IntentRule(const Json& intent) : start(intentStart(intent)), repeat(JsonText::field(intent, "repeat")) {}

    bool dueOn(const QDate& day) const {
        if (!start.isValid() || day < start) return false;
        // A missing rule, "none" and any unknown text all mean the one day.
        if (repeat == QLatin1String("daily")) return true;
        // Calendar days, so a change of daylight-saving time does not shift the week.
        if (repeat == QLatin1String("weekly")) return start.daysTo(day) % 7 == 0;
        if (repeat == QLatin1String("monthly")) return day.day() == start.day();
        return start == day;
    }
};
} // namespace

std::vector<Json> intentsOn(const QDateTime& at) { return intentsOnDays(at.date(), 1).front(); }

std::vector<std::vector<const Json*>> intentsDueOnDays(const QDate& first, int days) {
    std::vector<std::vector<const Json*>> out(size_t(std::max(days, 1)));
    std::vector<QDate> dates;
    dates.reserve(size_t(std::max(days, 0)));
    for (int d = 0; d < days; ++d) dates.push_back(first.addDays(d));
    for (const Json& intent : prayerIntents().items()) {
        const IntentRule rule(intent);
        for (int d = 0; d < days; ++d)
            if (rule.dueOn(dates[size_t(d)])) out[size_t(d)].push_back(&intent);
    }
    return out;
}

std::vector<std::vector<Json>> intentsOnDays(const QDate& first, int days) {
    std::vector<std::vector<Json>> out;
    for (const auto& due : intentsDueOnDays(first, days)) {
        std::vector<Json>& day = out.emplace_back();
        day.reserve(due.size());
        for (const Json* intent : due) day.push_back(*intent);
    }
    return out;
}

QCoro::Task<> toggleIntentDone(Json intent, QDateTime at) {
    if (!intent.is_object()) co_return;
    const auto current = intent.find("done");
    Json done = current != intent.end() && current->is_object() ? *current : Json::object();
    const std::string key = ymd(at).toStdString();
    const auto mark = done.find(key);
    if (mark != done.end() && mark->is_boolean() && mark->get<bool>())
        done.erase(key);
    else
        done[key] = true;
    Json copy = intent;
    copy["done"] = std::move(done);
    prayerIntents().upsert(copy);
}

} // namespace zelvora
