/*
 * Imports and exports box files, which are ZIP archives with a JSON head and optional document
 * files. Import reads and parses the archive on a worker, stores the records on the calling
 * thread, then writes the listed documents on a worker again. Export gathers its sections on the
 * calling thread and leaves file reading, zipping and naming to a worker. The workers hand
 * failures back as text, which the service's coroutines turn into a StateError. Parsed entries
 * stay owned by the loaded box, and later steps only point into them.
 */
#include "services/packages/wqm_box_service.h"

#include "platform/standard_folders.h"
#include "repositories/agenda_doc_repository.h"
#include "models/app_database.h"
#include "repositories/contact_repository.h"
#include "repositories/scripture_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/packages/package_json.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/reading/wqm_highlight.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"
#include "util/private_temp.h"
#include "util/safe_copy.h"
#include "util/state_error.h"
#include "services/workspace/database_workspace_service.h"

#include <QCoro/QCoroFuture>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QString kHead = QStringLiteral("wqm_box.json");

// `ok` says only that the archive could be read. The head may still be absent (`hasHead` false) or
// unparsable (`head.ok()` false), and `importEntries` tests both before using it.
struct LoadedBox {
    bool ok = false;
    QString error;
    QList<ZipFileEntry> entries;
    bool hasHead = false;
    JsonReader::Result head;
};

// The archive and its parsed head, on a worker.
LoadedBox loadBox(const QString& path) {
    LoadedBox out;
    try {
        out.entries = readZipFileEntries(path, ZipLimits::box());
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
        return out;
    }
    const ZipFileEntry* head = nullptr;
    // The loop does not stop at a match, so with a head at the top level and another in a
    // subfolder the later entry is used.
    for (const ZipFileEntry& e : std::as_const(out.entries))
        if (zipEntryLastComponent(e.name) == kHead) head = &e;
    if (head) {
        out.hasHead = true;
        out.head = PackageJson::read(head->bytes);
    }
    return out;
}

// Fails the import with a message that carries the name of the member that has the wrong type.
[[noreturn]] void badShape(const char* what) {
    throw StateError(L10nService::instance().t(QStringLiteral("boxBadHead"), {{QStringLiteral("error"), QString::fromLatin1(what)}}));
}


// The local books in library order with their origin codes, read once per import: nothing in an
// import adds or renames a book.
struct BoxBooks {
    QList<Book> books;
    // Runs parallel to `books`: index i in both lists is the same book. The text is empty for a
    // book without an origin code.
    QList<QString> origins;
    // A flag of its own, because an empty library would otherwise be read again for each anchor.
    bool loaded = false;

    void load() {
        if (loaded) return;
        books = ScriptureRepository::instance().getAllBooks();
        auto& extras = ParagraphExtrasService::instance();
        for (const Book& b : std::as_const(books)) origins << extras.bookOriginCode(b.id).value_or(QString());
        loaded = true;
    }
};

// The first local book named by the anchor (code or origin code, then titles), and its paragraph.
std::optional<qint64> resolveAnchor(const Json& item, BoxBooks& local) {
    const QString code = JsonText::field(item, "book");
    const QString num = JsonText::field(item, "num").trimmed();
    if (num.isEmpty()) return std::nullopt;
    local.load();
    const QList<Book>& books = local.books;
    // Codes are tried over the whole library before any title, so a code match on the last book
    // beats a title match on the first. Korean titles come next, then English ones, and blank
    // titles are not compared.
    const Book* found = nullptr;
    for (qsizetype i = 0; i < books.size() && !found; ++i)
        if (books[i].code == code || local.origins[i] == code) found = &books[i];
    const QString ko = JsonText::field(item, "bookTitleKo");
    const QString en = JsonText::field(item, "bookTitleEn");
    for (const Book& b : books) {
        if (found) break;
        if (!ko.isEmpty() && b.titleKo == ko) found = &b;
    }
    for (const Book& b : books) {
        if (found) break;
        if (!en.isEmpty() && b.titleEn == en) found = &b;
    }
    if (!found) return std::nullopt;
    // Only the book found above is searched. When it lacks this number, no other book with the
    // same title is tried and the caller counts the anchor as missed.
    const std::optional<Paragraph> p = ScriptureRepository::instance().findParagraphByNumber(found->id, num);
    if (!p) return std::nullopt;
    return p->id;
}

// Judges by the last extension, without regard to case: "A.JPG" counts as media, while "a.jpg.pdf"
// and a name without a dot do not.
bool isMediaName(const QString& name) {
    static const QStringList exts{QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                  QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".heic"),
                                  QStringLiteral(".heif"), QStringLiteral(".bmp"), QStringLiteral(".mp4"),
                                  QStringLiteral(".mov"), QStringLiteral(".m4v"),  QStringLiteral(".3gp")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && exts.contains(name.mid(dot).toLower());
}

