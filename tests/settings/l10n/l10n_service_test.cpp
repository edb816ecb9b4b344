/*
 * Runs the localisation service against throwaway asset folders, so that a test decides which key
 * tables, English-source tables and manifest exist. The fixture points the process-wide asset
 * bundle and preferences at its own, then a test stores a language, loads the service or switches
 * it, and checks lookups, language lists, signals or dates. Tables have to be written before the
 * call that first reads them, because the service keeps what it has read. Some change signals are
 * queued, so the event loop has to run before a spy's count says anything about them.
 */
#include "support/temp_home.h"
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"

#include "support/qstring_print.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>
#include <QFileInfo>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace zelvora;

namespace {

// A private asset folder with just the tables a test writes, and a fresh preferences store.
class L10nTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(_root.isValid());
        auto prefs = std::make_unique<MemoryPreferences>();
        // Taken before the move below, which hands the store to Preferences and leaves prefs
        // empty.
        _prefs = prefs.get();
        Preferences::setInstance(std::move(prefs));
        useRoot(_root.path());
        // Pins the system language, so a test without a stored choice gets English whatever the
        // machine is set to.
        _svc.setSystemLocaleForTests(QStringLiteral("en-US"));
        writeManifest();
    }
    // The asset folder and the preferences are process-wide; without this a later test would start
    // with a folder that is removed along with _root.
    void TearDown() override {
        AssetBundle::setRootFolderForTests(zelvora::test::buildDir() + QStringLiteral("/data"));
        Preferences::setInstance(nullptr);
    }

    void useRoot(const QString& path) {
        _rootPath = path;
        // Paths listed for the former folder do not exist in the new one, so the list starts empty
        // and is written out again below.
        _manifest.clear();
        AssetBundle::setRootFolderForTests(path);
        writeManifest();
    }
    // Creates or replaces a file under the current root. A path enters the manifest once, however
    // often it is written; with inManifest false the manifest is not touched at all, which tests
    // that removed it depend on.
    void write(const QString& rel, const QByteArray& content, bool inManifest = true) {
        const QString path = QDir(_rootPath).filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        if (inManifest && !_manifest.contains(rel)) {
            _manifest << rel;
            writeManifest();
        }
    }
    // Tables that tr, t, trFor and tFor read, from key to text.
    void keyTable(const QString& code, const QByteArray& json) {
        write("assets/i18n/" + code + ".json", json);
    }
    // Tables that tE and tF read, from English source text to translation.
    void uiTable(const QString& code, const QByteArray& json) {
        write("assets/i18n_ui/" + code + ".json", json);
    }
    void writeManifest() {
        QDir().mkpath(QDir(_rootPath).filePath("assets"));
        QFile f(QDir(_rootPath).filePath("assets/AssetManifest.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(_manifest.join('\n').toUtf8());
    }
    // A missing manifest is not the same as an empty one: only when it is missing does the service
    // turn to the JSON manifest and then to its fixed list.
    void removeManifest() { QFile::remove(QDir(_rootPath).filePath("assets/AssetManifest.txt")); }
    // Only Korean holds c, so the answer ko-c proves that a lookup went past English.
    void baseTables() {
        keyTable("en", R"({"a": "en-a", "b": "en-b"})");
        keyTable("ko", R"({"a": "ko-a", "b": "ko-b", "c": "ko-c"})");
    }

    QTemporaryDir _root;
    QString _rootPath;
    QStringList _manifest;
    // Borrowed; the store belongs to Preferences. A test that installs another instance must go
    // through Preferences::instance() from then on.
    MemoryPreferences* _prefs = nullptr;
    // Built before SetUp runs, so its constructor comes before the test's folder and preferences
    // are in place.
    L10nService _svc;
};

TEST_F(L10nTest, LookupFallsThroughUiLanguageEnglishKoreanThenKey) {
    baseTables();
    // Holds neither b nor c, so b has to come from English, and c, which English lacks too, from
    // Korean.
    keyTable("ja", R"({"a": "ja-a", "empty": ""})");
    _prefs->setString("app_locale", "ja");
    _svc.ensureLoaded();
    ASSERT_EQ(_svc.currentCode(), "ja");

    EXPECT_EQ(_svc.tr(QStringLiteral("a")), "ja-a");
    EXPECT_EQ(_svc.tr(QStringLiteral("b")), "en-b");
    EXPECT_EQ(_svc.tr(QStringLiteral("c")), "ko-c");
    EXPECT_EQ(_svc.tr(QStringLiteral("empty")), "") << "an empty entry is found and does not fall through";
    EXPECT_EQ(_svc.tr(QStringLiteral("nowhere")), "nowhere");
}

TEST_F(L10nTest, TheFallbackTablesAreReadAtTheFirstLookUpThatNeedsThem) {
    keyTable("ja", R"({"a": "ja-a"})");
    _prefs->setString("app_locale", "ja");
    _svc.ensureLoaded();
    // Written after the load: a read at the load would have found none.
    baseTables();

    EXPECT_EQ(_svc.tr(QStringLiteral("a")), "ja-a");
    EXPECT_EQ(_svc.tr(QStringLiteral("b")), "en-b");
    EXPECT_EQ(_svc.tr(QStringLiteral("c")), "ko-c");
    EXPECT_EQ(_svc.tr(QStringLiteral("nowhere")), "nowhere");
    // The chain is the same for a named language: English has no c, so Korean answers.
    EXPECT_EQ(_svc.trFor("en", "c"), "ko-c");
}

TEST_F(L10nTest, LookupBeforeLoadGivesTheKey) {
    EXPECT_EQ(_svc.tr(QStringLiteral("hcScreenError")), "hcScreenError");
}

TEST_F(L10nTest, ChoosesUiLanguageFromPreferenceElseSystem) {
    struct Case {
        std::optional<QString> stored;
        QString systemTag;
        QString expected;
    };
    // A stored code wins even when it has no table, as with de, while an empty one counts as not
    // set and leaves ja-JP to give ja. The system tag de-DE gives ko, and zh-Hant-HK is brought to
    // the table code zh_HK.
    const Case cases[] = {
        {std::nullopt, "de-DE", "ko"}, {std::nullopt, "en-GB", "en"},  {std::nullopt, "zh-Hant-HK", "zh_HK"},
        {QString(""), "ja-JP", "ja"},  {QString("th"), "en-US", "th"}, {QString("de"), "en-US", "de"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemTag.toStdString());
        // Each case needs a store without the last case's language. This replaces the one _prefs
        // points to, so the lines below use the instance.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        if (c.stored) Preferences::instance().setString("app_locale", *c.stored);
        L10nService svc;
        svc.setSystemLocaleForTests(c.systemTag);
        QSignalSpy spy(&svc, &L10nService::changed);
        svc.ensureLoaded();
        EXPECT_EQ(svc.currentCode(), c.expected);
        EXPECT_EQ(Preferences::instance().getString("app_locale"), c.stored) << "the choice is not written";
        // A queued signal arrives only when events are processed; without this the zero below
        // would prove nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 0);
    }
}

// The start-up has the UI language's table read on a worker: ensureLoaded serves that table, and
// a language chosen after the read began is still the one loaded, not the one read.
TEST_F(L10nTest, TheTableReadOnAWorkerIsTheOneServedUnlessTheLanguageChangedMeanwhile) {
    baseTables();
    keyTable("th", R"({"a": "th-a"})");
    keyTable("ja", R"({"a": "ja-a"})");
    _prefs->setString("app_locale", "th");
    _svc.readUiLanguageInBackground();
    // Called with no wait after the read was begun: the outcome has to be the same whether or not
    // the worker is done.
    _svc.ensureLoaded();
    EXPECT_EQ(_svc.currentCode(), "th");
    EXPECT_EQ(_svc.tr(QStringLiteral("a")), "th-a");
    EXPECT_EQ(_svc.tr(QStringLiteral("b")), "en-b") << "the fallback still serves what the table lacks";

    L10nService later;
    later.setSystemLocaleForTests(QStringLiteral("en-US"));
    later.readUiLanguageInBackground();
    // The worker was started for th. If ensureLoaded took its table without comparing languages, a
    // would give th-a here.
    _prefs->setString("app_locale", "ja");
    later.ensureLoaded();
    EXPECT_EQ(later.currentCode(), "ja");
    EXPECT_EQ(later.tr(QStringLiteral("a")), "ja-a");
}

// The start-up does other work while the worker reads the UI language's table, for as long as
// the service says the read runs: a table whose bytes have not come keeps it running.
TEST_F(L10nTest, TheWorkersReadRunsUntilItsTableIsIn) {
    baseTables();
    QDir().mkpath(QDir(_rootPath).filePath("assets/i18n"));
    const QString pipe = QDir(_rootPath).filePath("assets/i18n/th.json");
    // Opening a pipe for reading blocks until a writer opens it, so the worker is held in its read
    // for certain, with no sleep and no race.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    _prefs->setString("app_locale", "th");
    EXPECT_FALSE(_svc.readingUiLanguage()) << "no read begun";
    _svc.readUiLanguageInBackground();
    EXPECT_TRUE(_svc.readingUiLanguage()) << "the worker waits for the table's bytes";
    {
        // Written whatever the checks above found: the worker waits for it.
        QFile writer(pipe);
        // This open in turn blocks until the worker has the pipe open, so it also shows that the
        // read was really begun.
        EXPECT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write(R"({"a": "th-a"})");
    }
    // The writer has to be closed by now, which is why it sits in its own block: the worker reads
    // up to the end of the file, and that comes only when the pipe's writing end closes.
    _svc.ensureLoaded();
    EXPECT_FALSE(_svc.readingUiLanguage());
    EXPECT_EQ(_svc.tr(QStringLiteral("a")), "th-a");
}

// The host has the service made and its read begun on the worker that loads the library: the
// service still lives on the application's thread, so the signals it queues reach its listeners.
TEST_F(L10nTest, AServiceMadeOnAWorkerQueuesItsSignalsToTheApplicationsThread) {
    baseTables();
    keyTable("th", R"({"a": "th-a"})");
    uiTable("th", R"({"Language": "th-language"})");
    _prefs->setString("app_locale", "th");
    // takeResult blocks until the worker is done and moves the pointer out; result() would need a
    // copy, which a unique_ptr does not allow.
    std::unique_ptr<L10nService> svc = QtConcurrent::run([] {
                                           auto made = std::make_unique<L10nService>();
                                           made->readUiLanguageInBackground();
                                           return made;
                                       }).takeResult();
    ASSERT_TRUE(svc);
    // By default a QObject lives on the thread that made it. A pool thread runs no event loop, so
    // signals queued to an object there would not be delivered.
    EXPECT_EQ(svc->thread(), QCoreApplication::instance()->thread());
    svc->ensureLoaded();
    EXPECT_EQ(svc->tr(QStringLiteral("a")), "th-a");
    // Set up before tE, whose first call for th has the table read and the signal queued.
    QSignalSpy spy(svc.get(), &L10nService::changed);
    EXPECT_EQ(svc->tE(QStringLiteral("Language")), "th-language");
    // The wait runs the event loop and returns as soon as the signal comes; the full 30 seconds
    // pass only on failure.
    EXPECT_TRUE(spy.wait(30000)) << "the table read in sends its change to the listeners";
}

TEST_F(L10nTest, WrongTypedLocalePreferenceFallsBackToSystem) {
    // A number where a language code belongs counts as no choice, so the en-US set by the fixture
    // decides. The string in place of a list likewise leaves the default set.
    _prefs->setInt("app_locale", 7);
    _prefs->setString("app_enabled_locales", "not a list");
    baseTables();
    _svc.ensureLoaded();
    EXPECT_EQ(_svc.currentCode(), "en");
    EXPECT_EQ(_svc.enabledLocaleCodes(), (QStringList{"en"}));
}

TEST_F(L10nTest, EnsureLoadedRunsOnce) {
    baseTables();
    _svc.ensureLoaded();
    // Only the first ensureLoaded reads the preference; a later change of language has to go
    // through setLocaleByCode.
    _prefs->setString("app_locale", "ko");
    _svc.ensureLoaded();
    EXPECT_EQ(_svc.currentCode(), "en");
}

TEST_F(L10nTest, StoredLocaleWithoutTableStaysButIsNotEnabled) {
    baseTables();
    _prefs->setString("app_locale", "de");
    _svc.ensureLoaded();
    EXPECT_EQ(_svc.currentCode(), "de");
    EXPECT_EQ(_svc.tr(QStringLiteral("a")), "en-a");
    EXPECT_EQ(_svc.tr(QStringLiteral("c")), "ko-c");
    // The UI language de would belong to the set, but without a table it is not available. Korean
    // is not added, as it is neither stored nor the UI language.
    EXPECT_EQ(_svc.enabledLocaleCodes(), (QStringList{"en"}));
    EXPECT_EQ(_svc.current(), AppLocale::ko) << "codes outside the ten first-class ones map to ko";
    EXPECT_EQ(_svc.currentNativeName(), "Deutsch");
}

TEST_F(L10nTest, EnabledSetStartsWithStoredThenEnglishAndUiLanguage) {
    baseTables();
    // An empty object is enough: a language is available because its table is listed, not because
    // of what the table holds.
    keyTable("ja", "{}");
    keyTable("de", "{}");
    _prefs->setStringList("app_enabled_locales", {"de", "fr", "ja"});
    _prefs->setString("app_locale", "ja");
    EXPECT_TRUE(_svc.enabledLocaleCodes().isEmpty()) << "nothing before the available list exists";
    _svc.ensureLoaded();
    // "fr" has no table; the result follows the available order.
    EXPECT_EQ(_svc.enabledLocaleCodes(), (QStringList{"en", "ja", "de"}));
}

TEST_F(L10nTest, FirstStartOnOtherSystemLanguageEnablesEnglishAndKorean) {
    baseTables();
    keyTable("de", "{}");
    _svc.setSystemLocaleForTests("de-DE");
    _svc.ensureLoaded();
    EXPECT_EQ(_svc.currentCode(), "ko");
    // The system's German gives Korean as UI language, so the first set is English plus ko. German
    // has a table but has to be switched on.
    EXPECT_EQ(_svc.enabledLocaleCodes(), (QStringList{"en", "ko"}));
}

TEST_F(L10nTest, SetEnabledIgnoresDisablingEnglishAndUiLanguage) {
    baseTables();
    keyTable("de", "{}");
    keyTable("ja", "{}");
    _prefs->setString("app_locale", "ko");
    _svc.ensureLoaded();
    QSignalSpy spy(&_svc, &L10nService::changed);

    // English and the current UI language cannot be switched off. A refused call neither signals
    // nor writes, so the preference stays absent.
    _svc.setEnabled("en", false);
    _svc.setEnabled("ko", false);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(_prefs->contains("app_enabled_locales"));

    // The first accepted change writes out the whole set, the default en and ko included. New
    // codes go to the end, so the stored order is the order of enabling.
    _svc.setEnabled("ja", true);
    _svc.setEnabled("de", true);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(_prefs->getStringList("app_enabled_locales"), (QStringList{"en", "ko", "ja", "de"}));
    EXPECT_EQ(_svc.enabledLocaleCodes(), (QStringList{"en", "ko", "ja", "de"}));

    _svc.setEnabled("ja", false);
    EXPECT_EQ(_prefs->getStringList("app_enabled_locales"), (QStringList{"en", "ko", "de"}));
    _svc.setEnabled("en", true); // already there: keeps its place
    EXPECT_EQ(_prefs->getStringList("app_enabled_locales"), (QStringList{"en", "ko", "de"}));
}

TEST_F(L10nTest, SetEnabledBeforeLoadKeepsTheStoredList) {
    baseTables();
    keyTable("de", "{}");
    keyTable("ja", "{}");
    _prefs->setStringList("app_enabled_locales", {"ja"});
    // Nothing is loaded, so the system's en-US has not been taken up and ko is added beside
    // English. The stored ja keeps its first place and de goes last.
    _svc.setEnabled("de", true);
    EXPECT_EQ(_prefs->getStringList("app_enabled_locales"), (QStringList{"ja", "en", "ko", "de"}));
}

TEST_F(L10nTest, SetLocaleByCode) {
    baseTables();
    keyTable("ja", R"({"a": "ja-a"})");
    _svc.ensureLoaded();
    QSignalSpy spy(&_svc, &L10nService::changed);

    // Choosing the current language does nothing. No preference is written either, so the next
    // start still follows the system.
    _svc.setLocaleByCode("en");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(_prefs->contains("app_locale"));

    _svc.setLocaleByCode("ja");
    // Counted without running the event loop: this signal is sent during the call, unlike the one
    // that follows a table read inside a lookup.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(_svc.currentCode(), "ja");
    EXPECT_EQ(_svc.current(), AppLocale::ja);
    EXPECT_EQ(_prefs->getString("app_locale"), "ja");
    EXPECT_EQ(_svc.tr(QStringLiteral("a")), "ja-a");
    // Switching to a language does not put it in the enabled set.
    EXPECT_FALSE(_svc.enabledLocaleCodes().contains("ja"));
}

TEST_F(L10nTest, NamedPlaceholders) {
    keyTable("en", R"({"count": "{n} of {total}", "open": "{who} has {n} {things}", "twice": "{n}+{n}"})");
    _svc.ensureLoaded();
    EXPECT_EQ(_svc.t("count", {{"n", 3}, {"total", 10}}), "3 of 10");
    // A placeholder without a value stays in the text as written.
    EXPECT_EQ(_svc.t("open", {{"who", "Mina"}, {"n", 2}}), "Mina has 2 {things}");
    EXPECT_EQ(_svc.t("twice", {{"n", 4}}), "4+4");
    EXPECT_EQ(_svc.t("missing {n}", {{"n", 1}}), "missing 1") << "the key itself is filled too";
}

TEST_F(L10nTest, TrForLoadsItsTableOnDemandAndNotifiesOnce) {
    baseTables();
    keyTable("ja", R"({"a": "ja-a", "n": "{n}件"})");
    _svc.ensureLoaded();
    QSignalSpy spy(&_svc, &L10nService::changed);

    // The UI language is English, so this lookup itself reads the ja table; the two after it find
    // it stored, and the three together cause one signal.
    EXPECT_EQ(_svc.trFor("ja", "a"), "ja-a");
    EXPECT_EQ(_svc.trFor("ja", "b"), "en-b");
    EXPECT_EQ(_svc.tFor("ja", "n", {{"n", 5}}), "5件");
    EXPECT_EQ(spy.count(), 0) << "listeners hear of it after the lookup, not inside it";
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);

    // There is no file for zz. An empty table is stored in its place, which is signalled like a
    // real one, and the lookup falls through English to Korean.
    EXPECT_EQ(_svc.trFor("zz", "c"), "ko-c");
    EXPECT_EQ(_svc.trFor("en", "a"), "en-a");
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2) << "one more for zz; en was already loaded";
    EXPECT_EQ(_svc.currentCode(), "en");
}

