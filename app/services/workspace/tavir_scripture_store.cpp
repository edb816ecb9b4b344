/*
 * Keeps a library of scriptures as plain files: a folder per category under the documents folder,
 * with one JSON file per scripture and, for some, a companion PDF beside it. Listings and loads
 * read the disk anew each time. The coroutine methods check the names they are given, do the file
 * work on a worker through onWorker, and get back a Failure, which raise turns into a localised
 * StateError once the coroutine has resumed. Steps that replace files are ordered so that the new
 * file is written before the old one is removed.
 */
#include "services/workspace/tavir_scripture_store.h"

#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "util/capped_read.h"
#include "util/iso_time.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/path_util.h"
#include "util/state_error.h"
#include "util/whole_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <filesystem>
#include <functional>

namespace zelvora {

namespace {
using Json = TavirScriptureStore::Json;

// The one category that listScriptures shows; the other methods take the category as an argument.
const QString kCrossReferences = QStringLiteral("Cross References");
const QString kJson = QStringLiteral(".json");
const QString kPdf = QStringLiteral(".pdf");

// One plain path component: no separators, no "." or "..".
bool isSafeName(const QString& name) {
    return isPlainPathComponent(name);
}

// What a worker hands back: a localisation key and its values, worded on the UI thread.
struct Failure {
    QString key;
    QString name;
    QString error;
    // An empty key means success, so "return {}" in a worker stands for done as well as for
    // nothing to do.
    bool failed() const { return !key.isEmpty(); }
};

Failure badName(const QString& name) { return {QStringLiteral("studyScriptureBadName"), name, {}}; }
// `error` is the system's message where there is one, otherwise the name of the step that failed,
// such as "mkdir" or "remove".
Failure fileFailed(const QString& name, const QString& error) {
    return {QStringLiteral("studyScriptureFileFailed"), name, error};
}

// Called only from the coroutine bodies, never inside a worker, which returns its Failure instead;
// that keeps L10nService out of the worker threads.
[[noreturn]] void raise(const Failure& f) {
    throw StateError(L10nService::instance().t(f.key, {{QStringLiteral("name"), f.name}, {QStringLiteral("error"), f.error}}));
}

// For a worker that has a result to hand back as well as a possible Failure. The value counts only
// when failure.failed() is false.
template <typename T> struct Outcome {
    T value{};
    Failure failure;
};

// Runs `work` on the thread pool and suspends the calling coroutine until it is done. The callable
// is moved into the task, so it should own what it uses: the callers capture strings and JSON by
// value, not by reference.
template <typename F> auto onWorker(F work) -> QCoro::Task<decltype(work())> {
    QFuture<decltype(work())> future = QtConcurrent::run(std::move(work));
    co_await future;
    co_return future.takeResult();
}

// symlink_status looks at the link itself, not at its target. A path that does not exist is no
// link, so a category folder still to be created passes.
bool isLink(const QString& path) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path.toStdU16String(), error));
}

// True for two names of the same file: a case-only rename on a file system that ignores case.
bool sameFile(const QString& a, const QString& b) {
    // When either file cannot be examined, equivalent() reports through `error` and the answer is
    // false.
    std::error_code error;
    return std::filesystem::equivalent(a.toStdU16String(), b.toStdU16String(), error);
}

// Unlike QFileInfo::exists, this does not follow links: a link whose target is gone still occupies
// its name. Any state other than not_found counts as existing.
bool entryExists(const QString& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path.toStdU16String(), error).type() != std::filesystem::file_type::not_found;
}

enum class ReadFault { none, missing, unreadable, tooLarge, notObject };

// `out` is assigned only when the result is ReadFault::none; otherwise it keeps what the caller
// put there. A missing file has a fault of its own because callers treat it as nothing to do
// rather than as an error.
ReadFault readObject(const QString& path, Json& out) {
    QFile f(path);
    if (!f.exists()) return ReadFault::missing;
    if (!f.open(QIODevice::ReadOnly)) return ReadFault::unreadable;
    const QByteArray bytes = readCapped(f, TavirScriptureStore::kMaxJsonBytes);
    // A file of exactly kMaxJsonBytes still passes.
    if (bytes.size() > TavirScriptureStore::kMaxJsonBytes) return ReadFault::tooLarge;
    JsonReader::Result r = JsonReader::read(bytes, {});
    if (!r.ok() || !r.value.is_object()) return ReadFault::notObject;
    out = std::move(r.value);
    return ReadFault::none;
}

