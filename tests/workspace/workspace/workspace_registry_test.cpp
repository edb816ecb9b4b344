#include "workspace_fixture.h"

#include "platform/standard_folders.h"

#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

using Registry = WorkspaceFixture;

QStringList registered() {
    return Preferences::instance()
        .getStringList(DatabaseWorkspaceService::registeredFoldersKey)
        .value_or(QStringList{QStringLiteral("<missing>")});
}

struct AutoNameCase {
    const char* label;
    std::vector<const char*> folders;                        // folders already in the parent
    std::vector<std::pair<const char*, const char*>> titled; // other folders with a metadata title
    const char* expected;
};

void PrintTo(const AutoNameCase& c, std::ostream* os) {
    *os << c.label;
}

class AutoName : public WorkspaceFixture, public ::testing::WithParamInterface<AutoNameCase> {};

TEST_P(AutoName, PicksNextNumberAfterFoldersAndTitles) {
    const AutoNameCase& c = GetParam();
    const QString parent = makeDir(QStringLiteral("parent"));
    for (const char* f : c.folders)
        makeDir(QStringLiteral("parent/") + QString::fromUtf8(f));
    for (const auto& [folder, title] : c.titled) {
        const QString dir = makeDir(QStringLiteral("parent/") + QString::fromUtf8(folder));
        writeMetadata(dir, QByteArray("{\"id\":\"x\",\"title\":\"") + title + "\"}");
    }
    // A restore marks the folder before it exists, so the plan must name the folder the create makes.
    const QString planned = service().plannedWorkspaceFolder(parent, QStringLiteral("   "));
    const DatabaseWorkspace ws =
        service().createWorkspaceInParentFolder(parent, QStringLiteral("   "), false);
    EXPECT_EQ(ws.rootPath(), planned);
    EXPECT_EQ(pathBasename(ws.rootPath()), QString::fromUtf8(c.expected));
    EXPECT_EQ(ws.title(), QString::fromUtf8(c.expected));
    EXPECT_TRUE(QFileInfo(ws.rootPath()).isDir());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoName,
    ::testing::Values(
        AutoNameCase{"empty parent", {}, {}, "DB 001"},
        AutoNameCase{"folders", {"DB 001", "db_7", "notes"}, {}, "DB 008"},
        AutoNameCase{"title counts", {}, {{"other", "DB 12"}}, "DB 013"},
        AutoNameCase{"lower-case title ignored", {}, {{"other", "db 12"}}, "DB 001"},
        // JavaScript's \s takes the no-break space; the folder pattern wants one blank or "_".
        AutoNameCase{"unicode blank in title",
                     {"db  3"},
                     {{"other", "DB\xC2\xA0"
                                "5"}},
                     "DB 006"},
        AutoNameCase{"four digits", {"db 999"}, {}, "DB 1000"},
        AutoNameCase{"digits that overflow count as zero", {"db 99999999999999999999999"}, {}, "DB 001"}),
    [](const auto& info) {
        QString s = QString::fromUtf8(info.param.label);
        s.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return s.toStdString();
    });

