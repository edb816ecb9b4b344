/*
 * Checks the static version, time and language helpers of LexiconDb on plain values, and its
 * shared instance against real files on disk. The fixture writes four in-app files and one
 * external copy, saves a hub state that refers to them, and only then calls initHub, so a test
 * starts from a freshly read hub. Tests that change the disk either call initHub again, to see
 * what a start makes of it, or query at once, to see that a removed file is no longer offered. The
 * instance and the UI locale outlive a test, which is why SetUp sets up both anew.
 */
#include "lexicon_fixture.h"

#include "services/settings/l10n_service.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

using namespace zelvora;
using namespace zelvora::lextest;
using json = nlohmann::ordered_json;

TEST(LexiconVersions, NextVerAlwaysGrows) {
    // Local time down to the minute in twelve zero-padded digits, so that comparing two such
    // strings as text compares the times.
    const auto clock12 = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm")); };
    // Empty, non-numeric, dashed and long past versions all give way to the current minute.
    for (const QString& old : {QString(), QStringLiteral("abc"), QStringLiteral("2024-01"), QStringLiteral("202001011200")}) {
        // The clock is read before and after the call, so a minute that turns in between still
        // leaves the result within the range.
        const QString lo = clock12();
        const QString v = LexiconDb::nextVer(old);
        const QString hi = clock12();
        EXPECT_EQ(v.size(), 12) << old.toStdString();
        EXPECT_TRUE(v >= lo && v <= hi) << v.toStdString();
    }
    // Within the same minute a second write gets the seconds.
    QString now12, v;
    // If the minute turns between reading now12 and the last check, v may have come out as a plain
    // new minute without seconds, so the round is repeated until everything falls in one minute.
    do {
        now12 = clock12();
        v = LexiconDb::nextVer(now12);
    } while (clock12() != now12);
    EXPECT_EQ(v.size(), 14);
    EXPECT_TRUE(v.startsWith(now12));
    // From a 14-digit version on, counting up.
    EXPECT_EQ(LexiconDb::nextVer(QStringLiteral("20240101120059")), QStringLiteral("20240101120060"));
    // Counting is decimal and not by the calendar: above, second 59 is followed by 60, and here
    // fourteen nines carry into a fifteenth digit.
    EXPECT_EQ(LexiconDb::nextVer(QStringLiteral("99999999999999")), QStringLiteral("100000000000000"));
    // Twenty-four digits do not fit a 64-bit integer, so the increment cannot go through one.
    EXPECT_EQ(LexiconDb::nextVer(QStringLiteral("999999999999999999999999")),
              QStringLiteral("1000000000000000000000000"));
}

TEST(LexiconVersions, StampsAndTimes) {
    // A 12-digit minute stamp gets "00" as its seconds. The other inputs come back untouched: one
    // that already has 14 digits, one with letters among its twelve characters, and one that is
    // too short.
    EXPECT_EQ(LexiconDb::_ver14(QStringLiteral("202401011200")), QStringLiteral("20240101120000"));
    EXPECT_EQ(LexiconDb::_ver14(QStringLiteral("20240101120000")), QStringLiteral("20240101120000"));
    EXPECT_EQ(LexiconDb::_ver14(QStringLiteral("2024010112ab")), QStringLiteral("2024010112ab"));
    EXPECT_EQ(LexiconDb::_ver14(QStringLiteral("7")), QStringLiteral("7"));
    const QString s = LexiconDb::_stamp14();
    EXPECT_EQ(s.size(), 14);
    EXPECT_TRUE(QDateTime::fromString(s, QStringLiteral("yyyyMMddHHmmss")).isValid());
    // The 456 milliseconds are dropped from the text. Building the moment in local time keeps the
    // expected string the same in whatever time zone the test runs.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9, 456), Qt::LocalTime);
    EXPECT_EQ(LexiconDb::msIso(local.toMSecsSinceEpoch()), QStringLiteral("2024-03-05T14:07:09"));
}