// `none` and `missing` give an empty key, which a Failure would take for success, so callers must
// deal with those two before asking for a key.
QString readFaultKey(ReadFault fault) {
    switch (fault) {
    case ReadFault::unreadable: return QStringLiteral("svcScriptureFileUnreadable");
    case ReadFault::tooLarge: return QStringLiteral("studyScriptureTooLarge");
    case ReadFault::notObject: return QStringLiteral("svcScriptureFileNotObject");
    default: return {};
    }
}

// Two-space indentation, non-ASCII characters written as they are, and a final newline. With the
// `replace` handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would throw in
// the middle of a save.
QByteArray fileText(const Json& content) {
    const std::string text = content.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size())) + '\n';
}

// writeWholeFile answers with an empty string on success. `name` serves only the message; the file
// written is `path`.
Failure writeObject(const QString& path, const Json& content, const QString& name) {
    const QString error = writeWholeFile(path, fileText(content), "scripture.write");
    return error.isEmpty() ? Failure{} : fileFailed(name, error);
}

// The sanitised form of a name, refused when it is no single safe path component.
std::optional<QString> sanitised(const QString& name) {
    // Checked after the replacement, not before: "a/b" becomes "a_b" and is accepted, while ".."
    // has nothing to replace and is refused.
    const QString s = TavirScriptureStore::_sanitize(name);
    return isSafeName(s) ? std::optional<QString>(s) : std::nullopt;
}

// The companion named by the file, when it is one safe name; anything else has none.
QString companionOf(const Json& content) {
    // The name comes from the file's content, and moveScripture and deleteScripture rename or
    // remove what it points at. A value such as "../x.pdf" therefore gives an empty string, which
    // they read as no companion.
    const QString pdf = JsonText::field(content, "pdfFile");
    return isSafeName(pdf) ? pdf : QString();
}

// "<base>", "<base> (2)", "<base> (3)", … : the first under which none of `suffixes` exists.
QString freeName(const QDir& dir, const QString& base, const QStringList& suffixes) {
    // One name has to be free for all the suffixes, so that a JSON file and its PDF can share it:
    // with {".json", ".pdf"} and only "Psalm.pdf" present, the base "Psalm" gives "Psalm (2)".
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        const bool taken = std::any_of(suffixes.begin(), suffixes.end(),
                                       [&](const QString& s) { return entryExists(dir.filePath(name + s)); });
        if (!taken) return name;
    }
}

// A temporary name beside `path` that no listing takes for a scripture.
QString tempBeside(const QString& path) {
    // For "Ps.json" it tries "Ps.json.renaming", then "Ps.json.renaming1". The name no longer ends
    // in ".json", which is what scriptureFiles looks for.
    for (int n = 0;; ++n) {
        const QString candidate = path + QStringLiteral(".renaming") + (n ? QString::number(n) : QString());
        if (!entryExists(candidate)) return candidate;
    }
}

// An invalid time gives an empty string, and listScripturesMeta then leaves savedAt unset.
QString mtimeText(const QFileInfo& fi) {
    const QDateTime t = fi.lastModified();
    return t.isValid() ? isoTime(t.toLocalTime(), 3) : QString();
}

// Includes hidden and system entries. Sorted by character code instead of by locale, so the order
// is the same on every machine and "Z" comes before "a".
QStringList listNames(const QDir& dir, QDir::Filters filters) {
    QStringList names = dir.entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(names.begin(), names.end());
    return names;
}

QStringList scriptureFiles(const QDir& dir) {
    QStringList out;
    for (const QString& n : listNames(dir, QDir::Files))
        if (n.endsWith(kJson, Qt::CaseInsensitive)) out << n;
    return out;
}

// Cuts at the last dot only: "1.2.json" gives "1.2", where QFileInfo::baseName would give "1".
QString baseName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}
} // namespace

