/*
 * Exercises ScriptureUiTr, which looks up paragraph translations by language, book id and
 * paragraph id, and fetches the absent ones through the AI service in the background. textOf()
 * returns the cached text or queues a request, while cachedTextOf() only looks, which makes it fit
 * for polling. changed() tells the caller to look again, after a book's cache file is read or a
 * text arrives. Since all of this is asynchronous, tests wait for a condition first and count
 * requests only once the work has settled.
 */
#include "ui_translation_fixture.h"

#include "services/reading/scripture_ui_tr.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Request = LocalAiServer::Request;
using Reply = LocalAiServer::Reply;

// Echoes the passage so each answer shows which paragraph it belongs to.
Reply echo(const Request& r) {
    // Message 0 is the system prompt and message 1 the passage. The padding has to be trimmed on
    // the way: "First" is sent back as "  訳:First \n" and must be cached as "訳:First".
    return LocalAiServer::chat(QStringLiteral("  訳:") + LocalAiServer::messageContent(r, 1) + QStringLiteral(" \n"));
}

// The service does not retry a 401, so each failing paragraph costs exactly one request and the
// counts stay exact.
Reply unauthorised(const Request&) {
    return Reply{401, QByteArrayLiteral("{\"error\":\"bad key\"}")};
}

// One file per language and book: "ja" and 7 give scripture_ui_tr/ja/7.json under the support
// folder.
QString cacheFile(const QString& lang, qint64 bookId) {
    return StandardFolders::applicationSupport() + QStringLiteral("/scripture_ui_tr/") + lang + QLatin1Char('/') +
           QString::number(bookId) + QStringLiteral(".json");
}

// A file that is absent or holds no JSON object gives an empty object, so callers can poll a file
// that is not written yet.
QJsonObject readJsonObject(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion leaves only this helper, not the calling test. On return QFile closes,
    // which flushes the bytes before anyone reads them.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ScriptureUiTrTest : public UiTranslationTest {
  protected:
    void SetUp() override {
        UiTranslationTest::SetUp();
        // Set after the base class has done its own set-up, so this fallback is the one that
        // stays.
        server.fallback = echo;
    }
};

