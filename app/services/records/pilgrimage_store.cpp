/*
 * Holds the journal in plain fields, writes them whole to one JSON file and exchanges them item by
 * item with a synced map. load() fills the fields from the bundled assets and the file, then
 * registers applyRemote() for incoming changes. save() compares the items of _items() with pub and
 * publishes the ones that differ, while applyRemote() compares each remote time with applied and
 * takes over the newer ones. Both maps are stored in the journal as well, so the comparisons hold
 * after a restart. The reading lists stand apart: they query the session database on a worker and
 * share no state with the journal.
 */
#include "services/records/pilgrimage_store.h"
#include "models/app_database.h"
#include "db/stored_utf8.h"

#include "platform/asset_bundle.h"
#include "services/sync/adapters/item_sync.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/library/media_file_kinds.h"
#include "services/shell/shell_opener.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace zelvora {

namespace {

const QString kJournal = QStringLiteral("journal.json");

// Cuts toward zero, so 1500.9 gives 1500 and -2.7 gives -2. Anything but a number throws, as do
// NaN and infinity, which have no integer value.
qint64 truncated(const nlohmann::ordered_json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (!v.is_number()) throw StateError(L10nService::instance().tr(QStringLiteral("pilEntryBadValue")));
    const double d = v.get<double>();
    if (!std::isfinite(d)) throw StateError(L10nService::instance().tr(QStringLiteral("pilEntryBadValue")));
    return qint64(std::trunc(d));
}

// A text that is no time counts as no start instead of throwing, so a bad start does not keep
// _readJournal() from the sections after it.
std::optional<QDateTime> parsedStart(const QString& text) {
    const QDateTime t = parseIsoTime(text);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Both the file and the published "start" item use this one form, so save() compares like with
// like.
QString startText(const QDateTime& t) {
    return isoTime(t.toLocalTime(), 3);
}

// QHash has no fixed order and may differ from run to run. Sorting keeps the file and the order of
// published items steady when nothing has changed.
template <class V> QStringList sortedKeys(const QHash<QString, V>& h) {
    QStringList keys = h.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

PilgrimageStore& PilgrimageStore::instance() {
    static PilgrimageStore s;
    return s;
}

// The number goes up before the signal, so a slot that calls revision() already sees the new one.
void PilgrimageStore::_bump() {
    ++_revision;
    Q_EMIT changed();
}

QList<HolyPlace> PilgrimageStore::all() const {
    return builtIn + custom;
}

namespace {

// Entries by their date, then their creation time; each key is read once, not at every compare.
QList<JEntry> sortedByDate(QList<JEntry> list) {
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) keys.append({list[i].sortKey(), i});
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        // Equal dates fall back to the creation time: sort keys 5, 3, 5 with times 20, 9, 10 give
        // the order second, third, first. Entries equal in both keep the order they had in the
        // list.
        return a.first != b.first ? a.first < b.first : list[a.second].time < list[b.second].time;
    });
    QList<JEntry> out;
    out.reserve(list.size());
    // Each index occurs once in keys, so no entry is moved out twice. The moves have to wait until
    // the sort is over, because its comparison still reads the times from list.
    for (const auto& k : keys) out.append(std::move(list[k.second]));
    return out;
}

} // namespace

QList<JEntry> PilgrimageStore::of(const QString& placeId) const {
    QList<JEntry> out;
    for (const JEntry& e : entries)
        if (e.placeId == placeId) out << e;
    return sortedByDate(std::move(out));
}

std::optional<int> PilgrimageStore::dayOf(const QDate& date) const {
    if (!start) return std::nullopt;
    const QDate first = start->toLocalTime().date();
    // Calendar days between the two local midnights, so a day with a clock change still counts one.
    const qint64 n = first.daysTo(date) + 1;
    // With a start late on 10 May, 10 May is day 1 and 8 July is day 60. 9 May comes to 0 and 9
    // July to 61, and both give none.
    if (n < 1 || n > 60) return std::nullopt;
    return int(n);
}