TEST(LexiconLang, SameLangTable) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Two codes match when the language is the same and at least one names no region, or both name
    // the same one: "en" fits "en-US", but "en-US" does not fit "en-GB". Case and "_" against "-"
    // make no difference, and a common beginning is not enough, as "eng" against "en" shows.
    const Case cases[] = {
        {"en", "en", true},      {"en", "en-US", true},     {"en_us", "en-US", true}, {"en-US", "en", true},
        {"en-US", "en-GB", false}, {"zh-HK", "zh-TW", false}, {"zh_HK", "zh-hk", true}, {"zh", "zh-TW", true},
        {"zh-TW", "zh", true},   {"pt-BR", "pt-PT", false}, {"ko", "en", false},     {"eng", "en", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LexiconDb::_sameLang(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same)
            << c.a << " / " << c.b;
}

class LexiconHubFiles : public ::testing::Test {
  protected:
    // The order counts: the locale decides which language the hub starts with, and the files and
    // the saved state must be on disk before initHub reads them.
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        _assets = std::make_unique<LexAssets>(QByteArray("{}"));
        base = home() + QStringLiteral("/lookups");
        const QString dir = hubDir(base);
        // The saved file list starts out empty, so the tests expect the files by name; the leading
        // digits fix that order.
        koGloss = makeLex(dir + QStringLiteral("/1-ko.qrvl"), ident(QStringLiteral("g-ko"), QStringLiteral("10"), QStringLiteral("glossary"), QStringLiteral("ko")));
        enGloss = makeLex(dir + QStringLiteral("/2-en.qrvl"), ident(QStringLiteral("g-en"), QStringLiteral("20"), QStringLiteral("glossary"), QStringLiteral("en-US")));
        koTranslit = makeLex(dir + QStringLiteral("/3-tr.qrvl"), ident(QStringLiteral("t-ko"), QStringLiteral("30"), QStringLiteral("translit"), QStringLiteral("ko")));
        enTranslit = makeLex(dir + QStringLiteral("/4-tr.qrvl"), ident(QStringLiteral("t-en"), QStringLiteral("40"), QStringLiteral("translit"), QStringLiteral("en")));
        // Same uuid and version as koGloss, so this is that file's copy, kept outside the hub
        // folder.
        external = makeLex(home() + QStringLiteral("/usb/QRV_Tavir_Glossary_KR.qrvl"),
                           ident(QStringLiteral("g-ko"), QStringLiteral("10"), QStringLiteral("glossary"), QStringLiteral("ko")));
        // The state mixes the cases the tests need: g-ko is applied at its file's version 10, g-en
        // at 19 while its file has 20, and the translit files not at all. Of the external paths,
        // g-ko's file exists, g-en's lies in an existing folder, and t-ko's folder is not there.
        writeHub(base, {{"files", json::array()},
                        {"applied", {{"g-ko", "10"}, {"g-en", "19"}}},
                        {"ext", {{"g-ko", external.toStdString()},
                                 {"g-en", (home() + QStringLiteral("/usb/QRV_EN.qrvl")).toStdString()},
                                 {"t-ko", (home() + QStringLiteral("/unplugged/x.qrvl")).toStdString()}}},
                        {"extSync", {{"g-ko", "10"}}}});
        initHub(base);
    }
    void TearDown() override { _assets.reset(); }

    LexiconDb& hub() { return LexiconDb::instance(); }

    QString base, koGloss, enGloss, koTranslit, enTranslit, external;

  private:
    // Held as a member so that it lasts through the whole test and not just through SetUp.
    std::unique_ptr<LexAssets> _assets;
};

