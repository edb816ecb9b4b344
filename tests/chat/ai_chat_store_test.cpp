/*
 * Checks that the chat service's session list in memory and the rows in ai_chats and
 * ai_chat_messages stay in step through creating, selecting, clearing, deleting and searching
 * chats. A test drives the service through the fixture's helpers, lets each asynchronous task
 * finish with awaitTask, and then compares the returned state with rows read by plain SQL. The
 * chat tables must exist before a test inserts rows by hand, so such tests call ensureTables or
 * create a session first. Two tests swap in a closed database to make statements fail on purpose.
 */
#include "chat/chat_fixture.h"
#include "util/iso_time.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

namespace zelvora::test {
namespace {

// Accepts three fraction digits or six, and the end anchor rejects any zone suffix:
// "2024-05-06T07:08:09.123" matches, the same text with a trailing Z does not.
const QRegularExpression kLocalIso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?$"));

TEST_F(ChatTest, FreshProcessHasNoSessionUntilOneIsCreated) {
    EXPECT_TRUE(service().sessions().isEmpty());
    EXPECT_EQ(service().activeSession(), nullptr);
    QSignalSpy changed(&service(), &AiChatService::changed);
    const auto s = newSession();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(service().sessions().size(), 1);
    EXPECT_EQ(service().activeSession(), s);
    EXPECT_EQ(s->title, QStringLiteral("New chat"));
    const auto row = db->sql().queryOne(QStringLiteral("SELECT title, book_id, tavir_mode, created_at, updated_at FROM ai_chats WHERE id = ?"), {s->id});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("title").toString(), QStringLiteral("New chat"));
    EXPECT_TRUE(row->value("book_id").isNull());
    EXPECT_EQ(row->value("tavir_mode").toInt(), 0);
    EXPECT_TRUE(kLocalIso.match(row->value("created_at").toString()).hasMatch()) << row->value("created_at").toString().toStdString();
    // Both columns must hold one clock reading; two separate readings could differ by a
    // millisecond.
    EXPECT_EQ(row->value("created_at"), row->value("updated_at"));
    // A later session goes in front and becomes active.
    const auto second = newSession();
    EXPECT_EQ(service().sessions().first(), second);
    EXPECT_EQ(service().activeSessionId(), second->id);
    EXPECT_TRUE(db->sql().tableExists(QStringLiteral("ai_chat_messages")));
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'idx_ai_chat_msgs_chat_id'")).toInt(), 1);
}

TEST_F(ChatTest, TheSqliteCliReadsTheRowsWithLocalMillisecondTimes) {
    server.queue(LocalAiServer::chat(QStringLiteral("answer")));
    const auto s = newSession();
    ask(QStringLiteral("question"));
    // A second process sees only what has been committed to the database file, so this also proves
    // that the rows have left the service's own connection.
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {db->path(), QStringLiteral("SELECT id, title, created_at, updated_at FROM ai_chats; "
                                                                     "SELECT role, content, is_error, created_at FROM ai_chat_messages ORDER BY id;")});
    ASSERT_TRUE(cli.waitForFinished(10000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    // One chat row and two message rows give three lines. The columns are split at the CLI's
    // default separator, so the texts used here must contain neither '|' nor a line break.
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    const QStringList chat = lines[0].split(u'|');
    EXPECT_EQ(chat.value(0), s->id);
    EXPECT_EQ(chat.value(1), QStringLiteral("question"));
    // value() gives an empty string for a missing column, so a short line fails the pattern
    // instead of reading out of range.
    for (const QString& t : {chat.value(2), chat.value(3), lines[1].split(u'|').value(3), lines[2].split(u'|').value(3)})
        EXPECT_TRUE(kLocalIso.match(t).hasMatch()) << t.toStdString();
    // Local time, not the UTC default of the columns.
    const QDateTime created = QDateTime::fromString(chat.value(2), Qt::ISODateWithMs);
    // A UTC time read back as local would be off by the zone's offset, for instance 32400 seconds
    // at UTC+9.
    EXPECT_LT(std::abs(created.secsTo(QDateTime::currentDateTime())), 60);
    // The time is copied from the line itself, so this comparison fixes the role, the content and
    // the error flag.
    EXPECT_EQ(lines[1], QStringLiteral("user|question|0|") + lines[1].split(u'|').value(3));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("assistant|answer|0|")));
}

