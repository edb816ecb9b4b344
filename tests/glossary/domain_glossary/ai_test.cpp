/*
 * Drives the AI glossary generator end to end against a loopback server and checks what reaches
 * the server, the dialog and the stored glossaries. Setup gives consent, seeds a key and points
 * the service at the local server; after that a test queues a reply, runs a generation and reads
 * the outcome. Replies pass through the line cleaner before they land in the preview, and the save
 * and append buttons store what the preview holds at that moment, typed or generated. Preferences,
 * credentials, settings, the service and the engine state are process-wide, so setup puts them
 * into a known state before each test.
 */
#include "domain_glossary_fixture.h"
#include "platform/credential_store.h"
#include "ui/settings/ai_consent_dialog.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/tr_engine.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "ui/glossary/domain_ai_generate_dialog.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>

namespace zelvora::test {
namespace {

// The generator against the loopback chat-completions stand-in, with consent and a key.
class DomainAiTest : public DomainGlossaryTest {
  public:
    void SetUp() override {
        DomainGlossaryTest::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // The key has to be in the store before load() runs, and the server address is set after
        // it so that it has the last word on where requests go.
        creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        appSettings().load();
        // Leftover glossaries would change the names given to new ones: the "EI", then "EI 2"
        // sequence below holds only if neither name is taken.
        for (const QString& n : appSettings().domainGlossaryNames())
            appSettings().removeDomainGlossary(n);
        appSettings().setDeepSeekApiUrl(server.url());
        using std::chrono::milliseconds;
        // Short timings let a failure that takes three requests end well inside the 15 seconds
        // generate() waits. The service is a singleton, so TearDown hands it an empty value again.
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(600), milliseconds(10), milliseconds(10)});
        trEngine() = TrEngineState();
    }
    void TearDown() override {
        DeepSeekService::instance().setRetryTimingForTests({});
        CredentialStore::instance().remove(QStringLiteral("deepSeekApiKey"));
        DomainGlossaryTest::TearDown();
    }
    // The cast gives null unless the process-wide store is the fake, so the fake must be in place
    // before SetUp seeds the key.
    static FakeCredentialStore* creds() { return dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance()); }

    // The user text of the last request.
    QString lastUser() const {
        // Needs at least one request on record, and relies on the user message being the last in
        // the conversation.
        const QJsonArray messages = server.requests().last().json().value(QStringLiteral("messages")).toArray();
        return messages.last().toObject().value(QStringLiteral("content")).toString();
    }

    // Runs one generation in a standalone generator and waits for it to end.
    void generate(DomainAiGenerateDialog& d, const QString& topic, const QString& count = QStringLiteral("30")) {
        d.topicField()->setText(topic);
        d.countField()->setText(count);
        // The returned task is kept in a local until the wait below is over.
        auto run = d._generate();
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's
        // later checks still run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isBusy(); }, 15000));
    }

    // gtest constructs the fixture anew for each test, so tests do not share a server object.
    LocalAiServer server;
};

// The cleaner is static and needs no server or dialog, so this is a plain TEST. List marks such as
// "1.", "2)", "-", "*" and "•" are stripped and the spacing around "=" becomes one space on each
// side: "2) 혈관=vessel" gives "혈관 = vessel". Headings, code fences, lines without "=" and lines
// with either side empty are dropped.
TEST(DomainAiClean, NoisyAnswersKeepOnlyEntryLines) {
    const QString noisy = QString::fromUtf8("# Heading\n```\n1. 심장 = heart\n2) 혈관=vessel\n- 맥박 =  pulse \n* a=b\n"
                                            "• 동맥 = artery\nno equals here\n = lonely\nterm =\n```");
    EXPECT_EQ(DeepSeekService::_cleanGlossaryLines(noisy),
              QString::fromUtf8("심장 = heart\n혈관 = vessel\n맥박 = pulse\na = b\n동맥 = artery"));
    // Input with nothing but blank lines gives an empty string, not a run of newlines.
    EXPECT_EQ(DeepSeekService::_cleanGlossaryLines(QStringLiteral("\n\n  \n")), QString());
}