// "a.pdf", then "a_1.pdf", "a_2.pdf" and so on.
QString freeTarget(const QString& folder, const QString& name) {
    // A dot in first place does not start an extension, so a taken ".notes" becomes ".notes_1" and
    // a taken "a.tar.gz" becomes "a.tar_1.gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString target = QDir(folder).filePath(name);
    // A dangling link counts as taken, so nothing is written where it points.
    auto taken = [](const QString& t) { return QFileInfo::exists(t) || QFileInfo(t).isSymLink(); };
    for (int n = 1; taken(target); ++n) target = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext));
    return target;
}

// Identifies an event by day and trimmed title, leaving out the time of day. Month and day have no
// leading zero, so keys are only comparable with keys made here.
QString eventKey(const QDate& d, const QString& title) {
    return QStringLiteral("%1-%2-%3|%4").arg(d.year()).arg(d.month()).arg(d.day()).arg(title.trimmed());
}

QDate parseDay(const QString& text) {
    // A full time is tried first and reduced to its day, then a bare ISO date. Text that fits
    // neither gives an invalid date, which the caller must test.
    const QDateTime t = parseIsoTime(text);
    if (t.isValid()) return t.date();
    return QDate::fromString(text.trimmed(), Qt::ISODate);
}

const QStringList kAgendaKinds{QStringLiteral("agenda"), QStringLiteral("memo"), QStringLiteral("minutes"),
                               QStringLiteral("writing")};

// Display name, first phone and first e-mail, trimmed.
QString contactKey(const Contact& c) {
    // Missing parts leave their separators in place, so a contact with only the name Ann gives
    // "Ann||". Further phones and addresses play no part in spotting a duplicate.
    return c.displayName.trimmed() + QLatin1Char('|') + (c.phones.isEmpty() ? QString() : c.phones.first().value.trimmed()) +
           QLatin1Char('|') + (c.emails.isEmpty() ? QString() : c.emails.first().value.trimmed());
}

// An absent member counts as an empty list, but a member of another type fails through `badShape`.
// The reference points into `item` or at the static empty array, so `item` must outlive it.
const Json& boxList(const Json& item, const char* key) {
    static const Json none = Json::array();
    const Json* v = JsonText::member(item, key);
    if (!v) return none;
    if (!v->is_array()) badShape(key);
    return *v;
}

QList<ContactField> boxFields(const Json& item, const char* key) {
    QList<ContactField> out;
    // Elements that are not objects are passed over, and a field without a type is stored as
    // "other".
    for (const Json& e : boxList(item, key))
        if (e.is_object()) out << ContactField{JsonText::field(e, "type", QStringLiteral("other")), JsonText::field(e, "value")};
    return out;
}

// A document file of the box and the safe name it is written under.
struct BoxFile {
    // Points into the loaded box's entries, so that box must live until the file has been written.
    const ZipFileEntry* content;
    QString name;
};

// Media files are counted in `doc` as well, so `media` is a part of that number and not an
// addition to it.
struct BoxFilesWritten {
    int doc = 0;
    int media = 0;
    QString failedTarget; // empty when every file was written
};

// On a worker: the files are up to hundreds of megabytes of the box's choosing.
BoxFilesWritten writeBoxFiles(const QString& folder, const QList<BoxFile>& files) {
    BoxFilesWritten out;
    for (const BoxFile& f : files) {
        // Chosen only after the previous file is in place. Two box files both named "a.pdf"
        // therefore end up as "a.pdf" and "a_1.pdf".
        const QString target = freeTarget(folder, f.name);
        // Through the journaled copy: a killed import leaves no part of a file in the user's
        // folder that the next start would not remove.
        const QString scratch = QDir(privateTempFolder()).filePath(QStringLiteral("box_doc_%1").arg(nowMicros()));
        QString error;
        {
            // The inner block closes the staged file before it is copied.
            QFile staged(scratch);
            if (!staged.open(QIODevice::WriteOnly) || staged.write(f.content->bytes) != f.content->bytes.size() || !staged.flush())
                error = staged.errorString();
        }
        if (error.isEmpty()) error = copyFileSafely(scratch, target);
        QFile::remove(scratch);
        // The first failure ends the run. Files already written stay in the folder and remain in
        // the counts.
        if (!error.isEmpty()) {
            out.failedTarget = target;
            return out;
        }
        ++out.doc;
        if (isMediaName(f.name)) ++out.media;
    }
    return out;
}