TavirScriptureStore& TavirScriptureStore::instance() {
    static TavirScriptureStore s;
    return s;
}

TavirScriptureStore& tavirScriptureStore() {
    return TavirScriptureStore::instance();
}

// The library folder holds the user's own files: it is created when missing and never removed,
// not even by a one-time clean-up flag of earlier versions.
QString TavirScriptureStore::_root() const {
    // Runs at every call, so a library folder deleted while the program is running comes back at
    // the next access; mkpath succeeds on a folder that is already there.
    const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("TavirScripture"));
    QDir().mkpath(folder);
    return folder;
}

// Replaces each reserved character by one underscore and then trims: "Gen 1:1 " becomes "Gen 1_1".
// Different titles can meet in one name, as "a:b" and "a?b" both give "a_b"; renameScripture
// reports such a clash, whereas saveScripture writes to the path without looking for an existing
// file.
QString TavirScriptureStore::_sanitize(const QString& name) {
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    QString out = name;
    for (QChar& c : out)
        if (reserved.contains(c)) c = QLatin1Char('_');
    return out.trimmed();
}

QStringList TavirScriptureStore::listScriptures() {
    const QDir dir(QDir(_root()).filePath(kCrossReferences));
    if (!dir.exists()) return {};
    QStringList titles;
    // chopped(5) drops ".json", in whatever case it is written.
    for (const QString& n : scriptureFiles(dir)) titles << n.chopped(5);
    // Sorted again because the suffix took part in the first order: "a b.json" comes before
    // "a.json", since a space sorts before a dot, but the title "a" comes before "a b".
    std::sort(titles.begin(), titles.end());
    return titles;
}

// Blocks the calling thread. No value means a name that is refused or a file that is not there; a
// file that exists but cannot be used raises a StateError.
std::optional<QJsonObject> TavirScriptureStore::loadScripture(const QString& category, const QString& title) {
    if (!isSafeName(category) || !isSafeName(title)) return std::nullopt;
    QFile f(QDir(QDir(_root()).filePath(category)).filePath(title + kJson));
    if (!f.exists()) return std::nullopt;
    auto& l10n = L10nService::instance();
    if (!f.open(QIODevice::ReadOnly))
        throw StateError(l10n.t(QStringLiteral("svcScriptureFileUnreadable"), {{"name", title}}));
    const QByteArray bytes = readCapped(f, kMaxJsonBytes);
    if (bytes.size() > kMaxJsonBytes) throw StateError(l10n.t(QStringLiteral("studyScriptureTooLarge"), {{"name", title}}));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) throw StateError(l10n.t(QStringLiteral("svcScriptureFileNotObject"), {{"name", title}}));
    return doc.object();
}

QCoro::Task<QStringList> TavirScriptureStore::listScripturesAsync() {
    // Capturing `this` holds up because the store is a static object that outlives the worker's
    // run.
    auto work = [this] { return listScriptures(); };
    co_return co_await onWorker(std::move(work));
}

// The arguments are taken by value, here and in the other coroutines, because a reference could
// dangle once the coroutine is suspended. Gives the same answers as loadScripture: no value for a
// refused name or a missing file, a StateError for the other faults.
QCoro::Task<std::optional<QJsonObject>> TavirScriptureStore::loadScriptureAsync(QString category, QString title) {
    const QString root = _root();
    auto work = [root, category, title]() -> Outcome<std::optional<QJsonObject>> {
        if (!isSafeName(category) || !isSafeName(title)) return {};
        Json content;
        const ReadFault fault = readObject(QDir(QDir(root).filePath(category)).filePath(title + kJson), content);
        // Must come before the general fault check, since `missing` has no message key.
        if (fault == ReadFault::missing) return {};
        if (fault != ReadFault::none) return {{}, {readFaultKey(fault), title, {}}};
        // The checked content is written out as text and parsed again, because callers expect Qt's
        // QJsonObject and not the type JsonReader delivers.
        const QJsonDocument doc = QJsonDocument::fromJson(fileText(content));
        return {doc.object(), {}};
    };
    Outcome<std::optional<QJsonObject>> out = co_await onWorker(std::move(work));
    if (out.failure.failed()) raise(out.failure);
    co_return std::move(out.value);
}