TEST_F(L10nTest, EnglishSourceLookup) {
    baseTables();
    keyTable("ja", "{}");
    uiTable("ja", R"({"Open": "開く", "Blank": "", "{0} / {1}": "{1}件中{0}件", "Two\\nlines": "二\\n行"})");
    // Written in order to be ignored: with Korean as UI language tE still has to give Open, not
    // this entry.
    uiTable("ko", R"({"Open": "열기"})");
    _svc.ensureLoaded();

    for (const char* code : {"en", "ko"}) {
        _svc.setLocaleByCode(code);
        EXPECT_EQ(_svc.tE("Open"), "Open") << code;
        EXPECT_EQ(_svc.tF("{0} / {1}", {3, 10}), "3 / 10") << code;
    }

    _svc.setLocaleByCode("ja");
    // Delivers whatever the switches above have queued, so that the spy counts only the signal of
    // the ja table.
    QCoreApplication::processEvents();
    QSignalSpy spy(&_svc, &L10nService::changed);
    EXPECT_EQ(_svc.tE("Open"), "開く");
    EXPECT_EQ(_svc.tE("Blank"), "Blank") << "an empty entry gives the source";
    EXPECT_EQ(_svc.tE("Unknown"), "Unknown");
    EXPECT_EQ(_svc.tF("{0} / {1}", {3, 10}), "10件中3件");
    // The number in the braces picks the argument, not the position in the text: {1} is b and {0}
    // is a. With two arguments {2} has no value and stays.
    EXPECT_EQ(_svc.tF("{1}-{0}-{2}", {"a", "b"}), "b-a-{2}");
    // The table holds a backslash and an n as two characters, and they come back as such. Lookups
    // by key differ: tr makes a line break of them.
    EXPECT_EQ(_svc.tE("Two\\nlines"), "二\\n行") << "English-source values stay as written";
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1) << "one notification when the table is stored";
}

