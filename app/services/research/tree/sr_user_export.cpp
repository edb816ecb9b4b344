/*
 * Exports the user's own research books as JSON, one file for each book. The coroutine gathers
 * books and cells and builds the complete documents before a worker starts, so the worker has no
 * need of the research objects and just writes files. It hands back either the paths or an error
 * text, which is thrown again as StateError on the awaiting side.
 */
#include "services/research/tree/sr_user_export.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// The JSON library expects its strings in UTF-8, which toStdString gives.
std::string u8(const QString& s) {
    return s.toStdString();
}

Json texts(const QStringList& list) {
    // Started as an array on purpose: an empty list is then written as [] and not as null.
    Json out = Json::array();
    for (const QString& s : list) out.push_back(u8(s));
    return out;
}

QString exportMessage(const QString& ko, const QString& en, const QVariantList& args) {
    const L10nService& l10n = L10nService::instance();
    // Korean text is filled in below, "{0}" with the first argument and "{1}" with the second; for
    // other languages tF gets the English text and the same arguments.
    if (l10n.uiLanguage() != u"ko") return l10n.tF(en, args);
    QString out = ko;
    for (int i = 0; i < args.size(); ++i) out.replace(QStringLiteral("{%1}").arg(i), args[i].toString());
    return out;
}
} // namespace

QString srUserExportName(const SrBook& book, const QDateTime& at) {
    // The uid stands in for a missing code. Characters other than ASCII letters, digits, "_", "."
    // and "-" become "_", so the code "A B/1" gives "A_B_1" and cannot add a folder to the path.
    QString part = book.code.isEmpty() ? book.bookUid : book.code;
    for (QChar& c : part) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    return QStringLiteral("sr_user_") + part + QLatin1Char('_') + at.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".json");
}

// Keys are written in the order they are assigned here, because ordered_json keeps insertion
// order. Changing the layout means changing this order or these names.
Json srUserExportDoc(const SrBook& book, const QString& instructions, const QList<SrCell>& cells) {
    Json doc = Json::object();
    doc["format"] = "qrv_sr_user";
    doc["version"] = 1;
    Json b = Json::object();
    b["book_uid"] = u8(book.bookUid);
    b["code"] = u8(book.code);
    b["title_en"] = u8(book.titleEn);
    b["title_ko"] = u8(book.titleKo);
    b["instructions"] = u8(instructions);
    doc["book"] = std::move(b);
    Json list = Json::array();
    for (const SrCell& c : cells) {
        Json o = Json::object();
        o["para_uid"] = u8(c.paraUid);
        o["book_uid"] = u8(c.bookUid);
        o["ch"] = u8(c.ch);
        o["pos"] = c.pos;
        o["num"] = u8(c.num);
        o["keywords_en"] = texts(c.keywordsEn);
        o["keywords_ko"] = texts(c.keywordsKo);
        o["meaning_en"] = u8(c.meaningEn);
        o["meaning_ko"] = u8(c.meaningKo);
        Json people = Json::array();
        // A braced list of pairs that each start with a string becomes a JSON object, so a person
        // is written as an object with four named fields.
        for (const SrPerson& p : c.people)
            people.push_back(Json{{"en", u8(p.en)}, {"ko", u8(p.ko)}, {"role_en", u8(p.roleEn)}, {"role_ko", u8(p.roleKo)}});
        o["people_json"] = std::move(people);
        o["themes_en"] = texts(c.themesEn);
        o["themes_ko"] = texts(c.themesKo);
        Json detail = Json::array();
        for (const SrTerm& t : c.terms)
            detail.push_back(Json{{"en", u8(t.en)}, {"ko", u8(t.ko)}, {"note_en", u8(t.noteEn)}, {"note_ko", u8(t.noteKo)}});
        o["keywords_detail_json"] = std::move(detail);
        Json refs = Json::array();
        for (const SrRef& r : c.crossrefs)
            refs.push_back(Json{{"work_en", u8(r.workEn)}, {"work_ko", u8(r.workKo)}, {"ref", u8(r.ref)},
                                {"kind", u8(r.kind)},     {"note_en", u8(r.noteEn)}, {"note_ko", u8(r.noteKo)}});
        o["crossrefs_json"] = std::move(refs);
        // Written as an empty array for every cell; nothing is read from the cell for it.
        o["events_json"] = Json::array();
        o["card_model"] = u8(c.model);
        o["card_at"] = u8(c.at);
        list.push_back(std::move(o));
    }
    doc["cells"] = std::move(list);
    return doc;
}