// The records of the box; its document files are only listed in `files`, for writeBoxFiles.
WqmBoxCounts importEntries(const LoadedBox& box, QList<BoxFile>& files) {
    const QList<ZipFileEntry>& entries = box.entries;
    // The head is checked from the outside in: present, parsed, an object, then its sections.
    // Nothing is stored until all of these hold.
    if (!box.hasHead) throw StateError(QStringLiteral("not-a-box"));
    if (!box.head.ok())
        throw StateError(L10nService::instance().t(
            QStringLiteral("boxBadHead"), {{QStringLiteral("error"), PackageJson::reason(box.head.fault, box.head.detail)}}));
    const Json& j = box.head.value;
    if (!j.is_object()) badShape("head");
    static const Json noSections = Json::object();
    // A head without "sections" is accepted as an empty box, while one whose "sections" is not an
    // object is refused.
    const Json* sectionsMember = JsonText::member(j, "sections");
    const Json& sections = sectionsMember ? *sectionsMember : noSections;
    if (!sections.is_object()) badShape("sections");
    // By reference: the sections are parts of the parsed head, never copied.
    auto section = [&sections](const char* name) -> const Json& {
        static const Json none = Json::array();
        const Json* s = JsonText::member(sections, name);
        if (!s) return none;
        if (!s->is_array()) badShape(name);
        return *s;
    };
    WqmBoxCounts counts;
    auto& extras = ParagraphExtrasService::instance();
    BoxBooks books;

    // The marks in one transaction: a commit (and its sync to disk) for each of thousands of rows
    // took most of an import. A bad mark rolls them all back; the service's cache then reads
    // again what the table holds.
    try {
        database().sql().transaction([&] {
            for (const Json& item : section("bookmarks")) {
                if (!item.is_object()) continue;
                const std::optional<qint64> para = resolveAnchor(item, books);
                if (!para) {
                    // An anchor that leads to no local paragraph is counted and left out, and does
                    // not stop the import.
                    ++counts.missed;
                    continue;
                }
                // An existing bookmark is left alone, label included, so importing the same box
                // again does not toggle it. It still adds to `bm`.
                if (!extras.isBookmarked(*para)) extras.toggleBookmark(*para, JsonText::field(item, "label"));
                ++counts.bm;
            }
            for (const Json& item : section("highlights")) {
                if (!item.is_object()) continue;
                const std::optional<qint64> para = resolveAnchor(item, books);
                if (!para) {
                    ++counts.missed;
                    continue;
                }
                // Must come before the lookup below, because reading a missing key from a const
                // JSON object is undefined in nlohmann.
                if (!JsonText::member(item, "marks")) continue;
                const Json& marks = item["marks"];
                // Thrown inside the transaction, so one highlight with malformed marks undoes the
                // bookmarks of this box too.
                if (!marks.is_array()) badShape("marks");
                for (const Json& m : marks) {
                    const std::optional<WqmHighlight> h = WqmHighlight::fromJson(m);
                    // A mark that cannot be read, or whose `q` is blank, is dropped without being
                    // counted.
                    if (!h || h->q.trimmed().isEmpty()) continue;
                    extras.addHighlight(*para, *h);
                    ++counts.hl;
                }
            }
        });
    } catch (...) {
        extras.ensureTableAndReload(database());
        throw;
    }
    if (const Json& contacts = section("contacts"); !contacts.empty()) {
        auto& store = ContactRepository::instance();
        ContactRepository::ensureTables(database().sql());
        store.reload();
        QSet<QString> known;
        // Holds the ids of stored contacts and of those accepted from this box, so that
        // `_freeContactId` avoids both.
        QSet<QString> ids;
        for (const Contact& c : store.contacts()) {
            known.insert(contactKey(c));
            ids.insert(c.id);
        }
        // Read up to the first contact of the wrong shape, then stored in one go: one insert at a
        // time re-sorted the whole store for each, and what came before a bad contact still comes in.
        QList<Contact> fresh;
        std::exception_ptr bad;
        for (const Json& item : contacts) {
            if (!item.is_object()) continue;
            Contact c;
            try {
                c = WqmBoxService::_contactFrom(item);
            } catch (...) {
                bad = std::current_exception();
                break;
            }
            if (c.displayName.trimmed().isEmpty()) continue;
            // Compared by name, first phone and first e-mail. The id cannot serve here, as
            // `_contactFrom` makes a new one on each import.
            if (known.contains(contactKey(c))) {
                ++counts.present;
                continue;
            }
            c.id = WqmBoxService::_freeContactId(c.id, ids);
            ids.insert(c.id);
            fresh << std::move(c);
        }
        if (!fresh.isEmpty()) store.insertContactsBulk(fresh);
        counts.ct += int(fresh.size());
        if (bad) std::rethrow_exception(bad);
    }

    if (const Json& events = section("events"); !events.empty()) {
        tavirCalendarRepository().ensureTables();
        QSet<QString> known;
        // Stored events are reduced to their day, so a box event matches one of the same title at
        // any hour of that day.
        for (const CommunityEvent& e : tavirCalendarRepository().allEvents()) known.insert(eventKey(e.date.date(), e.title));
        for (const Json& item : events) {
            if (!item.is_object()) continue;
            const QDate day = parseDay(JsonText::field(item, "date"));
            const QString title = JsonText::field(item, "title").trimmed();
            // An event needs a readable day and a title. Without them it is skipped and enters no
            // count.
            if (!day.isValid() || title.isEmpty()) continue;
            if (known.contains(eventKey(day, title))) {
                ++counts.present;
                continue;
            }
            const QString note = JsonText::field(item, "note");
            // Stored at midnight of its day: a time of day in the box is not carried over.
            CommunityEvent ev = CommunityEvent::make(QDateTime(day, QTime(0, 0)), title, note);
            const QString location = JsonText::field(item, "location");
            ev.location = location;
            tavirCalendarRepository().upsertEvent(ev);
            ++counts.ev;
        }
    }
    if (const Json& tasks = section("tasks"); !tasks.empty()) {
        auto& agenda = agendaDocRepository();
        agenda.ensureTables();
        // The newest stored document of each title, per kind, read once: reading a kind again for
        // each task made a box of thousands of tasks take minutes.
        QHash<QString, QHash<QString, AgendaDoc>> stored;
        auto storedOf = [&](const QString& kind) -> QHash<QString, AgendaDoc>& {
            // Fills the map for a kind the first time a task of that kind turns up. For repeated
            // titles the first document that `byKind` lists is kept.
            auto it = stored.find(kind);
            if (it != stored.end()) return *it;
            QHash<QString, AgendaDoc> byTitle;
            for (const AgendaDoc& d : agenda.byKind(kind))
                if (!byTitle.contains(d.title)) byTitle.insert(d.title, d);
            return *stored.insert(kind, std::move(byTitle));
        };
        for (const Json& item : tasks) {
            if (!item.is_object()) continue;
            const QString kind = JsonText::field(item, "kind", QStringLiteral("memo"));
            // Only kinds the agenda screens show: never the writing tree's folders or unknown kinds.
            if (!kAgendaKinds.contains(kind)) continue;
            const QString title = JsonText::field(item, "title").trimmed();
            if (title.isEmpty()) continue;
            const Json* ko = JsonText::member(item, "deltaKo");
            const Json* en = JsonText::member(item, "deltaEn");
            // Absent text is allowed and stored as empty, but a delta of another type drops this
            // one task without failing the box.
            if ((ko && !ko->is_string()) || (en && !en->is_string())) continue;
            // A reference into `stored`, so the document added at the end of this round is seen by
            // later tasks. It is fetched anew each round, since inserting another kind may move
            // the maps.
            QHash<QString, AgendaDoc>& byTitle = storedOf(kind);
            std::optional<AgendaDoc> existing;
            if (const auto found = byTitle.constFind(title); found != byTitle.constEnd()) existing = *found;
            if (existing) {
                const QDateTime at = parseIsoTime(JsonText::field(item, "updatedAt"));
                // The stored document wins a tie, and also wins when the box gives no readable
                // time. Stored at 10:00, a box copy of 10:00 counts as present and one of 10:01
                // replaces it.
                if (!at.isValid() || existing->updatedAt >= at) {
                    ++counts.present;
                    continue;
                }
            }
            // Reusing the stored id makes this an update of that document. The empty id is passed
            // for a title that is new within its kind.
            AgendaDoc doc = AgendaDoc::make(kind, title, existing ? existing->id : QString());
            doc.deltaKo = ko ? JsonText::qstr(ko->get<std::string>()) : QString();
            doc.deltaEn = en ? JsonText::qstr(en->get<std::string>()) : QString();
            agenda.upsert(doc);
            // Stamped at the write: a later task of the same title in this box compares with now.
            doc.updatedAt = QDateTime::currentDateTime();
            byTitle.insert(title, doc);
            ++counts.tk;
            // Keeps the kind of the first task that was stored, even when later ones differ.
            if (!counts.kind) counts.kind = kind;
        }
    }
    if (const Json& docs = section("docs"); !docs.empty()) {
        // Maps full entry names to their bytes. For a repeated name the first entry is kept,
        // whereas `loadBox` takes the last matching head.
        QHash<QString, const ZipFileEntry*> byName;
        for (const ZipFileEntry& e : entries)
            if (!byName.contains(e.name)) byName.insert(e.name, &e);
        for (const Json& item : docs) {
            if (!item.is_object()) continue;
            const QString path = JsonText::field(item, "path");
            const ZipFileEntry* content = byName.value(path);
            if (!content) continue;
            // The name comes from the box, so it is reduced to a plain file name before it is
            // joined to a folder. The entry path stands in when no name is given, and an empty
            // outcome skips the file.
            const QString name = safeEntryFileName(JsonText::field(item, "name", path));
            if (name.isEmpty()) continue;
            files << BoxFile{content, name};
        }
    }
    return counts;
}

