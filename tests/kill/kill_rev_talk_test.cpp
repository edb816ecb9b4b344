/*
 * Kills the process while one suggestion row is rewritten four times, by three judge notes and
 * then by an agreed text, and checks what a new start reads back. The write step reports a name
 * after each finished rewrite, and the verify step demands only the rewrites whose names were
 * reported. No variables pass between the steps: they find the workspace by its title and the rows
 * by fixed keys.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "services/analysis/rev_judge_note_store.h"
#include "services/analysis/rev_talk_apply.h"
#include "services/analysis/rev_talk_store.h"
#include "services/packages/book_opkg_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

using json = nlohmann::ordered_json;

const QString kBefore = QStringLiteral("사랑이 까닭이다.");
const QString kAfter = QStringLiteral("사랑은 까닭이다.");

// The column name is put into the SQL text because a bound parameter can stand only for a value,
// so pass nothing but literal names here.
QString column(const char* name) {
    return database()
        .sql()
        .scalar(QStringLiteral("SELECT %1 FROM kqz_suggestions WHERE sid = 's1'").arg(QLatin1StringView(name)))
        .toString();
}

// Finds the paragraph by its number, since the write step cannot take the id from the prepare
// step.
qint64 paragraphOf() {
    return database().sql().scalar(QStringLiteral("SELECT id FROM paragraphs WHERE number = 'k1'")).toLongLong();
}

// A talk agreement and translator notes rewrite one analysis suggestion: whatever moment the
// process dies, the suggestion keeps a readable note with all its items and one of its two texts.
TEST(KilledWrite, TalkAgreementAndJudgeNotes) {
    Scenario s;
    s.name = QStringLiteral("rev_talk");
    s.prepare = [] {
        startApp();
        auto& ws = DatabaseWorkspaceService::instance();
        const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("talk"));
        QDir().mkpath(folder);
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("talk"), folder, false).id());
        AppDatabase& db = database();
        KqzBridge::install(db);
        const qint64 book = db.sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('K', 'K', '케', 0)"));
        const qint64 pid = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, order_index, number, body_en, "
                                                          "body_ko) VALUES (?, 0, 'k1', 'Love is the cause.', ?)"),
                                           {book, QStringLiteral("사랑이 원인이다.")});
        const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(pid));
        // A note is addressed by its place in this array: note 1 belongs to the item of type 5.
        // The verify step relies on the same order.
        const json items = json::array({json{{"type", 1}, {"old", "원인"}, {"new", "까닭"}, {"deviates", true}},
                                        json{{"type", 5}, {"old", "a"}, {"new", "b"}},
                                        json{{"type", 6}, {"old", "c"}, {"new", "d"}}});
        // The note column holds the readable line, a line break, the marker and then the items as
        // JSON. The verify step splits it again and expects the readable line alone as the first
        // part.
        db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, created_at, status, note) "
                                     "VALUES ('s1', ?, ?, '사랑이 원인이다.', 'qrv-intelligence', '2024-01-01T00:00:00Z', "
                                     "'open', ?)"),
                      {uid, kBefore, QStringLiteral("요약\n\u27E6R\u27E7") + JsonText::dump(items)});
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("talk"));
        const qint64 pid = paragraphOf();
        for (int i = 0; i < 3; ++i) {
            // Awaited before the report, so a reported name means that this rewrite had finished.
            awaitTask(revSaveJudgeNote(QStringLiteral("s1"), i, QStringLiteral("노트 %1").arg(i)), 30000);
            reportStep(QStringLiteral("note%1").arg(i));
        }
        RevTalkRoom room;
        room.kind = RevTalkRoom::Kind::desk;
        room.sid = RevTalkStore::cellSid(pid);
        room.pid = pid;
        // The agreement comes last and changes two things in the row: the text goes from kBefore
        // to kAfter, and the items grow from three to four.
        awaitTask(RevTalkApply::_apply(room, 0, json{{"text", kAfter.toStdString()}}), 30000);
        reportStep(QStringLiteral("agreed"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("talk"));
        const QString text = column("text");
        EXPECT_TRUE(text == kBefore || text == kAfter) << text.toStdString();
        EXPECT_EQ(column("status"), QStringLiteral("open"));
        const auto [human, items] = revSplitNote(column("note"));
        EXPECT_EQ(human, QStringLiteral("요약"));
        // Stops the check here, because the loop below reads items 0 to 2 by index.
        ASSERT_GE(items.size(), 3u) << "the items survive every write";
        for (int i = 0; i < 3; ++i)
            if (o.reported(QStringLiteral("note%1").arg(i))) {
                // After a kill following note1, items 0 and 1 must hold their notes, while item 2
                // is left unchecked: its write may or may not have got through.
                EXPECT_EQ(revJudgeNoteOf(items[size_t(i)]), QStringLiteral("노트 %1").arg(i));
            }
        if (o.reported(QStringLiteral("agreed"))) {
            EXPECT_EQ(text, kAfter);
            EXPECT_EQ(items.size(), 4u);
        }
        // The old text with four items would mean that the added item was stored apart from its
        // text. The new text without a report is accepted, since the kill can fall between the
        // write and the report.
        if (text == kBefore) {
            EXPECT_EQ(items.size(), 3u) << "items change only with the text";
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