TEST_F(ChatTest, IdsNeverCollideWithinOneMillisecondOrWithEarlierRuns) {
    awaitTask(service().ensureTables());
    // Rows of an earlier run whose ids lie just ahead of the clock.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Occupies the 40 ids from now to now + 39, so an id taken straight from the clock in the next
    // 40 ms would hit an existing row.
    for (qint64 id = now; id < now + 40; ++id)
        db->sql().exec(QStringLiteral("INSERT INTO ai_chats (id, title) VALUES (?, 'old')"), {QString::number(id)});
    QSet<QString> ids;
    for (int i = 0; i < 5; ++i)
        ids.insert(newSession()->id);
    EXPECT_EQ(ids.size(), 5);
    for (const QString& id : ids) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(id).hasMatch());
        // The title tells a new row from an occupied one: "old" here would mean that the session
        // shares an id with an earlier run.
        EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT title FROM ai_chats WHERE id = ?"), {id}).toString(), QStringLiteral("New chat"));
    }
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT count(*) FROM ai_chats")).toInt(), 45);
}

TEST_F(ChatTest, DeletingTheActiveSessionActivatesTheNewestLeft) {
    const auto a = newSession();
    const auto b = newSession();
    const auto c = newSession();
    // The list runs c, b, a from the front. With b active and then deleted, the front entry c must
    // take over, not the neighbour a.
    service().selectSession(b->id);
    awaitTask(service().deleteSession(b->id));
    EXPECT_EQ(service().activeSessionId(), c->id);
    // An unknown id is no error and leaves the other two sessions alone.
    awaitTask(service().deleteSession(QStringLiteral("not-there")));
    EXPECT_EQ(service().sessions().size(), 2);
    awaitTask(service().deleteSession(c->id));
    awaitTask(service().deleteSession(a->id));
    EXPECT_TRUE(service().sessions().isEmpty());
    EXPECT_FALSE(service().activeSessionId().has_value());
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT count(*) FROM ai_chats")).toInt(), 0);
}

TEST_F(ChatTest, DeleteSessionsRemovesRowsAndSkipsAnEmptyList) {
    const auto a = newSession();
    const auto b = newSession();
    const auto c = newSession();
    // Gives one of the doomed chats a message, so that the count below shows whether messages go
    // with their chat.
    db->sql().exec(QStringLiteral("INSERT INTO ai_chat_messages (chat_id, role, content) VALUES (?, 'user', 'x')"), {a->id});
    QSignalSpy changed(&service(), &AiChatService::changed);
    awaitTask(service().deleteSessions({}));
    EXPECT_EQ(changed.count(), 0);
    // The active chat c is in the batch, so b must become active. The unknown id is skipped, and
    // the whole batch sends one notification.
    awaitTask(service().deleteSessions({a->id, c->id, QStringLiteral("gone")}));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(service().sessions().size(), 1);
    EXPECT_EQ(service().activeSessionId(), b->id);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT count(*) FROM ai_chat_messages")).toInt(), 0);
    // group_concat joins ids with commas, so equality holds only if b is the single row left.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT group_concat(id) FROM ai_chats")).toString(), b->id);
}

