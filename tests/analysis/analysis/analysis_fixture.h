/*
 * Prepares the state that the analysis tests share: a book with three paragraphs, consent, a
 * seeded key and a local server in place of the AI provider. SetUp must place stored values before
 * the settings load and apply its URL and model afterwards. Tests then add suggestion rows
 * directly and read columns or counts back, so their checks do not depend on the code under test.
 */
#pragma once

#include "reading/reader/reader_fixture.h"
#include "support/local_ai_server.h"

#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/analysis/rev_engine_call.h"
#include "support/fake_credential_store.h"

#include <QFile>
#include <QTest>
#include <chrono>
#include <functional>

namespace zelvora::test {

// The reader's workspace with the suggestion tables, one book of three paragraphs, consent given
// and the primary AI provider pointed at a loopback server.
class AnalysisFixture : public ReaderFixture {
  protected:
    void SetUp() override {
        ReaderFixture::SetUp();
        // Comes before any addRow(), which needs the suggestions table and the uid lookup.
        KqzBridge::install(*db);
        book = addBook(QStringLiteral("HP"));
        p1 = addParagraph(book.id, 0, QStringLiteral("The light shines."), QStringLiteral("빛이 비친다."));
        p2 = addParagraph(book.id, 1, QStringLiteral("Love is the cause."), QStringLiteral("사랑이 원인이다."));
        p3 = addParagraph(book.id, 2, QStringLiteral("Be fair."), QStringLiteral("공정하라."));
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // Seeded before load() below, because the settings pick up stored credentials there.
        creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        // The credential store outlives a test; a revision key left behind would add engine choices.
        CredentialStore::instance().remove(QStringLiteral("rev_anthropic_key"));
        QFile::remove(revDataDir() + QStringLiteral("/revision_usage.csv"));
        appSettings().load();
        // Set after load(), which would otherwise replace the address with the stored or default
        // one and send requests away from the local server.
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        revUsage().reset();
        revSetTimeoutForTests(std::chrono::seconds(20));
    }
    // The timeout is global, so the override is cleared before the base fixture goes down; a later
    // test would inherit the 20 seconds otherwise.
    void TearDown() override {
        revSetTimeoutForTests(std::nullopt);
        ReaderFixture::TearDown();
    }

    // Gives null if the installed credential store is not the fake one.
    static FakeCredentialStore* creds() { return dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance()); }

    // A suggestion row of the paragraph, straight into the table.
    void addRow(qint64 pid, const QString& sid, const QString& status, const QString& text, const QString& createdAt,
                const QString& note = QStringLiteral("요약\n\u27E6R\u27E7[]"), const QString& base = QStringLiteral("옛 글"),
                const QString& author = QStringLiteral("qrv-intelligence")) {
        // Suggestions refer to a paragraph by uid, not by its numeric id. The default note holds
        // the mark and an empty array, which makes the row an analysis without items.
        const QString uid = KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(pid));
        db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                      "created_at, status, note) VALUES (?, ?, '', ?, ?, ?, 'QRV Intelligence', ?, ?, ?)"),
                       {sid, uid, text, base, author, createdAt, status, note});
    }
    // A column name cannot be bound as a parameter, so it is put into the SQL text; pass literals
    // only. A NULL column and a missing row both read as an empty string.
    QString col(const QString& sid, const char* column) {
        return db->sql()
            .scalar(QStringLiteral("SELECT %1 FROM kqz_suggestions WHERE sid = ?").arg(QLatin1StringView(column)), {sid})
            .toString();
    }
    // The condition is appended as SQL; "1" counts the whole table.
    int rows(const QString& where) {
        return db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE ") + where).toInt();
    }
    // Keeps the event loop running while it waits, so network replies can arrive, and returns
    // false once the time is up.
    static bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

    LocalAiServer server;
    Book book;
    qint64 p1 = 0;
    qint64 p2 = 0;
    qint64 p3 = 0;
};

} // namespace zelvora::test
