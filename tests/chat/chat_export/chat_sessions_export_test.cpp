/*
 * Builds chat sessions in memory and holds the export service's Markdown and JSON to exact
 * expected text, with python3 and jq as outside judges of the JSON. The save tests work through
 * the fixture's dialogs object: a test sets its answer, waits for the save, then reads back the
 * title and suggested name the service passed. A save yields the chosen path, an empty result when
 * the answer is empty, or a StateError when the target can't be written. The UI language is shared
 * by the whole process, so tests that compare titles set it first.
 */
#include "chat_export_fixture.h"
#include "services/chat/ai_message_export_service.h"
#include "services/chat/ai_chat_export_service.h"
#include "support/await_task.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QFileInfo>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

// One message for each way a message can be shown: user, assistant, system and a failed answer.
// The times differ by 5 ms, 1 s and 2 s from the fixed start, so a test can tell whose timestamp
// it reads.
std::shared_ptr<AiChatSession> sampleSession() {
    auto s = std::make_shared<AiChatSession>();
    s->id = QStringLiteral("s-1");
    s->title = QStringLiteral("Tavir 질문 #1");
    s->updatedAt = marchFourth();
    // Quotes, a backslash, a tab, a control character and an emoji outside the 16-bit range all
    // need care in JSON, yet must pass through Markdown untouched.
    s->messages = {chatMessage(QStringLiteral("user"), QStringLiteral("**hi** \"quote\" \\ back\ttab \x01 🙂"), marchFourth()),
                   chatMessage(QStringLiteral("assistant"), QStringLiteral("# Title\n---\n한국어 답"), marchFourth().addMSecs(5)),
                   chatMessage(QStringLiteral("system"), QStringLiteral("note"), marchFourth().addSecs(1)),
                   chatMessage(QStringLiteral("assistant"), QStringLiteral("Exception: timed out"), marchFourth().addSecs(2), true)};
    return s;
}

// What Python's json.dumps(…, indent=2, ensure_ascii=False) gives for the same data.
QString pythonDump(const QString& compactJson) {
    // The folder is deleted when this goes out of scope, which is after the tool has finished
    // reading the file.
    QTemporaryDir dir;
    const QString in = QDir(dir.path()).filePath(QStringLiteral("in.json"));
    writeFileBytes(in, compactJson.toUtf8());
    // Python keeps the key order it reads, so a comparison with its output tests indentation,
    // separators and escapes, not the order of keys. Writing bytes to the buffer avoids the
    // locale's encoding and adds no final newline.
    const ToolRun r = runTool(QStringLiteral("python3"),
                              {QStringLiteral("-c"),
                               QStringLiteral("import json,sys;sys.stdout.buffer.write(json.dumps(json.load(open(sys.argv[1],"
                                              "encoding='utf-8')),indent=2,ensure_ascii=False).encode())"),
                               in});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and doesn't compile in a
    // function that returns a QString.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

class ChatSessionsExport : public ExportTest {};

TEST_F(ChatSessionsExport, SessionMarkdownFollowsTheLines) {
    const QString md = aiChatExportService().sessionToMarkdown(*sampleSession());
    // The system note gets the Assistant heading, and the error flag wins over the assistant role
    // and puts the text in a fence. A rule closes each message, the last one too, and the "---"
    // inside the answer stays unescaped.
    const QString expected = QStringLiteral(
        "# Tavir 질문 #1\n\n_Updated: 2025-03-04T10:20:30.123_\n\n"
        "## 🙂 User\n\n**hi** \"quote\" \\ back\ttab \x01 🙂\n\n---\n\n"
        "## 🤖 Assistant\n\n# Title\n---\n한국어 답\n\n---\n\n"
        "## 🤖 Assistant\n\nnote\n\n---\n\n"
        "## ⚠️ Error\n\n```text\nException: timed out\n```\n\n---\n\n");
    EXPECT_EQ(md, expected);
}

TEST_F(ChatSessionsExport, EmptySessionGivesOnlyTheHeader) {
    AiChatSession s;
    s.id = QStringLiteral("e");
    s.title = QStringLiteral("Empty");
    s.updatedAt = marchFourth();
    EXPECT_EQ(aiChatExportService().sessionToMarkdown(s), QStringLiteral("# Empty\n\n_Updated: 2025-03-04T10:20:30.123_\n\n"));
    const auto j = aiChatExportService().sessionToJson(s);
    // This check is needed beside the next one: empty() is also true for a JSON null, which would
    // otherwise pass as an empty list.
    EXPECT_TRUE(j.at("messages").is_array());
    EXPECT_TRUE(j.at("messages").empty());
}

TEST_F(ChatSessionsExport, AllSessionsMarkdownHasCountAndEachSession) {
    const auto s = sampleSession();
    // A fixed time makes the header predictable; 6 ms must be padded to ".006".
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    const QString md = aiChatExportService().allSessionsToMarkdown({s, s}, now);
    const QString one = aiChatExportService().sessionToMarkdown(*s);
    // The same session given twice is counted and written twice, each copy followed by one more
    // newline.
    EXPECT_EQ(md, QStringLiteral("# EI Chat Export\n\n_2026-01-02T03:04:05.006 • 2 session(s)_\n\n") + one + "\n" + one + "\n");
    EXPECT_EQ(aiChatExportService().allSessionsToMarkdown({}, now),
              QStringLiteral("# EI Chat Export\n\n_2026-01-02T03:04:05.006 • 0 session(s)_\n\n"));
}

TEST_F(ChatSessionsExport, SessionJsonKeysOrderAndFlags) {
    const auto j = aiChatExportService().sessionToJson(*sampleSession());
    // Iteration shows the order in which keys will be written. A plain nlohmann::json would sort
    // them by name and put "messages" before "title".
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "updated_at", "messages"}));
    const auto& msgs = j.at("messages");
    ASSERT_EQ(msgs.size(), 4u);
    std::vector<std::string> mkeys;
    for (auto it = msgs[0].begin(); it != msgs[0].end(); ++it) mkeys.push_back(it.key());
    EXPECT_EQ(mkeys, (std::vector<std::string>{"role", "content", "is_error", "timestamp"}));
    // 30.123 s plus the sample's 5 ms gives 30.128.
    EXPECT_EQ(msgs[1].at("timestamp"), "2025-03-04T10:20:30.128");
    // JSON keeps the role as stored, while Markdown shows this same message under Assistant.
    EXPECT_EQ(msgs[2].at("role"), "system");
    EXPECT_EQ(msgs[3].at("is_error"), true);
    EXPECT_EQ(msgs[0].at("is_error"), false);
}

