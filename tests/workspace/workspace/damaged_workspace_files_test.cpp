/*
 * Damages workspace metadata, workspace databases and the preferences file, then checks what is
 * still read, what is copied aside with the suffix ".bad" and what the user is told. A test writes
 * the bytes first, then runs the service through initialize(), registerWorkspaceFolder() or
 * openWorkspace(), and last takes the pending notices. Taking them empties the queue, so a later
 * look shows what was said since. Preferences, notices and translations are singletons shared
 * between tests, so the fixtures put them into a known state.
 */
#include "workspace_fixture.h"

#include "platform/standard_folders.h"
#include "services/shell/user_notices.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class DamagedFiles : public WorkspaceFixture {
  protected:
    // The base setup runs first. The locale is fixed so that a notice and the text it is compared
    // with come from the same language, and the reset drops notices an earlier test may have left
    // in the singleton.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        UserNotices::instance().resetForTest();
    }
    static QString metadataOf(const QString& folder) { return QDir(folder).filePath(QStringLiteral("workspace.json")); }
    // Takes the notices out of the queue, so a second call returns just the newer ones. An empty
    // string means that nothing was said.
    static QString notices() { return UserNotices::instance().takePending().join(QLatin1Char('\n')); }
    // Looks the text up by key with the same parameters the service should use, so a test can
    // compare a whole notice without repeating its translation.
    static QString noticeText(const char* key, const QVariantMap& params) {
        return L10nService::instance().t(QString::fromLatin1(key), params);
    }
};

TEST_F(DamagedFiles, AWronglyTypedMemberCostsOnlyThatMemberOfItsOwnWorkspace) {
    const QString good = makeDir(QStringLiteral("good"));
    writeMetadata(good, R"({"id":"good_1","title":"Good"})");
    const QString typed = makeDir(QStringLiteral("typed"));
    // The title is a number where text is expected, while id and createdAt are sound. The bytes
    // are kept in a variable for the comparison after loading.
    const QByteArray typedText = R"({"id":"typed_1","title":5,"createdAt":"2021-03-04T05:06:07.089Z"})";
    writeMetadata(typed, typedText);
    // The list of folders must be in the preferences before initialize(), which loads the
    // workspaces from it.
    Preferences::instance().setStringList(DatabaseWorkspaceService::registeredFoldersKey, {good, typed});

    ASSERT_NO_THROW(service().initialize());
    ASSERT_TRUE(service().isInitialized());
    const auto bad = service().workspaceById(QStringLiteral("typed_1"));
    ASSERT_TRUE(bad.has_value()) << "the id still reads";
    EXPECT_EQ(bad->title(), QStringLiteral("typed")) << "the title falls back to the folder's name";
    // The date stands after the wrongly typed member, so this shows that reading goes on past it.
    // The milliseconds have to survive as well.
    EXPECT_EQ(bad->createdAt().toUTC(), QDateTime::fromString(QStringLiteral("2021-03-04T05:06:07.089Z"), Qt::ISODateWithMs));
    // Loading the registry leaves a damaged file alone; it is registerWorkspaceFolder() that
    // copies and rewrites one.
    EXPECT_EQ(readFile(metadataOf(typed)), typedText) << "reading never rewrites it";

    const QString shown = notices();
    EXPECT_TRUE(shown.contains(metadataOf(typed))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(metadataOf(good))) << shown.toStdString();

    // The other workspace is not held up.
    ASSERT_TRUE(service().workspaceById(QStringLiteral("good_1")).has_value());
    service().openWorkspace(QStringLiteral("good_1"));
    EXPECT_EQ(service().activeWorkspaceId(), QStringLiteral("good_1"));

    // Reloading the registry does not repeat the same notice.
    service().reloadRegistry();
    // The queue was emptied above, so a repeated notice would show up here.
    EXPECT_EQ(notices(), QString());
}