QString PilgrimageStore::newId() {
    // Entries made within one microsecond would otherwise share an id.
    static qint64 last = 0;
    // Also keeps ids rising when the clock is set back during a run: with last at 500 and the
    // clock at 480, the next id is made from 501.
    last = std::max(nowMicros(), last + 1);
    return QString::number(last, 36);
}

QString PilgrimageStore::exportText() const {
    const L10nService& l10n = L10nService::instance();
    const bool ko = l10n.uiLanguage() == QLatin1String("ko");
    // Korean words are used as they stand; for any other interface language the English text goes
    // through tE().
    const auto pick = [&](const char* k, const char* en) {
        return ko ? QString::fromUtf8(k) : l10n.tE(QString::fromUtf8(en));
    };
    const QString photo = pick("사진", "photo"), video = pick("비디오", "video"), audio = pick("녹음", "audio");
    QString out = pick("나의 순례 및 방문", "My pilgrimage / travel");
    if (start) {
        const QDate d = start->toLocalTime().date();
        // Month and day are not padded: 5 March 2024 is written 2024-3-5.
        out += QStringLiteral(" \u00B7 %1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
    }
    out += QStringLiteral("\n\n");
    // One pass over the entries, not one per place.
    QHash<QString, QList<JEntry>> byPlace;
    for (const JEntry& e : entries) byPlace[e.placeId] << e;
    // Built-in places come first, then the user's own, as all() joins them. An entry whose place
    // id is in neither list does not appear in the text.
    for (const HolyPlace& place : all()) {
        const QList<JEntry> list = sortedByDate(byPlace.value(place.id));
        const bool seen = visited.contains(place.id);
        if (list.isEmpty() && !seen) continue;
        out += QStringLiteral("\u25A0 ") + (ko ? place.nameKo : place.nameEn);
        if (seen) out += QStringLiteral(" \u2713");
        out += QLatin1Char('\n');
        for (const JEntry& e : list) {
            out += QStringLiteral("  ") + e.whenShown();
            if (!e.period.isEmpty()) out += QStringLiteral(" \u00B7 ") + e.period;
            out += QStringLiteral("  ");
            // A null word marks a kind without a label. The QString() branch makes the whole
            // choice a temporary copy, which the reference keeps alive to the end of the loop
            // body.
            const QString& word = e.kind == QLatin1String("photo")   ? photo
                                  : e.kind == QLatin1String("video") ? video
                                  : e.kind == QLatin1String("audio") ? audio
                                                                     : QString();
            if (!word.isNull()) out += QLatin1Char('[') + word + QStringLiteral("] ");
            out += e.text + QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

namespace {

// What the worker read: each cell the stored UTF-8 in one buffer, row after row. Thousands of
// rows made into strings on a worker met fresh pages of the worker's heap at every read, which cost
// more than the read itself; the strings are made on the thread that shows them.
struct PilReadCells {
    QByteArray utf8;
    // Offset and length into utf8, not pointers, so the cells stay right when the buffer grows and
    // moves. Cell i of row r is at r * columns + i.
    std::vector<StoredUtf8> cells;
    // Runs index for index with cells, so that an SQL NULL can come out as a null QString.
    std::vector<bool> nulls;
    int columns = 0;
};

// The size of a query's last read, to make the room of the next one at once rather than by
// doubling, each new block of it fresh pages again.
struct PilReadSizing {
    // Atomic because one read may store a size on its worker while another read of the same query
    // loads it. Relaxed order is enough: the numbers are only hints for reserve(), and a wrong one
    // costs memory or a further allocation, not data.
    std::atomic<qsizetype> bytes{0};
    std::atomic<qsizetype> cells{0};
};

// The SQL text is taken by value because a coroutine's reference parameters can dangle once it
// suspends. `sizing` is a bare pointer that the worker uses, so it has to outlive the read; both
// callers pass a function's static.
QCoro::Task<QList<QStringList>> pilReadRows(QString sql, PilReadSizing* sizing) {
    std::shared_ptr<AppDatabase> db;
    try {
        if (hasSessionDatabase()) db = sessionDatabase();
    } catch (const std::exception&) {
        db.reset();
    }
    if (!db) co_return QList<QStringList>();
    // The captured shared_ptr keeps the database object alive until the worker is done, even if
    // the session lets go of it in the meantime.
    QFuture<PilReadCells> reading = QtConcurrent::run([db, sql, sizing] {
        PilReadCells read;
        read.utf8.reserve(sizing->bytes.load(std::memory_order_relaxed));
        const auto cells = size_t(sizing->cells.load(std::memory_order_relaxed));
        read.cells.reserve(cells);
        read.nulls.reserve(cells);
        qsizetype rows = 0;
        try {
            db->sql().forEach(sql, {}, [&](const SqlCursor& c) {
                // Taken from the first row, so columns stays 0 when the query gives no row. The
                // check after the read relies on that to avoid dividing by zero.
                if (rows++ == 0) read.columns = c.columnCount();
                for (int i = 0; i < read.columns; ++i) {
                    const QByteArrayView bytes = c.utf8(i);
                    // The offset is the buffer's size before this cell's bytes are appended, so
                    // this line has to come before the append.
                    read.cells.push_back(StoredUtf8{read.utf8.size(), bytes.size()});
                    read.nulls.push_back(c.isNull(i));
                    // Grows to at least double: with capacity 1000, 990 bytes used and a cell of
                    // 20, the need is 1010 and the reserve 2000.
                    if (const qsizetype need = read.utf8.size() + bytes.size(); need > read.utf8.capacity())
                        read.utf8.reserve(std::max(need, 2 * read.utf8.capacity()));
                    read.utf8.append(bytes);
                }
            });
        } catch (const std::exception& e) {
            // Caught inside the worker, so the failure does not reach the co_await and the rows
            // read so far are still returned.
            debugLog("PIL", QStringLiteral("reading pick failed: error=%1 rows=%2").arg(QString::fromUtf8(e.what())).arg(rows));
        }
        sizing->bytes.store(read.utf8.size(), std::memory_order_relaxed);
        sizing->cells.store(qsizetype(read.cells.size()), std::memory_order_relaxed);
        return read;
    });
    const PilReadCells read = co_await reading;
    QList<QStringList> rows;
    if (read.columns <= 0) co_return rows;
    const auto columns = size_t(read.columns);
    rows.reserve(qsizetype(read.cells.size() / columns));
    // Takes complete rows only. If a read failed in the middle of a row, say with 10 cells of 4
    // columns, two rows come out and the last two cells are dropped.
    for (size_t at = 0; at + columns <= read.cells.size(); at += columns) {
        QStringList row;
        row.reserve(read.columns);
        for (size_t i = at; i < at + columns; ++i) row << (read.nulls[i] ? QString() : read.cells[i].text(read.utf8));
        rows << std::move(row);
    }
    co_return rows;
}

} // namespace

QCoro::Task<QList<QStringList>> PilgrimageStore::readingBooks() {
    static PilReadSizing sizing;
    return pilReadRows(QStringLiteral(
        "SELECT COALESCE(NULLIF((SELECT v FROM para_extras WHERE k = 'bookcode:' || b.id), ''), b.code) AS code, "
        "b.title_en AS ten, b.title_ko AS tko, b.author AS author FROM books b ORDER BY b.title_ko, b.title_en"), &sizing);
}

// The inner join matches the key "bookmark:12" to the paragraph with id 12, so a bookmark whose
// paragraph is gone drops out. The note is a left join: a paragraph without one stays in the list
// with a null in the fourth column. As above, the column order is what callers rely on.
QCoro::Task<QList<QStringList>> PilgrimageStore::readingBookmarks() {
    static PilReadSizing sizing;
    return pilReadRows(QStringLiteral(
        "SELECT p.number AS num, p.body_en AS en, p.body_ko AS ko2, u.v AS fin, "
        "COALESCE(NULLIF((SELECT v FROM para_extras WHERE k = 'bookcode:' || b.id), ''), b.code) AS code, "
        "b.title_en AS ten, b.title_ko AS tko, x.v AS label FROM para_extras x JOIN paragraphs p ON x.k = 'bookmark:' || p.id "
        "JOIN books b ON b.id = p.book_id LEFT JOIN para_extras u ON u.k = 'userNote:' || p.id "
        "WHERE x.k LIKE 'bookmark:%' ORDER BY b.id, p.order_index"), &sizing);
}

// Names can come from another device's items, so the check decides what may become a path in the
// folder. Until load() has set dir, no name gets a path.
std::optional<QString> PilgrimageStore::fileIn(const QString& name) const {
    if (!dir || !isPlainFileName(name)) return std::nullopt;
    return QDir(*dir).filePath(name);
}

// ---------------------------------------------------------------- load

QCoro::Task<> PilgrimageStore::load() {
    if (loaded) co_return;
    // Set before the work, so that a second call returns at once and does not register the applier
    // or connect the signal again.
    loaded = true;
    _loadPlaces();
    _loadCredits();

    dir = QDir::cleanPath(ShellOpener::documentsFolderOrPlatform()) + QStringLiteral("/pilgrimage");
    if (!QDir().mkpath(*dir)) throw StateError(L10nService::instance().tr(QStringLiteral("pilFolderFailed")) + QStringLiteral(": ") + *dir);

    // Has to come before the applier is registered. applyRemote() judges items by applied and then
    // writes the whole file; run on fields not yet read, it would take old items for new and
    // replace the journal with a nearly empty one.
    _readJournal();
    ItemSync::registerApplier(QStringLiteral("pil"), []() -> QCoro::Task<> {
        co_await PilgrimageStore::instance().applyRemote();
    });
    // An arriving file changes no journal field; the new revision just lets screens look for the
    // file again.
    connect(&MediaSync::arrived(), &MediaArrivals::changed, this, [this](int) { _bump(); });
}

void PilgrimageStore::forgetForTests() {
    // Without this, the connection made by the next load() would be a second one and each arrival
    // would raise the revision twice.
    disconnect(&MediaSync::arrived(), nullptr, this, nullptr);
    builtIn.clear();
    custom.clear();
    entries.clear();
    visited.clear();
    reads.clear();
    cats.clear();
    pub.clear();
    applied.clear();
    seeded = false;
    credits.clear();
    photoIds.clear();
    start.reset();
    dir.reset();
    loaded = false;
    _revision = 0;
    _damaged = false;
    _setAside.reset();
}

void PilgrimageStore::_loadPlaces() {
    try {
        const nlohmann::ordered_json list = JsonText::parse(AssetBundle::loadText(placesAsset));
        if (!list.is_array()) throw StateError(L10nService::instance().tr(QStringLiteral("pilPlaceBadValue")));
        QList<HolyPlace> places;
        for (const auto& j : list)
            places << HolyPlace(j);
        // Assigned only after the whole list was read, so one bad place leaves builtIn as it was,
        // not half filled.
        builtIn = places;
    } catch (const std::exception& e) {
        debugLog("PIL", QStringLiteral("built-in places not read: error=") + QString::fromUtf8(e.what()));
    }
}

void PilgrimageStore::_loadCredits() {
    try {
        const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(creditsAsset);
        if (!bytes) return;
        const nlohmann::ordered_json list = JsonText::parse(QString::fromUtf8(*bytes));
        if (!list.is_array()) return;
        for (const auto& j : list) {
            // Unlike the places, credits are stored as they are read: a bad element ends the loop,
            // and those before it stay in both credits and photoIds.
            if (!j.is_object()) return;
            const QString id = JsonText::of(j.value("id", nlohmann::ordered_json()));
            credits.insert(id, j);
            photoIds.insert(id);
        }
    } catch (const std::exception& e) {
        debugLog("PIL", QStringLiteral("photo credits cut short: error=") + QString::fromUtf8(e.what()));
    }
}

void PilgrimageStore::_readJournal() {
    const QString path = QDir(*dir).filePath(kJournal);
    if (!QFileInfo::exists(path)) return;
    // The keys read before the first fault are kept; the file itself is set aside before anything
    // replaces it, so what could not be read is not lost.
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw StateError(L10nService::instance().tr(QStringLiteral("pilJournalUnreadable")));
        const nlohmann::ordered_json j = JsonText::parse(QString::fromUtf8(file.readAll()));
        if (!j.is_object()) throw StateError(L10nService::instance().tr(QStringLiteral("pilJournalUnreadable")));
        // A missing section counts as empty, while one of the wrong type is a fault: a file
        // without "cats" gives an empty list, but "cats": 5 ends the reading there.
        const auto section = [&j](const char* key, bool array) -> nlohmann::ordered_json {
            const nlohmann::ordered_json* v = JsonText::member(j, key);
            if (!v) return array ? nlohmann::ordered_json::array() : nlohmann::ordered_json::object();
            if (array ? !v->is_array() : !v->is_object()) throw StateError(L10nService::instance().tr(QStringLiteral("pilJournalUnreadable")));
            return *v;
        };

        // Each section is gathered in a local and assigned whole. If the third entry is bad, none
        // of the entries is taken and no later section is read, but sections already assigned
        // stay.
        QList<JEntry> readEntries;
        for (const auto& e : section("entries", true))
            readEntries << JEntry::from(e);
        entries = readEntries;

        if (const nlohmann::ordered_json* v = JsonText::member(j, "visited")) {
            if (v->is_object()) {
                QHash<QString, qint64> seen;
                for (const auto& [k, t] : v->items())
                    seen.insert(JsonText::qstr(k), truncated(t));
                visited = seen;
            } else if (v->is_array()) {
                // An array holds place ids without times, so all of them get the time of this
                // reading. The next write stores them in the object form.
                const qint64 now = nowMs();
                QHash<QString, qint64> seen;
                for (const auto& id : *v)
                    seen.insert(JsonText::of(id), now);
                visited = seen;
            }
        }

        const nlohmann::ordered_json* s = JsonText::member(j, "start");
        start = s ? parsedStart(JsonText::of(*s)) : std::nullopt;

        QList<HolyPlace> readCustom;
        for (const auto& p : section("custom", true))
            readCustom << HolyPlace(p);
        custom = readCustom;

        QHash<QString, QString> readReads;
        // Needs a named copy: section() returns by value, and items() only refers to its object,
        // so calling it on the temporary in the loop head would leave the loop reading a destroyed
        // value. The array loops bind the temporary itself, which keeps it alive.
        const nlohmann::ordered_json readsSection = section("reads", false);
        for (const auto& [k, v] : readsSection.items())
            readReads.insert(JsonText::qstr(k), JsonText::of(v));
        reads = readReads;

        QStringList readCats;
        for (const auto& c : section("cats", true))
            readCats << JsonText::of(c);
        cats = readCats;

        QHash<QString, QString> readPub;
        const nlohmann::ordered_json pubSection = section("pub", false);
        for (const auto& [k, v] : pubSection.items())
            readPub.insert(JsonText::qstr(k), JsonText::of(v));
        pub = readPub;

        QHash<QString, qint64> readApplied;
        const nlohmann::ordered_json appliedSection = section("applied", false);
        for (const auto& [k, v] : appliedSection.items())
            readApplied.insert(JsonText::qstr(k), truncated(v));
        applied = readApplied;

        // A missing value or one that is not a boolean counts as not seeded, so the next
        // applyRemote() tries to seed.
        seeded = j.value("seeded", nlohmann::ordered_json()) == true;
    } catch (const std::exception& e) {
        _damaged = true;
        debugLog("PIL", QStringLiteral("journal read cut short: path=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------- file

nlohmann::ordered_json PilgrimageStore::_fileJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const JEntry& e : entries)
        list.push_back(e.toJson());
    j["entries"] = std::move(list);
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    for (const QString& k : sortedKeys(visited))
        v[k.toStdString()] = visited.value(k);
    j["visited"] = std::move(v);
    j["start"] = start ? nlohmann::ordered_json(startText(*start).toStdString()) : nlohmann::ordered_json();
    nlohmann::ordered_json places = nlohmann::ordered_json::array();
    for (const HolyPlace& p : custom)
        places.push_back(p.toCustomJson());
    j["custom"] = std::move(places);
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    for (const QString& k : sortedKeys(reads))
        r[k.toStdString()] = reads.value(k).toStdString();
    j["reads"] = std::move(r);
    nlohmann::ordered_json c = nlohmann::ordered_json::array();
    for (const QString& name : cats)
        c.push_back(name.toStdString());
    j["cats"] = std::move(c);
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    for (const QString& k : sortedKeys(pub))
        p[k.toStdString()] = pub.value(k).toStdString();
    // pub, applied and seeded are this device's own sync state: they go into the file but not into
    // _items(). If they were lost, save() would publish every item again after a restart and
    // applyRemote() would take over every remote item anew.
    j["pub"] = std::move(p);
    nlohmann::ordered_json a = nlohmann::ordered_json::object();
    for (const QString& k : sortedKeys(applied))
        a[k.toStdString()] = applied.value(k);
    j["applied"] = std::move(a);
    j["seeded"] = seeded;
    return j;
}

void PilgrimageStore::_writeFile() {
    if (!dir) throw StateError(L10nService::instance().tr(QStringLiteral("pilJournalNotLoaded")));
    const QString path = QDir(*dir).filePath(kJournal);
    // Done once per run, because after the first successful write the file on disk is a whole one
    // again. It is a copy, not a rename, so the old journal stays in place if the write below
    // fails.
    if (_damaged && !_setAside && QFileInfo::exists(path)) {
        const QString aside = QDir(*dir).filePath(QStringLiteral("journal.damaged-") +
                                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
                                                  QStringLiteral(".json"));
        // Throwing here stops the write before the unreadable file is replaced. _setAside is still
        // empty then, so the next write tries the copy again.
        if (!QFile::copy(path, aside)) throw StateError(L10nService::instance().tr(QStringLiteral("pilJournalSetAsideFailed")) + QStringLiteral(": ") + aside);
        _setAside = aside;
        debugLog("PIL", QStringLiteral("damaged journal set aside: path=") + aside);
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the
    // way leaves the previous journal whole.
    QSaveFile file(path);
    const QByteArray bytes = JsonText::dump(_fileJson()).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(L10nService::instance().tr(QStringLiteral("pilJournalWriteFailed")) + QStringLiteral(": ") + path);
}

// ---------------------------------------------------------------- items

QList<std::pair<QString, nlohmann::ordered_json>> PilgrimageStore::_items() const {
    // The prefix keeps items of different kinds apart when they share a place id: "v:rome" is the
    // visit and "r:rome" the reading. _applyItem() splits the same keys, so a new kind or prefix
    // has to be added in both.
    QList<std::pair<QString, nlohmann::ordered_json>> out;
    for (const JEntry& e : entries)
        out.append({QStringLiteral("e:") + e.id, e.toJson()});
    for (const QString& k : sortedKeys(visited))
        out.append({QStringLiteral("v:") + k, nlohmann::ordered_json(visited.value(k))});
    for (const HolyPlace& p : custom)
        out.append({QStringLiteral("p:") + p.id, p.toCustomJson()});
    for (const QString& k : sortedKeys(reads))
        out.append({QStringLiteral("r:") + k, nlohmann::ordered_json(reads.value(k).toStdString())});
    nlohmann::ordered_json c = nlohmann::ordered_json::array();
    for (const QString& name : cats)
        c.push_back(name.toStdString());
    // "cats" and "start" are listed even when empty, so clearing them goes out as a new value. For
    // the other kinds, a key missing from this list is what save() publishes as a deletion.
    out.append({QStringLiteral("cats"), c});
    out.append({QStringLiteral("start"),
                start ? nlohmann::ordered_json(startText(*start).toStdString()) : nlohmann::ordered_json()});
    return out;
}

QCoro::Task<> PilgrimageStore::save() {
    ItemSync::Changes changes;
    QSet<QString> keys;
    for (const auto& [key, value] : _items()) {
        keys.insert(key);
        const QString text = JsonText::dump(value);
        if (pub.contains(key) && pub.value(key) == text) continue;
        nlohmann::ordered_json wrapped = nlohmann::ordered_json::object();
        wrapped["v"] = value;
        changes.emplace_back(key, std::move(wrapped));
        pub.insert(key, text);
    }
    // A key known to pub but no longer among the items was removed here, and goes out without a
    // value as a deletion. sortedKeys() returns a list of its own, so pub can shrink inside the
    // loop.
    for (const QString& key : sortedKeys(pub)) {
        if (keys.contains(key)) continue;
        changes.emplace_back(key, std::nullopt);
        pub.remove(key);
    }
    // The journal reaches the disk before anything goes out: if this throws, nothing has been
    // published.
    _writeFile();
    if (!changes.empty()) {
        const qint64 stamp = ItemSync::publish(syncKey, changes);
        if (stamp > 0) {
            // Recording the time of our own publish makes applyRemote() skip these items when it
            // meets them in the map. The second write keeps those times for the next run.
            for (const auto& change : changes)
                applied.insert(change.first, stamp);
            _writeFile();
        }
    }
    co_return;
}

// Takes over one remote item and adds the media files it names to `wanted`. It uses dir without a
// check, so the caller has to make sure it is set.
void PilgrimageStore::_applyItem(const QString& key, const nlohmann::ordered_json& item, qint64 ts,
                                 QSet<QString>& wanted) {
    const bool del = item.value("del", nlohmann::ordered_json()) == true;
    const nlohmann::ordered_json v = item.value("v", nlohmann::ordered_json());
    if (key.startsWith(QLatin1String("e:"))) {
        const QString id = key.mid(2);
        // Old file names are noted before the entry is removed and dealt with only after its new
        // version is in. An edit that changes just the text thus keeps its photo, since the new
        // entry still names that file.
        QStringList oldFiles;
        for (const JEntry& e : std::as_const(entries))
            if (e.id == id && e.file) oldFiles << *e.file;
        entries.removeIf([&id](const JEntry& e) { return e.id == id; });
        if (!del && v.is_object()) {
            const JEntry e = JEntry::from(v);
            entries.append(e);
            if (e.file && isPlainFileName(*e.file)) wanted.insert(*e.file);
        }
        for (const QString& name : std::as_const(oldFiles)) {
            if (!isPlainFileName(name)) continue;
            if (std::any_of(entries.cbegin(), entries.cend(), [&name](const JEntry& e) { return e.file == name; }))
                continue;
            QFile::remove(QDir(*dir).filePath(name));
        }
    } else if (key.startsWith(QLatin1String("v:"))) {
        const QString id = key.mid(2);
        // A value that is not a number is treated like a deletion and removes the visit.
        if (!del && v.is_number()) visited.insert(id, truncated(v));
        else visited.remove(id);
    } else if (key.startsWith(QLatin1String("p:"))) {
        const QString id = key.mid(2);
        custom.removeIf([&id](const HolyPlace& p) { return p.id == id; });
        if (!del && v.is_object()) {
            const HolyPlace p(v);
            // A replaced place goes to the end of custom, so its position in all() and in the
            // exported text can change.
            custom.append(p);
            if (isPlainFileName(p.cover)) wanted.insert(p.cover);
        }
    } else if (key.startsWith(QLatin1String("r:"))) {
        const QString id = key.mid(2);
        if (del || v.is_null()) reads.remove(id);
        else reads.insert(id, JsonText::of(v));
    } else if (key == QLatin1String("cats")) {
        QStringList next;
        if (v.is_array())
            for (const auto& c : v)
                next << JsonText::of(c);
        // The list is replaced whole, not merged; a deletion, or a value that is no array, leaves
        // it empty.
        cats = next;
    } else if (key == QLatin1String("start")) {
        start = v.is_null() ? std::nullopt : parsedStart(JsonText::of(v));
    }
    // Reached only when nothing above threw, so a skipped item keeps its old time and is tried
    // again at the next run.
    applied.insert(key, ts);
    // pub gets the text just taken over, so save() does not send it back as long as _items()
    // yields the same text. For a deletion the key leaves pub, or save() would publish that
    // deletion again.
    if (del) pub.remove(key);
    else pub.insert(key, JsonText::dump(v));
}

QCoro::Task<> PilgrimageStore::applyRemote() {
    if (!dir || !ItemSync::ready()) co_return;
    const nlohmann::ordered_json remote = ItemSync::read(syncKey);
    QSet<QString> wanted;
    int count = 0;
    for (const auto& [k, item] : remote.items()) {
        const QString key = JsonText::qstr(k);
        qint64 ts = 0;
        if (const nlohmann::ordered_json* t = JsonText::member(item, "ts")) ts = truncated(*t);
        // With 200 in applied, an item of time 200 or 150 is skipped and one of 201 is taken. An
        // item without "ts" counts as 0 and is not taken over.
        if (ts <= applied.value(key, 0)) continue;
        // One unreadable item is logged and passed over; the rest are still applied.
        try {
            _applyItem(key, item, ts, wanted);
            ++count;
        } catch (const std::exception& e) {
            debugLog("PIL", QStringLiteral("remote item skipped: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
        }
    }
    // One write and one signal serve the whole batch, and neither happens when nothing was taken
    // over.
    if (count > 0) {
        _writeFile();
        _bump();
    }
    // Goes through all entries and places, not just those applied now, so a file that did not
    // arrive after an earlier run is asked for again.
    for (const JEntry& e : std::as_const(entries))
        if (e.file && isPlainFileName(*e.file)) wanted.insert(*e.file);
    for (const HolyPlace& p : std::as_const(custom))
        if (isPlainFileName(p.cover)) wanted.insert(p.cover);
    QStringList names = wanted.values();
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names))
        _want(name);
    // Comes last, after the remote items were taken over, so that seeding adds just what the map
    // lacks.
    if (!seeded) _seedLocal(remote);
}

// Publishes the items this device held before its first sync. It works on the same `remote` that
// applyRemote() has just applied.
void PilgrimageStore::_seedLocal(const nlohmann::ordered_json& remote) {
    seeded = true;
    ItemSync::Changes changes;
    for (const auto& [key, value] : _items()) {
        // A key already in the map is left to the remote version, even if that is a deletion, so a
        // removed item does not come back. An unset start and an empty cats have nothing to share.
        if (remote.contains(key.toStdString()) || pub.contains(key) || value.is_null() ||
            (value.is_array() && value.empty()))
            continue;
        nlohmann::ordered_json wrapped = nlohmann::ordered_json::object();
        wrapped["v"] = value;
        changes.emplace_back(key, std::move(wrapped));
        pub.insert(key, JsonText::dump(value));
    }
    if (!changes.empty()) {
        const qint64 stamp = ItemSync::publish(syncKey, changes);
        for (const auto& change : changes) {
            if (stamp > 0) {
                applied.insert(change.first, stamp);
            } else {
                // Taken back because nothing was published: left in pub, the key would be passed
                // over by the next seeding and its text would look already sent to save().
                pub.remove(change.first);
            }
        }
        // Lets the next applyRemote() try the seeding again.
        if (stamp <= 0) seeded = false;
    }
    // Written even when there was nothing to publish, so that the seeded flag lasts beyond this
    // run.
    _writeFile();
}

void PilgrimageStore::_want(const QString& name) {
    const std::optional<QString> path = fileIn(name);
    // A file that is already there is not asked for, which lets applyRemote() pass every name at
    // each run.
    if (!path || QFileInfo::exists(*path)) return;
    // Without a queue the request is dropped; the next applyRemote() makes it again.
    if (const std::shared_ptr<MissingFileQueue> queue = MediaSync::store())
        queue->addMissingFile(QStringLiteral("pil"), name);
}

} // namespace zelvora