constexpr int kSnippetLimit = 60;

std::string boxUtf8(const QString& s) {
    return s.toStdString();
}

// The stored time form: milliseconds, three more digits when there are microseconds.
std::string boxTime(const QDateTime& t) {
    // The multiplication turns milliseconds into the microseconds passed to `timeText`. An invalid
    // time becomes empty text, which import treats as no time at all.
    return boxUtf8(t.isValid() ? AgendaDocRepository::timeText(t.toMSecsSinceEpoch() * 1000) : QString());
}

Json eventItem(const CommunityEvent& e) {
    Json o = Json::object();
    // Import does not read this id back: it recognises events by day and title.
    o["id"] = boxUtf8(e.id);
    o["date"] = boxTime(e.date);
    o["title"] = boxUtf8(e.title);
    o["location"] = boxUtf8(e.location.value_or(QString()));
    o["note"] = boxUtf8(e.note.value_or(QString()));
    return o;
}

Json taskItem(const AgendaDoc& d) {
    Json o = Json::object();
    o["id"] = boxUtf8(d.id);
    o["kind"] = boxUtf8(d.kind);
    o["title"] = boxUtf8(d.title);
    o["deltaKo"] = boxUtf8(d.deltaKo);
    o["deltaEn"] = boxUtf8(d.deltaEn);
    // Decides on import whether this task replaces a stored one of the same kind and title. The id
    // above is not consulted there.
    o["updatedAt"] = boxTime(d.updatedAt);
    return o;
}

