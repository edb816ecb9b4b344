#include "services/packages/wqm_box_service.h"

#include "platform/standard_folders.h"
#include "repositories/scripture_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/packages/package_json.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/reading/wqm_highlight.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QString kHead = QStringLiteral("wqm_box.json");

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
    for (const ZipFileEntry& e : std::as_const(out.entries))
        if (zipEntryLastComponent(e.name) == kHead) head = &e;
    if (head) {
        out.hasHead = true;
        out.head = PackageJson::read(head->bytes);
    }
    return out;
}

[[noreturn]] void badShape(const char* what) {
    throw StateError(L10nService::instance().t(QStringLiteral("boxBadHead"), {{QStringLiteral("error"), QString::fromLatin1(what)}}));
}


// The first local book named by the anchor (code or origin code, then titles), and its paragraph.
std::optional<qint64> resolveAnchor(const Json& item) {
    const QString code = JsonText::field(item, "book");
    const QString num = JsonText::field(item, "num").trimmed();
    if (num.isEmpty()) return std::nullopt;
    auto& repo = ScriptureRepository::instance();
    auto& extras = ParagraphExtrasService::instance();
    const QList<Book> books = repo.getAllBooks();
    const Book* found = nullptr;
    for (const Book& b : books) {
        if (b.code == code || extras.bookOriginCode(b.id) == code) {
            found = &b;
            break;
        }
    }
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
    const std::optional<Paragraph> p = repo.findParagraphByNumber(found->id, num);
    if (!p) return std::nullopt;
    return p->id;
}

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
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString target = QDir(folder).filePath(name);
    // A dangling link counts as taken, so nothing is written where it points.
    auto taken = [](const QString& t) { return QFileInfo::exists(t) || QFileInfo(t).isSymLink(); };
    for (int n = 1; taken(target); ++n) target = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext));
    return target;
}

QString eventKey(const QDate& d, const QString& title) {
    return QStringLiteral("%1-%2-%3|%4").arg(d.year()).arg(d.month()).arg(d.day()).arg(title.trimmed());
}

QDate parseDay(const QString& text) {
    const QDateTime t = parseIsoTime(text);
    if (t.isValid()) return t.date();
    return QDate::fromString(text.trimmed(), Qt::ISODate);
}

WqmBoxCounts importEntries(const LoadedBox& box) {
    const QList<ZipFileEntry>& entries = box.entries;
    if (!box.hasHead) throw StateError(QStringLiteral("not-a-box"));
    if (!box.head.ok())
        throw StateError(L10nService::instance().t(
            QStringLiteral("boxBadHead"), {{QStringLiteral("error"), PackageJson::reason(box.head.fault, box.head.detail)}}));
    const Json& j = box.head.value;
    if (!j.is_object()) badShape("head");
    static const Json noSections = Json::object();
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

    for (const Json& item : section("bookmarks")) {
        if (!item.is_object()) continue;
        const std::optional<qint64> para = resolveAnchor(item);
        if (!para) {
            ++counts.missed;
            continue;
        }
        if (!extras.isBookmarked(*para)) extras.toggleBookmark(*para, JsonText::field(item, "label"));
        ++counts.bm;
    }
    for (const Json& item : section("highlights")) {
        if (!item.is_object()) continue;
        const std::optional<qint64> para = resolveAnchor(item);
        if (!para) {
            ++counts.missed;
            continue;
        }
        if (!JsonText::member(item, "marks")) continue;
        const Json& marks = item["marks"];
        if (!marks.is_array()) badShape("marks");
        for (const Json& m : marks) {
            const std::optional<WqmHighlight> h = WqmHighlight::fromJson(m);
            if (!h || h->q.trimmed().isEmpty()) continue;
            extras.addHighlight(*para, *h);
            ++counts.hl;
        }
    }
    // Contacts and agenda documents have no store in this build: those sections are left out.
    if (const Json& c = section("contacts"); !c.empty())
        debugLog("BOX", QStringLiteral("contacts left out: count=%1").arg(c.size()));
    if (const Json& t = section("tasks"); !t.empty())
        debugLog("BOX", QStringLiteral("tasks left out: count=%1").arg(t.size()));

    if (const Json& events = section("events"); !events.empty()) {
        tavirCalendarRepository().ensureTables();
        QSet<QString> known;
        for (const CommunityEvent& e : tavirCalendarRepository().allEvents()) known.insert(eventKey(e.date.date(), e.title));
        for (const Json& item : events) {
            if (!item.is_object()) continue;
            const QDate day = parseDay(JsonText::field(item, "date"));
            const QString title = JsonText::field(item, "title").trimmed();
            if (!day.isValid() || title.isEmpty() || known.contains(eventKey(day, title))) continue;
            const QString note = JsonText::field(item, "note");
            CommunityEvent ev = CommunityEvent::make(QDateTime(day, QTime(0, 0)), title, note);
            const QString location = JsonText::field(item, "location");
            ev.location = location;
            tavirCalendarRepository().upsertEvent(ev);
            ++counts.ev;
        }
    }
    if (const Json& docs = section("docs"); !docs.empty()) {
        const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents"));
        if (!QDir().mkpath(folder)) throw StateError(L10nService::instance().t(QStringLiteral("boxWriteFailed"), {{QStringLiteral("path"), folder}}));
        for (const Json& item : docs) {
            if (!item.is_object()) continue;
            const QString path = JsonText::field(item, "path");
            const ZipFileEntry* content = nullptr;
            for (const ZipFileEntry& e : entries) {
                if (e.name == path) {
                    content = &e;
                    break;
                }
            }
            if (!content) continue;
            const QString name = safeEntryFileName(JsonText::field(item, "name", path));
            if (name.isEmpty()) continue;
            const QString target = freeTarget(folder, name);
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly) || out.write(content->bytes) != content->bytes.size() || !out.commit())
                throw StateError(L10nService::instance().t(QStringLiteral("boxWriteFailed"), {{QStringLiteral("path"), target}}));
            ++counts.doc;
            if (isMediaName(name)) ++counts.media;
        }
    }
    return counts;
}

} // namespace

QString WqmBoxCounts::text() const {
    return QStringLiteral("bm=%1 hl=%2 ct=%3 ev=%4 tk=%5 doc=%6 missed=%7")
        .arg(bm).arg(hl).arg(ct).arg(ev).arg(tk).arg(doc).arg(missed);
}

WqmBoxService& WqmBoxService::instance() {
    static WqmBoxService s;
    return s;
}

bool WqmBoxService::looksLikeBox(const QString& path) {
    try {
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
    co_return importEntries(loaded);
}

} // namespace zelvora