TEST_F(ScriptureUiTrTest, BaseLanguageDecidesActiveAndEnglishUi) {
    struct Case {
        const char* code;
        const char* base;
        bool active;
        bool englishUi;
    };
    // The base is what stands before the first '-' or '_', so "zh_TW-x" gives "zh". Translation is
    // active for bases other than "ko" and "en", and a region does not change that: "ko_KR" stays
    // inactive.
    const Case cases[] = {
        {"ko", "ko", false, false},       {"en", "en", false, true},        {"en-US", "en", false, true},
        {"ja-JP", "ja", true, false},     {"zh_Hant", "zh", true, false},   {"ko_KR", "ko", false, false},
        {"zh_TW-x", "zh", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        l10n().setLocaleByCode(QString::fromLatin1(c.code));
        EXPECT_EQ(ScriptureUiTr::base(), QString::fromLatin1(c.base));
        EXPECT_EQ(ScriptureUiTr::active(), c.active);
        EXPECT_EQ(ScriptureUiTr::englishUi(), c.englishUi);
    }
}

TEST_F(ScriptureUiTrTest, QueuesOnceAndServesTheArrivingTextFromTheCache) {
    const QString english = QStringLiteral("Light and peace");
    ScriptureUiTr tr;
    // Created before the first look-up so that no notification can be missed.
    QSignalSpy spy(&tr, &ScriptureUiTr::changed);
    EXPECT_FALSE(tr.textOf(7, 70, english).has_value());
    // The same paragraph asked for again while it is pending must not be queued twice; the single
    // request counted below shows it.
    EXPECT_FALSE(tr.textOf(7, 70, english).has_value());
    // Nothing is sent or notified while the caller is still building.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(server.requests().isEmpty());

    ASSERT_TRUE(waitFor([&] { return tr.cachedTextOf(QStringLiteral("ja"), 7, 70).has_value(); }));
    EXPECT_EQ(tr.textOf(7, 70, english), QStringLiteral("訳:Light and peace"));
    EXPECT_GE(spy.count(), 2); // the book's file, then the text
    // A duplicate request would still be under way at this point, so the count is taken only when
    // idle.
    ASSERT_TRUE(waitFor([&] { return tr.idle(); }));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(LocalAiServer::messageContent(server.requests()[0], 1), english);
    EXPECT_FALSE(tr.failed());

    // Keyed by ids only: a changed English text still gets the cached translation.
    EXPECT_EQ(tr.textOf(7, 70, QStringLiteral("Light, peace and joy")), QStringLiteral("訳:Light and peace"));
    // Another language uses another book cache.
    EXPECT_FALSE(tr.cachedTextOf(QStringLiteral("de"), 7, 70).has_value());
    EXPECT_EQ(tr.queued(), 0) << "a cached look-up queues nothing";
    ASSERT_TRUE(waitFor([&] { return tr.idle(); })); // it reads the other book's file
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ScriptureUiTrTest, AsksForTheLanguageByItsEnglishNameOrItsCode) {
    struct Case {
        const char* ui;
        const char* name;
    };
    // "ja-JP" has no English name to use and goes into the prompt as it stands, although its base
    // is "ja".
    const Case cases[] = {{"ja", "Japanese"}, {"de", "German"}, {"ja-JP", "ja-JP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ui);
        l10n().setLocaleByCode(QString::fromLatin1(c.ui));
        LocalAiServer local;
        local.fallback = echo;
        appSettings().setDeepSeekApiUrl(local.url());
        ScriptureUiTr tr;
        tr.textOf(3, 30, QStringLiteral("Peace"));
        // The cache uses the full UI code, not the base, so "ja-JP" has to be looked up as
        // "ja-JP".
        ASSERT_TRUE(waitFor([&] { return tr.cachedTextOf(QString::fromLatin1(c.ui), 3, 30).has_value(); }));
        ASSERT_EQ(local.requests().size(), 1);
        const QString name = QString::fromLatin1(c.name);
        // Checks the end of the system prompt, where the language name appears in a fixed
        // sentence.
        EXPECT_TRUE(LocalAiServer::messageContent(local.requests()[0], 0)
                        .endsWith(QStringLiteral("Output ONLY the result in ") + name +
                                  QStringLiteral(" — do NOT include explanations, source text, or notes.")));
    }
}

TEST_F(ScriptureUiTrTest, WritesTheBookFileAfterTheDelayAndAFreshInstanceReadsIt) {
    {
        ScriptureUiTr tr;
        tr.textOf(7, 70, QStringLiteral("First"));
        tr.textOf(7, 71, QStringLiteral("Second"));
        ASSERT_TRUE(waitFor([&] {
            return tr.cachedTextOf(QStringLiteral("ja"), 7, 70) && tr.cachedTextOf(QStringLiteral("ja"), 7, 71);
        }));
        QElapsedTimer sinceLast;
        // Starts once both texts have been seen, which may be a little after the last one arrived;
        // the 300 ms taken off the delay below covers that gap.
        sinceLast.start();
        // The texts are in memory already but the file must not exist yet, which shows that saving
        // is put off.
        EXPECT_FALSE(QFileInfo::exists(cacheFile(QStringLiteral("ja"), 7)));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(cacheFile(QStringLiteral("ja"), 7)); }, 6000));
        EXPECT_GE(sinceLast.elapsed(), ScriptureUiTr::kSaveDelayMs - 300);
        const QJsonObject want{{QStringLiteral("70"), QStringLiteral("訳:First")},
                               {QStringLiteral("71"), QStringLiteral("訳:Second")}};
        // Both paragraphs land in one file, with their ids as string keys.
        EXPECT_EQ(readJsonObject(cacheFile(QStringLiteral("ja"), 7)), want);
    }

    // A new process state: nothing in memory, and a server that would fail every request.
    server.fallback = unauthorised;
    // Remembered so that the check at the end sees only requests made by the fresh instance.
    const qsizetype sent = server.requests().size();
    ScriptureUiTr fresh;
    QSignalSpy spy(&fresh, &ScriptureUiTr::changed);
    EXPECT_FALSE(fresh.textOf(7, 70, QStringLiteral("First")).has_value());
    // The file may already be read by the time textOf returns.
    ASSERT_TRUE(spy.count() > 0 || spy.wait(15000));
    EXPECT_EQ(fresh.textOf(7, 70, QStringLiteral("First")), QStringLiteral("訳:First"));
    EXPECT_EQ(fresh.textOf(7, 71, QStringLiteral("Second")), QStringLiteral("訳:Second"));
    ASSERT_TRUE(waitFor([&] { return fresh.idle(); }));
    // The paragraph queued before the file arrived was found there and never requested.
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_FALSE(fresh.failed());
}