// "a.pdf" taken gives "a_1.pdf"; that taken too gives "a_1_2.pdf".
QString uniqueEntryName(const QString& baseName, const QSet<QString>& used) {
    QString name = baseName;
    for (int n = 1; used.contains(name); ++n) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        name = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext);
    }
    return name;
}

QString boxExtension(const Json& sections, bool docFilesGiven, const QList<AgendaDoc>& tasks) {
    const QString plain = QStringLiteral(".qrvpkg");
    // Any document path the caller gave forces the general ending, even if that file was then
    // skipped. The special endings are for a box with exactly one section.
    if (docFilesGiven || sections.size() != 1) return plain;
    const std::string only = sections.begin().key();
    if (only == "events") return QStringLiteral(".qrvcpkg");
    if (only != "tasks") return plain;
    QSet<QString> kinds;
    for (const AgendaDoc& d : tasks) kinds.insert(d.kind);
    // Tasks of one kind get ".qrvmpkg" for memos and ".qrvtpkg" for any other kind. A mix of memos
    // and minutes falls back to ".qrvpkg".
    if (kinds.size() != 1) return plain;
    return *kinds.begin() == QLatin1String("memo") ? QStringLiteral(".qrvmpkg") : QStringLiteral(".qrvtpkg");
}

// An empty `path` is the sign of failure that `exportBox` tests, and `error` then holds the text
// for its message.
struct PackedBox {
    QString path;
    QString error;
};

// Writes `bytes` under `base` + `ext` in `folder`, or base(2), base(3) … when taken, never over a
// file: the bytes are saved whole under a work name first, then moved with a rename that refuses
// an existing target, so a file that appears meanwhile only moves the box to the next name.
PackedBox writeNewBox(const QString& folder, const QString& base, const QString& ext, const QByteArray& bytes) {
    const QDir dir(folder);
    // Lies in the destination folder itself, so the later rename does not have to cross from one
    // volume to another.
    const QString work = dir.filePath(QStringLiteral(".box_%1.tmp").arg(nowMicros()));
    {
        QSaveFile f(work);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            return {{}, f.errorString()};
    }
    QString target = dir.filePath(base + ext);
    // The first round tries the bare name and each later one the name set at the end of the round
    // before: "Box", then "Box(2)", then "Box(3)". The bound keeps the search finite.
    for (int n = 2; n < 100000; ++n) {
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            killPoint("box.export.rename");
            if (QFile::rename(work, target)) return {target, {}};
            // Tells the two causes of a refused rename apart. If the target now exists, another
            // file took the name and the search goes on; if not, the rename itself failed and
            // trying more names would not help.
            if (!QFileInfo::exists(target)) {
                QFile::remove(work);
                return {{}, QStringLiteral("rename failed")};
            }
        }
        target = dir.filePath(base + QStringLiteral("(%1)").arg(n) + ext);
    }
    QFile::remove(work);
    return {{}, QStringLiteral("no free name")};
}