// The count is held to 5 through 100, with 30 when the text is not a number: "3" is sent as 5,
// "500" as 100, and the spaces around "42" are ignored. setText() is not stopped by the field's
// validator, so the bounds must also hold when the request is built.
TEST_F(DomainAiTest, CountIsBoundedAndDefaulted) {
    DomainAiGenerateDialog d(std::nullopt);
    struct Case {
        const char* field;
        // The trailing space matters: "exactly 5" without it would also match "exactly 500".
        const char* sent;
    } cases[] = {{"abc", "exactly 30 "}, {"3", "exactly 5 "}, {"500", "exactly 100 "}, {" 42 ", "exactly 42 "}};
    for (const Case& c : cases) {
        server.queue(LocalAiServer::chat(QStringLiteral("a = b")));
        generate(d, QStringLiteral("cardiology"), QString::fromLatin1(c.field));
        EXPECT_TRUE(lastUser().contains(QString::fromLatin1(c.sent))) << c.field << lastUser().toStdString();
    }
    EXPECT_TRUE(lastUser().contains(QStringLiteral("cardiology")));
    EXPECT_NE(d.countField()->validator(), nullptr) << "digits only";
}

TEST_F(DomainAiTest, AnswersAndFailuresShowInTheDialog) {
    DomainAiGenerateDialog d(QStringLiteral("cur"));
    server.queue(LocalAiServer::chat(u8("1. 심장 = heart\n- 혈관 = vessel")));
    generate(d, QStringLiteral("cardio"));
    EXPECT_EQ(d.preview()->toPlainText(), u8("심장 = heart\n혈관 = vessel"));
    EXPECT_TRUE(d.error().isEmpty());
    EXPECT_TRUE(d.saveNewButton()->isEnabled());

    server.queue(LocalAiServer::chat(QStringLiteral("x = y")));
    generate(d, QStringLiteral("cardio"));
    EXPECT_EQ(d.preview()->toPlainText(), QStringLiteral("x = y")) << "a second answer replaces the first";

    // Neither line is an entry, so cleaning leaves nothing. A successful reply without entries is
    // reported as an error of its own.
    server.queue(LocalAiServer::chat(QStringLiteral("no entries at all\n# just talk")));
    generate(d, QStringLiteral("cardio"));
    EXPECT_EQ(d.error(), tr("domainAiEmpty"));
    EXPECT_FALSE(d.saveNewButton()->isEnabled());
    EXPECT_FALSE(d.appendButton()->isEnabled());

    // A marker text: each failure below must leave the preview as it was.
    d.preview()->setPlainText(QStringLiteral("kept"));
    // `sent`: how many requests reach the server (none without consent or key).
    const auto failWith = [&](LocalAiServer::Reply reply, const char* what, const char* mentions, int sent) {
        // A fallback answers every request, which a single queued reply could not do for the cases
        // that ask three times.
        server.fallback = [reply](const LocalAiServer::Request&) { return reply; };
        // The request log keeps growing over the test, so each case counts from its own start.
        const qsizetype before = server.requests().size();
        generate(d, QStringLiteral("cardio"));
        server.fallback = nullptr;
        EXPECT_EQ(server.requests().size() - before, sent) << what;
        // An empty `mentions` matches any text, so the no-consent case checks just the failure
        // prefix below.
        EXPECT_TRUE(d.error().contains(QString::fromUtf8(mentions))) << what << d.error().toStdString();
        // Removing "{e}" leaves the fixed part of the message. The prefix check works as long as
        // the placeholder stands at the end of the text.
        EXPECT_TRUE(d.error().startsWith(tr("domainAiFail").remove(QStringLiteral("{e}")))) << what << d.error().toStdString();
        EXPECT_EQ(d.preview()->toPlainText(), QStringLiteral("kept")) << what;
    };
    // A rejected key is final after one request, while a server error is tried three times in all.
    failWith(LocalAiServer::status(401, R"({"error":"bad key"})"), "401", "401", 1);
    failWith(LocalAiServer::status(500, R"({"error":"boom"})"), "500", "500", 3);
    LocalAiServer::Reply stalled = LocalAiServer::chat(QStringLiteral("a = b"));
    // The reply is held back for 5000 ms, far beyond the timings from SetUp, so all three tries
    // run out of time.
    stalled.delayMs = 5000;
    failWith(stalled, "stalled", "in time", 3);

    Preferences::instance().setBool(AiConsent::kPrefKey, false);
    failWith(LocalAiServer::chat(QStringLiteral("a = b")), "no consent", "", 0);
    // Consent comes back first, so that the missing key alone causes the next failure. load() then
    // makes the settings notice that the key is gone.
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    CredentialStore::instance().remove(QStringLiteral("deepSeekApiKey"));
    appSettings().load();
    appSettings().setDeepSeekApiUrl(server.url());
    // Without a key no provider is set up: the message says so and where to set one.
    failWith(LocalAiServer::chat(QStringLiteral("a = b")), "no key", tr("aiChatNoProvider").toUtf8().constData(), 0);

    d.topicField()->clear();
    auto blank = d._generate();
    // Checked without waiting: the blank topic is refused before _generate() returns.
    EXPECT_EQ(d.error(), tr("domainAiNeedTopic"));
}