TEST_F(ChatTest, SelectAndTargetNotifyOnlyOnChange) {
    const auto a = newSession();
    QSignalSpy changed(&service(), &AiChatService::changed);
    service().selectSession(a->id);
    service().setTarget(QStringLiteral("primary"));
    EXPECT_EQ(changed.count(), 0);
    // An id outside the list still counts as a change. The service then has a selected id but no
    // session behind it, hence the null pointer below.
    service().selectSession(QStringLiteral("elsewhere"));
    service().setTarget(QStringLiteral("secondary"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(service().activeSession(), nullptr);
}

TEST_F(ChatTest, ClearKeepsTheChatAndItsTitle) {
    server.queue(LocalAiServer::chat(QStringLiteral("first answer")));
    const auto s = newSession();
    ask(QStringLiteral("Where is the charter kept?"));
    ASSERT_EQ(rows(s->id).size(), 2);
    QSignalSpy changed(&service(), &AiChatService::changed);
    awaitTask(service().clearActiveSession());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(s->messages.isEmpty());
    EXPECT_EQ(s->title, QStringLiteral("Where is the charter kept?"));
    EXPECT_TRUE(rows(s->id).isEmpty());
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT title FROM ai_chats WHERE id = ?"), {s->id}).toString(), s->title);
    // The next message titles the chat again.
    server.queue(LocalAiServer::chat(QStringLiteral("second answer")));
    // Titling depends on the chat having no messages, not on the title still being "New chat", so
    // a cleared chat takes its next question as title.
    ask(QStringLiteral("A new question"));
    EXPECT_EQ(s->title, QStringLiteral("A new question"));
}

TEST_F(ChatTest, SearchReadsRowsOfEarlierRunsWithLikeWildcards) {
    // Rows of an earlier run: not in the session list.
    awaitTask(service().ensureTables());
    db->sql().exec(QStringLiteral("INSERT INTO ai_chats (id, title) VALUES ('100', 'Old talk on Covenant')"));
    // Chat 200 has a message but no row in ai_chats, so it can be found only through the message
    // text. The next row matches "covenant" too, but its empty chat id must not appear in the
    // result.
    db->sql().exec(QStringLiteral("INSERT INTO ai_chat_messages (chat_id, role, content) VALUES ('200', 'user', 'the 50% tithe rule')"));
    db->sql().exec(QStringLiteral("INSERT INTO ai_chat_messages (chat_id, role, content) VALUES ('', 'user', 'covenant again')"));
    EXPECT_EQ(awaitTask(service().searchSessionsForQuery(QStringLiteral("  covenant "))), (QSet<QString>{QStringLiteral("100")}));
    EXPECT_EQ(awaitTask(service().searchSessionsForQuery(QStringLiteral("50%"))), (QSet<QString>{QStringLiteral("200")}));
    // Wildcards typed by the user stay active: the underscore stands for the "i" of "tithe", and
    // below, the percent sign spans "ld " in "Old talk".
    EXPECT_EQ(awaitTask(service().searchSessionsForQuery(QStringLiteral("t_the"))), (QSet<QString>{QStringLiteral("200")}));
    EXPECT_EQ(awaitTask(service().searchSessionsForQuery(QStringLiteral("O%talk"))), (QSet<QString>{QStringLiteral("100")}));
    EXPECT_TRUE(awaitTask(service().searchSessionsForQuery(QStringLiteral("nowhere"))).isEmpty());
}

TEST_F(ChatTest, BlankSearchRunsNoStatement) {
    // A closed database fails any statement: a blank search must not reach it.
    auto closed = AppDatabase::inMemory();
    closed->close();
    setSessionDatabase(closed);
    EXPECT_TRUE(awaitTask(service().searchSessionsForQuery(QStringLiteral(" \t\n "))).isEmpty());
    // Shows that the closed database really does throw, so the empty result above cannot come from
    // a swallowed failure.
    EXPECT_THROW(awaitTask(service().searchSessionsForQuery(QStringLiteral("x"))), std::exception);
}

TEST_F(ChatTest, FailedDeleteLeavesTheListAsItWas) {
    const auto a = newSession();
    auto closed = AppDatabase::inMemory();
    closed->close();
    setSessionDatabase(closed);
    // The error must reach the caller, and the session must still be listed and active afterwards,
    // or the list would lose a chat whose row was not deleted.
    EXPECT_THROW(awaitTask(service().deleteSession(a->id)), std::exception);
    EXPECT_EQ(service().sessions().size(), 1);
    EXPECT_EQ(service().activeSessionId(), a->id);
}

} // namespace
} // namespace zelvora::test