struct DamagedMetadataCase {
    const char* label;
    // Written to disk byte for byte, and expected unchanged in the ".bad" copy.
    QByteArray text;
    const char* keptId; // null: nothing readable, a new id is made
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it, a failure could
// dump the raw members, among them a text of two megabytes.
void PrintTo(const DamagedMetadataCase& c, std::ostream* os) { *os << c.label; }

class DamagedDefaultMetadata : public DamagedFiles, public ::testing::WithParamInterface<DamagedMetadataCase> {};

// One call has to do four things: copy the damaged file, settle on an id, write readable metadata
// with that id and make the workspace active. The id matters most, since a changed one would make
// the same folder look like another workspace.
TEST_P(DamagedDefaultMetadata, IsCopiedBesideItAndKeepsTheIdItStillHolds) {
    const DamagedMetadataCase& c = GetParam();
    const QString folder = makeDir(QStringLiteral("Morwen_Desktop"));
    writeMetadata(folder, c.text);

    const DatabaseWorkspace ws = service().registerWorkspaceFolder(folder);

    if (c.keptId) {
        EXPECT_EQ(ws.id(), QString::fromUtf8(c.keptId));
    } else {
        // A new id starts with the folder's name in lower case. The rest is generated, so just the
        // prefix can be checked.
        EXPECT_TRUE(ws.id().startsWith(QStringLiteral("morwen_desktop_"))) << ws.id().toStdString();
    }
    const QString copy = metadataOf(folder) + QStringLiteral(".bad");
    EXPECT_EQ(readFile(copy), c.text) << "the damaged file is kept whole";
    const auto rewritten = WorkspaceMetadata::read(folder);
    ASSERT_TRUE(rewritten.has_value());
    // The id on disk must be the one handed to the caller, or the next start would load the folder
    // under a different id.
    EXPECT_EQ(rewritten->id, ws.id());
    // Two messages exist, one for an id that was kept and one for an id that was made.
    const char* key = c.keptId ? "svcNoticeWorkspaceMetaKeptId" : "svcNoticeWorkspaceMetaNewId";
    EXPECT_EQ(notices(), noticeText(key, {{QStringLiteral("path"), metadataOf(folder)}, {QStringLiteral("copy"), copy}}));
    EXPECT_EQ(service().activeWorkspaceId(), ws.id());
}

// The JSON is well formed, so its size is all that can make it count as damaged: 2 << 20 is
// 2,097,152 bytes of padding. The id stands at the front, before the padding, and is still
// expected to be found.
QByteArray oversizedMetadata() {
    QByteArray text = R"({"id":"big_7","title":"Big", "pad":")";
    text += QByteArray(2 << 20, 'p');
    return text + "\"}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDefaultMetadata,
    ::testing::Values(
        DamagedMetadataCase{"truncated", R"({"id":"morwen_desktop_1700000000000","title":"Morwen_De)",
                            "morwen_desktop_1700000000000"},
        DamagedMetadataCase{"escaped id, cut in the next member", R"({"id":"a\u00e9\"b", "createdAt": "2021-)",
                            "a\xC3\xA9\"b"},
        DamagedMetadataCase{"garbage", QByteArray("\x00\xff\xfe not json at all", sizeof("\x00\xff\xfe not json at all") - 1), nullptr},
        DamagedMetadataCase{"empty", QByteArray(), nullptr},
        DamagedMetadataCase{"id cut short", R"({"id":"morwen_desk)", nullptr},
        DamagedMetadataCase{"wrong type", R"({"id":"typed_2","title":["x"]})", "typed_2"},
        DamagedMetadataCase{"oversized", oversizedMetadata(), "big_7"}),
    [](const auto& info) {
        // GoogleTest allows just letters, digits and underscores in these names, so "escaped id,
        // cut in the next member" becomes "escaped_id__cut_in_the_next_member". Labels must still
        // differ after the replacement. The cast keeps isalnum() from being given a negative
        // value.
        std::string s = info.param.label;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

TEST_F(DamagedFiles, ARegisteredDefaultWorkspaceIsReportedOnceAtAStart) {
    const QString folder = makeDir(QStringLiteral("Morwen_Desktop"));
    const QByteArray text = R"({"id":"morwen_desktop_42","title":"Morwen_Desk)";
    writeMetadata(folder, text);
    Preferences::instance().setStringList(DatabaseWorkspaceService::registeredFoldersKey, {folder});

    // As at a start: the registry loads, then the default workspace is registered and opened.
    service().initialize();
    const DatabaseWorkspace ws = service().registerWorkspaceFolder(folder);
    EXPECT_EQ(ws.id(), QStringLiteral("morwen_desktop_42"));
    const QString copy = metadataOf(folder) + QStringLiteral(".bad");
    // Compared as a whole list, so a second notice or another wording fails.
    EXPECT_EQ(UserNotices::instance().takePending(),
              QStringList{noticeText("svcNoticeWorkspaceMetaKeptId",
                                     {{QStringLiteral("path"), metadataOf(folder)}, {QStringLiteral("copy"), copy}})});

    // Once shown, a later damage of the same file is said again.
    writeMetadata(folder, "");
    // Holding back repeats lasts until the notice has been taken. The file was made readable by
    // the first registration, so this is new damage and is reported although the path is the same.
    service().registerWorkspaceFolder(folder);
    EXPECT_EQ(UserNotices::instance().takePending().size(), 1);
}