// Opens every scripture of the category to read its fields, so the cost grows with the files'
// sizes and not just with their number.
QCoro::Task<QList<TavirScriptureStore::MetaEntry>> TavirScriptureStore::listScripturesMeta(QString category) {
    if (!isSafeName(category)) co_return QList<MetaEntry>{};
    const QString folder = QDir(_root()).filePath(category);
    auto work = [folder] {
        QList<MetaEntry> entries;
        const QDir dir(folder);
        if (!dir.exists()) return entries;
        for (const QString& fileName : scriptureFiles(dir)) {
            MetaEntry e;
            e.name = baseName(fileName);
            const QString path = dir.filePath(fileName);
            Json content;
            // A file that cannot be read or parsed stays in the list, with its name and file time
            // but without a type.
            if (readObject(path, content) == ReadFault::none) {
                if (const Json* v = JsonText::member(content, "savedAt")) e.savedAt = JsonText::of(*v);
                if (const Json* v = JsonText::member(content, "type")) e.type = JsonText::of(*v);
            }
            // An absent or empty savedAt falls back to the file's modification time.
            if (!e.savedAt || e.savedAt->isEmpty()) {
                const QString mtime = mtimeText(QFileInfo(path));
                if (!mtime.isEmpty()) e.savedAt = mtime;
            }
            entries << e;
        }
        std::sort(entries.begin(), entries.end(), [](const MetaEntry& a, const MetaEntry& b) { return a.name < b.name; });
        return entries;
    };
    co_return co_await onWorker(std::move(work));
}

// Every folder directly under the library root is a category, hidden ones included; there is no
// separate index to keep in step.
QCoro::Task<QStringList> TavirScriptureStore::listCategories() {
    const QString root = _root();
    auto work = [root] { return listNames(QDir(root), QDir::Dirs); };
    co_return co_await onWorker(std::move(work));
}