TEST_F(ScriptureUiTrTest, RunsAtMostThreeRequestsAtOnceInQueueOrder) {
    // Held requests never finish, so the three running places stay taken and a fourth request
    // could arrive only if the limit were broken.
    server.setHolding(true);
    ScriptureUiTr tr;
    for (qint64 id = 1; id <= 5; ++id)
        tr.textOf(9, id, QStringLiteral("Verse %1").arg(id));
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 3; }));
    EXPECT_EQ(tr.running(), ScriptureUiTr::kMaxRunning);
    EXPECT_EQ(tr.queued(), 2) << "the other two wait their turn";
    EXPECT_EQ(server.requests().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LocalAiServer::messageContent(server.requests()[i], 1), QStringLiteral("Verse %1").arg(i + 1));

    // Answers three requests while holding is still on, so the two that move up are parked in
    // turn: five received, two held.
    server.release();
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 5 && server.held() == 2; }));
    // Holding goes off before the second release, so nothing that arrives later can get stuck.
    server.setHolding(false);
    server.release();
    ASSERT_TRUE(waitFor([&] {
        for (qint64 id = 1; id <= 5; ++id)
            if (!tr.cachedTextOf(QStringLiteral("ja"), 9, id)) return false;
        return true;
    }));
    EXPECT_EQ(tr.textOf(9, 5, QStringLiteral("Verse 5")), QStringLiteral("訳:Verse 5"));
    EXPECT_EQ(server.requests().size(), 5);
}

TEST_F(ScriptureUiTrTest, AFailedRequestStopsQueuedWorkButKeepsServingTheCache) {
    ScriptureUiTr tr;
    // One success first, to have a cached text that must outlive the failure.
    tr.textOf(4, 40, QStringLiteral("Kept"));
    ASSERT_TRUE(waitFor([&] { return tr.cachedTextOf(QStringLiteral("ja"), 4, 40).has_value(); }));

    server.fallback = unauthorised;
    QSignalSpy spy(&tr, &ScriptureUiTr::changed);
    // Five paragraphs against three running places: the first three are sent, while 44 and 45 are
    // still waiting when the failure comes.
    for (qint64 id = 41; id <= 45; ++id)
        EXPECT_FALSE(tr.textOf(4, id, QStringLiteral("Verse %1").arg(id)).has_value());
    ASSERT_TRUE(waitFor([&] { return tr.failed(); }));
    EXPECT_GE(spy.count(), 1);
    // failed() turns true with the first error while other requests may still be running, so the
    // count has to wait for idle.
    ASSERT_TRUE(waitFor([&] { return tr.idle(); }));
    // One success, then the three that were in flight; the two still waiting were dropped.
    EXPECT_EQ(server.requests().size(), 4);

    // After a failure this instance queues neither a new paragraph (46) nor one whose request
    // failed (41).
    EXPECT_FALSE(tr.textOf(4, 46, QStringLiteral("Never sent")).has_value());
    EXPECT_FALSE(tr.textOf(4, 41, QStringLiteral("Verse 41")).has_value());
    EXPECT_TRUE(tr.idle()) << "a stopped queue takes nothing new";
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(tr.textOf(4, 40, QStringLiteral("Kept")), QStringLiteral("訳:Kept"));
    EXPECT_TRUE(tr.failed());
}

TEST_F(ScriptureUiTrTest, WithoutConsentTheFirstRequestFailsAndNothingIsSent) {
    // The service refuses before it opens a connection, so the failure must stop the queue without
    // the server seeing anything.
    Preferences::instance().remove(AiConsent::kPrefKey);
    ScriptureUiTr tr;
    tr.textOf(5, 50, QStringLiteral("One"));
    tr.textOf(5, 51, QStringLiteral("Two"));
    ASSERT_TRUE(waitFor([&] { return tr.failed(); }));
    ASSERT_TRUE(waitFor([&] { return tr.idle(); }));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(tr.cachedTextOf(QStringLiteral("ja"), 5, 51).has_value());
}