TEST_F(L10nTest, MissingOrBrokenEnglishSourceTableGivesSourceSilently) {
    baseTables();
    // An array is valid JSON but no table. fa, the other language tried below, has no file at all.
    uiTable("th", "[1, 2]");
    _svc.ensureLoaded();
    for (const char* code : {"th", "fa"}) {
        _svc.setLocaleByCode(code);
        QCoreApplication::processEvents();
        QSignalSpy spy(&_svc, &L10nService::changed);
        EXPECT_EQ(_svc.tE("Open"), "Open") << code;
        EXPECT_EQ(_svc.tF("{0} items", {4}), "4 items") << code;
        QCoreApplication::processEvents();
        // A source table that cannot be used is not signalled, while a missing key table read by
        // trFor is.
        EXPECT_EQ(spy.count(), 0) << code;
    }
}

TEST_F(L10nTest, MissingOrCorruptKeyTableBecomesEmptyForTheProcess) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"not json", QByteArray(R"({"a": "broken)")},
        {"array", QByteArray(R"(["a", "b"])")},
        {"empty file", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        useRoot(root.path());
        baseTables();
        // A default QByteArray is still a value, so it makes an empty file, while nullopt makes no
        // file.
        if (c.content) keyTable("ja", *c.content);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setString("app_locale", "ja");
        // A new service for each case, since one that has stored its ja table would not look at
        // the next case's file.
        L10nService svc;
        svc.ensureLoaded();
        EXPECT_EQ(svc.currentCode(), "ja");
        EXPECT_EQ(svc.tr(QStringLiteral("a")), "en-a");
        EXPECT_EQ(svc.tr(QStringLiteral("c")), "ko-c");

        // Mending the file later changes nothing: a stored table is never read again.
        keyTable("ja", R"({"a": "ja-a"})");
        EXPECT_EQ(svc.tr(QStringLiteral("a")), "en-a");
        EXPECT_EQ(svc.trFor("ja", "a"), "en-a");
    }
}

