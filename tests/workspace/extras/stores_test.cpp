/*
 * Exercises the on-disk and preference-backed stores together with the language guess that filters
 * suggestions. The tests put files under the temporary home, set preferences, call the shared
 * instances and then compare both the returned values and what is left on disk. For the analysis
 * cache the order of calls matters: load() comes first, the file is read at the first look-up or
 * write-out, and flush() puts the merged records back. The scripture tests go through names,
 * folders and JSON shapes that the library must accept or refuse.
 */
#include "extras_fixture.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "services/analysis/sug_lang.h"
#include "services/workspace/tavir_scripture_store.h"
#include "services/analysis/var_analysis_store.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QJsonObject>

using namespace zelvora;

namespace {
// Creates the parent folders first, since QFile does not make them. A failed ASSERT leaves this
// helper and not the calling test, which then goes on without the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString folder(const QString& name) {
    const QString p = QDir(test::TempHome::current()->path()).filePath(name);
    QDir().mkpath(p);
    return p;
}

QString crossRefFolder() {
    return QDir(test::TempHome::current()->documents()).filePath("TavirScripture/Cross References");
}
} // namespace

TEST(VarAnalysisStore, LoadsTheCacheFileAndTakesOldEntriesOutOfThePreferences) {
    const QString dir = folder(QStringLiteral("support"));
    writeFile(QDir(dir).filePath("var_analysis.json"),
              R"({"varAnalysis_h1":"file","varAnalysis_h9":{"sig":"1:2:3"}})");
    auto& prefs = Preferences::instance();
    // h1 is in both places, so this value must lose to the file's "file". h2 exists in the
    // preferences alone and must be carried over.
    prefs.setString(QStringLiteral("varAnalysis_h1"), QStringLiteral("from prefs"));
    prefs.setString(QStringLiteral("varAnalysis_h2"), QStringLiteral("two"));
    prefs.setBool(QStringLiteral("themeDark"), true);

    auto& store = VarAnalysisStore::instance();
    store.loadFrom(dir);

    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h1")), QStringLiteral("file")); // the file wins
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h2")), QStringLiteral("two"));
    // A value that is an object in the file comes back as compact JSON text, while a plain string
    // comes back unquoted.
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h9")), QStringLiteral("{\"sig\":\"1:2:3\"}"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h3")), std::nullopt);
    // The varAnalysis_ keys have been moved out; an unrelated key such as themeDark must survive
    // the move.
    EXPECT_EQ(prefs.keys(), QStringList{"themeDark"});
    // No flush() is called here. As the moved entries are already gone from the preferences, they
    // must have reached the file by now, or h2 would exist in memory alone.
    QFile f(QDir(dir).filePath("var_analysis.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(written.value("varAnalysis_h2").toString(), QStringLiteral("two"));
    EXPECT_EQ(written.value("varAnalysis_h1").toString(), QStringLiteral("file"));
}

TEST(VarAnalysisStore, BrokenFileLoadsEmptyAndLoadRunsOnce) {
    const QString file = QDir(StandardFolders::applicationSupport()).filePath("var_analysis.json");
    writeFile(file, "{broken");
    auto& store = VarAnalysisStore::instance();
    store.load();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(store.cacheFile(), file);
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h1")), std::nullopt);
    // The broken file is left for the user; nothing overwrote it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{broken"));
    f.close();

    // The file is valid now, but the store has already settled on its empty content. A second
    // load() must not read again, so h1 stays absent.
    writeFile(file, R"({"varAnalysis_h1":"x"})");
    store.load();
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h1")), std::nullopt);
}

TEST(VarAnalysisStore, TheFileIsReadAtTheFirstLookUpAndChangesMadeBeforeItAreKept) {
    const QString file = QDir(StandardFolders::applicationSupport()).filePath("var_analysis.json");
    auto& store = VarAnalysisStore::instance();
    store.load();
    store.set(QStringLiteral("varAnalysis_h1"), QStringLiteral("mine"));
    // Written after the load: a read at the load would not see it.
    writeFile(file, R"({"varAnalysis_h1":"file one","varAnalysis_h2":"file two","varAnalysis_h3":"three"})");
    // Also set after load(), so finding h4 shows that the preferences are taken in as late as the
    // file is.
    Preferences::instance().setString(QStringLiteral("varAnalysis_h4"), QStringLiteral("from prefs"));

    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h1")), QStringLiteral("mine"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h2")), QStringLiteral("file two"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h4")), QStringLiteral("from prefs"));
    // The file holds h3 as "three". The removal has to hide it from look-ups and also keep it out
    // of the flushed file.
    store.remove(QStringLiteral("varAnalysis_h3"));
    EXPECT_EQ(store.value(QStringLiteral("varAnalysis_h3")), std::nullopt);
    store.flush();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each surviving record has a different source: h1 from set(), h2 from the file, h4 from the
    // preferences.
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object(),
              QJsonObject({{"varAnalysis_h1", "mine"}, {"varAnalysis_h2", "file two"}, {"varAnalysis_h4", "from prefs"}}));
}

TEST(VarAnalysisStore, AWriteBeforeAnyLookUpKeepsTheFilesRecords) {
    const QString file = QDir(StandardFolders::applicationSupport()).filePath("var_analysis.json");
    writeFile(file, R"({"varAnalysis_h1":"file one","varAnalysis_h2":"file two"})");
    auto& store = VarAnalysisStore::instance();
    store.load();
    // Nothing has been looked up yet, so the file's records are not known to have been read.
    // flush() must merge them in first; writing just the changed h2 would lose h1.
    store.set(QStringLiteral("varAnalysis_h2"), QStringLiteral("mine"));
    store.flush();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object(),
              QJsonObject({{"varAnalysis_h1", "file one"}, {"varAnalysis_h2", "mine"}}));
}