// Writes the files in list order and stops at the first failure by throwing; files committed
// before it stay on disk. An empty list still makes the folder and returns no paths.
QStringList srUserExportWrite(const QString& folder, const QList<SrUserExportFile>& files) {
    if (!QDir().mkpath(folder))
        throw StateError(exportMessage(QStringLiteral("내보낼 폴더를 만들 수 없습니다: {0}"),
                                       QStringLiteral("Could not make the export folder: {0}"), {folder}));
    QStringList paths;
    for (const SrUserExportFile& f : files) {
        const QString path = QDir(folder).filePath(f.name);
        // Indents by one space and keeps non-ASCII text readable instead of escaping it. With the
        // replace handler, invalid UTF-8 becomes the replacement character, where the default
        // handler would throw and end the export.
        const std::string text = f.doc.dump(1, ' ', false, Json::error_handler_t::replace);
        // Written beside the old file and renamed over it: a failed write leaves the old one whole.
        QSaveFile out(path);
        bool ok = out.open(QIODevice::WriteOnly);
        // A short write counts as a failure, and commit is reached only when the whole text was
        // accepted.
        ok = ok && out.write(text.data(), qint64(text.size())) == qint64(text.size());
        ok = ok && out.commit();
        if (!ok) {
            // Read before cancelWriting, so that the message tells of the step that failed.
            const QString reason = out.errorString();
            out.cancelWriting();
            throw StateError(exportMessage(QStringLiteral("\"{0}\" 책을 내보내지 못했습니다: {1}"),
                                           QStringLiteral("Could not export the book \"{0}\": {1}"), {f.title, reason}));
        }
        paths.append(path);
    }
    return paths;
}

namespace {

struct SrExportOutcome {
    QStringList paths;
    std::optional<QString> error;
};

// Errors are carried back: an exception crossing QtConcurrent loses its message.
QFuture<SrExportOutcome> srStartExportWrite(QString folder, QList<SrUserExportFile> files) {
    // Folder and documents are moved into the lambda, so the worker owns them and does not depend
    // on the caller's variables.
    return QtConcurrent::run([folder = std::move(folder), files = std::move(files)] {
        SrExportOutcome r;
        try {
            r.paths = srUserExportWrite(folder, files);
        } catch (const StateError& e) {
            r.error = e.message();
        } catch (const std::exception& e) {
            r.error = QString::fromUtf8(e.what());
        }
        return r;
    });
}

} // namespace

QCoro::Task<QStringList> srUserExport() {
    ScriptureResearch& research = ScriptureResearch::instance();
    // Run first so that userBooks() below works from the loaded list.
    research.loadUserBooks();
    // Taken once, so all files of one export carry the same time in their names.
    const QDateTime at = QDateTime::currentDateTime();
    QList<SrUserExportFile> files;
    for (const SrBook& book : research.userBooks()) {
        const QList<SrCell> cells = research.cells(book).first;
        // Korean title, then English, then the uid below: this name is used in the error message,
        // not in the file.
        const QString title = book.titleKo.isEmpty() ? book.titleEn : book.titleKo;
        files.append({srUserExportName(book, at), title.isEmpty() ? book.bookUid : title,
                      srUserExportDoc(book, srBookInstructions(book.bookUid), cells)});
    }
    const std::optional<QString> hub = ResearchDbHub::instance().hubFolder();
    // An unset hub folder and an empty one are treated alike: both fall back to the data folder of
    // the rules store.
    const QString folder = hub && !hub->isEmpty() ? *hub : RevisionRulesStore::instance().dataDir();
    // A plain function starts the worker and the future is awaited by name: g++ 12 destroys
    // captures of a lambda made inside a coroutine twice.
    QFuture<SrExportOutcome> writing = srStartExportWrite(folder, std::move(files));
    const SrExportOutcome o = co_await writing;
    // The worker's failure surfaces here as StateError, whatever exception type it began as.
    if (o.error) throw StateError(*o.error);
    co_return o.paths;
}

} // namespace zelvora