TEST_F(L10nTest, TableValuesAreText) {
    keyTable("en",
             R"({"lines": "one\\ntwo", "int": 3, "real": 2.5, "yes": true, "none": null, "list": [1, "x"]})");
    _svc.ensureLoaded();
    // The JSON gives a backslash and an n; the lookup by key turns the pair into a real line
    // break.
    EXPECT_EQ(_svc.tr(QStringLiteral("lines")), "one\ntwo");
    EXPECT_EQ(_svc.tr(QStringLiteral("int")), "3");
    EXPECT_EQ(_svc.tr(QStringLiteral("real")), "2.5");
    EXPECT_EQ(_svc.tr(QStringLiteral("yes")), "true");
    EXPECT_EQ(_svc.tr(QStringLiteral("none")), "null");
    // Values that are not strings come out as their compact JSON text, so the space after the
    // comma is gone.
    EXPECT_EQ(_svc.tr(QStringLiteral("list")), R"([1,"x"])");
}

TEST_F(L10nTest, UnsafeLanguageCodeReadsNoFileOutsideTheTables) {
    // Lies just where assets/i18n/../secret.json leads, so the en-a below shows that the code was
    // not used as a path. It is left out of the manifest.
    write("assets/secret.json", R"({"a": "leaked"})", false);
    baseTables();
    _prefs->setString("app_locale", "../secret");
    _svc.ensureLoaded();
    EXPECT_EQ(_svc.tr(QStringLiteral("a")), "en-a");
    EXPECT_EQ(_svc.trFor("../secret", "a"), "en-a");
}

