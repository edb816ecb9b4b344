/*
 * Builds the document-location guide of the active workspace and judges whether a stored one still
 * fits. An update reloads the folder tree and turns it, with titles, file paths and localised
 * texts, into one JSON snapshot; a worker gets only that snapshot and the font bytes and lays out
 * the PDF. After the worker is done the PDF and then the snapshot are written. The stored snapshot
 * later answers the currency check through its version, workspace id and root ids, and the links
 * printed in the PDF are read back here into folder and placement ids.
 */
#include "services/library/doc_location_service.h"

#include "models/app_database.h"
#include "platform/font_asset.h"
#include "repositories/library_tree_repository.h"
#include "services/workspace/database_workspace_service.h"
#include "services/library/guide_builder.h"
#include "services/library/guide_text.h"
#include "services/settings/l10n_service.h"
#include "util/whole_file.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A snapshot far larger than any library makes is not read.
constexpr qint64 kMaxSnapshotBytes = 64LL * 1024 * 1024;

// A function-local static exists from its first use, whatever the order of static initialisation.
// It stays empty until a test sets a source.
DocLocationService::FontSource& fontSource() {
    static DocLocationService::FontSource source;
    return source;
}

// nlohmann::json keeps its strings as UTF-8 std::string, so each QString passes through here on
// its way into the snapshot.
std::string utf8(const QString& s) {
    return s.toStdString();
}

bool uiKo() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

// writeWholeFile reports a failure as a non-empty text. Turning it into an exception makes
// update() stop before it writes the next file.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    const QString error = writeWholeFile(path, bytes, "guide.file");
    if (!error.isEmpty())
        throw StateError(L10nService::instance().t(QStringLiteral("locWriteFailed"),
                                                   {{QStringLiteral("path"), path}, {QStringLiteral("error"), error}}));
}

// An exception on the worker is carried back as text; when error is not empty, the output is left
// unread.
struct WorkerResult {
    GuideBuilder::Output output;
    QString error;
};

} // namespace

// --- the view request -------------------------------------------------------------------------

void DocGuideViewRequest::set(const std::optional<QString>& value) {
    // An equal value is silent. Publishing a path over itself therefore emits twice, first with
    // none and then with the path, so a listener must cope with none.
    if (_value == value) return;
    _value = value;
    emit changed();
}

DocGuideViewRequest& docGuideViewRequest() {
    static DocGuideViewRequest request;
    return request;
}

// --- the service ------------------------------------------------------------------------------

DocLocationService& DocLocationService::instance() {
    static DocLocationService service;
    return service;
}

DocLocationService& docLocationService() {
    return DocLocationService::instance();
}

void DocLocationService::setFontSourceForTests(FontSource source) {
    fontSource() = std::move(source);
}

QByteArray DocLocationService::guideFont(const QString& fileName) {
    // A set source replaces the whole lookup, failure included: what it returns or throws goes
    // straight to the caller, and loadFontFile is not tried after it.
    if (fontSource()) return fontSource()(fileName);
    if (auto bytes = loadFontFile(fileName)) return *bytes;
    throw StateError(L10nService::instance().t(QStringLiteral("locFontMissing"), {{QStringLiteral("name"), fileName}}));
}

QString DocLocationService::_dir() {
    return DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("guides"));
}

QString DocLocationService::snapshotPath() {
    return QDir(_dir()).filePath(snapshotFileName);
}

QString DocLocationService::guidePath() {
    return QDir(_dir()).filePath(guideFileName);
}

bool DocLocationService::_switching() const {
    return DatabaseWorkspaceService::instance().busy();
}

int DocLocationService::docCount() const {
    // The set counts a book placed in three folders once.
    QSet<qint64> books;
    for (const LibraryBookLink& l : LibraryTreeRepository::instance().bookLinks()) books.insert(l.bookId);
    return int(books.size());
}

// Outside the Korean UI a title with Hangul syllables is replaced: the two known names get their
// translation, any other gives an empty text, for which the guide's header card prints its own
// default title.
QString DocLocationService::_dbLabel(const QString& title) {
    auto& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko")) return title;
    bool hangul = false;
    for (const QChar c : title)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) hangul = true;
    if (!hangul) return title;
    // Trimmed for the comparison only; a title that is returned as it stands keeps its spaces.
    const QString key = title.trimmed();
    if (key == QStringLiteral("타비르 경전")) return l10n.tE(QStringLiteral("Tavir Writings"));
    if (key == QStringLiteral("내 서재")) return l10n.tE(QStringLiteral("My library"));
    return {};
}

