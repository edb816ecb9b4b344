/*
 * Seeds a workspace with a three-paragraph book plus the folder, file and translations of another
 * device, then lets one reconcile pass be killed over them. Prepare, write and verify pass no
 * variables to each other: they meet through the workspace titled main and the kill-docs folder.
 * Verify finishes an interrupted pass, requires the following pass to report 0, and then counts
 * rows, which tells a missing item from a doubled one.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// An empty result converts to 0, so an expected 0 also passes when the scalar comes back null.
qint64 reconcileCount(const QString& sql, const QVariantList& params = {}) {
    return database().sql().scalar(sql, params).toLongLong();
}

QString reconcileDocs() {
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("kill-docs"));
}

// The note callbacks go through ParagraphExtrasService, so an incoming translation is stored as
// the paragraph's user note. The returned number is what verify compares with 0.
int runReconcile() {
    KqzBridge::install(database());
    KqzBridge::ReconcileOptions options;
    options.pkgDir = reconcileDocs() + QStringLiteral("/KqzPackages");
    options.filesDir = reconcileDocs() + QStringLiteral("/KqzFiles");
    // A chunk of one keeps the three translations from sharing a chunk, so a kill can fall between
    // two of them.
    options.paraChunk = 1;
    const KqzBridge::NoteReader noteOf = [](qint64 id) { return ParagraphExtrasService::instance().userNoteOf(id); };
    const KqzBridge::NoteWriter setNote = [](qint64 id, const QString& t) {
        ParagraphExtrasService::instance().setUserNote(id, t);
    };
    // Declines every package: the scenario seeds a folder, a file and translations, but no
    // package.
    const KqzBridge::PackageImporter none = [](QString, QString) -> QCoro::Task<std::optional<qint64>> {
        co_return std::nullopt;
    };
    return awaitTask(KqzBridge::reconcile(sessionDatabase(), noteOf, none, setNote, options), 30000);
}

// Another device's folder, file and three translations of the marker book, applied by a pass that
// is killed anywhere: whatever survived, the next pass completes it, each translation lands once,
// and none of them turns into this device's own change.
TEST(KilledWrite, LibraryReconcile) {
    Scenario s;
    s.name = QStringLiteral("reconcile");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("main"));
        auto& repo = ScriptureRepository::instance();
        const qint64 book = repo.addBook(QStringLiteral("marker"), QStringLiteral("solvard"), QStringLiteral("Marker"),
                                         QStringLiteral("표지"));
        for (int i = 0; i < 3; ++i)
            repo.addParagraph(QStringLiteral("kept"), QStringLiteral("남음"), book, std::nullopt, QString::number(i + 1), i);
        LibraryTreeRepository::instance().ensureImportedBookInInbox(book);
        AppDatabase& db = database();
        KqzBridge::install(db);
        // This workspace is devB, while the translations below carry devA. The last check of
        // verify depends on the two being different.
        KqzBridge::setIdentity(db, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("devB"));
        // Has to come before the paragraph query below, which joins kqz_ids: a paragraph without
        // an id there would get no translation row.
        const QString bookUid = KqzBridge::ensureBookIds(db, book);
        Database& sql = db.sql();
        sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid, root_uid, title_ko, title_en, deleted, "
                                "updated_at) VALUES ('fk', '', 'fk', '받음', 'Received', 0, 'x')"));
        QDir().mkpath(reconcileDocs() + QStringLiteral("/KqzPackages"));
        QDir().mkpath(reconcileDocs() + QStringLiteral("/KqzFiles"));
        const QString copy = reconcileDocs() + QStringLiteral("/KqzFiles/xk.txt");
        QFile f(copy);
        // A failed assertion leaves this lambda only, so the rows after it would not be seeded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("notes");
        f.close();
        // The 5 is the length of the text "notes" written above, and the file column holds the
        // full path of that copy.
        sql.exec(QStringLiteral("INSERT INTO kqz_files (uid, folder_uid, name, bytes, file, deleted, updated_at) VALUES "
                                "('xk', 'fk', 'notes.txt', 5, ?, 0, 'x')"),
                 {copy});
        // Counts the translations. The braced list is evaluated left to right, so ++n takes effect
        // before the date reads n: the first row gets "번역 1" and 2026-01-01, the third "번역 3" and
        // 2026-01-03.
        int n = 0;
        for (const QVariantMap& p : sql.query(QStringLiteral("SELECT i.uid AS uid FROM paragraphs p JOIN kqz_ids i ON "
                                                            "i.kind = 'para' AND i.local = CAST(p.id AS TEXT) WHERE "
                                                            "p.book_id = ? ORDER BY p.id"),
                                             {book}))
            sql.exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, base, dev, author, author_name, "
                                    "edited_at) VALUES (?, ?, ?, ?, '', 'devA', 'ann', 'Ann', ?)"),
                     {p.value("uid").toString() + QStringLiteral("|devA"), p.value("uid"), bookUid,
                      QStringLiteral("번역 %1").arg(++n), QStringLiteral("2026-01-0%1").arg(n)});
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        runReconcile();
        reportStep(QStringLiteral("pass"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        EXPECT_EQ(reconcileCount(QStringLiteral("SELECT COUNT(*) FROM books WHERE code = 'marker'")), 1);
        // Checked before another pass runs, since that pass could clear away what the killed one
        // left.
        EXPECT_EQ(reconcileCount(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")), 0) << "a marker outlived the pass";
        // The result is ignored here, because how much is left depends on where the kill fell.
        if (!o.completed) runReconcile();
        EXPECT_EQ(runReconcile(), 0) << "a finished pass leaves nothing to do";
        EXPECT_EQ(reconcileCount(QStringLiteral("SELECT COUNT(*) FROM library_nodes WHERE parent_id = 'root' AND "
                                                "title_en = 'Received'")),
                  1);
        EXPECT_EQ(reconcileCount(QStringLiteral("SELECT COUNT(*) FROM library_files WHERE name = 'notes.txt'")), 1);
        for (int n = 1; n <= 3; ++n) {
            // The stored value shows that the translation arrived. The history count below also
            // catches a second application, which could leave the same value in place.
            EXPECT_EQ(reconcileCount(QStringLiteral("SELECT COUNT(*) FROM para_extras WHERE v = ?"), {QStringLiteral("번역 %1").arg(n)}), 1);
            EXPECT_EQ(reconcileCount(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories WHERE new_value = ?"),
                                     {QStringLiteral("번역 %1").arg(n)}),
                      1)
                << "translation " << n << " applied twice or never";
        }
        // A devB row would mean that a received translation was recorded as this device's own
        // edit.
        EXPECT_EQ(reconcileCount(QStringLiteral("SELECT COUNT(*) FROM kqz_paras WHERE dev = 'devB'")), 0);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
