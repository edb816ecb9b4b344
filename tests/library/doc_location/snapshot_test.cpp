/*
 * Updates the library guide in a workspace and checks the JSON snapshot written with the PDF, when
 * a guide counts as current, and what stays on disk after a failed build. SetUp() builds a small
 * library, runUpdate() writes guide and snapshot, and snapshot() reads the JSON back. The currency
 * tests rewrite that JSON by hand and ask isCurrent() again; the failure tests swap the font
 * source or block the PDF's path and compare bytes before and after. Service, repository and
 * locale keep their state between the steps of a test, so the order of changes and updates
 * matters.
 */
#include "doc_location_fixture.h"

#include "util/state_error.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

// ordered_json keeps insertion order, so comparing this list checks the order of the keys as well
// as their presence.
QStringList keysOf(const nlohmann::ordered_json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}
// get<std::string>() throws on an element that is not text, so a number among the ids fails the
// test instead of being turned into a string.
QStringList texts(const nlohmann::ordered_json& array) {
    QStringList out;
    for (const auto& v : array) out.append(QString::fromStdString(v.get<std::string>()));
    return out;
}

// Two folders below the project folder, a folder in the trash, books placed once, twice, never,
// and a placement whose book is gone.
class Snapshot : public DocLocationFixture {
  protected:
    void SetUp() override {
        DocLocationFixture::SetUp();
        writeFile(wsFile(QStringLiteral("pdfs/first.pdf")), QByteArray(2048, 'x'));
        // The padding tests trimming: "  first.pdf " must resolve to pdfs/first.pdf. The next book
        // is given no path and the third has three spaces; both must come out as "".
        first = addBook(QStringLiteral("첫 책"), QStringLiteral("First"), QStringLiteral("  first.pdf "));
        second = addBook(QStringLiteral("   "), QStringLiteral("Second"));
        unplaced = addBook(QStringLiteral("놓이지 않은 책"), QStringLiteral("Unplaced"), QStringLiteral("   "));
        a = folder(Repo::projectId, QStringLiteral("가"));
        a1 = folder(a, QStringLiteral("나"));
        binned = folder(Repo::rootId, QStringLiteral("버릴 폴더"));
        // Created below the root and then moved, so the node still exists but hangs under the
        // trash. If the move fails, the fatal assertion makes gtest skip the test body.
        ASSERT_TRUE(repo().moveFolder(binned, Repo::trashId));
        // One book with two links, here and in the default folder, so that counting placements and
        // counting books give different numbers.
        firstInA = place(first, a);
        place(first, Repo::defaultId);
        secondInA1 = place(second, a1);
        // The second book's Korean title is blank, so the alias has to name it, without the spaces
        // around it.
        sql().exec(QStringLiteral("UPDATE library_book_links SET alias_title = ? WHERE id = ?"),
                   {QStringLiteral("  별칭  "), secondInA1});
        sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES "
                                  "('link-gone', ?, 999, 5)"),
                   {a});
        // The two statements above go past the repository. Without a reload it could go on working
        // with the links it read before them.
        repo().reload();
    }
    // Books have numeric ids, folders and links have text ids. firstInA and secondInA1 name links,
    // not folders.
    qint64 first = 0, second = 0, unplaced = 0;
    QString a, a1, binned, firstInA, secondInA1;
};