TEST_F(ChatSessionsExport, JsonEqualsPythonsIndentedDumpAndReadsWithJq) {
    const auto s = sampleSession();
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    // The second session is default-constructed, so unset fields and an empty message list go
    // through the same comparison.
    const QString all = aiChatExportService().allSessionsToJson({s, std::make_shared<AiChatSession>()}, now);
    EXPECT_EQ(all, pythonDump(all));
    EXPECT_TRUE(all.contains(QStringLiteral("질문"))) << "non-ASCII is written as it is";
    const QString one = AiChatExportService::prettyJson(aiChatExportService().sessionToJson(*s));
    EXPECT_EQ(one, pythonDump(one));

    const QString file = path(QStringLiteral("all.json"));
    ASSERT_TRUE(writeFileBytes(file, all.toUtf8()));
    // With -r, jq decodes the strings and prints each result on its own line, so the last one must
    // equal the original message text.
    const ToolRun count = runTool(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".count, (.sessions|length), .sessions[0].messages[0].content"), file});
    ASSERT_EQ(count.exitCode, 0) << count.err.toStdString();
    EXPECT_EQ(count.out, QStringLiteral("2\n2\n**hi** \"quote\" \\ back\ttab \x01 🙂\n"));

    const QString empty = aiChatExportService().allSessionsToJson({}, now);
    EXPECT_EQ(empty, QStringLiteral("{\n  \"exported_at\": \"2026-01-02T03:04:05.000\",\n  \"count\": 0,\n  \"sessions\": []\n}"));
}