TEST_F(DomainAiTest, NewAndAppendResultsReachTheGlossaries) {
    // The blank tail shows how the join works: it is trimmed and a single newline put in, so "pold
    // = x" and "a = b" end up on adjoining lines.
    add(QStringLiteral("cur"), QStringLiteral("old = x\n\n  "));
    open();
    // The cursor starts at the beginning of the text, hence "pold". The edit is still unsaved when
    // the generator opens.
    QTest::keyClicks(dialog->editor(), QStringLiteral("p"));

    // Append: the editor's text, pending edits included, then the content.
    server.queue(LocalAiServer::chat(QStringLiteral("a = b")));
    auto flow = dialog->_addFromAi();
    auto* topic = waitShown<QLineEdit>(QStringLiteral("domainAiTopic"));
    ASSERT_NE(topic, nullptr);
    topic->setText(QStringLiteral("field"));
    ASSERT_TRUE(press(QStringLiteral("domainAiGenerateButton")));
    auto* ai = waitShown<DomainAiGenerateDialog>(QStringLiteral("domainAiGenerate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ai->isBusy(); }, 15000));
    dialog->grab().save(shotPath(QStringLiteral("domain_ai_generator_preview")));
    ASSERT_TRUE(press(QStringLiteral("domainAiAppend")));
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("cur")), QStringLiteral("pold = x\na = b"));
    // Appending stored the typed "p" along with the new lines, so nothing is pending any more.
    EXPECT_FALSE(dialog->isDirty());

    // New with the topic cleared: "EI", then "EI 2".
    for (const char* expected : {"EI", "EI 2"}) {
        auto again = dialog->_addFromAi();
        auto* preview = waitShown<QPlainTextEdit>(QStringLiteral("domainAiPreview"));
        ASSERT_NE(preview, nullptr);
        // No reply is queued here: text typed into the preview can be saved without a generation.
        // The outer spaces are trimmed on the way to the store.
        preview->setPlainText(QStringLiteral("  typed = by hand  "));
        ASSERT_TRUE(press(QStringLiteral("domainAiSaveNew")));
        EXPECT_EQ(appSettings().domainGlossaryContent(QString::fromLatin1(expected)), QStringLiteral("typed = by hand"));
        EXPECT_EQ(appSettings().domainGlossarySrc(QString::fromLatin1(expected)), QStringLiteral("en"));
        EXPECT_EQ(appSettings().domainGlossaryTgt(QString::fromLatin1(expected)), QStringLiteral("ko"));
        // The new glossary also becomes the one open in the editor.
        EXPECT_EQ(dialog->current(), QString::fromLatin1(expected));
    }
}

// Text made up of blank lines counts as empty, so no newline is put in front of the appended
// entry.
TEST_F(DomainAiTest, AppendIntoBlankTextStoresTheContentAlone) {
    add(QStringLiteral("blank"), QStringLiteral("\n   \n"));
    open();
    auto flow = dialog->_addFromAi();
    auto* preview = waitShown<QPlainTextEdit>(QStringLiteral("domainAiPreview"));
    ASSERT_NE(preview, nullptr);
    preview->setPlainText(QStringLiteral("k = v"));
    ASSERT_TRUE(press(QStringLiteral("domainAiAppend")));
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("blank")), QStringLiteral("k = v"));
}

// Without a current glossary the append button does not exist and appendButton() is null, so
// callers must check it. With one, the button follows the preview: any text enables it, even
// without "=", and clearing the text disables it.
TEST_F(DomainAiTest, NoCurrentGlossaryMeansNoAppendButton) {
    DomainAiGenerateDialog none(std::nullopt);
    EXPECT_EQ(none.appendButton(), nullptr);
    DomainAiGenerateDialog some(QStringLiteral("x"));
    ASSERT_NE(some.appendButton(), nullptr);
    EXPECT_FALSE(some.appendButton()->isEnabled());
    some.preview()->setPlainText(QStringLiteral("a"));
    EXPECT_TRUE(some.appendButton()->isEnabled()) << "one character enables it";
    some.preview()->clear();
    EXPECT_FALSE(some.appendButton()->isEnabled());
}

} // namespace
} // namespace zelvora::test