// The worker's half: document files, head, archive, file. Answers the path or the failure.
PackedBox packBox(Json sections, QString title, QStringList docFiles, QString folder, QList<AgendaDoc> tasks) {
    // Standard exceptions are turned into error text here, so the caller deals with one form of
    // failure.
    try {
        Json docs = Json::array();
        QSet<QString> used;
        QList<std::pair<QString, QByteArray>> files;
        for (const QString& file : std::as_const(docFiles)) {
            const QFileInfo info(file);
            // A path that is gone or is a folder is left out without an error, but an existing
            // file that cannot be read fails the whole export.
            if (!info.isFile()) continue;
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) return {{}, in.errorString() + QStringLiteral(": ") + file};
            const QByteArray bytes = in.readAll();
            // `readAll` returns whatever it got, even after a read error, so the error state has
            // to be asked for separately.
            if (in.error() != QFileDevice::NoError) return {{}, in.errorString() + QStringLiteral(": ") + file};
            // Two files called "a.pdf" from different folders are stored as "files/a.pdf" and
            // "files/a_1.pdf". Both keep "a.pdf" as their "name", and import numbers them again
            // when it writes them.
            const QString entry = uniqueEntryName(info.fileName(), used);
            used.insert(entry);
            files.append({QStringLiteral("files/") + entry, bytes});
            Json item = Json::object();
            item["path"] = boxUtf8(QStringLiteral("files/") + entry);
            item["name"] = boxUtf8(info.fileName());
            docs.push_back(std::move(item));
        }
        // Added before the extension and default name are worked out, as both depend on which
        // sections exist.
        if (!docs.empty()) sections["docs"] = std::move(docs);

        // This and the default name must be settled before `sections` is moved into the head
        // further down.
        const QString ext = boxExtension(sections, !docFiles.isEmpty(), tasks);
        QString base = title.trimmed();
        if (base.isEmpty()) base = WqmBoxService::_defaultName(sections);
        for (const QChar c : QStringLiteral("\\/:*?\"<>|")) base.replace(c, QLatin1Char('_'));
        base = base.trimmed();

        Json head = Json::object();
        head["type"] = "wqm_box";
        head["version"] = 1;
        head["app"] = "orvendale";
        head["created"] = boxUtf8(AgendaDocRepository::nowText());
        head["title"] = boxUtf8(title.trimmed());
        head["sections"] = std::move(sections);
        const std::string headText = head.dump();

        // libzip writes to a path: the archive is made in the private folder and read back whole.
        const QString scratch = QDir(privateTempFolder()).filePath(QStringLiteral("box_%1.zip").arg(nowMicros()));
        QByteArray archive;
        // Removes the scratch archive on failure too, then passes the exception to the outer
        // handler, which turns it into the error text.
        try {
            const QDateTime now = QDateTime::currentDateTime();
            ZipWriter zip(scratch);
            for (const auto& [name, bytes] : std::as_const(files)) zip.addBytes(name, bytes, 6, now);
            files.clear();
            zip.addBytes(kHead, QByteArray(headText.data(), qsizetype(headText.size())), 6, now);
            zip.close();
            QFile made(scratch);
            if (!made.open(QIODevice::ReadOnly)) throw ZipError(made.errorString());
            archive = made.readAll();
        } catch (...) {
            QFile::remove(scratch);
            throw;
        }
        QFile::remove(scratch);
        // The error text is the folder's path, which tells the user where the box could not go.
        if (!QDir().mkpath(folder)) return {{}, folder};
        return writeNewBox(folder, base, ext, archive);
    } catch (const std::exception& e) {
        return {{}, QString::fromUtf8(e.what())};
    }
}

} // namespace

QString WqmBoxCounts::text() const {
    // A one-line summary of the counts. It leaves out `media`, `present` and `kind`, which the
    // import fills as well.
    return QStringLiteral("bm=%1 hl=%2 ct=%3 ev=%4 tk=%5 doc=%6 missed=%7")
        .arg(bm).arg(hl).arg(ct).arg(ev).arg(tk).arg(doc).arg(missed);
}

WqmBoxService& WqmBoxService::instance() {
    static WqmBoxService s;
    return s;
}

QStringList WqmBoxService::fileEndings() {
    return {QStringLiteral("zip"),     QStringLiteral("qrvpkg"),  QStringLiteral("xrpkg"),
            QStringLiteral("qrvcpkg"), QStringLiteral("qrvtpkg"), QStringLiteral("qrvmpkg")};
}

bool WqmBoxService::looksLikeBox(const QString& path) {
    try {
        // Looks at entry names only and parses nothing, so a true answer does not promise that the
        // import will succeed. A head in a subfolder counts, and an unreadable archive gives
        // false.
        for (const QString& name : zipFileEntryNames(path, ZipLimits::box().maxEntries))
            if (zipEntryLastComponent(name) == kHead) return true;
    } catch (const std::exception&) {
    }
    return false;
}