// Both names are sanitised for the path, while the content is stored just as passed in: its title
// and category fields are not adjusted. The category folder is created when needed.
QCoro::Task<> TavirScriptureStore::saveScripture(QString category, QString title, Json content) {
    const auto cat = sanitised(category);
    if (!cat) raise(badName(category));
    const auto name = sanitised(title);
    if (!name) raise(badName(title));
    const QString folder = QDir(_root()).filePath(*cat);
    auto work = [folder, name = *name, content = std::move(content)] {
        if (!QDir().mkpath(folder)) return fileFailed(QFileInfo(folder).fileName(), QStringLiteral("mkdir"));
        return writeObject(QDir(folder).filePath(name + kJson), content, name);
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

// The source names must already be plain, since they have to match what is on disk; only the
// destination is sanitised. A scripture that no longer exists is passed over without an error.
QCoro::Task<> TavirScriptureStore::moveScripture(QString fromCategory, QString toCategory, QString name) {
    if (!isSafeName(fromCategory)) raise(badName(fromCategory));
    if (!isSafeName(name)) raise(badName(name));
    const auto to = sanitised(toCategory);
    if (!to) raise(badName(toCategory));
    const auto target = sanitised(name);
    if (!target) raise(badName(name));
    // Without this, freeName would find the scripture's own file in the destination and turn "Ps"
    // into "Ps (2)".
    if (fromCategory == toCategory || fromCategory == *to) co_return;
    const QString root = _root();
    auto work = [root, fromCategory, toCategory, to = *to, name, target = *target]() -> Failure {
        const QDir from(QDir(root).filePath(fromCategory));
        const QString source = from.filePath(name + kJson);
        if (!QFileInfo::exists(source)) return {};
        // A category folder that is a link would take the move outside the library, so both ends
        // are checked, the destination before mkpath touches it.
        if (isLink(from.path())) return badName(fromCategory);
        const QString toPath = QDir(root).filePath(to);
        if (isLink(toPath)) return badName(toCategory);
        if (!QDir().mkpath(toPath)) return fileFailed(to, QStringLiteral("mkdir"));
        const QDir dest(toPath);
        Json content;
        // The content is needed only to find the companion. A scripture that is a link or cannot
        // be parsed is still moved, by the plain rename at the end.
        const bool readable = !isLink(source) && readObject(source, content) == ReadFault::none;
        const QString pdf = readable ? companionOf(content) : QString();
        const QString pdfSource = pdf.isEmpty() ? QString() : from.filePath(pdf);
        // isFile() follows links, hence the separate isLink test: only a real file in the source
        // folder moves along.
        const bool withPdf = !pdf.isEmpty() && QFileInfo(pdfSource).isFile() && !isLink(pdfSource);
        const QString chosen = freeName(dest, target, withPdf ? QStringList{kJson, kPdf} : QStringList{kJson});
        const QString targetPath = dest.filePath(chosen + kJson);
        if (withPdf) {
            const QString pdfTarget = dest.filePath(chosen + kPdf);
            // The PDF moves first, then the JSON that names it is written, and the old JSON goes
            // last, so the source entry is there until its replacement is complete.
            if (QFile::rename(pdfSource, pdfTarget)) {
                // The companion takes the scripture's new name: "Ps.json" with "scan.pdf", moved
                // to where "Ps.json" is taken, becomes "Ps (2).json" and "Ps (2).pdf", so the
                // field has to follow.
                content["pdfFile"] = JsonText::str(chosen + kPdf);
                content["category"] = JsonText::str(toCategory);
                if (!writeObject(targetPath, content, chosen).failed()) {
                    if (!QFile::remove(source)) return fileFailed(name, QStringLiteral("remove"));
                    return {};
                }
                // The companion goes back, so the plain move below leaves both where they belong.
                QFile::rename(pdfTarget, pdfSource);
            }
        }
        QFile file(source);
        // QFile::rename does not overwrite: if the target name has been taken meanwhile, it fails
        // and the source stays.
        if (!file.rename(targetPath)) return fileFailed(name, file.errorString());
        return {};
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

// The file gets the sanitised name while the title field keeps the name as typed: "Gen 1:1" is
// stored in "Gen 1_1.json" with the title "Gen 1:1". The category is sanitised for the target as
// well, so the file changes folder if that alters its name.
QCoro::Task<> TavirScriptureStore::renameScripture(QString category, QString oldName, QString newName) {
    if (!isSafeName(category)) raise(badName(category));
    if (!isSafeName(oldName)) raise(badName(oldName));
    const auto cat = sanitised(category);
    if (!cat) raise(badName(category));
    const auto target = sanitised(newName);
    if (!target) raise(badName(newName));
    const QString root = _root();
    auto work = [root, category, cat = *cat, oldName, newName, target = *target]() -> Failure {
        const QString source = QDir(QDir(root).filePath(category)).filePath(oldName + kJson);
        if (!QFileInfo::exists(source)) return {};
        const QString folder = QDir(root).filePath(cat);
        if (!QDir().mkpath(folder)) return fileFailed(cat, QStringLiteral("mkdir"));
        const QString targetPath = QDir(folder).filePath(target + kJson);
        const bool samePath = QFileInfo(source).absoluteFilePath() == QFileInfo(targetPath).absoluteFilePath();
        // Three cases follow. The same path needs only a new title, as when "a:b" becomes "a?b"
        // and both are stored as "a_b.json". Two spellings of one file, "psalm" and "Psalm" where
        // case is ignored, need a detour. Another file under the target name ends the rename.
        const bool sameEntry = !samePath && entryExists(targetPath) && sameFile(source, targetPath);
        if (!samePath && !sameEntry && entryExists(targetPath))
            return {QStringLiteral("studyScriptureNameTaken"), target, {}};
        Json content = Json::object();
        if (readObject(source, content) != ReadFault::none) content = Json::object();
        content["title"] = JsonText::str(newName);
        if (samePath) return writeObject(source, content, target);
        if (sameEntry) {
            // Both names reach one file: write beside it, then take the new name.
            const QString temp = tempBeside(targetPath);
            if (Failure f = writeObject(temp, content, target); f.failed()) return f;
            std::error_code error;
            if (!QFile::remove(source)) return fileFailed(target, QStringLiteral("remove"));
            std::filesystem::rename(temp.toStdU16String(), targetPath.toStdU16String(), error);
            return error ? fileFailed(target, QString::fromStdString(error.message())) : Failure{};
        }
        // The old file is removed only after the new one is written, so a failed write leaves the
        // scripture under its old name.
        if (Failure f = writeObject(targetPath, content, target); f.failed()) return f;
        if (!QFile::remove(source)) return fileFailed(oldName, QStringLiteral("remove"));
        return {};
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

// The JSON is read before it is removed, because it alone tells which PDF belongs to it. Deleting
// a scripture that is not there succeeds.
QCoro::Task<> TavirScriptureStore::deleteScripture(QString category, QString name) {
    if (!isSafeName(category)) raise(badName(category));
    if (!isSafeName(name)) raise(badName(name));
    const QString root = _root();
    auto work = [root, category, name]() -> Failure {
        const QDir dir(QDir(root).filePath(category));
        if (isLink(dir.path())) return badName(category);
        const QString path = dir.filePath(name + kJson);
        if (!entryExists(path)) return {};
        Json content;
        // A link is not read for a companion; only the link itself is removed below.
        if (!isLink(path) && readObject(path, content) == ReadFault::none) {
            const QString pdf = companionOf(content);
            // The result is not checked: a PDF that cannot be removed does not keep the scripture
            // from being deleted.
            if (!pdf.isEmpty() && entryExists(dir.filePath(pdf))) QFile::remove(dir.filePath(pdf));
        }
        // Asked again because the companion may have been this very file: with "pdfFile" set to
        // "Ps.json" in the scripture "Ps", it is already gone and a second remove would report a
        // failure.
        if (entryExists(path) && !QFile::remove(path)) return fileFailed(name, QStringLiteral("remove"));
        return {};
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

// Adding a category that already exists succeeds and changes nothing, because mkpath accepts an
// existing folder.
QCoro::Task<> TavirScriptureStore::addCategory(QString name) {
    const auto cat = sanitised(name);
    if (!cat) raise(badName(name));
    const QString path = QDir(_root()).filePath(*cat);
    auto work = [path, cat = *cat] {
        return QDir().mkpath(path) ? Failure{} : fileFailed(cat, QStringLiteral("mkdir"));
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

// Only the folder's name changes; the files inside are not opened. A missing category or an
// unchanged name ends without an error.
QCoro::Task<> TavirScriptureStore::renameCategory(QString oldName, QString newName) {
    if (!isSafeName(oldName)) raise(badName(oldName));
    const auto target = sanitised(newName);
    if (!target) raise(badName(newName));
    const QString root = _root();
    auto work = [root, oldName, target = *target]() -> Failure {
        const QString source = QDir(root).filePath(oldName);
        const QString dest = QDir(root).filePath(target);
        if (!entryExists(source) || source == dest) return {};
        QDir top(root);
        if (entryExists(dest)) {
            // The target exists either because another category has that name, which is refused,
            // or because it is the same folder in another spelling, such as "psalms" and "Psalms".
            if (!sameFile(source, dest)) return {QStringLiteral("studyScriptureNameTaken"), target, {}};
            const QString temp = tempBeside(dest);
            // Two renames by way of a temporary name, for file systems that would take a change of
            // case alone as no change. The second runs only if the first succeeded.
            if (!top.rename(oldName, QFileInfo(temp).fileName()) || !top.rename(QFileInfo(temp).fileName(), target))
                return fileFailed(target, QStringLiteral("rename"));
            return {};
        }
        if (!top.rename(oldName, target)) return fileFailed(target, QStringLiteral("rename"));
        return {};
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

// The name is not sanitised: it must match a folder on disk exactly, so that no other category is
// deleted in its place.
QCoro::Task<> TavirScriptureStore::deleteCategory(QString name) {
    if (!isSafeName(name)) raise(badName(name));
    const QString path = QDir(_root()).filePath(name);
    auto work = [path, name]() -> Failure {
        if (!entryExists(path)) return {};
        // A link is removed as a link: what it points at is not the library's.
        if (isLink(path) || !QFileInfo(path).isDir())
            return QFile::remove(path) ? Failure{} : fileFailed(name, QStringLiteral("remove"));
        std::error_code error;
        // Removes the folder with everything in it. Links inside are removed as links; remove_all
        // does not follow them.
        std::filesystem::remove_all(path.toStdU16String(), error);
        return error ? fileFailed(name, QString::fromStdString(error.message())) : Failure{};
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

// "pdfFile" names a file inside the category folder and takes precedence; "pdfPath" is handed back
// as it stands. A refused "pdfFile" ends the search without trying "pdfPath". Whether the file
// exists is left to the caller.
std::optional<QString> TavirScriptureStore::scripturePdfPath(const QString& category, const QJsonObject& content) const {
    const QString pdfFile = content.value(QLatin1String("pdfFile")).toVariant().toString();
    if (!pdfFile.isEmpty()) {
        // A companion that would leave its category folder is no companion.
        if (!isSafeName(pdfFile) || !isSafeName(category)) return std::nullopt;
        return QDir(QDir(_root()).filePath(category)).filePath(pdfFile);
    }
    const QString pdfPath = content.value(QLatin1String("pdfPath")).toVariant().toString();
    if (!pdfPath.isEmpty()) return pdfPath;
    return std::nullopt;
}

QCoro::Task<> TavirScriptureStore::importPdfScripture(QString category, QString title, QString sourcePath) {
    const auto cat = sanitised(category);
    if (!cat) raise(badName(category));
    const auto base = sanitised(title);
    if (!base) raise(badName(title));
    const QString folder = QDir(_root()).filePath(*cat);
    // Taken before the worker starts, so it records when the import was asked for, not when a long
    // copy ended.
    const QString savedAt = isoLocalNow(3);
    auto work = [folder, category, title, base = *base, sourcePath, savedAt]() -> Failure {
        QFile source(sourcePath);
        // Checked before anything is created, so an unreadable source leaves no new category
        // folder.
        if (!QFileInfo(sourcePath).isFile() || !source.open(QIODevice::ReadOnly))
            return {QStringLiteral("studyPdfSourceUnreadable"), QFileInfo(sourcePath).fileName(), source.errorString()};
        if (!QDir().mkpath(folder)) return fileFailed(base, QStringLiteral("mkdir"));
        const QDir dir(folder);
        // Free for both suffixes, so an import never writes over an existing scripture or PDF.
        const QString chosen = freeName(dir, base, {kJson, kPdf});
        const QString pdfName = chosen + kPdf;
        {
            // QSaveFile writes to a temporary file until commit(); each early return below
            // destroys it uncommitted, and no partial PDF appears under the final name.
            QSaveFile out(dir.filePath(pdfName));
            if (!out.open(QIODevice::WriteOnly)) return fileFailed(pdfName, out.errorString());
            QByteArray chunk;
            // Copies 1 MiB at a time, so memory use does not grow with the PDF: 2.5 MiB arrive as
            // 1048576, 1048576 and 524288 bytes, then an empty chunk.
            while (!(chunk = source.read(1 << 20)).isEmpty())
                if (out.write(chunk) != chunk.size()) return fileFailed(pdfName, out.errorString());
            // read() returns an empty chunk at the end of the file and on an error alike; only
            // this check keeps a broken read from being committed as a complete PDF.
            if (source.error() != QFileDevice::NoError)
                return {QStringLiteral("studyPdfSourceUnreadable"), QFileInfo(sourcePath).fileName(), source.errorString()};
            if (!out.commit()) return fileFailed(pdfName, out.errorString());
        }
        Json content = Json::object();
        content["version"] = 3;
        content["type"] = "pdf";
        // Title and category are stored as typed; only the file and folder names use the sanitised
        // forms.
        content["title"] = JsonText::str(title);
        content["category"] = JsonText::str(category);
        content["savedAt"] = JsonText::str(savedAt);
        content["pdfFile"] = JsonText::str(pdfName);
        // Written after the PDF is in place, so the JSON never names a companion that was not
        // stored. If this write fails, the PDF is taken away again, since no scripture would refer
        // to it.
        Failure f = writeObject(dir.filePath(chosen + kJson), content, chosen);
        if (f.failed()) QFile::remove(dir.filePath(pdfName));
        return f;
    };
    const Failure f = co_await onWorker(std::move(work));
    if (f.failed()) raise(f);
}

} // namespace zelvora