TEST_F(L10nTest, AvailableCodesFollowTableOrderThenSortedExtras) {
    for (const char* code : {"xx", "ko", "de", "ab_CD", "en", "ja"})
        keyTable(code, "{}");
    // None of these three follows the usual pattern: a source table alone does not make fr
    // available, nor does the .bak file make zz so, but the unknown code Q counts.
    write("assets/i18n_ui/fr.json", "{}");
    write("assets/i18n/old/zz.json.bak", "{}");
    write("assets/i18n/Q.json", "{}");
    // Known languages come first in the service's own order, not in the order written. The others
    // are sorted by character code, which puts the capital Q before ab_CD.
    const QStringList expected{"en", "ko", "ja", "de", "Q", "ab_CD", "xx"};
    EXPECT_EQ(_svc.availableLocaleCodes(), expected);

    keyTable("fr", "{}");
    EXPECT_EQ(_svc.availableLocaleCodes(), expected) << "computed once";
}

TEST_F(L10nTest, AvailableCodesFromJsonManifestWhenTextManifestIsMissing) {
    removeManifest();
    // Only the paths matter, so ko counts despite its empty list and the image is passed over. The
    // false is needed: listing this file would write the text manifest anew.
    write("assets/AssetManifest.json",
          R"({"assets/i18n/ja.json": ["x"], "assets/i18n/ko.json": [], "assets/a.png": []})", false);
    EXPECT_EQ(_svc.availableLocaleCodes(), (QStringList{"ko", "ja"}));
}