TEST(LibLangGuess, GuessesByScriptThenLatinScores) {
    struct Case {
        QString text;
        const char* lang;
    };
    // The pairs mark the borders between rules. Kana mixed with Han must give ja and not zh, and
    // Persian must give fa although it shares the Arabic script. Latin text needs three words
    // before its score counts: three ñ give es, two fall back to en. Three words without a telling
    // one also give en.
    const QList<Case> cases{
        {QStringLiteral("   "), "en"},
        {QStringLiteral("하나님의 말씀입니다"), "ko"},
        {QStringLiteral("ひらがなとカタカナと漢字"), "ja"},
        {QStringLiteral("这是中文的句子"), "zh"},
        {QStringLiteral("هذه جملة عربية"), "ar"},
        {QStringLiteral("این یک جمله فارسی است"), "fa"},
        {QStringLiteral("Это русский текст"), "ru"},
        {QStringLiteral("ภาษาไทยนะครับ"), "th"},
        {QStringLiteral("한국"), "en"}, // fewer than 5 script characters and fewer than 3 words
        {QStringLiteral("The grace of the Lord is with you and this is good"), "en"},
        {QStringLiteral("Der Herr ist mit dir und wir sind nicht allein"), "de"},
        {QStringLiteral("Le seigneur est avec nous dans la maison pour que"), "fr"},
        {QStringLiteral("El señor está con todos para que"), "es"},
        {QStringLiteral("ñ ñ ñ"), "es"},
        {QStringLiteral("ñ ñ"), "en"}, // two words only
        {QStringLiteral("hello world again"), "en"},
        {QStringLiteral("het is de een"), "nl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(libLangGuess(c.text), QString::fromLatin1(c.lang));
    }
}

TEST(SugLang, InitLoadsTheFlagAndInstallsTheFilter) {
    // The filter is empty until init() installs it, so this check has to come before the first
    // init().
    EXPECT_FALSE(suggestionTextFilter());
    SugLang::init();
    ASSERT_TRUE(suggestionTextFilter());
    EXPECT_FALSE(SugLang::enabled());
    // With the flag off the filter turns down even plain English text.
    EXPECT_FALSE(suggestionTextFilter()(QStringLiteral("The grace of the Lord is with you")));

    // Changing the preference alone is not enough here; the second init() reads it into the flag.
    Preferences::instance().setBool(QStringLiteral("sug_third_party"), true);
    SugLang::init();
    EXPECT_TRUE(SugLang::enabled());
    // Cuts the region off, so a value like "pt_BR" gives "pt". The two checks below then hold
    // under whichever display language is set: with "en" the English text passes and the Korean
    // one does not.
    const QString display = L10nService::instance().uiLanguage().section('_', 0, 0);
    // Blank text passes under every display language while the flag is on, though the guess for it
    // is en. Once the flag is off it is refused too.
    EXPECT_TRUE(SugLang::ok(QStringLiteral("  ")));
    EXPECT_EQ(SugLang::ok(QStringLiteral("The grace of the Lord is with you and this is good")),
              display == "en");
    EXPECT_EQ(SugLang::ok(QStringLiteral("하나님의 말씀입니다")), display == "ko");

    SugLang::set(false);
    // set() stores the choice as well as changing the flag, so a later init() would read the same
    // value.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sug_third_party")), false);
    EXPECT_FALSE(SugLang::ok(QStringLiteral("  ")));
}

TEST(SugLang, WrongTypedPreferenceLeavesTheFlagOff) {
    // A string under a key that is read as a bool must neither throw nor count as true.
    Preferences::instance().setString(QStringLiteral("sug_third_party"), QStringLiteral("yes"));
    SugLang::init();
    EXPECT_FALSE(SugLang::enabled());
}

TEST(TavirScriptureStore, ListsJsonTitlesSortedAndLoadsObjects) {
    auto& store = TavirScriptureStore::instance();
    EXPECT_TRUE(store.listScriptures().isEmpty());
    // The folder is there after a listing although the test has written nothing to it.
    EXPECT_TRUE(QDir(store.libraryFolder()).exists());
    const QString dir = crossRefFolder();
    writeFile(QDir(dir).filePath("b.json"), R"({"crossRef":{}})");
    writeFile(QDir(dir).filePath("A.JSON"), R"({"x":1})");
    writeFile(QDir(dir).filePath("notes.txt"), "x");
    writeFile(QDir(dir).filePath("list.json"), "[1,2]");
    QDir(dir).mkpath("sub.json");
    // The suffix matches in either case, so A.JSON is listed as A. The text file and the folder
    // named sub.json are left out. list.json appears because listing goes by name; its content
    // matters only on loading.
    EXPECT_EQ(store.listScriptures(), (QStringList{"A", "b", "list"}));

    const auto a = store.loadScripture(QStringLiteral("Cross References"), QStringLiteral("b"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->value("crossRef").isObject());
    EXPECT_EQ(store.loadScripture(QStringLiteral("Cross References"), QStringLiteral("missing")),
              std::nullopt);
    // A missing file is an ordinary empty result, but a file whose top level is an array is an
    // error the caller must handle.
    EXPECT_THROW(store.loadScripture(QStringLiteral("Cross References"), QStringLiteral("list")), StateError);
}

TEST(TavirScriptureStore, NamesThatLeaveTheLibraryReadNothing) {
    auto& store = TavirScriptureStore::instance();
    writeFile(QDir(test::TempHome::current()->documents()).filePath("secret.json"), R"({"x":1})");
    writeFile(QDir(store.libraryFolder()).filePath("inside.json"), R"({"x":1})");
    // Both target files exist, so an empty result means the name was refused, not that nothing was
    // found. For example, "../../secret" below TavirScripture/Cross References resolves to
    // secret.json in the documents folder. An empty category is refused as well, even though
    // inside.json lies in the library itself.
    for (const auto& [category, title] :
         QList<std::pair<QString, QString>>{{"Cross References", "../../secret"},
                                            {"..", "secret"},
                                            {"Cross References/..", "inside"},
                                            {"", "inside"}}) {
        SCOPED_TRACE((category + " | " + title).toStdString());
        EXPECT_EQ(store.loadScripture(category, title), std::nullopt);
    }
}

TEST(TavirScriptureStore, NeverRemovesTheUsersLibrary) {
    const QString file = QDir(crossRefFolder()).filePath("mine.json");
    writeFile(file, R"({"crossRef":{}})");
    // A 0 stored under this key must not lead to a clean-up of the library, neither while listing
    // nor while loading.
    Preferences::instance().setInt(QStringLiteral("sva9e_scripture_wiped_v1"), 0);
    EXPECT_EQ(TavirScriptureStore::instance().listScriptures(), QStringList{"mine"});
    TavirScriptureStore::instance().loadScripture(QStringLiteral("Cross References"), QStringLiteral("mine"));
    EXPECT_TRUE(QFile::exists(file));
}