TEST_F(LexiconHubFiles, LanguageChoiceFollowsTheUiUntilSet) {
    // The external copy is not among the four, as it lies outside the hub folder.
    ASSERT_EQ(hub().files().size(), 4);
    EXPECT_EQ(hub().selLang(), QStringLiteral("ko"));
    EXPECT_TRUE(hub().selIsUi());
    EXPECT_EQ(paths(hub().langFiles()), (QStringList{koGloss, koTranslit}));

    QSignalSpy spy(&hub(), &LexiconDb::changed);
    hub().setSelLang(QStringLiteral("en"));
    EXPECT_EQ(hub().selLang(), QStringLiteral("en"));
    EXPECT_FALSE(hub().selIsUi());
    // Plain "en" takes in both the glossary marked "en-US" and the translit file marked "en".
    EXPECT_EQ(paths(hub().langFiles()), (QStringList{enGloss, enTranslit}));
    hub().setSelLang(QStringLiteral("KO"));  // the UI language again: follow it
    EXPECT_TRUE(hub().selIsUi());
    EXPECT_EQ(hub().selLang(), QStringLiteral("ko"));
    hub().setSelLang(QStringLiteral("en"));
    hub().resetSelLang();
    EXPECT_EQ(hub().selLang(), QStringLiteral("ko"));
    const int before = spy.count();
    hub().resetSelLang();  // nothing chosen: nothing to tell
    EXPECT_EQ(spy.count(), before);
    // One signal each for "en", "KO", "en" again and the first reset.
    EXPECT_EQ(before, 4);
}

TEST_F(LexiconHubFiles, LookupsByRoleAndLanguage) {
    // With no language given, the selected one decides, which is "ko" here.
    EXPECT_EQ(hub().fileFor(QStringLiteral("glossary"))->path, koGloss);
    EXPECT_EQ(hub().fileFor(QStringLiteral("glossary"), QStringLiteral("en"))->path, enGloss);
    // "en-GB" has no file of its own but fits the one marked "en", which names no region.
    EXPECT_EQ(hub().fileFor(QStringLiteral("translit"), QStringLiteral("en-GB"))->path, enTranslit);
    // fileFor has no fallback: a language or role without a file gives an empty result.
    EXPECT_FALSE(hub().fileFor(QStringLiteral("glossary"), QStringLiteral("ja")));
    EXPECT_FALSE(hub().fileFor(QStringLiteral("other")));

    // anyFor ignores the lexicon views' choice and falls back to any language.
    hub().setSelLang(QStringLiteral("en"));
    EXPECT_EQ(hub().anyFor(QStringLiteral("glossary"))->path, koGloss);
    // The file goes without a new initHub, so the lookups themselves have to notice that it is no
    // longer on disk.
    QFile::remove(koGloss);
    EXPECT_FALSE(hub().fileFor(QStringLiteral("glossary"), QStringLiteral("ko")));
    EXPECT_EQ(hub().anyFor(QStringLiteral("glossary"))->path, enGloss);
    QFile::remove(enGloss);
    EXPECT_FALSE(hub().anyFor(QStringLiteral("glossary")));
}

TEST_F(LexiconHubFiles, NeedsUpdateComparesTheAppliedVersion) {
    const auto byUuid = [this](const QString& uuid) {
        for (const LexFile& f : hub().files())
            if (f.uuid == uuid) return f;
        // ASSERT macros cannot be used in a lambda that returns a value, so an unknown uuid is
        // recorded as a failure and an empty LexFile is returned.
        ADD_FAILURE() << uuid.toStdString();
        return LexFile{};
    };
    EXPECT_FALSE(hub().needsUpdate(byUuid(QStringLiteral("g-ko"))));
    EXPECT_TRUE(hub().needsUpdate(byUuid(QStringLiteral("g-en"))));    // another version applied
    EXPECT_TRUE(hub().needsUpdate(byUuid(QStringLiteral("t-ko"))));    // never applied
    EXPECT_TRUE(hub().anyNeedsUpdate());
}