// The counterpart to the damaged cases: with sound metadata, registering must leave no copy and no
// notice.
TEST_F(DamagedFiles, AWholeMetadataFileIsNeitherCopiedNorReported) {
    const QString folder = makeDir(QStringLiteral("fine"));
    writeMetadata(folder, R"({"id":"fine_1","title":"Fine"})");
    EXPECT_EQ(service().registerWorkspaceFolder(folder).id(), QStringLiteral("fine_1"));
    EXPECT_FALSE(QFileInfo::exists(metadataOf(folder) + QStringLiteral(".bad")));
    EXPECT_EQ(notices(), QString());
}

TEST_F(DamagedFiles, ADamagedDatabaseIsReportedWithItsPathAndLeftAsItWas) {
    service().initialize();
    const QString folder = makeDir(QStringLiteral("broken-db"));
    const DatabaseWorkspace ws = service().createWorkspace(QStringLiteral("Broken"), folder, false);
    const QByteArray garbage(4096, '\x5a');
    // Written after createWorkspace(), so the metadata is sound and the database alone is bad. The
    // bytes do not begin with the SQLite header, so the file cannot be opened as a database.
    writeFile(ws.databaseFilePath(), garbage);

    const QString expected = noticeText("svcNoticeDatabaseNotOpened", {{QStringLiteral("title"), QStringLiteral("Broken")},
                                                                       {QStringLiteral("path"), ws.databaseFilePath()}});
    // The same text must reach the caller as a StateError, the user as a notice, and later readers
    // through lastOpenFailure(). openFailure() gives the path instead.
    EXPECT_EQ(stateErrorOf([&] { service().openWorkspace(ws.id()); }), expected);
    EXPECT_EQ(notices(), expected);
    EXPECT_EQ(service().openFailure(ws.id()), ws.databaseFilePath());
    ASSERT_TRUE(service().lastOpenFailure().has_value());
    EXPECT_EQ(service().lastOpenFailure()->message, expected);
    EXPECT_EQ(readFile(ws.databaseFilePath()), garbage);
    // The failed open left by an exception, and the busy state has to be cleared on that way out
    // too.
    EXPECT_FALSE(service().busy());

    // Once the file is usable again the failure is gone.
    ASSERT_TRUE(QFile::remove(ws.databaseFilePath()));
    service().openWorkspace(ws.id());
    EXPECT_EQ(service().openFailure(ws.id()), std::nullopt);
    EXPECT_FALSE(service().lastOpenFailure().has_value());
}

// The preferences live in a real file here, as at a start.
class PreferencesReset : public DamagedFiles {
  protected:
    void SetUp() override {
        DamagedFiles::SetUp();
        // A failed assertion in SetUp() keeps the test body from running, so no test works without
        // its preferences folder.
        ASSERT_TRUE(_prefsDir.isValid());
        _documents = QDir(StandardFolders::documents()).filePath(QStringLiteral("reset-") + QFileInfo(_prefsDir.path()).fileName());
    }
    // Puts preferences held in memory back while the temporary folder still exists, so later code
    // does not go on using a file that is about to be deleted.
    void TearDown() override { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }

    QString prefsPath() const { return _prefsDir.filePath(QStringLiteral("shared_preferences.json")); }
    // The text has to be on disk before the instance is made for that path. Replacing the
    // singleton makes the service read this file in place of the preferences set before.
    void installPrefs(const QByteArray& text) {
        writeFile(prefsPath(), text);
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(prefsPath()));
    }
    // A workspace folder with metadata straight under the documents folder.
    QString documentsWorkspace(const QString& name, const QByteArray& id) {
        // Normalized so that the returned path can be compared directly with the entries in the
        // registered list.
        const QString folder = normalizeWorkspacePath(QDir(StandardFolders::documents()).filePath(name));
        EXPECT_TRUE(QDir().mkpath(folder));
        _made.append(folder);
        // The id and name are pasted into the JSON unescaped, so they must not contain quotes or
        // backslashes.
        writeMetadata(folder, "{\"id\":\"" + id + "\",\"title\":\"" + name.toUtf8() + "\"}");
        return folder;
    }
    // Sorted, so that comparisons do not depend on the order in which the service lists its
    // workspaces.
    QStringList ids() const {
        QStringList out;
        for (const auto& ws : service().workspaces()) out.append(ws.id());
        out.sort();
        return out;
    }
    // The documents folder lies outside _prefsDir, whose own clean-up would miss these folders. A
    // destructor also runs after an ASSERT has left the test body early.
    ~PreferencesReset() override {
        for (const QString& f : _made) QDir(f).removeRecursively();
    }

    // Qt replaces the XXXXXX with characters that make the name unique. Tests reuse that last part
    // of the path to keep their folders under documents apart.
    QTemporaryDir _prefsDir{TempHome::current()->path() + QStringLiteral("/prefs-XXXXXX")};
    QString _documents;
    QStringList _made;
};