QCoro::Task<WqmBoxCounts> WqmBoxService::import(QString path) {
    QFuture<LoadedBox> future = QtConcurrent::run(&loadBox, path);
    co_await future;
    // Taken, not copied: a copy of the head would walk it recursively here.
    const LoadedBox loaded = future.takeResult();
    if (!loaded.ok)
        throw StateError(L10nService::instance().t(QStringLiteral("boxUnreadable"), {{QStringLiteral("error"), loaded.error}}));
    QList<BoxFile> files;
    // Runs between the two workers and finishes storing the records before any document is
    // written. If a document then fails, the records already stored stay.
    WqmBoxCounts counts = importEntries(loaded, files);
    // A box without usable documents ends here, so the documents folder is not created for it.
    if (files.isEmpty()) co_return counts;
    const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents"));
    auto failed = [](const QString& path) {
        return StateError(L10nService::instance().t(QStringLiteral("boxWriteFailed"), {{QStringLiteral("path"), path}}));
    };
    if (!QDir().mkpath(folder)) throw failed(folder);
    // `loaded` holds the bytes the files point into until the worker is done.
    QFuture<BoxFilesWritten> writing = QtConcurrent::run(&writeBoxFiles, folder, files);
    co_await writing;
    const BoxFilesWritten written = writing.result();
    counts.doc += written.doc;
    counts.media += written.media;
    // Checked after the counts are added up, but the exception replaces them: a caller sees either
    // the counts or the failed path.
    if (!written.failedTarget.isEmpty()) throw failed(written.failedTarget);
    co_return counts;
}

} // namespace zelvora