TEST_F(Registry, CreateInParentFolderWritesFolderMetadataAndPreference) {
    const QString parent = makeDir(QStringLiteral("parent"));
    const DatabaseWorkspace ws =
        service().createWorkspaceInParentFolder(parent, QStringLiteral(" Study Notes "), false);
    EXPECT_EQ(ws.rootPath(), joinWorkspacePath(parent, QStringLiteral("Study Notes")));
    EXPECT_EQ(ws.title(), QStringLiteral("Study Notes"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^study_notes_[0-9]+$")).match(ws.id()).hasMatch())
        << ws.id().toStdString();
    for (const char* sub : {"db", "sources", "pdfs"})
        EXPECT_TRUE(QFileInfo(joinWorkspacePath(ws.rootPath(), QLatin1String(sub))).isDir()) << sub;
    EXPECT_EQ(registered(), QStringList{ws.rootPath()});
    EXPECT_FALSE(service().activeWorkspaceId().has_value());
    ASSERT_EQ(service().workspaces().size(), 1);
    EXPECT_EQ(service().workspaces().first(), ws);
}

TEST_F(Registry, MetadataFileHasFixedMemberOrderIndentAndNoFinalLineBreak) {
    const QString dir = makeDir(QStringLiteral("한글 폴더"));
    const DatabaseWorkspace ws = service().createWorkspace(QStringLiteral("말씀 \"A\""), dir, false);
    const QByteArray bytes = readFile(ws.metadataPath());
    const QString textForm = QString::fromUtf8(bytes);
    const QRegularExpression shape(QStringLiteral(
        "^\\{\\n  \"id\": \"([^\"]+)\",\\n  \"title\": \"말씀 \\\\\"A\\\\\"\",\\n  \"createdAt\": "
        "\"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3})\"\\n\\}$"));
    const auto m = shape.match(textForm);
    ASSERT_TRUE(m.hasMatch()) << bytes.toStdString();
    EXPECT_EQ(m.captured(1), ws.id());
    EXPECT_FALSE(bytes.endsWith('\n'));
}

TEST_F(Registry, CreateKeepsIdAndTimeOfExistingMetadataButWritesNewTitle) {
    const QString dir = makeDir(QStringLiteral("existing"));
    writeMetadata(dir, R"({"id":" keep_me ","title":"Old","createdAt":"2021-03-04T05:06:07.089Z"})");
    const DatabaseWorkspace ws = service().createWorkspace(QStringLiteral("New"), dir, false);
    EXPECT_EQ(ws.id(), QStringLiteral("keep_me"));
    EXPECT_EQ(ws.title(), QStringLiteral("New"));
    EXPECT_EQ(QString::fromUtf8(readFile(ws.metadataPath())),
              QStringLiteral("{\n  \"id\": \"keep_me\",\n  \"title\": \"New\",\n  \"createdAt\": "
                             "\"2021-03-04T05:06:07.089Z\"\n}"));
}

TEST_F(Registry, CreateWithBlankTitleUsesDefaultTitle) {
    const DatabaseWorkspace ws =
        service().createWorkspace(QStringLiteral("  "), makeDir(QStringLiteral("w")), false);
    EXPECT_EQ(ws.title(), text("svcNewDatabaseDefault"));
}

TEST_F(Registry, InvalidInputFailsWithItsMessageAndCreatesNothing) {
    const QString parent = makeDir(QStringLiteral("parent"));
    makeDir(QStringLiteral("parent/taken"));
    const QString missing = QDir(base()).filePath(QStringLiteral("nowhere"));
    struct Case {
        const char* label;
        std::function<void()> call;
        QString message;
    };
    const std::vector<Case> cases = {
        {"missing parent", [&] { service().createWorkspaceInParentFolder(missing, QString(), false); },
         text("svcUpperParentNotExist")},
        {"dot dot", [&] { service().createWorkspaceInParentFolder(parent, QStringLiteral(" .. "), false); },
         text("svcInvalidDbName")},
        {"dot", [&] { service().createWorkspaceInParentFolder(parent, QStringLiteral("."), false); },
         text("svcInvalidDbName")},
        {"colon", [&] { service().createWorkspaceInParentFolder(parent, QStringLiteral("a:b"), false); },
         text("svcInvalidChars")},
        {"slash",
         [&] { service().createWorkspaceInParentFolder(parent, QStringLiteral("../escape"), false); },
         text("svcInvalidChars")},
        {"exists", [&] { service().createWorkspaceInParentFolder(parent, QStringLiteral("taken"), false); },
         L10nService::instance().t(QStringLiteral("svcDbFolderExists"),
                                   {{QStringLiteral("name"), QStringLiteral("taken")}})},
        {"create in missing folder", [&] { service().createWorkspace(QStringLiteral("T"), missing, false); },
         text("svcParentNotExist")},
        {"register missing folder", [&] { service().registerWorkspaceFolder(missing); },
         text("svcSelectedFolderNotExist")},
        {"register empty path", [&] { service().registerWorkspaceFolder(QString()); },
         text("svcSelectedFolderNotExist")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stateErrorOf(c.call), c.message) << c.label;
    EXPECT_FALSE(QFileInfo::exists(QDir(base()).filePath(QStringLiteral("escape"))));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(service().workspaces().isEmpty());
}

TEST(NewWorkspaceId, KeepsLettersDigitsAndHangulOnly) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Morwen_Desktop"), QStringLiteral("morwen_desktop")},
        {QStringLiteral("Café  Été!"), QStringLiteral("caf_t")},
        {QStringLiteral("  한글 Title 2 "), QStringLiteral("한글_title_2")},
        {QStringLiteral("a__b--c"), QStringLiteral("a_b_c")},
        {QStringLiteral("!!! ..."), QStringLiteral("workspace")},
        {QString(), QStringLiteral("workspace")},
    };
    for (const auto& [title, stem] : cases) {
        const QString id = newWorkspaceId(title);
        const QRegularExpression form(QStringLiteral("^") + QRegularExpression::escape(stem) +
                                      QStringLiteral("_([0-9]{13,})$"));
        EXPECT_TRUE(form.match(id).hasMatch()) << title.toStdString() << " -> " << id.toStdString();
    }
}

TEST_F(Registry, RegisterFolderWithoutMetadataWritesItAndOpens) {
    const QString dir = makeDir(QStringLiteral("plain folder"));
    const DatabaseWorkspace ws = service().registerWorkspaceFolder(dir + QStringLiteral("/./"));
    EXPECT_EQ(ws.rootPath(), dir);
    EXPECT_EQ(ws.title(), QStringLiteral("Morwen_Desktop"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^morwen_desktop_[0-9]+$")).match(ws.id()).hasMatch());
    const auto meta = WorkspaceMetadata::read(dir);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->id, ws.id());
    EXPECT_EQ(meta->title, QStringLiteral("Morwen_Desktop"));
    EXPECT_EQ(service().activeWorkspaceId(), ws.id());
    EXPECT_TRUE(QFileInfo(ws.databaseFilePath()).isFile());
}

TEST_F(Registry, RegisterKeepsExistingMetadata) {
    const QString dir = makeDir(QStringLiteral("kept"));
    writeMetadata(dir, R"({"id":"kept_1","title":"  Kept Title ","createdAt":"not a time"})");
    const DatabaseWorkspace ws = service().registerWorkspaceFolder(dir);
    EXPECT_EQ(ws.id(), QStringLiteral("kept_1"));
    EXPECT_EQ(ws.title(), QStringLiteral("Kept Title"));
    EXPECT_TRUE(ws.createdAt().isValid());
    EXPECT_EQ(service().activeWorkspace()->rootPath(), dir);
}

TEST_F(Registry, LoadDropsMissingFoldersAndAddsLegacySubfolders) {
    const QString a = makeDir(QStringLiteral("a"));
    const QString gone = makeDir(QStringLiteral("gone"));
    const QString legacyChild =
        joinWorkspacePath(DatabaseWorkspaceService::legacyWorkspacesFolder(), QStringLiteral("Old One"));
    ASSERT_TRUE(QDir().mkpath(legacyChild));
    writeMetadata(a, R"({"id":"wa","title":"Alpha"})");
    Preferences::instance().setStringList(DatabaseWorkspaceService::registeredFoldersKey,
                                          {a, gone + QStringLiteral("/"), a});
    ASSERT_TRUE(QDir(gone).removeRecursively());

    service().initialize();
    QStringList ids;
    for (const auto& ws : service().workspaces())
        ids.append(ws.id());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("wa"), QStringLiteral("Old One")}));
    EXPECT_EQ(registered(), (QStringList{a, legacyChild}));
    EXPECT_TRUE(QFileInfo(DatabaseWorkspaceService::legacyWorkspacesFolder()).isDir());
    ASSERT_TRUE(hasSessionDatabase());
    EXPECT_TRUE(sessionDatabase()->path().isEmpty());
}