TEST_F(PreferencesReset, ACutShortFileGivesBackTheWorkspacesItNamedAndThoseInDocuments) {
    const QString elsewhere = makeDir(QStringLiteral("far/away"));
    writeMetadata(elsewhere, R"({"id":"far_1","title":"Far"})");
    const QString inDocuments = documentsWorkspace(QStringLiteral("Docs WS ") + QFileInfo(_prefsDir.path()).fileName(), "docs_1");
    // The text breaks off inside the third entry, after five characters of a path and without a
    // closing quote. Two whole entries come before it: a real workspace, and a folder the test
    // does not make.
    const QByteArray text = "{\"registeredWorkspaceFolders\": [\"" + elsewhere.toUtf8() + "\", \"/gone/ws\", \"" +
                            elsewhere.left(5).toUtf8();
    installPrefs(text);

    // Workspaces have to come from two sources here: the whole entries that can still be read from
    // the cut text, and a search of the documents folder.
    service().initialize();

    EXPECT_TRUE(ids().contains(QStringLiteral("far_1"))) << ids().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(ids().contains(QStringLiteral("docs_1"))) << ids().join(QLatin1Char(',')).toStdString();
    const QStringList registered =
        Preferences::instance().getStringList(DatabaseWorkspaceService::registeredFoldersKey).value_or(QStringList());
    // Both must also be written back to the registered list; otherwise they would be known for
    // this run and missing at the next start.
    EXPECT_TRUE(registered.contains(elsewhere));
    EXPECT_TRUE(registered.contains(inDocuments));
    EXPECT_TRUE(service().workspacesFoundAfterReset());

    const QString kept = prefsPath() + QStringLiteral(".bad");
    EXPECT_EQ(readFile(kept), text);
    const QString shown = notices();
    EXPECT_TRUE(shown.contains(kept)) << shown.toStdString();
    // The count covers the workspaces the service ended up with, and the path is that of the copy,
    // not of the live preferences file.
    EXPECT_EQ(shown, noticeText("svcNoticePrefsReset", {{QStringLiteral("path"), kept},
                                                        {QStringLiteral("count"), int(service().workspaces().size())}}));
}

TEST_F(PreferencesReset, AWronglyTypedListIsKeptAsideAndTheRestStays) {
    const QString inDocuments = documentsWorkspace(QStringLiteral("Typed WS ") + QFileInfo(_prefsDir.path()).fileName(), "typed_docs_1");
    // Valid JSON this time, with text where the list belongs. The other member is there to show
    // that the damage is confined to one key.
    const QByteArray text = R"({"registeredWorkspaceFolders": "not a list", "themeMode": "dark"})";
    installPrefs(text);

    service().initialize();

    const QString kept = prefsPath() + QStringLiteral(".bad");
    EXPECT_EQ(readFile(kept), text);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
    EXPECT_TRUE(ids().contains(QStringLiteral("typed_docs_1"))) << ids().join(QLatin1Char(',')).toStdString();
    // The key has to hold a proper list again, filled from the documents folder, since the bad
    // value named no folder to go back to.
    EXPECT_EQ(Preferences::instance().typeOf(DatabaseWorkspaceService::registeredFoldersKey),
              Preferences::Type::StringList);
    EXPECT_TRUE(Preferences::instance()
                    .getStringList(DatabaseWorkspaceService::registeredFoldersKey)
                    ->contains(inDocuments));
    EXPECT_TRUE(notices().contains(kept));
}

// The counterpart to the two tests above: a readable list gives exactly its one workspace, with no
// search reported, no copy and no notice.
TEST_F(PreferencesReset, AReadableFileChangesNothingAndSaysNothing) {
    const QString ws = makeDir(QStringLiteral("plain"));
    writeMetadata(ws, R"({"id":"plain_1","title":"Plain"})");
    installPrefs("{\"registeredWorkspaceFolders\": [\"" + ws.toUtf8() + "\"]}");
    service().initialize();
    EXPECT_EQ(ids(), QStringList{QStringLiteral("plain_1")});
    EXPECT_FALSE(QFileInfo::exists(prefsPath() + QStringLiteral(".bad")));
    EXPECT_FALSE(service().workspacesFoundAfterReset());
    EXPECT_EQ(notices(), QString());
}

} // namespace
} // namespace zelvora::test