TEST_F(ChatSessionsExport, UnpairedSurrogateStillGivesValidJson) {
    AiChatSession s;
    // A high surrogate without its partner has no valid UTF-8 form, and nlohmann's dump throws on
    // invalid UTF-8 by default.
    s.title = QString(QChar(0xD800)) + QStringLiteral("x");
    const QString text = AiChatExportService::prettyJson(aiChatExportService().sessionToJson(s));
    // With false as the third argument, parse returns a discarded value on bad input instead of
    // throwing.
    EXPECT_FALSE(nlohmann::json::parse(text.toStdString(), nullptr, false).is_discarded());
    auto withMessage = std::make_shared<AiChatSession>(s);
    withMessage->messages = {chatMessage(QStringLiteral("user"), QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("\x1f\b\f\r"), marchFourth())};
    const QString all = aiChatExportService().allSessionsToJson({withMessage});
    const auto parsed = nlohmann::json::parse(all.toStdString(), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    // The lone low surrogate comes back as U+FFFD; the control characters around it survive the
    // round trip.
    EXPECT_EQ(parsed["sessions"][0]["messages"][0]["content"], "a\uFFFD\x1f\b\f\r");
    EXPECT_EQ(all, pythonDump(all));
}

// The dialog only gives a path; the content lands there, replacing what was there.
TEST_F(ChatSessionsExport, SaveWritesTheChosenPathAndKeepsACopyInThePrivateFolder) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    struct Case {
        const char* name;
        bool existing;
    };
    for (const Case c : {Case{"new.md", false}, Case{"existing.md", true}}) {
        const QString target = path(QString::fromLatin1(c.name));
        if (c.existing) {
            // These 26 bytes outnumber the 13 of the new text, so a write that didn't truncate
            // would leave a tail behind.
            ASSERT_TRUE(writeFileBytes(target, "old content that is longer"));
        }
        dialogs->saveAnswer = target;
        const auto chosen = awaitTask(aiChatExportService().saveToUserChosenLocation(QStringLiteral("# 새 내용\n"), QStringLiteral("ai_chat_x.md")));
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(*chosen, target);
        EXPECT_EQ(readFileBytes(target), QStringLiteral("# 새 내용\n").toUtf8()) << c.name;
        EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("ai_chat_x.md"));
        EXPECT_EQ(dialogs->saveTitle, QStringLiteral("Save EI Chat Export"));
        // The copy is named after the suggested name, not the chosen one. Both rounds suggest the
        // same name, so the second meets a copy that is already there.
        EXPECT_EQ(readFileBytes(QDir(privateTempFolder()).filePath(QStringLiteral("ai_chat_x.md"))), QStringLiteral("# 새 내용\n").toUtf8());
    }
}

TEST_F(ChatSessionsExport, SaveDialogsAreTitledInTheLanguageOfTheUi) {
    const QList<std::pair<QString, QStringList>> languages = {
        {QStringLiteral("en"), {QStringLiteral("Save EI Chat Export"), QStringLiteral("Save")}},
        {QStringLiteral("ko"), {QStringLiteral("EI 채팅 내보내기 저장"), QStringLiteral("저장")}},
    };
    for (const auto& [language, titles] : languages) {
        SCOPED_TRACE(language.toStdString());
        L10nService::instance().setLocaleByCode(language);
        // An empty answer stands for a cancelled dialog; the title is recorded all the same.
        dialogs->saveAnswer.clear();
        (void)awaitTask(aiChatExportService().saveToUserChosenLocation(QStringLiteral("x"), QStringLiteral("a.md")));
        EXPECT_EQ(dialogs->saveTitle, titles[0]);
        try {
            awaitTask(aiMessageExportService().saveBytes(QByteArrayLiteral("x"), QStringLiteral("a.txt")));
        } catch (const std::exception&) {
            // a cancelled save; only its title matters here
        }
        EXPECT_EQ(dialogs->saveTitle, titles[1]);
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(ChatSessionsExport, CancelledDialogWritesNothingThere) {
    dialogs->saveAnswer.clear();
    const auto chosen = awaitTask(aiChatExportService().saveToUserChosenLocation(QStringLiteral("x"), QStringLiteral("a.md")));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(dialogs->saveAsked, 1);
}

TEST_F(ChatSessionsExport, UnwritableChoicesFailWithAMessageAndKeepWhatWasThere) {
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString locked = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString lockedFile = QDir(locked).filePath(QStringLiteral("kept.md"));
    ASSERT_TRUE(writeFileBytes(lockedFile, "kept"));
    // Only the folder loses its write permission, which governs creating, renaming and removing
    // entries in it. Read and execute stay, so kept.md can still be read back below.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const QString& target : {folder, lockedFile, path(QStringLiteral("missing/dir/x.md"))}) {
        dialogs->saveAnswer = target;
        try {
            awaitTask(aiChatExportService().saveToUserChosenLocation(QStringLiteral("new"), QStringLiteral("a.md")));
            if (target == lockedFile && ::geteuid() == 0) continue; // root writes anywhere
            ADD_FAILURE() << "no error for " << target.toStdString();
        } catch (const StateError& e) {
            // The message must name the path that failed.
            EXPECT_TRUE(e.message().contains(target)) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Root ignores the permission, so for root the save may have replaced the text.
    if (::geteuid() != 0) {
        EXPECT_EQ(readFileBytes(lockedFile), QByteArray("kept"));
    }
    // Deleting kept.md needs write permission on its folder, so it is given back before the
    // temporary files are cleaned up.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
} // namespace zelvora::test
