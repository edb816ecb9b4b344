/*
 * Imports a box of bookmarks, contacts, events, tasks and documents under the kill harness and
 * checks what is left in the workspace. `prepare` builds the workspace, the box and a preference
 * marker, `write` runs the import and reports a step, and `verify` reopens the workspace and
 * inspects rows and files. Partial progress between items is accepted, so the checks are upper
 * bounds until the import is known to have finished, and exact counts after that.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "repositories/agenda_doc_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/scripture_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/packages/wqm_box_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "util/safe_copy.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// 300 KiB of a single letter: a cut file differs in length and a mixed one in content, so one
// comparison with the whole array catches both.
QByteArray boxDocBytes(char fill) { return QByteArray(300 * 1024, fill); }

QString boxInputPath() { return QDir(home()).filePath(QStringLiteral("in.qrvpkg")); }

QString boxDocsFolder() { return QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents")); }

// A box merged item by item: what a kill leaves is whole rows and whole files, never a part.
TEST(KilledWrite, BoxImport) {
    Scenario s;
    s.name = QStringLiteral("box-import");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("box"));
        // The box's bookmark names book KB and number 1, so this book and its paragraph must exist
        // before the import for the bookmark to have a target.
        const qint64 book = ScriptureRepository::instance().addBook(QStringLiteral("KB"), QStringLiteral("solvard"),
                                                                    QStringLiteral("Kill"), QStringLiteral("킬"));
        ScriptureRepository::instance().addParagraph(QStringLiteral("one"), QStringLiteral("하나"), book, std::nullopt,
                                                     QStringLiteral("1"), 0);
        ZipWriter zip(boxInputPath());
        const QDateTime t(QDate(2026, 1, 1), QTime(0, 0));
        zip.addBytes(QStringLiteral("files/a.pdf"), boxDocBytes('a'), 6, t);
        zip.addBytes(QStringLiteral("files/b.pdf"), boxDocBytes('b'), 6, t);
        // The `path` of each doc must equal the name of an entry added above, since that is how
        // the list refers to the bytes in the same zip.
        zip.addBytes(QStringLiteral("wqm_box.json"), R"({"sections":{
            "bookmarks":[{"book":"KB","num":"1","label":"kept"}],
            "contacts":[{"displayName":"Mira","phones":[{"value":"010"}]},{"displayName":"Jun"}],
            "events":[{"date":"2026-03-20T00:00:00","title":"Feast"}],
            "tasks":[{"kind":"memo","title":"Plan"},{"kind":"minutes","title":"Met"}],
            "docs":[{"path":"files/a.pdf","name":"a.pdf"},{"path":"files/b.pdf","name":"b.pdf"}]}})",
                     6, t);
        zip.close();
        // The marker is flushed here so that it is stored before the write phase; `verify` then
        // shows that preferences set earlier outlive the kill.
        Preferences::instance().setString(QStringLiteral("killMarker"), QStringLiteral("kept"));
        Preferences::instance().flush();
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("box"));
        const WqmBoxCounts c = awaitTask(WqmBoxService::instance().import(boxInputPath()), 60000);
        // The totals follow the JSON above: one bookmark, no highlights, two contacts, one event,
        // a memo plus a minutes entry as two tasks, and two documents. A nonzero `missed` would
        // mean the box was not fully taken in.
        EXPECT_EQ(c.text(), QStringLiteral("bm=1 hl=0 ct=2 ev=1 tk=2 doc=2 missed=0"));
        reportStep(QStringLiteral("imported"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("box"));
        // Must run before the folder is listed, because the loop below accepts no names but a.pdf
        // and b.pdf, hidden files included.
        removeAbandonedCopies();
        EXPECT_EQ(Preferences::instance().getString(QStringLiteral("killMarker")), QStringLiteral("kept"));
        ContactRepository::instance().reload();
        const QList<Contact>& contacts = ContactRepository::instance().contacts();
        // A kill may come before the import has touched these tables, so they are ensured before
        // being queried.
        tavirCalendarRepository().ensureTables();
        agendaDocRepository().ensureTables();
        const qsizetype events = tavirCalendarRepository().allEvents().size();
        const qsizetype tasks = agendaDocRepository().byKind(QStringLiteral("memo")).size() +
                                agendaDocRepository().byKind(QStringLiteral("minutes")).size();
        // A kill between items may leave, say, one contact and no event, which is fine; more than
        // the box holds would mean an item was stored twice.
        EXPECT_LE(contacts.size(), 2);
        EXPECT_LE(events, 1);
        EXPECT_LE(tasks, 2);
        for (const Contact& c : contacts) EXPECT_FALSE(c.displayName.isEmpty());
        // Every file that arrived is whole; nothing else lies in the folder.
        int files = 0;
        for (const QString& name : QDir(boxDocsFolder()).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(QDir(boxDocsFolder()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Any name other than a.pdf is compared with the 'b' filling; a stray name is reported
            // by the expectation on the name itself.
            const char fill = name == QLatin1String("a.pdf") ? 'a' : 'b';
            EXPECT_TRUE(name == QLatin1String("a.pdf") || name == QLatin1String("b.pdf")) << name.toStdString();
            EXPECT_EQ(f.readAll(), boxDocBytes(fill)) << name.toStdString();
            ++files;
        }
        // The reported step counts as well as completion, because a kill can land after the import
        // has returned but before the phase ends. From then on every item must be there.
        if (o.completed || o.reported(QStringLiteral("imported"))) {
            EXPECT_TRUE(ParagraphExtrasService::instance().isBookmarked(
                ScriptureRepository::instance().findParagraphByNumber(ScriptureRepository::instance().getAllBooks().first().id,
                                                                     QStringLiteral("1"))
                    ->id));
            EXPECT_EQ(contacts.size(), 2);
            EXPECT_EQ(events, 1);
            EXPECT_EQ(tasks, 2);
            EXPECT_EQ(files, 2);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
