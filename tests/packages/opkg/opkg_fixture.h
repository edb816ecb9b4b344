/*
 * Sets up two throwaway workspaces and builds the rows and packages that the proofreading exchange
 * tests run on. SetUp opens the first workspace and gives the package service a callback to
 * writeBookPackage, so a round-trip export starts from an archive made here and the service adds
 * its own parts to it. The row helpers go through the global database and service singletons and
 * act on whichever workspace use() opened last, so a test switches sides with use() before it
 * seeds or queries. Packages travel between the sides as absolute file paths.
 */
#pragma once

#include "packages/packages/zip_maker.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/settings/app_settings.h"
#include "services/packages/book_opkg_service.h"
#include "services/packages/book_package_service.h"
#include "services/workspace/database_workspace_service.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/fake_openers.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <memory>

namespace zelvora::test {

using Json = nlohmann::ordered_json;

// Serialises a JSON value to text, for manifest fields that hold JSON inside a string, such as a
// paragraph's highlights.
inline QString qs(const Json& j) {
    return JsonText::dump(j);
}

// Two workspaces of their own per test ("A" open at the start), and a book package writer that
// puts a book's rows, user notes, highlights and sync ids into a package the way the book package
// import reads them.
class OpkgFixture : public ::testing::Test {
  protected:
    // Order matters here: the in-memory preferences replace the current ones before the settings
    // load from them, and both workspaces exist before use(0) picks one by index.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        // Pins the language, so that translated messages and titles do not depend on the machine's
        // locale.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // A random folder name keeps tests that share the temporary home from finding each other's
        // workspaces and packages.
        _base = QDir(TempHome::current()->path())
                    .filePath(QStringLiteral("opkg-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        // The loop order fixes the indexes that use() takes: "A" becomes _ws[0] and "B" becomes
        // _ws[1].
        for (const char* name : {"A", "B"}) {
            const QString dir = QDir(_base).filePath(QString::fromLatin1(name));
            EXPECT_TRUE(QDir().mkpath(dir));
            _ws.append(ws.createWorkspace(QString::fromLatin1(name), dir, false).id());
        }
        use(0);
        // The callback captures this fixture, while the service is a global that outlives it, so
        // TearDown has to take the callback out again.
        bookOpkgService().setBookExporter([this](qint64 id) -> QCoro::Task<QString> { co_return writeBookPackage(id); });
    }
    // Runs while the fixture is still alive, so the service is not left holding a callback into a
    // destroyed object.
    void TearDown() override {
        bookOpkgService().setBookExporter({});
    }

    // Opens workspace 0 ("A") or 1 ("B") as the user `author`.
    void use(int index, const QString& author = {}) {
        // With "alice" the id is "alice" and the name "alice N", so a test can tell which of the
        // two ended up in a package or a note. An empty author blanks both, which leaves
        // identity() to its other sources.
        Preferences::instance().setString(QStringLiteral("userId"), author);
        Preferences::instance().setString(QStringLiteral("userName"), author.isEmpty() ? QString() : author + QStringLiteral(" N"));
        // Writing the preferences is not enough by itself; the settings have to be loaded again to
        // take up the new user.
        appSettings().load();
        // The tree is reloaded after the switch and not before it, so that it reflects the
        // database just opened. The index must be 0 or 1.
        DatabaseWorkspaceService::instance().openWorkspace(_ws.at(index));
        LibraryTreeRepository::instance().reload();
    }
    // The open workspace's folder.
    static QString wsFolder() { return DatabaseWorkspaceService::instance().activeWorkspace()->rootPath(); }
    // Gives a path beside the two workspace folders, outside both, and does not create the file.
    QString file(const QString& name) const { return QDir(_base).filePath(name); }

    // Looked up on each call instead of being stored, so queries follow the workspace through
    // use().
    static Database& sql() { return database().sql(); }
    // Reads one value as a number; a null or missing value reads as 0.
    static qint64 count(const QString& q, const QVariantList& params = {}) { return sql().scalar(q, params).toLongLong(); }

    // A book of three paragraphs placed in a new library folder; the paragraphs get sync ids.
    qint64 addBook(const QString& title, QList<qint64>* paras = nullptr, const QString& folderTitle = QStringLiteral("Shelf")) {
        // Returns the book's row id, and through paras the paragraph ids in reading order. The
        // paragraph at index 0 has the number "1", the English text "en 1" and the Korean text "본문
        // 1".
        auto& repo = ScriptureRepository::instance();
        // The code counter runs across both workspaces, so the books of one test get b1, b2 and so
        // on without repeats.
        const qint64 id = repo.addBook(QStringLiteral("b") + QString::number(++_codes), QStringLiteral("solvard"),
                                       title + QStringLiteral(" en"), title);
        QList<qint64> made;
        for (int i = 0; i < 3; ++i)
            made << repo.addParagraph(QStringLiteral("en %1").arg(i + 1), QStringLiteral("본문 %1").arg(i + 1), id,
                                      std::nullopt, QString::number(i + 1), i);
        auto& tree = LibraryTreeRepository::instance();
        // The folder's id is then looked up by its Korean title. If several folders share the
        // title, the last match is used, so a test that wants separate folders passes separate
        // titles.
        tree.createFolder(LibraryTreeRepository::rootId, folderTitle, folderTitle);
        QString node;
        for (const LibraryNode& n : tree.childrenOf(LibraryTreeRepository::rootId))
            if (n.titleKo == folderTitle) node = n.id;
        tree.linkBookToNode(id, node);
        // The sync tables come first, then the ids, and both come after the paragraphs, which must
        // exist to be given an id.
        KqzBridge::install(database());
        KqzBridge::ensureBookIds(database(), id);
        if (paras) *paras = made;
        return id;
    }
    // Something without a sync id gives an empty string, so a test that relies on a real id has to
    // make sure that one was assigned.
    static QString uidOf(const QString& kind, qint64 local) { return KqzBridge::uidOf(database(), kind, local).value_or(QString()); }

    // The time is in Unix seconds: 1767225600 is exported as 2026-01-01T00:00:00.000Z. The note is
    // a QVariant so that a default one is stored as NULL, which the tests tell apart from text.
    static void addHistory(qint64 para, const QString& field, const QString& oldV, const QString& newV,
                           const QVariant& note, qint64 at) {
        sql().exec(QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, "
                                  "note, changed_at) VALUES (?, ?, ?, ?, ?, ?)"),
                   {para, field, oldV, newV, note, at});
    }
    // Takes sync ids, not row ids. Text, base and author are the same for each row, so rows differ
    // by sid, target, status, times and note. A test that expects two suggestions in a given order
    // gives them different creation times.
    static void addSuggestion(const QString& sid, const QString& paraUid, const QString& bookUid, const QString& status,
                              const QString& decidedAt, const QString& note = {}, const QString& createdAt = QStringLiteral("2026-01-01T00:00:00.000Z")) {
        sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                  "created_at, status, decided_by, decided_name, decided_at, note) VALUES (?, ?, ?, "
                                  "'new text', 'old text', 'carol', 'Carol', ?, ?, '', '', ?, ?)"),
                   {sid, paraUid, bookUid, createdAt, status, decidedAt, note});
    }
    // A sid that is not stored gives an empty string, which differs from the statuses the tests
    // use.
    static QString statusOf(const QString& sid) {
        return sql().scalar(QStringLiteral("SELECT status FROM kqz_suggestions WHERE sid = ?"), {sid}).toString();
    }

    // What a book package of the book holds, for the proofreading export to start from.
    QString writeBookPackage(qint64 bookId) {
        // The book must exist in the open workspace. Paragraph row ids serve as keys throughout
        // the manifest, and sync.paras maps them to sync ids, so a reader with other row ids can
        // still match the paragraphs.
        auto& extras = ParagraphExtrasService::instance();
        const auto book = ScriptureRepository::instance().getBook(bookId);
        // There are no chapters, and accordingly the paragraphs below carry a null chapterId.
        Json m{{"format", 1},
               {"book", {{"code", JsonText::str(book->code)}, {"titleEn", JsonText::str(book->titleEn)},
                         {"titleKo", JsonText::str(book->titleKo)}}},
               {"chapters", Json::array()}};
        Json paragraphs = Json::array();
        Json histories = Json::array();
        Json notes = Json::object();
        Json highlights = Json::object();
        Json paras = Json::object();
        for (const QVariantMap& p : sql().query(QStringLiteral("SELECT id, number, body_en, body_ko, order_index FROM "
                                                               "paragraphs WHERE book_id = ? ORDER BY order_index"),
                                                {bookId})) {
            const qint64 pid = p.value(QStringLiteral("id")).toLongLong();
            paragraphs.push_back({{"id", pid}, {"chapterId", nullptr},
                                  {"number", JsonText::str(p.value(QStringLiteral("number")).toString())},
                                  {"bodyEn", JsonText::str(p.value(QStringLiteral("body_en")).toString())},
                                  {"bodyKo", JsonText::str(p.value(QStringLiteral("body_ko")).toString())},
                                  {"orderIndex", p.value(QStringLiteral("order_index")).toLongLong()}});
            // JSON object keys are strings, so paragraph 7 appears under "7" in the notes, the
            // highlights and the sync map alike.
            const std::string key = std::to_string(pid);
            // Paragraphs without a note or highlights get no key at all, instead of an empty
            // value.
            if (!extras.userNoteOf(pid).isEmpty()) notes[key] = JsonText::str(extras.userNoteOf(pid));
            if (!extras.highlightsOf(pid).isEmpty())
                highlights[key] = JsonText::str(WqmHighlight::encodeList(extras.highlightsOf(pid)));
            paras[key] = JsonText::str(uidOf(QStringLiteral("para"), pid));
        }
        // History rows know their paragraph but not their book, hence the join. Their note and
        // time are not written here; the tests find those in opkgHist after an export.
        for (const QVariantMap& h : sql().query(QStringLiteral("SELECT h.* FROM paragraph_histories h JOIN paragraphs p "
                                                               "ON p.id = h.paragraph_id WHERE p.book_id = ?"),
                                                {bookId}))
            histories.push_back({{"id", h.value(QStringLiteral("id")).toLongLong()},
                                 {"paragraphId", h.value(QStringLiteral("paragraph_id")).toLongLong()},
                                 {"fieldName", JsonText::str(h.value(QStringLiteral("field_name")).toString())},
                                 {"oldValue", JsonText::str(h.value(QStringLiteral("old_value")).toString())},
                                 {"newValue", JsonText::str(h.value(QStringLiteral("new_value")).toString())}});
        m["paragraphs"] = paragraphs;
        m["histories"] = histories;
        m["extras"] = {{"userNote", notes}, {"highlights", highlights}};
        // The suggestion list stays empty on purpose: the round-trip test expects the book's
        // suggestions there after the export, which shows that the service put them in.
        m["sync"] = {{"v", 1}, {"book", JsonText::str(uidOf(QStringLiteral("book"), bookId))}, {"paras", paras},
                     {"suggestions", Json::array()}};
        // The counter gives a second export of the same book a new file name, so it does not
        // overwrite the first.
        const QString path = file(QStringLiteral("tmp_pkg_%1_%2.qrvpkg").arg(bookId).arg(++_pkgs));
        // The extra entry comes before the manifest, so a test can check that an export carries
        // other entries along and ends with the manifest.
        writeZip(path, {{QStringLiteral("attachment/readme.txt"), QByteArray("carried along")},
                        {QStringLiteral("book_package.json"), QByteArray::fromStdString(m.dump())}});
        return path;
    }

    // A package whose only entry is `manifest` under `entryName`.
    QString manifestPackage(const QString& name, const Json& manifest,
                            const QString& entryName = QStringLiteral("book_opkg.json")) {
        // The default entry name is the one for updates; a package of kind "book" is written under
        // book_package.json instead. The manifest is stored as given, so malformed shapes can be
        // tested too.
        const QString path = file(name);
        writeZip(path, {{entryName, QByteArray::fromStdString(manifest.dump())}});
        return path;
    }

    // Blocks until the task is done. A refused package surfaces as a StateError thrown from here,
    // which the tests catch.
    static OpkgResult importOpkg(const QString& path) { return awaitTask(bookOpkgService().importOpkg(path), 20000); }
    static QString exportRoundTrip(qint64 book) { return awaitTask(bookOpkgService().exportRoundTrip(book), 20000); }
    static QString exportUpdates(qint64 book) { return awaitTask(bookOpkgService().exportUpdates(book), 20000); }

    // A missing manifest is recorded as a failure and an empty object returned, because the fatal
    // gtest assertions cannot be used in a function that returns a value.
    static Json manifestOf(const QString& path) {
        const auto m = BookOpkgService::readManifest(path);
        EXPECT_TRUE(m.has_value()) << path.toStdString();
        return m.value_or(Json::object());
    }

    // Everything an import may change, in a stable order.
    static QStringList dump() {
        // One line per row, table by table. The package tables must already exist, so a test that
        // has not exported or imported yet calls _ensure() first. As the log is included, a
        // successful import shows up even when it merged nothing.
        QStringList out;
        for (const char* q : {"SELECT sid, status, decided_at, note FROM kqz_suggestions ORDER BY sid",
                              "SELECT paragraph_id, field_name, old_value, new_value, note FROM paragraph_histories ORDER BY id",
                              "SELECT k, v FROM para_extras ORDER BY k", "SELECT * FROM opkg_log ORDER BY id",
                              "SELECT * FROM opkg_hl_base ORDER BY 1, 2", "SELECT id, code FROM books ORDER BY id"})
            for (const QVariantMap& r : sql().query(QString::fromLatin1(q))) {
                QStringList cells;
                // QVariantMap iterates in key order, so the cells line up between two dumps
                // whatever the column order. NULL and empty text look the same here.
                for (auto it = r.begin(); it != r.end(); ++it) cells << it.key() + QLatin1Char('=') + it.value().toString();
                out << cells.join(QLatin1Char(','));
            }
        return out;
    }

  private:
    QString _base;
    // Workspace ids in creation order, indexed by use().
    QList<QString> _ws;
    int _codes = 0;
    int _pkgs = 0;
};

// What separates a revision pack note from its items.
inline const QString kSep = QStringLiteral("\n\u27E6R\u27E7");

} // namespace zelvora::test
