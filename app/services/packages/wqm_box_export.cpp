/*
 * Collects bookmarks and highlights into one JSON head and writes it as the single entry of a new
 * ZIP. `exportBox` builds the sections through `entriesOf`, stages the head in the private temp
 * folder, picks a free name in the exports folder and zips the staged file there. The staged file
 * is removed whether or not zipping succeeds with a ZipError.
 */
#include "services/packages/wqm_box_export.h"

#include "platform/standard_folders.h"
#include "repositories/scripture_repository.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/iso_time.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kSnippetLimit = 60;

std::string utf8(const QString& s) {
    return s.toStdString();
}

Json entriesOf(const QList<qint64>& ids, bool highlights) {
    Json list = Json::array();
    if (ids.isEmpty()) return list;
    const QList<Paragraph> paragraphs = ScriptureRepository::instance().getParagraphsByIds(ids);
    // The fetched paragraphs are indexed by id, so the output follows the order of `ids` and not
    // that of the query. An id with no paragraph is skipped.
    QHash<qint64, Paragraph> byId;
    for (const Paragraph& p : paragraphs)
        byId.insert(p.id, p);
    QHash<qint64, std::optional<Book>> books;
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    for (qint64 id : ids) {
        const auto it = byId.constFind(id);
        if (it == byId.constEnd()) continue;
        const Paragraph& p = *it;
        // A lookup that finds no book is remembered too, so each book is asked for once however
        // many paragraphs it has.
        if (!books.contains(p.bookId)) books.insert(p.bookId, ScriptureRepository::instance().getBook(p.bookId));
        const std::optional<Book>& book = books.value(p.bookId);
        if (!book) continue;
        const QString origin = extras.bookOriginCode(book->id).value_or(QString());
        QString snippet = p.bodyKo.trimmed();
        if (snippet.isEmpty()) snippet = p.bodyEn.trimmed();
        Json e = Json::object();
        // The origin code, when there is one, is preferred to the local code. Box import compares
        // the value with both codes of its own books.
        e["book"] = utf8(origin.isEmpty() ? book->code : origin);
        e["bookTitleKo"] = utf8(book->titleKo);
        e["bookTitleEn"] = utf8(book->titleEn);
        e["num"] = utf8(p.number.value_or(QString()).trimmed());
        // Cut to 60 UTF-16 units, from the Korean text or, when that is blank, the English.
        e["snippet"] = utf8(snippet.left(kSnippetLimit));
        if (highlights) {
            Json marks = Json::array();
            for (const WqmHighlight& h : extras.highlightsOf(id))
                marks.push_back(h.toJson());
            e["marks"] = std::move(marks);
        } else {
            e["label"] = utf8(extras.bookmarkLabel(id).value_or(QString()));
        }
        list.push_back(std::move(e));
    }
    return list;
}

QString exportsFolder() {
    // With a workspace active, the workspace service supplies the folder. Otherwise the documents
    // folder is created if needed.
    if (DatabaseWorkspaceService::instance().activeWorkspace())
        return DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("exports"));
    const QString docs = StandardFolders::documents();
    QDir().mkpath(docs);
    return docs;
}

} // namespace

QString WqmBoxExport::fileStem(const QString& title, const QString& sectionName) {
    QString stem = title;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        stem.replace(c, QLatin1Char('_'));
    // Trimming follows the replacement, so a title of blanks falls back to the generated name
    // while a title of "/" becomes "_".
    stem = stem.trimmed();
    if (stem.isEmpty())
        stem = QStringLiteral("QRV_") + sectionName + QLatin1Char('_') +
               QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    return stem;
}

QString WqmBoxExport::uniquePath(const QString& folder, const QString& stem, const QString& ext) {
    const QDir dir(folder);
    QString path = dir.filePath(stem + ext);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(stem + QStringLiteral("(%1)").arg(n) + ext);
    return path;
}

QString WqmBoxExport::exportBox(const QString& title, const QList<qint64>& bookmarkParagraphIds,
                                const QList<qint64>& highlightParagraphIds) {
    Json sections = Json::object();
    if (!bookmarkParagraphIds.isEmpty()) sections["bookmarks"] = entriesOf(bookmarkParagraphIds, false);
    if (!highlightParagraphIds.isEmpty()) sections["highlights"] = entriesOf(highlightParagraphIds, true);
    // Checked before anything touches the disk. It tests for sections and not entries: a list
    // whose paragraphs have all vanished still gives a section with an empty array.
    if (sections.empty()) throw StateError(L10nService::instance().tr(QStringLiteral("boxExportNothing")));

    Json head = Json::object();
    head["type"] = "wqm_box";
    head["version"] = 1;
    head["app"] = "orvendale";
    head["created"] = utf8(isoLocalNow(6));
    head["title"] = utf8(title.trimmed());
    // Must be read before `sections` is moved into the head below. A lone "bookmarks" section
    // gives that word for the fallback name, and two sections give "box".
    const QString sectionName =
        sections.size() == 1 ? QString::fromStdString(sections.begin().key()) : QStringLiteral("box");
    head["sections"] = std::move(sections);

    // The archive takes the head from a file of our own until it is closed.
    const QString headPath = QDir(privateTempFolder()).filePath(QStringLiteral("wqm_box_%1.json").arg(nowMicros()));
    {
        QSaveFile f(headPath);
        const std::string text = head.dump();
        // The short-write check and `commit` both have to pass before the ZIP step reads this
        // path, because QSaveFile puts the file in place only on commit.
        if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
            !f.commit())
            throw StateError(L10nService::instance().tr(QStringLiteral("boxExportWriteFailed")));
    }
    const QString path = uniquePath(exportsFolder(), fileStem(title, sectionName), QStringLiteral(".qrvpkg"));
    try {
        ZipWriter zip(path);
        zip.addFile(QStringLiteral("wqm_box.json"), headPath, 6);
        zip.close();
    } catch (const ZipError& e) {
        QFile::remove(headPath);
        // Clears away a partly written archive, so a failed export does not occupy the name.
        QFile::remove(path);
        throw StateError(L10nService::instance().tr(QStringLiteral("boxExportWriteFailed")) + QStringLiteral(": ") +
                         QString::fromUtf8(e.what()));
    }
    QFile::remove(headPath);
    return path;
}

} // namespace zelvora