TEST_F(ScriptureUiTrTest, BlankEnglishTextsAreNeverQueued) {
    ScriptureUiTr tr;
    // A null string, plain spaces, and a mix ending in the ideographic space U+3000, which counts
    // as white space too.
    const QString blanks[] = {QString(), QStringLiteral("   "), QStringLiteral("\n\t \u3000")};
    // Each blank gets its own id, so none is turned away merely as a repeat of the one before.
    qint64 id = 60;
    for (const QString& blank : blanks)
        EXPECT_FALSE(tr.textOf(6, id++, blank).has_value());
    EXPECT_EQ(tr.queued(), 0);
    ASSERT_TRUE(waitFor([&] { return tr.idle(); })); // the book's file may still be read
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(tr.failed());

    // Work after them still runs.
    tr.textOf(6, 99, QStringLiteral("Real text"));
    ASSERT_TRUE(waitFor([&] { return tr.cachedTextOf(QStringLiteral("ja"), 6, 99).has_value(); }));
    // Exactly one request: the blanks took no running place and did not put the queue into its
    // failed state.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ScriptureUiTrTest, MalformedCacheFilesLoadWhatIsUsableAndAreOverwrittenByTheNextSave) {
    struct Case {
        qint64 bookId;
        QByteArray contents;
        QJsonObject kept;
    };
    // Only non-blank string values of a JSON object are usable. Book 22 therefore keeps "3" and
    // drops the number, the blank and the null; an array, plain text and an empty file give
    // nothing.
    const Case cases[] = {
        {21, QByteArrayLiteral("[\"a\", \"b\"]"), {}},
        {22, QByteArrayLiteral("{\"1\": 5, \"2\": \"  \", \"3\": \"三\", \"4\": null}"), {{QStringLiteral("3"), QStringLiteral("三")}}},
        {23, QByteArrayLiteral("not json at all"), {}},
        {24, QByteArray(), {}},
    };
    for (const Case& c : cases)
        writeFile(cacheFile(QStringLiteral("ja"), c.bookId), c.contents);

    ScriptureUiTr tr;
    QSignalSpy loaded(&tr, &ScriptureUiTr::changed);
    // The first look-up starts reading the book's file and returns nothing yet, even for book 22,
    // whose file does hold paragraph 3.
    for (const Case& c : cases)
        EXPECT_FALSE(tr.cachedTextOf(QStringLiteral("ja"), c.bookId, 3).has_value());
    // One notification per book file.
    ASSERT_TRUE(waitFor([&] { return loaded.count() >= int(std::size(cases)); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bookId);
        for (const QString& pid : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}) {
            const auto got = tr.cachedTextOf(QStringLiteral("ja"), c.bookId, pid.toLongLong());
            if (c.kept.contains(pid))
                EXPECT_EQ(got, c.kept.value(pid).toString());
            else
                EXPECT_FALSE(got.has_value()) << pid.toStdString();
        }
    }
    // Looking up cached texts never asks for a translation.
    EXPECT_TRUE(server.requests().isEmpty());

    // Paragraph 9 is in none of the files, so each book sends a request and then needs saving.
    for (const Case& c : cases)
        tr.textOf(c.bookId, 9, QStringLiteral("New"));
    ASSERT_TRUE(waitFor(
        [&] {
            // Polls the files and not the cache, because the save comes some time after the text
            // is in memory.
            for (const Case& c : cases)
                if (!readJsonObject(cacheFile(QStringLiteral("ja"), c.bookId)).contains(QStringLiteral("9")))
                    return false;
            return true;
        },
        8000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bookId);
        // A save writes the usable old entries together with the new one: book 22 ends with "3"
        // and "9", the other books with "9" alone.
        QJsonObject want = c.kept;
        want.insert(QStringLiteral("9"), QStringLiteral("訳:New"));
        EXPECT_EQ(readJsonObject(cacheFile(QStringLiteral("ja"), c.bookId)), want);
    }
}

TEST_F(ScriptureUiTrTest, ALanguageCodeThatIsNoPlainNameWritesNoFile) {
    // The code contains path separators. As a key in memory it works like any other, but it must
    // not become a folder name.
    l10n().setLocaleByCode(QStringLiteral("../../escape"));
    ScriptureUiTr tr;
    tr.textOf(8, 80, QStringLiteral("Out"));
    ASSERT_TRUE(waitFor([&] { return tr.cachedTextOf(QStringLiteral("../../escape"), 8, 80).has_value(); }));
    EXPECT_EQ(tr.textOf(8, 80, QStringLiteral("Out")), QStringLiteral("訳:Out"));
    // Checking for absent files means something only after the save has had its turn, so the limit
    // is the save delay plus a margin.
    ASSERT_TRUE(waitFor([&] { return !tr.savePending(); }, ScriptureUiTr::kSaveDelayMs + 15000)) << "the save has run";
    const QString support = StandardFolders::applicationSupport();
    // Where the path would lead: scripture_ui_tr/../../escape under the support folder comes out
    // beside that folder. The next check shows that not even the cache folder was created.
    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/../escape")));
    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/scripture_ui_tr")));
}

} // namespace
} // namespace zelvora::test