TEST_F(LexiconHubFiles, ExternalStatesAreWorkedOutAndRefreshed) {
    // The start in SetUp has already had the chance to write this copy; it is removed so that the
    // next start has to do it.
    QFile::remove(home() + QStringLiteral("/usb/QRV_EN.qrvl"));
    initHub(base);
    EXPECT_EQ(hub().extState().value(QStringLiteral("g-ko")), QStringLiteral("same"));
    // Absent at the start: the start wrote it from the in-app file.
    EXPECT_EQ(hub().extState().value(QStringLiteral("g-en")), QStringLiteral("same"));
    EXPECT_EQ(LexiconDb::_read(home() + QStringLiteral("/usb/QRV_EN.qrvl"))->version, QStringLiteral("20"));
    EXPECT_EQ(hub().extSync().value(QStringLiteral("g-en")), QStringLiteral("20"));
    EXPECT_EQ(hub().extState().value(QStringLiteral("t-ko")), QStringLiteral("missing"));  // folder absent
    // A missing file is written, a missing folder is not created: the state just stays "missing".
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/unplugged")));
    // t-en has no external path, so it gets no state at all.
    EXPECT_FALSE(hub().extState().contains(QStringLiteral("t-en")));
    // A copy of another version is replaced by the in-app file at the next start, after a ".bak".
    makeLex(external, ident(QStringLiteral("g-ko"), QStringLiteral("9")));
    initHub(base);
    EXPECT_EQ(hub().extState().value(QStringLiteral("g-ko")), QStringLiteral("same"));
    EXPECT_EQ(LexiconDb::_read(external)->version, QStringLiteral("10"));
    EXPECT_EQ(LexiconDb::_read(external + QStringLiteral(".bak"))->version, QStringLiteral("9"));
}

TEST_F(LexiconHubFiles, DetachRemovesTheInAppFileButNotItsCopy) {
    const QByteArray copy = sha(external);
    QSignalSpy spy(&hub(), &LexiconDb::changed);
    test::awaitTask(hub().detach(QStringLiteral("g-ko")));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(koGloss));
    EXPECT_EQ(sha(external), copy);
    EXPECT_EQ(paths(hub().files()), (QStringList{enGloss, koTranslit, enTranslit}));
    // The four maps share the uuid as their key and have to lose it together, or a later file with
    // the same uuid would find the old one's state.
    for (const auto* m : {&hub().applied(), &hub().ext(), &hub().extSync(), &hub().extState()})
        EXPECT_FALSE(m->contains(QStringLiteral("g-ko")));

    const json saved = readHub(base);
    EXPECT_EQ(saved["files"], json::array({enGloss.toStdString(), koTranslit.toStdString(), enTranslit.toStdString()}));
    EXPECT_EQ(saved["applied"], json({{"g-en", "19"}}));
    EXPECT_FALSE(saved["ext"].contains("g-ko"));
    // Only the detached uuid goes; t-ko keeps its path although the folder is absent.
    EXPECT_TRUE(saved["ext"].contains("t-ko"));
    EXPECT_FALSE(saved["extSync"].contains("g-ko"));

    // The saved order is what the next start reads first.
    const QString late = makeLex(hubDir(base) + QStringLiteral("/0-first-by-name.qrvl"),
                                 ident(QStringLiteral("late"), QStringLiteral("1")));
    initHub(base);
    // By name the new file would come first. The three saved paths lead, and a file not in the
    // saved list follows them.
    EXPECT_EQ(paths(hub().files()), (QStringList{enGloss, koTranslit, enTranslit, late}));
}

TEST_F(LexiconHubFiles, SyncTickCountsUp) {
    QSignalSpy spy(&hub(), &LexiconDb::syncTickChanged);
    EXPECT_EQ(hub().syncTick(), 0);
    hub().raiseSyncTick();
    hub().raiseSyncTick();
    EXPECT_EQ(hub().syncTick(), 2);
    ASSERT_EQ(spy.count(), 2);
    // The signal carries the new count, so the second one brings 2.
    EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
}