TEST_F(Snapshot, WholeLibraryListsTheTreeWithoutTheTrash) {
    service().excludedRootIds = {Repo::defaultId};
    const DocLocationResult result = runUpdate();
    EXPECT_EQ(result.path, service().guidePath());
    EXPECT_TRUE(QFileInfo(result.path).isFile());
    const Json s = snapshot();

    // The whole key list is compared in order, so a key that is added, dropped or moved fails
    // here.
    EXPECT_EQ(keysOf(s), (QStringList{"ver", "date", "stamp", "db", "dbId", "app", "roots", "scope", "ko", "nodes",
                                      "paths", "L"}));
    EXPECT_EQ(s["ver"], 2);
    EXPECT_EQ(s["app"], "Zelvora");
    EXPECT_EQ(QString::fromStdString(s["dbId"]), ws.id());
    EXPECT_EQ(s["db"], "Study");
    EXPECT_EQ(s["scope"], "");
    EXPECT_EQ(s["ko"], true);
    EXPECT_EQ(QString::fromStdString(s["date"]),
              QStringLiteral("%1년 %2월 %3일").arg(QDate::currentDate().year()).arg(QDate::currentDate().month()).arg(QDate::currentDate().day()));
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(s["stamp"]), QStringLiteral("yyyy-MM-dd HH:mm")).isValid());

    // The excluded folder keeps its node; the trash and what lies in it are never visited.
    EXPECT_EQ(texts(s["roots"]), (QStringList{Repo::inboxId, Repo::projectId, Repo::mindmapsId, Repo::researchId,
                                              Repo::mediaId}));
    // Nodes come depth first: a and a1 follow the project folder directly, before the next folder
    // at root level.
    EXPECT_EQ(keysOf(s["nodes"]), (QStringList{Repo::inboxId, Repo::projectId, a, a1, Repo::defaultId,
                                               Repo::mindmapsId, Repo::researchId, Repo::mediaId}));
    const Json& nodeA = s["nodes"][a.toStdString()];
    EXPECT_EQ(nodeA["t"], "가");
    EXPECT_EQ(texts(nodeA["c"]), QStringList{a1});
    // The placement of the vanished book is left out.
    EXPECT_EQ(nodeA["l"], Json::parse(QStringLiteral("[[%1, \"첫 책\", \"%2\"]]").arg(first).arg(firstInA).toStdString()));
    const Json& nodeA1 = s["nodes"][a1.toStdString()];
    EXPECT_EQ(nodeA1["l"][0][1], "별칭");
    EXPECT_EQ(s["nodes"][Repo::defaultId.toStdString()]["l"].size(), 1u);

    // Every book has its path, placed or not; blank stored paths are empty.
    EXPECT_EQ(keysOf(s["paths"]), (QStringList{QString::number(first), QString::number(second), QString::number(unplaced)}));
    EXPECT_EQ(QString::fromStdString(s["paths"][std::to_string(first)]), wsFile(QStringLiteral("pdfs/first.pdf")));
    EXPECT_EQ(s["paths"][std::to_string(second)], "");
    EXPECT_EQ(s["paths"][std::to_string(unplaced)], "");

    // The number of labels is pinned together with the first and last key, so adding a label to
    // the guide means changing this number too.
    EXPECT_EQ(s["L"].size(), 36u);
    EXPECT_EQ(keysOf(s["L"]).first(), QStringLiteral("locInternal"));
    EXPECT_EQ(keysOf(s["L"]).last(), QStringLiteral("locKind_text"));
    EXPECT_EQ(QString::fromStdString(s["L"]["locTitle"]), L10nService::instance().tr(QStringLiteral("locTitle")));

    // What the guide counted: every placement below the roots (the excluded default folder not).
    EXPECT_EQ(result.documents, 2);
    // Eight nodes are listed, but the excluded one is not counted: inbox, project, a, a1,
    // mindmaps, research and media make 7.
    EXPECT_EQ(result.folders, 7);
    // The vanished book still counts among the placed books.
    EXPECT_EQ(service().docCount(), 3);
}

TEST_F(Snapshot, ScopeNamesOneFolderAndAVanishedScopeMeansTheWholeLibrary) {
    service().scopeFolderId = a;
    // The hook may replace a folder's title, and nullopt falls back to the stored one. So a
    // appears under the hook's name as the scope, while a1 keeps its own.
    service().folderTitleFn = [this](const LibraryNode& n) -> std::optional<QString> {
        if (n.id == a) return QStringLiteral("보이는 이름");
        return std::nullopt;
    };
    runUpdate();
    Json s = snapshot();
    EXPECT_EQ(texts(s["roots"]), QStringList{a});
    EXPECT_EQ(s["scope"], "보이는 이름");
    EXPECT_EQ(keysOf(s["nodes"]), (QStringList{a, a1}));
    EXPECT_EQ(s["nodes"][a1.toStdString()]["t"], "나");

    // The library root as scope behaves like an id that no longer exists. Nothing is excluded in
    // this test, so finding the default folder among the roots shows that the narrowing to a is
    // gone.
    for (const QString& scope : {QStringLiteral("node-gone"), Repo::rootId}) {
        service().scopeFolderId = scope;
        runUpdate();
        s = snapshot();
        EXPECT_EQ(s["scope"], "") << scope.toStdString();
        EXPECT_TRUE(texts(s["roots"]).contains(Repo::defaultId)) << scope.toStdString();
    }
}

TEST_F(Snapshot, EnglishUiTakesEnglishTitlesAndDates) {
    // Set before the update, because titles and date are put into the snapshot as text when it is
    // written.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    runUpdate();
    const Json s = snapshot();
    EXPECT_EQ(s["ko"], false);
    EXPECT_EQ(s["nodes"][a.toStdString()]["l"][0][1], "First");
    const QDate today = QDate::currentDate();
    EXPECT_EQ(QString::fromStdString(s["date"]),
              QStringLiteral("%1 %2 %3").arg(today.day()).arg(QLocale(QLocale::English).monthName(today.month())).arg(today.year()));
}