TEST_F(Registry, DuplicateIdsGetFolderSuffixInSortOrder) {
    const QString a = makeDir(QStringLiteral("x/A"));
    const QString b = makeDir(QStringLiteral("x/B"));
    const QString b2 = makeDir(QStringLiteral("y/B"));
    writeMetadata(a, R"({"id":"w1","title":"Alpha"})");
    writeMetadata(b, R"({"id":"w1","title":"beta"})");
    writeMetadata(b2, R"({"id":"w1","title":"Beta"})");
    writeMetadata(makeDir(QStringLiteral("z/w1#B")), R"({"id":"w1#B","title":"gamma"})");
    Preferences::instance().setStringList(DatabaseWorkspaceService::registeredFoldersKey,
                                          {b2, makeDir(QStringLiteral("z/w1#B")), b, a});
    service().initialize();
    QStringList got;
    for (const auto& ws : service().workspaces())
        got.append(ws.id() + QLatin1Char('@') + ws.rootPath());
    // Equal lower-case titles fall back to the folder path: x/B before y/B.
    EXPECT_EQ(got, (QStringList{QStringLiteral("w1@") + a, QStringLiteral("w1#B@") + b,
                                QStringLiteral("w1#B-2@") + b2,
                                QStringLiteral("w1#B#w1#B@") + makeDir(QStringLiteral("z/w1#B"))}));
    // The files keep their own ids.
    EXPECT_EQ(WorkspaceMetadata::read(b2)->id, QStringLiteral("w1"));
}

TEST_F(Registry, CreatingWorkspaceWithDuplicateIdOpensTheNewFolder) {
    const QString first = makeDir(QStringLiteral("first"));
    writeMetadata(first, R"({"id":"same","title":"A first"})");
    service().registerWorkspaceFolder(first);
    ASSERT_EQ(service().activeWorkspace()->rootPath(), first);

    const QString second = makeDir(QStringLiteral("second"));
    writeMetadata(second, R"({"id":"same"})");
    const DatabaseWorkspace ws = service().createWorkspace(QStringLiteral("Z later"), second, true);
    EXPECT_EQ(ws.rootPath(), second);
    EXPECT_EQ(ws.id(), QStringLiteral("same#second"));
    EXPECT_EQ(service().activeWorkspaceId(), ws.id());
    EXPECT_EQ(service().activeWorkspace()->rootPath(), second);
    EXPECT_EQ(sessionDatabase()->path(), ws.databaseFilePath());
}

TEST_F(Registry, RemovedActiveFolderClearsActiveIdAtNextLoad) {
    const QString a = makeDir(QStringLiteral("a"));
    const QString b = makeDir(QStringLiteral("b"));
    const DatabaseWorkspace wa = service().registerWorkspaceFolder(a);
    const DatabaseWorkspace wb = service().createWorkspace(QStringLiteral("B"), b, false);
    ASSERT_EQ(service().activeWorkspaceId(), wa.id());
    ASSERT_TRUE(QDir(a).removeRecursively());
    // Any registry load notices; creating another workspace runs one.
    service().createWorkspace(QStringLiteral("C"), makeDir(QStringLiteral("c")), false);
    EXPECT_FALSE(service().activeWorkspaceId().has_value());
    EXPECT_FALSE(service().workspaceById(wa.id()).has_value());
    EXPECT_FALSE(registered().contains(a));
    EXPECT_TRUE(service().openWorkspaces().isEmpty());
    EXPECT_TRUE(service().workspaceById(wb.id()).has_value());
}

TEST_F(Registry, UnreadableMetadataCountsAsAbsentButWrongTypeFails) {
    const QString broken = makeDir(QStringLiteral("broken"));
    writeMetadata(broken, "{not json");
    const QString list = makeDir(QStringLiteral("list"));
    writeMetadata(list, "[1,2]");
    Preferences::instance().setStringList(DatabaseWorkspaceService::registeredFoldersKey, {broken, list});
    service().initialize();
    QStringList titles;
    for (const auto& ws : service().workspaces())
        titles.append(ws.id() + QLatin1Char('/') + ws.title());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("broken/broken"), QStringLiteral("list/list")}));

    const QString typed = makeDir(QStringLiteral("typed"));
    writeMetadata(typed, R"({"id":"t","title":5})");
    EXPECT_NE(stateErrorOf([&] { service().createWorkspace(QStringLiteral("T"), typed, false); }),
              QStringLiteral("<no StateError>"));
    EXPECT_FALSE(registered().contains(typed));
}

} // namespace
} // namespace zelvora::test