TEST_F(L10nTest, AvailableCodesFallBackToFixedList) {
    removeManifest();
    // The ten first-class languages in the order of AppLocale, then the others by code.
    const QStringList expected{"en", "ko",    "ja", "zh", "zh_TW", "zh_HK", "th", "mn", "fa", "ar", "bn",
                               "de", "es",    "fr", "ha", "hi",    "id",    "it", "ms", "nl", "no", "pl",
                               "pt", "pt_BR", "ro", "ru", "sv",    "sw",    "tr", "uk", "ur", "vi"};
    EXPECT_EQ(_svc.availableLocaleCodes(), expected);
}

TEST_F(L10nTest, CurrentLanguageFacts) {
    struct Case {
        QString code;
        AppLocale locale;
        bool rtl;
        QString nativeName;
    };
    // Direction and native name come from the code, not from the enum: ur maps to ko yet is
    // right-to-left with its own name. A code without a known name, such as qq, shows itself.
    const Case cases[] = {
        {"fa", AppLocale::fa, true, "فارسی"},
        {"ar", AppLocale::ar, true, "العربية"},
        {"zh_TW", AppLocale::zhTw, false, "繁體中文（台灣）"},
        {"mn", AppLocale::mn, false, "Монгол"},
        {"ur", AppLocale::ko, true, "اردو"},
        {"qq", AppLocale::ko, false, "qq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        _svc.setLocaleByCode(c.code);
        EXPECT_EQ(_svc.current(), c.locale);
        EXPECT_EQ(_svc.currentIsRtl(), c.rtl);
        EXPECT_EQ(_svc.currentNativeName(), c.nativeName);
    }
}

TEST(AppLocaleX, CodesRoundTrip) {
    // The order has to be that of the enum, because the index is cast to AppLocale below.
    const QStringList codes{"en", "ko", "ja", "zh", "zh_TW", "zh_HK", "th", "mn", "fa", "ar"};
    for (int i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(AppLocaleX::fromCode(codes[i]), AppLocale(i)) << codes[i].toStdString();
        EXPECT_EQ(AppLocaleX::code(AppLocale(i)), codes[i]);
    }
    // Codes are matched with their case, so zh_tw is unknown, and an unknown or empty code gives
    // ko.
    EXPECT_EQ(AppLocaleX::fromCode("zh_tw"), AppLocale::ko);
    EXPECT_EQ(AppLocaleX::fromCode(""), AppLocale::ko);
}

TEST_F(L10nTest, BookTitle) {
    struct Case {
        const char* lang;
        QString ko, en, expected;
    };
    // The language picks the preferred name, and an empty one gives way to the other: ko without a
    // Korean name shows Genesis, ja without an English one shows the Korean. With both empty the
    // title is empty.
    const Case cases[] = {
        {"ko", "창세기", "Genesis", "창세기"},
        {"ko", "", "Genesis", "Genesis"},
        {"en", "창세기", "Genesis", "Genesis"},
        {"ja", "창세기", "", "창세기"},
        {"ja", "", "", ""},
    };
    for (const Case& c : cases) {
        _svc.setLocaleByCode(c.lang);
        EXPECT_EQ(_svc.bookTitle(c.ko, c.en), c.expected) << c.lang;
    }
}

TEST_F(L10nTest, KoreanDatesAreBuiltByHand) {
    // A switch to the language already current does nothing; going by way of en makes sure that ko
    // is really switched to.
    _svc.setLocaleByCode("en");
    _svc.setLocaleByCode("ko");
    const QDate sunday(2024, 5, 5);
    EXPECT_EQ(_svc.fullDate(sunday), "2024년 5월 5일");
    EXPECT_EQ(_svc.fullDate(sunday, true), "2024년 5월 5일 (일)");
    EXPECT_EQ(_svc.fullDate(QDate(2024, 12, 30), true), "2024년 12월 30일 (월)");
    EXPECT_EQ(_svc.yearMonth(2024, 5), "2024년 5월");
    EXPECT_EQ(_svc.monthDay(1, 9), "1월 9일");
    EXPECT_EQ(_svc.numMd(QDate(2024, 1, 9)), "1/9");
    // Korean has no short month name to offer, so the caller gets no value rather than an empty
    // text.
    EXPECT_FALSE(_svc.monthShortOrNull(5).has_value());
}

TEST_F(L10nTest, OtherLanguagesUseTheLocaleDateFormatter) {
    struct Case {
        const char* lang;
        QString full, fullWeekday, yearMonth, monthDay;
        std::optional<QString> numMd; // unchecked where the forms of the formatters differ
        std::optional<QString> monthShort;
    };
    const Case cases[] = {
        {"en", "May 5, 2024", "Sunday, May 5, 2024", "May 2024", "May 5", "5/5", std::nullopt},
        // No date data for "xx": English forms, but a short month since only en and ko have none.
        {"xx", "May 5, 2024", "Sunday, May 5, 2024", "May 2024", "May 5", "5/5", QString("May")},
        {"ja", "2024年5月5日", "2024年5月5日日曜日", "2024年5月", "5月5日", "5/5", QString("5月")},
        {"de", "5. Mai 2024", "Sonntag, 5. Mai 2024", "Mai 2024", "5. Mai", std::nullopt, QString("Mai")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        _svc.setLocaleByCode(c.lang);
        const QDate sunday(2024, 5, 5);
        EXPECT_EQ(_svc.fullDate(sunday), c.full);
        EXPECT_EQ(_svc.fullDate(sunday, true), c.fullWeekday);
        EXPECT_EQ(_svc.yearMonth(2024, 5), c.yearMonth);
        EXPECT_EQ(_svc.monthDay(5, 5), c.monthDay);
        // An empty optional here means the form is not compared.
        if (c.numMd) {
            EXPECT_EQ(_svc.numMd(sunday), *c.numMd);
        }
        // Compared as optionals, so for en the empty one demands that there be no value.
        EXPECT_EQ(_svc.monthShortOrNull(5), c.monthShort);
    }
}

TEST_F(L10nTest, DatesOfBadInputGiveTextsWithoutThrowing) {
    _svc.setLocaleByCode("en");
    // No date can be made of month 13, nor of 30 February below, so the text is empty.
    EXPECT_EQ(_svc.yearMonth(2024, 13), "");
    EXPECT_EQ(_svc.monthDay(2, 30), "");
    EXPECT_EQ(_svc.fullDate(QDate(), true), "");
    EXPECT_EQ(_svc.numMd(QDate()), "");
    _svc.setLocaleByCode("ja");
    // Months run from 1 to 12. Japanese has short months, so only the range can be the cause of
    // the empty result.
    EXPECT_FALSE(_svc.monthShortOrNull(0).has_value());
    EXPECT_FALSE(_svc.monthShortOrNull(13).has_value());
    _svc.setLocaleByCode("ko");
    EXPECT_EQ(_svc.fullDate(QDate(), true), "");
    // Korean year and month are put together from the bare numbers without making a date, so 13
    // goes through, while fullDate above needs a valid date.
    EXPECT_EQ(_svc.yearMonth(2024, 13), "2024년 13월");
}

} // namespace