// In Korean the title is returned as it is. In English it is trimmed and the two known titles are
// translated; another title in Korean script gives an empty label, and one without Korean, such as
// "Notes 2", stays.
TEST(DbLabel, KoreanTitlesOutsideKoreanUi) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    auto& l10n = L10nService::instance();
    l10n.ensureLoaded();
    struct Case {
        const char* lang;
        QString title;
        QString label;
    };
    const std::vector<Case> cases = {
        {"ko", QStringLiteral("내 서재"), QStringLiteral("내 서재")},
        {"ko", QStringLiteral("다른 곳"), QStringLiteral("다른 곳")},
        {"en", QStringLiteral(" 내 서재 "), QStringLiteral("My library")},
        {"en", QStringLiteral("타비르 경전"), QStringLiteral("Tavir Writings")},
        {"en", QStringLiteral("다른 곳"), QString()},
        {"en", QStringLiteral("Notes 2"), QStringLiteral("Notes 2")},
    };
    for (const Case& c : cases) {
        l10n.setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(DocLocationService::_dbLabel(c.title), c.label) << c.lang << " " << c.title.toStdString();
    }
}

// --- currency ---------------------------------------------------------------------------------

class Currency : public DocLocationFixture {};

// Currency depends on the root folders recorded in the snapshot, not on the whole tree. The folder
// to be deleted is therefore made directly below the root before the update, so that its id is
// among the recorded roots.
TEST_F(Currency, AGuideStaysCurrentUntilItsRootsOrWorkspaceChange) {
    const QString gone = folder(Repo::rootId, QStringLiteral("곧 지울 폴더"));
    const QString guide = runUpdate().path;
    EXPECT_TRUE(service().isCurrent(guide));
    // A change below the roots keeps it current: the last guide written counts.
    folder(Repo::projectId, QStringLiteral("새 폴더"));
    // The scope set on the service plays no part in the check. The later update falls back to the
    // whole library, since no folder has this id.
    service().scopeFolderId = QStringLiteral("whatever");
    EXPECT_TRUE(service().isCurrent(guide));

    repo().deleteFolder(gone);
    EXPECT_FALSE(service().isCurrent(guide));
    runUpdate();
    EXPECT_TRUE(service().isCurrent(guide));

    // The answer depends on the active workspace: the same file is not current while the other one
    // is open, and is current again after switching back, with no update in between.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/other")));
    workspaces().createWorkspace(QStringLiteral("Other"), base + QStringLiteral("/other"), true);
    EXPECT_FALSE(service().isCurrent(guide));
    workspaces().activateWorkspace(ws.id());
    EXPECT_TRUE(service().isCurrent(guide));
}