namespace zelvora {

QString WqmBoxService::_freeContactId(const QString& id, const QSet<QString>& taken) {
    QString free = id;
    // Numbering starts at 2 and always extends the original id: with "5" and "5-2" taken the
    // result is "5-3".
    for (int n = 2; taken.contains(free); ++n) free = id + QStringLiteral("-%1").arg(n);
    return free;
}

Contact WqmBoxService::_contactFrom(const Json& item) {
    Contact c;
    c.displayName = JsonText::field(item, "displayName");
    // The time and the name go into the digest, so the id differs from one import to the next. An
    // id in the box is not read.
    const QByteArray digest = crypto::sha256((QStringLiteral("ct-") + QString::number(nowMicros()) + QLatin1Char('-') + c.displayName).toUtf8());
    quint64 prefix = 0;
    for (int i = 0; i < 8; ++i) prefix = (prefix << 8) | quint8(digest.at(i));
    // The first eight digest bytes are read as a big-endian number, and the shift drops the lowest
    // bit so that it fits a signed 64-bit integer. Eight bytes of 0xFF give 9223372036854775807.
    c.id = QString::number(prefix >> 1);
    c.englishName = JsonText::field(item, "englishName");
    c.firstName = JsonText::field(item, "firstName");
    c.lastName = JsonText::field(item, "lastName");
    c.organization = JsonText::field(item, "organization");
    c.jobTitle = JsonText::field(item, "jobTitle");
    c.kakaoId = JsonText::field(item, "kakaoId");
    c.note = JsonText::field(item, "note");
    c.country = JsonText::field(item, "birthday");
    c.emails = boxFields(item, "emails");
    c.phones = boxFields(item, "phones");
    c.urls = boxFields(item, "urls");
    for (const Json& e : boxList(item, "addresses")) {
        if (!e.is_object()) continue;
        ContactAddress a;
        a.type = JsonText::field(e, "type", QStringLiteral("home"));
        a.street = JsonText::field(e, "street");
        a.city = JsonText::field(e, "city");
        a.region = JsonText::field(e, "region");
        a.postalCode = JsonText::field(e, "postalCode");
        a.country = JsonText::field(e, "country");
        c.addresses << a;
    }
    return c;
}

// Describes paragraphs by book and number so that another library can find them through
// `resolveAnchor`. Entries follow the order of the ids given, a repeated id gives a repeated
// entry, and ids whose paragraph or book is gone are left out.
Json WqmBoxService::_anchorsFor(const QList<qint64>& paragraphIds, const std::function<Json(qint64)>& extra) {
    Json list = Json::array();
    if (paragraphIds.isEmpty()) return list;
    auto& repo = ScriptureRepository::instance();
    auto& extras = ParagraphExtrasService::instance();
    QHash<qint64, Paragraph> byId;
    for (const Paragraph& p : repo.getParagraphsByIds(paragraphIds)) byId.insert(p.id, p);
    struct BookNames {
        QString code, titleKo, titleEn;
    };
    QHash<qint64, std::optional<BookNames>> books;
    for (qint64 id : paragraphIds) {
        const auto it = byId.constFind(id);
        if (it == byId.constEnd()) continue;
        const Paragraph& p = *it;
        // An absent book is stored as an empty optional, so it is not looked up again for its
        // other paragraphs.
        if (!books.contains(p.bookId)) {
            std::optional<BookNames> names;
            if (const std::optional<Book> b = repo.getBook(p.bookId)) {
                const QString origin = extras.bookOriginCode(b->id).value_or(QString());
                names = BookNames{origin.isEmpty() ? b->code : origin, b->titleKo, b->titleEn};
            }
            books.insert(p.bookId, names);
        }
        const std::optional<BookNames>& book = books[p.bookId];
        if (!book) continue;
        QString snippet = p.bodyKo.trimmed();
        if (snippet.isEmpty()) snippet = p.bodyEn.trimmed();
        Json a = Json::object();
        a["book"] = boxUtf8(book->code);
        a["bookTitleKo"] = boxUtf8(book->titleKo);
        a["bookTitleEn"] = boxUtf8(book->titleEn);
        // May be empty for a paragraph without a number. `resolveAnchor` cannot place such an
        // entry and counts it as missed.
        a["num"] = boxUtf8(p.number.value_or(QString()).trimmed());
        a["snippet"] = boxUtf8(snippet.left(kSnippetLimit));
        if (extra) {
            const Json more = extra(id);
            // Members from `extra` are written last, so one with the same key would replace the
            // anchor's own. A result that is not an object adds nothing.
            if (more.is_object())
                for (auto m = more.begin(); m != more.end(); ++m) a[m.key()] = m.value();
        }
        list.push_back(std::move(a));
    }
    return list;
}

QString WqmBoxService::_defaultName(const Json& sections) {
    // A single section lends its key, so a box of events starts with "QRV_events_". Several
    // sections, or none, give "QRV_box_". The current date follows as eight digits.
    const QString what = sections.is_object() && sections.size() == 1 ? QString::fromStdString(sections.begin().key())
                                                                       : QStringLiteral("box");
    return QStringLiteral("QRV_") + what + QLatin1Char('_') + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

QString WqmBoxService::_outDir() {
    auto& workspaces = DatabaseWorkspaceService::instance();
    // With a workspace active, boxes go to its "exports" folder. Without one they go to the same
    // "Documents" subfolder that import writes to.
    if (workspaces.activeWorkspace()) return workspaces.ensureActiveStorageDirectory(QStringLiteral("exports"));
    const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents"));
    if (!QDir().mkpath(folder))
        throw StateError(L10nService::instance().t(QStringLiteral("boxWriteFailed"), {{QStringLiteral("path"), folder}}));
    return folder;
}

// The parameters are taken by value because the coroutine suspends, and references to the caller's
// objects might not outlive that. Empty lists produce no section, and a box with no section at all
// is still written.
QCoro::Task<QString> WqmBoxService::exportBox(QString title, WqmBoxExportLists lists) {
    auto& extras = ParagraphExtrasService::instance();
    Json sections = Json::object();
    if (!lists.bookmarkParagraphIds.isEmpty())
        sections["bookmarks"] = _anchorsFor(lists.bookmarkParagraphIds, [&extras](qint64 id) {
            Json o = Json::object();
            o["label"] = boxUtf8(extras.bookmarkLabel(id).value_or(QString()));
            return o;
        });
    if (!lists.highlightParagraphIds.isEmpty())
        sections["highlights"] = _anchorsFor(lists.highlightParagraphIds, [&extras](qint64 id) {
            Json marks = Json::array();
            for (const WqmHighlight& h : extras.highlightsOf(id)) marks.push_back(h.toJson());
            Json o = Json::object();
            o["marks"] = std::move(marks);
            return o;
        });
    if (!lists.events.isEmpty()) {
        Json events = Json::array();
        for (const CommunityEvent& e : std::as_const(lists.events)) events.push_back(eventItem(e));
        sections["events"] = std::move(events);
    }
    if (!lists.tasks.isEmpty()) {
        Json tasks = Json::array();
        for (const AgendaDoc& d : std::as_const(lists.tasks)) tasks.push_back(taskItem(d));
        sections["tasks"] = std::move(tasks);
    }
    // Settled before the worker starts, so a folder that cannot be created fails before any
    // packing is done.
    const QString folder = _outDir();
    // The sections are moved to the worker and must not be used here afterwards. The tasks go
    // along only to choose the file ending, as their contents are already in the sections.
    QFuture<PackedBox> packed = QtConcurrent::run(&packBox, std::move(sections), title, lists.docFiles, folder, lists.tasks);
    co_await packed;
    const PackedBox result = packed.result();
    if (result.path.isEmpty())
        throw StateError(L10nService::instance().tr(QStringLiteral("boxExportWriteFailed")) + QStringLiteral(": ") + result.error);
    co_return result.path;
}

} // namespace zelvora