// The date must be valid: the month table is read at month() - 1, so month 3 takes entry 2,
// "March", and an invalid QDate has month 0.
QString DocLocationService::guideDate(const QDate& date) {
    if (uiKo()) return QStringLiteral("%1년 %2월 %3일").arg(date.year()).arg(date.month()).arg(date.day());
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(L10nService::instance().tE(QString::fromLatin1(months[date.month() - 1])))
        .arg(date.year());
}

// The caller's function wins even with an empty title. Without its answer the stored title in the
// UI language is used, and the other language's when that one is blank.
QString DocLocationService::_folderTitle(const LibraryNode& node, bool ko) const {
    if (folderTitleFn)
        if (auto title = folderTitleFn(node)) return *title;
    const QString& first = ko ? node.titleKo : node.titleEn;
    const QString& second = ko ? node.titleEn : node.titleKo;
    return first.trimmed().isEmpty() ? second : first;
}

// --- snapshot ---------------------------------------------------------------------------------

nlohmann::ordered_json DocLocationService::_snapshot() {
    // Everything the worker will need is gathered here as plain values. The tree is read as the
    // repository has it loaded, which is why update() reloads it just before.
    auto& tree = LibraryTreeRepository::instance();
    auto& workspaces = DatabaseWorkspaceService::instance();
    const QList<Book> books = database().getAllBooks();
    const bool ko = uiKo();

    QHash<qint64, QString> bookTitles;
    Json paths = Json::object();
    for (const Book& b : books) {
        const QString& first = ko ? b.titleKo : b.titleEn;
        const QString& second = ko ? b.titleEn : b.titleKo;
        bookTitles.insert(b.id, first.trimmed().isEmpty() ? second : first);
        const QString stored = b.pdfPath.value_or(QString()).trimmed();
        // Each book gets an entry, keyed by its id as text (42 becomes "42"), the form
        // GuideBuilder::_pathOf() looks up. A book without a file gets an empty path and is not
        // sent through the resolver.
        paths[std::to_string(b.id)] = utf8(stored.isEmpty() ? QString() : workspaces.resolveWorkspaceFile(stored));
    }

    std::optional<LibraryNode> scope;
    // An id that nodeById() does not find leaves the scope empty, and the guide then covers the
    // whole library, as it does for none or the root id.
    if (scopeFolderId && *scopeFolderId != LibraryTreeRepository::rootId) scope = tree.nodeById(*scopeFolderId);

    Json nodes = Json::object();
    QSet<QString> visited;
    // Writes one entry per folder under its id: "t" the title, "c" the child ids, "l" the
    // placements. A std::function is used because the lambda has to call itself by name.
    std::function<void(const LibraryNode&)> visit = [&](const LibraryNode& node) {
        // The tree's cycles are repaired at every switch; a folder met twice is still left alone.
        if (visited.contains(node.id)) return;
        visited.insert(node.id);
        QList<LibraryNode> children;
        // The trash is taken out of the child list before "c" is written, so no walk of the
        // builder can reach it and its documents stay out of the counts.
        for (const LibraryNode& c : tree.childrenOf(node.id))
            if (c.id != LibraryTreeRepository::trashId) children.append(c);
        Json entry = Json::object();
        entry["t"] = utf8(_folderTitle(node, ko));
        Json c = Json::array();
        for (const LibraryNode& child : children) c.push_back(utf8(child.id));
        entry["c"] = c;
        Json l = Json::array();
        for (const LibraryBookLink& link : tree.linksOf(node.id)) {
            const auto title = bookTitles.constFind(link.bookId);
            // A placement whose book is no longer in the database is left out, so the builder
            // neither counts nor lists it.
            if (title == bookTitles.cend()) continue;
            const QString alias = link.aliasTitle.value_or(QString()).trimmed();
            // The builder reads these three by position: book id, shown title, placement id. A
            // non-blank alias takes the place of the book's title, so book 7 with alias "Notes"
            // starts with 7, "Notes".
            l.push_back(Json::array({link.bookId, utf8(alias.isEmpty() ? *title : alias), utf8(link.id)}));
        }
        entry["l"] = l;
        nodes[utf8(node.id)] = entry;
        for (const LibraryNode& child : children) visit(child);
    };

    Json roots = Json::array();
    if (!scope) {
        for (const LibraryNode& child : tree.childrenOf(LibraryTreeRepository::rootId)) {
            if (child.id == LibraryTreeRepository::trashId) continue;
            if (!excludedRootIds.contains(child.id)) roots.push_back(utf8(child.id));
            visit(child);
        }
    } else {
        // The chosen folder itself is the single root here, and excludedRootIds is not asked.
        roots.push_back(utf8(scope->id));
        visit(*scope);
    }

    // The texts travel inside the snapshot, so the worker needs no localisation service. The
    // "locKind_" names are put together at run time in the builder, so a search for the full key
    // does not show their use.
    static const char* const keys[] = {
        "locInternal",   "locTitle",         "locAsOf",      "locHeadline",    "locSub",        "locStartTitle",
        "locStart1",     "locStart2",        "locStart3",    "locByType",      "locType",       "locCount",
        "locTotalSize",  "locToc",           "locFolder",    "locDocs",        "locSubfolders", "locHave",
        "locEmpty",      "locSectionLine",   "locOpenFirst", "locSubfolderTree", "locDocList",  "locDoc",
        "locSize",       "locModified",      "locSubPath",   "sidebarUserLibrary", "locKind_pdf", "locKind_image",
        "locKind_doc",   "locKind_sheet",    "locKind_slide", "locKind_media", "locKind_other", "locKind_text",
    };
    Json texts = Json::object();
    for (const char* key : keys) texts[key] = utf8(L10nService::instance().tr(QString::fromLatin1(key)));

    const auto active = workspaces.activeWorkspace();
    // Read once, so that the date and the stamp cannot fall on two sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    Json s = Json::object();
    // Raising snapshotVersion makes isCurrent() refuse the guides stored with a lower number.
    s["ver"] = snapshotVersion;
    s["date"] = utf8(guideDate(now.date()));
    s["stamp"] = utf8(now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    s["db"] = utf8(active ? _dbLabel(active->title()) : QString());
    s["dbId"] = utf8(active ? active->id() : QString());
    s["app"] = "Zelvora";
    s["roots"] = roots;
    s["scope"] = utf8(scope ? _folderTitle(*scope, ko) : QString());
    s["ko"] = ko;
    s["nodes"] = nodes;
    s["paths"] = paths;
    s["L"] = texts;
    return s;
}

// --- update -----------------------------------------------------------------------------------

QCoro::Task<DocLocationResult> DocLocationService::update() {
    // No suspension lies between this test and the assignment, so two calls on one thread cannot
    // both pass. As update() is a coroutine, its exceptions reach the caller when the task is
    // awaited.
    if (_busy) throw StateError(QStringLiteral("busy"));
    _busy = true;
    // Clears the flag on every way out, by co_return or by exception; without it one failed update
    // would leave the service busy for good. It is created after the busy test, so a refused
    // second call does not clear the flag of the running one.
    struct Clear {
        DocLocationService* self;
        ~Clear() {
            self->_busy = false;
            emit self->changed();
        }
    } clear{this};
    emit changed();

    auto& workspaces = DatabaseWorkspaceService::instance();
    if (_switching()) throw StateError(L10nService::instance().tr(QStringLiteral("locDbSwitching")));
    const std::optional<QString> workspaceId = workspaces.activeWorkspaceId();
    // Holding the shared pointer keeps this database object alive during the update, so a newly
    // opened one cannot take its address and pass the comparison below.
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    // Fixed before the worker starts: both files go to the workspace the snapshot describes, even
    // if another one becomes active during the wait.
    const QString dir = _dir();

    LibraryTreeRepository::instance().reload();
    Json snapshot = _snapshot();
    // If the workspace or its database is no longer the one noted above, the snapshot could mix
    // two libraries, so it is dropped before anything is written.
    if (_switching() || workspaces.activeWorkspaceId() != workspaceId || sessionDatabase() != db)
        throw StateError(L10nService::instance().tr(QStringLiteral("locDbSwitching")));

    // These two faces are required. When one is missing guideFont() throws, and the update ends
    // with the stored files untouched.
    const QByteArray regular = guideFont(QStringLiteral("NotoSansKR-Regular.ttf"));
    const QByteArray bold = guideFont(QStringLiteral("NotoSansKR-Bold.ttf"));
    QList<QByteArray> fallbacks;
    for (const QString& name : {QStringLiteral("NotoSans.ttf"), QStringLiteral("NotoSansArabic.ttf")}) {
        try {
            fallbacks.append(guideFont(name));
        } catch (const std::exception&) {
            // A missing fallback only costs the letters it would have given.
        }
    }

    // Captured by value, so the worker shares no object with the service while the calling thread
    // goes on.
    QFuture<WorkerResult> job = QtConcurrent::run([snapshot, regular, bold, fallbacks]() {
        // Pool threads are reused by other jobs, so the old name is put back at the end. Catching
        // the exceptions inside the job lets it get that far.
        QThread* thread = QThread::currentThread();
        const QString poolName = thread->objectName();
        thread->setObjectName(QStringLiteral("doc-location-guide"));
        WorkerResult result;
        try {
            result.output = GuideBuilder(snapshot, regular, bold, fallbacks).build();
        } catch (const StateError& e) {
            result.error = e.message();
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
        }
        thread->setObjectName(poolName);
        return result;
    });
    // Suspends without blocking the thread. Other code may run in the meantime, and _busy is what
    // turns a second update away.
    const WorkerResult built = co_await job;
    if (!built.error.isEmpty()) throw StateError(built.error);

    // The PDF first and the snapshot last: a snapshot on disk always has its PDF.
    const QString pdfPath = QDir(dir).filePath(guideFileName);
    writeAtomically(pdfPath, built.output.pdf);
    writeAtomically(QDir(dir).filePath(snapshotFileName), QByteArray::fromStdString(snapshot.dump()));
    co_return DocLocationResult{pdfPath, built.output.documents, built.output.folders};
}

// --- currency ---------------------------------------------------------------------------------

bool DocLocationService::_matchesActive(const nlohmann::ordered_json& s) const {
    // A snapshot without "dbId" counts as having the empty id, which fits only while no workspace
    // is active.
    QString dbId;
    if (s.contains("dbId")) {
        if (!s.at("dbId").is_string()) return false;
        dbId = QString::fromStdString(s.at("dbId").get<std::string>());
    }
    if (dbId != DatabaseWorkspaceService::instance().activeWorkspaceId().value_or(QString())) return false;
    if (!s.contains("roots")) return true;
    if (!s.at("roots").is_array()) return false;
    const auto& tree = LibraryTreeRepository::instance();
    for (const Json& r : s.at("roots")) {
        QString id;
        // An id stored as a number is compared by its JSON text, so 12 becomes "12".
        if (r.is_string()) id = QString::fromStdString(r.get<std::string>());
        else if (r.is_number()) id = QString::fromStdString(r.dump());
        else return false;
        // One root that is gone makes the guide outdated. Only the ids are looked up; titles and
        // documents are not compared.
        if (!tree.nodeById(id)) return false;
    }
    return true;
}

bool DocLocationService::isCurrent(const QString& guidePath) const {
    if (!QFileInfo(guidePath).isFile()) return false;
    // Looked for beside the given PDF and not through snapshotPath(), which would create the
    // active workspace's folder.
    QFile file(QFileInfo(guidePath).dir().filePath(snapshotFileName));
    // The size is tested before readAll(), so a larger file never enters memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSnapshotBytes) return false;
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // the next test answers with false.
    const Json s = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (s.is_discarded() || !s.is_object()) return false;
    // A snapshot without "ver" counts as version 1 and is refused while snapshotVersion is 2.
    double version = 1;
    if (s.contains("ver")) {
        if (!s.at("ver").is_number()) return false;
        version = s.at("ver").get<double>();
    }
    if (version < snapshotVersion) return false;
    return _matchesActive(s);
}

// --- links ------------------------------------------------------------------------------------

namespace {

// The first non-empty path segment, percent-decoded.
std::optional<QString> firstSegment(const QUrl& uri) {
    // The path is split while still encoded and decoded afterwards, so an encoded slash stays part
    // of the id: "/a%2Fb/c" gives "a/b".
    for (const QString& segment : uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (!decoded.isEmpty()) return decoded;
    }
    return std::nullopt;
}

std::optional<QString> queryValue(const QUrl& uri, const QString& name) {
    // Split first and decoded after, so "f=a%26b" gives "a&b". The first item with the name wins,
    // and a name without "=" gives an empty text, which differs from none.
    for (const QString& item : uri.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding(item.left(eq < 0 ? item.size() : eq).toUtf8());
        if (key != name) continue;
        return eq < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace

QString DocLocationService::guideFolderUri(const QString& folderId) {
    return GuideText::folderUri(folderId);
}

QString DocLocationService::guideDocUri(const QString& folderId, const QString& placementId) {
    return GuideText::docUri(folderId, placementId);
}

std::optional<QString> DocLocationService::guideFolderIdFromUri(const QUrl& uri) {
    // The host tells the kind of link and the id sits in the path, because QUrl lower-cases a host
    // and would change an id placed there.
    if (uri.scheme() != QLatin1String("qrv") || uri.host() != QLatin1String("folder")) return std::nullopt;
    return firstSegment(uri);
}

std::optional<GuideDocRef> DocLocationService::guideDocFromUri(const QUrl& uri) {
    if (uri.scheme() != QLatin1String("qrv") || uri.host() != QLatin1String("doc")) return std::nullopt;
    // Both halves are required: the path "/p1" with the query "f=a" gives folder "a" and placement
    // "p1", while a missing or empty "f" gives none.
    const auto placement = firstSegment(uri);
    const auto folder = queryValue(uri, QStringLiteral("f"));
    if (!placement || !folder || folder->isEmpty()) return std::nullopt;
    return GuideDocRef{*folder, *placement};
}

QString DocLocationService::_nfc(const QString& text) {
    return GuideText::nfc(text);
}

} // namespace zelvora