TEST_F(Currency, ForeignOrDamagedSnapshotsAreNotCurrent) {
    const QString guide = runUpdate().path;
    const QString snap = service().snapshotPath();
    Json good = snapshot();
    // Each change is made to a fresh copy of the good snapshot, so a case differs from it in one
    // point and the cases do not add up.
    auto with = [&](const std::function<void(Json&)>& change) {
        Json s = good;
        change(s);
        return QByteArray::fromStdString(s.dump());
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool current;
    };
    // Missing roots are accepted, since there is then no root that could be gone; a root id
    // unknown to the library, or roots that are not a list, are not. The version must be the
    // number 2, so the text "2" fails as well.
    const std::vector<Case> cases = {
        {"as written", QByteArray::fromStdString(good.dump()), true},
        {"no roots, no dbId of another", with([&](Json& s) { s.erase("roots"); }), true},
        {"without ver", with([](Json& s) { s.erase("ver"); }), false},
        {"ver 1", with([](Json& s) { s["ver"] = 1; }), false},
        {"ver as text", with([](Json& s) { s["ver"] = "2"; }), false},
        {"another workspace", with([](Json& s) { s["dbId"] = "someone-else"; }), false},
        {"dbId not text", with([](Json& s) { s["dbId"] = 7; }), false},
        {"deleted root", with([](Json& s) { s["roots"].push_back("node-deleted"); }), false},
        {"roots not a list", with([](Json& s) { s["roots"] = "library-inbox"; }), false},
        {"not an object", "[1, 2]", false},
        {"bad JSON", "{\"ver\": 2,", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        writeFile(snap, c.bytes);
        EXPECT_EQ(service().isCurrent(guide), c.current) << c.name;
    }
    // The good snapshot goes back first, so the missing PDF is the one thing left that can make
    // the check fail. After that the reverse is tested: a new PDF without its snapshot.
    writeFile(snap, QByteArray::fromStdString(good.dump()));
    QFile::remove(guide);
    EXPECT_FALSE(service().isCurrent(guide));
    QFile::remove(snap);
    runUpdate();
    QFile::remove(snap);
    EXPECT_FALSE(service().isCurrent(guide));
}

// --- failed builds ----------------------------------------------------------------------------

class FailedUpdate : public DocLocationFixture {};

TEST_F(FailedUpdate, MissingFontLeavesThePreviousGuideAsItWas) {
    folder(Repo::rootId, QStringLiteral("남을 폴더"));
    const QString guide = runUpdate().path;
    const QByteArray pdfBefore = readFile(guide);
    const QByteArray snapBefore = readFile(service().snapshotPath());
    // Added after the first update, so a snapshot written by the failing one would contain this
    // folder and differ from the saved bytes.
    folder(Repo::projectId, QStringLiteral("그 뒤의 폴더"));

    // Fetched before the source is replaced, so these are the usual font's bytes. The lambda holds
    // them by value and fails for the bold face alone.
    const QByteArray regular = DocLocationService::guideFont(QStringLiteral("NotoSansKR-Regular.ttf"));
    DocLocationService::setFontSourceForTests([regular](const QString& name) -> QByteArray {
        if (name == QLatin1String("NotoSansKR-Bold.ttf")) throw StateError(QStringLiteral("no bold font"));
        return regular;
    });
    EXPECT_EQ(updateError(), QStringLiteral("no bold font"));
    EXPECT_FALSE(service().busy());
    EXPECT_EQ(readFile(guide), pdfBefore);
    EXPECT_EQ(readFile(service().snapshotPath()), snapBefore);
    EXPECT_TRUE(service().isCurrent(guide));

    // Fonts that cannot be used fail inside the worker, with the same outcome.
    DocLocationService::setFontSourceForTests([](const QString&) { return QByteArray("not a font"); });
    // The wording of this failure is left open; what counts is that the update reports one.
    EXPECT_NE(updateError(), QStringLiteral("<no failure>"));
    EXPECT_EQ(readFile(service().snapshotPath()), snapBefore);
    EXPECT_EQ(readFile(guide), pdfBefore);
}

TEST_F(FailedUpdate, AGuideThatCannotBeWrittenWritesNoSnapshot) {
    // The first update: a folder where the PDF belongs makes its write fail.
    const QString guide = service().guidePath();
    // mkpath() makes a folder with the PDF's own name, and the folder inside keeps it from being
    // empty.
    ASSERT_TRUE(QDir().mkpath(guide + QStringLiteral("/blocked")));
    const QString error = updateError();
    EXPECT_TRUE(error.contains(guide)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(service().snapshotPath()));
    EXPECT_FALSE(service().isCurrent(guide));

    // With an earlier pair, the earlier snapshot stays next to the missing PDF: not current.
    ASSERT_TRUE(QDir(guide).removeRecursively());
    runUpdate();
    const QByteArray snapBefore = readFile(service().snapshotPath());
    QFile::remove(guide);
    ASSERT_TRUE(QDir().mkpath(guide + QStringLiteral("/blocked")));
    // Changes the library, so a snapshot rewritten by the failing update would not match the saved
    // bytes.
    folder(Repo::rootId, QStringLiteral("다음 폴더"));
    EXPECT_NE(updateError(), QStringLiteral("<no failure>"));
    EXPECT_EQ(readFile(service().snapshotPath()), snapBefore);
    EXPECT_FALSE(service().isCurrent(guide));
    EXPECT_FALSE(service().busy());
}

TEST_F(FailedUpdate, OneUpdateAtATime) {
    // update() marks the service busy before it returns, so a second call is turned away even
    // though nothing has awaited the first. The refusal must not disturb the first run, which
    // still delivers its guide.
    auto firstRun = service().update();
    EXPECT_TRUE(service().busy());
    EXPECT_EQ(updateError(), QStringLiteral("busy"));
    const DocLocationResult result = awaitTask(std::move(firstRun), kUpdateMs);
    EXPECT_TRUE(QFileInfo(result.path).isFile());
    EXPECT_FALSE(service().busy());
}

TEST(NoWorkspace, UpdateAndPathsFailWithTheWorkspaceMessage) {
    // CTest gives each test a fresh process; run in one process with others, a workspace may be open.
    if (DatabaseWorkspaceService::instance().activeWorkspaceId()) GTEST_SKIP() << "a workspace is open in this process";
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    const QString expected = L10nService::instance().tr(QStringLiteral("svcNoOpenDb"));
    // Returns the message of a StateError, or a marker when nothing is thrown. Other exception
    // types pass through and fail the test.
    auto messageOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    };
    EXPECT_EQ(messageOf([] { DocLocationService::instance().guidePath(); }), expected);
    EXPECT_EQ(messageOf([] { DocLocationService::instance().snapshotPath(); }), expected);
    // The two path calls throw directly, while the update's failure is collected through
    // awaitTask(). Failing this early must not leave the service busy, which the last check
    // covers.
    EXPECT_EQ(messageOf([] { awaitTask(DocLocationService::instance().update(), kUpdateMs); }), expected);
    EXPECT_FALSE(DocLocationService::instance().busy());
}

} // namespace
} // namespace zelvora::test
