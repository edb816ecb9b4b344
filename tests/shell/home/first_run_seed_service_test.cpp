#include "home_fixture.h"

#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/shell/first_run_seed_service.h"
#include "util/private_temp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace zelvora::test {
namespace {

using Step = FirstRunSeedService::Step;

const QString kSeedTitle = QStringLiteral("타비르 경전");

std::string stepName(Step step) {
    switch (step) {
    case Step::seedWorkspace: return "SeedWorkspace";
    case Step::settings: return "Settings";
    case Step::englishWritings: return "EnglishWritings";
    case Step::titleRepairs: return "TitleRepairs";
    case Step::researchSample: return "ResearchSample";
    }
    return "Unknown";
}

// No seed flag set, the fixture's workspace active, no home page.
class SeedService : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        for (const char* key : {FirstRunSeedService::seedInstalledKey, FirstRunSeedService::settingsSeededKey,
                                FirstRunSeedService::englishWritingsKey, FirstRunSeedService::researchSampleKey})
            Preferences::instance().remove(QString::fromLatin1(key));
        ASSERT_TRUE(QDir().mkpath(TempHome::current()->documents()));
        // The sample workspaces an earlier case installed in the shared home would count here.
        QDir docs(TempHome::current()->documents());
        for (const QString& name : docs.entryList({kSeedTitle + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QDir(docs.filePath(name)).removeRecursively());
    }
    void TearDown() override {
        AssetBundle::setRootFolderForTests(QString());
        HomeFixture::TearDown();
    }

    static FirstRunSeedService::Report run(FirstRunSeedService::Hooks hooks = {}) {
        return awaitTask(FirstRunSeedService::instance().run(std::move(hooks)), 60000);
    }
    static bool flag(const char* key) {
        return Preferences::instance().getBool(QString::fromLatin1(key)).value_or(false);
    }
    static QString activeTitle() {
        const auto ws = DatabaseWorkspaceService::instance().activeWorkspace();
        return ws ? ws->title() : QString();
    }
    // The uuids of the attached research files, in attached order.
    static QStringList researchUuids() {
        QStringList out;
        for (const RdbFile& f : ResearchDbHub::instance().onFiles())
            out << f.uuid();
        return out;
    }
    static int bookCount() { return int(sessionDatabase()->getAllBooks().size()); }
    static QString okebTitle() {
        return sessionDatabase()
            ->sql()
            .scalar(QStringLiteral("SELECT title_ko FROM library_nodes WHERE id = 'seed-okeb'"))
            .toString();
    }
    int seedFolders() const {
        return int(QDir(TempHome::current()->documents())
                       .entryList({kSeedTitle + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
    }

    // The build's assets copied under a temporary root that the bundle reads from now on; the root.
    QString copyAssets() {
        const QString from = QDir(AssetBundle::rootFolder()).filePath(QStringLiteral("assets"));
        const QString to = QDir(_assets.path()).filePath(QStringLiteral("assets"));
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
            EXPECT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
            EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
        }
        AssetBundle::setRootFolderForTests(_assets.path());
        return _assets.path();
    }

    // The files the run left in the process's private temporary folder, which a killed start
    // never removes.
    static std::string seedCopiesLeft() {
        return QDir(privateTempFolder()).entryList(QDir::Files | QDir::Hidden).join(QStringLiteral(", ")).toStdString();
    }

  private:
    QTemporaryDir _assets;
};

TEST_F(SeedService, EachSeedRunsOnceUntilItsFlagIsGone) {
    QList<Step> asked;
    int added = 0;
    FirstRunSeedService::Hooks hooks;
    hooks.goOn = [&asked](Step next) {
        asked.append(next);
        return true;
    };
    hooks.booksAdded = [&added] { ++added; };
    const FirstRunSeedService::Report first = run(hooks);
    EXPECT_TRUE(first.finished);
    EXPECT_TRUE(first.failed.isEmpty());
    EXPECT_EQ(asked, (QList<Step>{Step::settings, Step::englishWritings, Step::titleRepairs, Step::researchSample}));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(activeTitle(), kSeedTitle);
    EXPECT_TRUE(flag(FirstRunSeedService::seedInstalledKey));
    EXPECT_TRUE(flag(FirstRunSeedService::settingsSeededKey));
    EXPECT_TRUE(flag(FirstRunSeedService::englishWritingsKey));
    EXPECT_TRUE(flag(FirstRunSeedService::researchSampleKey));
    EXPECT_EQ(okebTitle(), QStringLiteral("오케브"));
    const int books = bookCount();
    EXPECT_GT(books, 2) << "the seed's two books and the English writings";

    // With every flag set nothing comes in again: no second seed workspace, no seed values over
    // the user's, no second copy of the books.
    Preferences::instance().setString(QStringLiteral("themeMode"), QStringLiteral("dark"));
    const FirstRunSeedService::Report second = run(hooks);
    EXPECT_TRUE(second.finished);
    EXPECT_TRUE(second.failed.isEmpty());
    EXPECT_EQ(added, 1);
    EXPECT_EQ(seedFolders(), 1);
    EXPECT_EQ(bookCount(), books);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("themeMode")), QStringLiteral("dark"));

    // Only the seed whose flag is gone runs again.
    Preferences::instance().remove(QString::fromLatin1(FirstRunSeedService::settingsSeededKey));
    EXPECT_TRUE(run(hooks).failed.isEmpty());
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("themeMode")), QStringLiteral("light"));
    EXPECT_EQ(seedFolders(), 1);
    EXPECT_EQ(bookCount(), books);
    EXPECT_EQ(added, 1);
}

// The first start copies both sample research databases into the research folder and attaches
// them: the library's research and Scripture Research entries have something to open. Detached
// by the user, they stay away at every later start.
TEST_F(SeedService, TheFirstStartAttachesTheResearchSamplesOnce) {
    ASSERT_TRUE(run().failed.isEmpty());
    EXPECT_EQ(researchUuids(), (QStringList{QStringLiteral("qrv-sample-research"), QStringLiteral("qrv-sample-scripture")}));
    const QString folder = *ResearchDbHub::instance().hubFolder();
    for (const RdbFile& f : ResearchDbHub::instance().onFiles()) {
        EXPECT_TRUE(f.path.startsWith(folder + QLatin1Char('/'))) << f.path.toStdString();
        EXPECT_TRUE(f.path.startsWith(TempHome::current()->documents())) << f.path.toStdString();
    }
    EXPECT_TRUE(ResearchDbHub::instance().linked());
    EXPECT_TRUE(ResearchDbHub::instance().koreaOn());
    ScriptureResearch::instance().refreshBookIds();
    EXPECT_TRUE(ScriptureResearch::instance().hasAny());
    EXPECT_FALSE(ScriptureResearch::instance().books().isEmpty());

    ResearchDbHub::instance().detach(QStringLiteral("qrv-sample-research"));
    ResearchDbHub::instance().detach(QStringLiteral("qrv-sample-scripture"));
    ASSERT_TRUE(researchUuids().isEmpty());
    EXPECT_TRUE(run().failed.isEmpty());
    EXPECT_TRUE(researchUuids().isEmpty()) << "a later start does not attach them again";
}

// A home set up before the samples shipped keeps its research list as the user made it.
TEST_F(SeedService, AHomeSetUpBeforeGetsNoResearchSamples) {
    for (const char* key : {FirstRunSeedService::seedInstalledKey, FirstRunSeedService::settingsSeededKey,
                            FirstRunSeedService::englishWritingsKey})
        Preferences::instance().setBool(QString::fromLatin1(key), true);
    EXPECT_TRUE(run().failed.isEmpty());
    EXPECT_TRUE(researchUuids().isEmpty());
    EXPECT_FALSE(Preferences::instance().getBool(QString::fromLatin1(FirstRunSeedService::researchSampleKey)));
}

// The owner of a run (the home page) goes while the run pauses, or during a step: the run ends
// unfinished, asks nothing more and imports nothing more. In a pause it ends inside the delete, so
// no timer is left to resume it after the owner's process has moved on or ended.
TEST_F(SeedService, AnOwnerThatGoesEndsTheRun) {
    for (const bool inThePause : {true, false}) {
        SCOPED_TRACE(inThePause ? "in the pause" : "during the settings step");
        struct Outcome {
            bool done = false;
            FirstRunSeedService::Report report;
        };
        auto outcome = std::make_shared<Outcome>();
        auto* owner = new QObject;
        bool doneAtDelete = false;
        const auto dropOwner = [&] {
            delete owner;
            owner = nullptr;
            doneAtDelete = outcome->done;
        };
        QList<Step> asked;
        FirstRunSeedService::Hooks hooks;
        hooks.owner = owner;
        hooks.goOn = [&](Step next) {
            asked.append(next);
            if (next != Step::settings) return true;
            // The settings step runs without a pause; the next turn of the loop finds the run pausing.
            if (inThePause)
                QTimer::singleShot(0, dropOwner);
            else
                dropOwner();
            return true;
        };
        auto record = [](QCoro::Task<FirstRunSeedService::Report> task,
                         std::shared_ptr<Outcome> out) -> QCoro::Task<> {
            out->report = co_await task;
            out->done = true;
        };
        auto runner = record(FirstRunSeedService::instance().run(std::move(hooks)), outcome);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 60000));
        if (inThePause) {
            EXPECT_TRUE(doneAtDelete);
        }
        EXPECT_FALSE(outcome->report.finished);
        EXPECT_EQ(asked, QList<Step>{Step::settings});
        EXPECT_TRUE(flag(FirstRunSeedService::settingsSeededKey)) << "the step under way is done";
        EXPECT_FALSE(flag(FirstRunSeedService::englishWritingsKey));
    }
}

// A start whose preferences file was damaged has lost the seeds' flags, not the seed workspace.
TEST_F(SeedService, APreferencesResetWithTheSeedOnDiskDoesNotSeedAgain) {
    ASSERT_TRUE(run().failed.isEmpty());
    ASSERT_EQ(seedFolders(), 1);
    const int books = bookCount();
    const QString seedId = *DatabaseWorkspaceService::instance().activeWorkspaceId();

    QTemporaryDir prefsDir(TempHome::current()->path() + QStringLiteral("/prefs-XXXXXX"));
    ASSERT_TRUE(prefsDir.isValid());
    const QString prefsPath = prefsDir.filePath(QStringLiteral("shared_preferences.json"));
    {
        QFile f(prefsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"wqm_seed_installed_v3\": tr");
    }
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(prefsPath));
    DatabaseWorkspaceService::instance().reloadRegistry();
    ASSERT_TRUE(DatabaseWorkspaceService::instance().workspacesFoundAfterReset());

    const FirstRunSeedService::Report report = run();
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_EQ(seedFolders(), 1) << "no second sample workspace";
    EXPECT_EQ(DatabaseWorkspaceService::instance().activeWorkspaceId(), seedId);
    EXPECT_EQ(bookCount(), books);
    EXPECT_TRUE(flag(FirstRunSeedService::seedInstalledKey));
    EXPECT_TRUE(flag(FirstRunSeedService::englishWritingsKey));
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
}

// A broken asset fails its own step: the step is reported, its flag stays unset, the other steps
// still run and the run still finishes.
struct BrokenAsset {
    const char* asset;
    Step step;
    const char* flag;
};

void PrintTo(const BrokenAsset& c, std::ostream* os) {
    *os << c.asset;
}

class SeedServiceBrokenAsset : public SeedService, public ::testing::WithParamInterface<BrokenAsset> {};

TEST_P(SeedServiceBrokenAsset, FailsOnlyItsStep) {
    const BrokenAsset c = GetParam();
    const QString root = copyAssets();
    {
        QFile file(QDir(root).filePath(QString::fromLatin1(c.asset)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[1, 2]");
    }
    const FirstRunSeedService::Report report = run();
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.failed, QList<Step>{c.step});
    EXPECT_EQ(seedCopiesLeft(), "") << "a failed step keeps no copy of its asset";
    for (const char* key : {FirstRunSeedService::seedInstalledKey, FirstRunSeedService::settingsSeededKey,
                            FirstRunSeedService::englishWritingsKey, FirstRunSeedService::researchSampleKey})
        EXPECT_EQ(flag(key), qstrcmp(key, c.flag) != 0) << key;

    // Mended, the next run does what was left.
    AssetBundle::setRootFolderForTests(QString());
    const FirstRunSeedService::Report again = run();
    EXPECT_TRUE(again.failed.isEmpty());
    EXPECT_TRUE(flag(c.flag));
    EXPECT_EQ(seedCopiesLeft(), "") << "a step done keeps no copy of its asset";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SeedServiceBrokenAsset,
    ::testing::Values(BrokenAsset{"assets/seed/mobile_seed.sqlite", Step::seedWorkspace,
                                  FirstRunSeedService::seedInstalledKey},
                      BrokenAsset{"assets/seed/settings_seed.json", Step::settings,
                                  FirstRunSeedService::settingsSeededKey},
                      BrokenAsset{"assets/books/english_writings.qrvpkg", Step::englishWritings,
                                  FirstRunSeedService::englishWritingsKey},
                      BrokenAsset{"assets/research/QRV_Sample_Scripture_Research.qrvr", Step::researchSample,
                                  FirstRunSeedService::researchSampleKey}),
    [](const ::testing::TestParamInfo<BrokenAsset>& info) { return stepName(info.param.step); });

// Refused before a step, the run ends there: that step and the later ones do not run.
struct RefusedStep {
    Step step;
};

void PrintTo(const RefusedStep& c, std::ostream* os) {
    *os << stepName(c.step);
}

class SeedServiceStops : public SeedService, public ::testing::WithParamInterface<RefusedStep> {};

TEST_P(SeedServiceStops, AtTheRefusedStep) {
    const Step stop = GetParam().step;
    FirstRunSeedService::Hooks hooks;
    hooks.goOn = [stop](Step next) { return next != stop; };
    const FirstRunSeedService::Report report = run(hooks);
    EXPECT_FALSE(report.finished);
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_TRUE(flag(FirstRunSeedService::seedInstalledKey));
    EXPECT_EQ(flag(FirstRunSeedService::settingsSeededKey), stop != Step::settings);
    EXPECT_EQ(flag(FirstRunSeedService::englishWritingsKey), stop == Step::titleRepairs || stop == Step::researchSample);
    EXPECT_EQ(okebTitle(), stop == Step::researchSample ? QStringLiteral("오케브") : QStringLiteral("오케이브"))
        << "the titles are repaired before the research samples";
    EXPECT_FALSE(flag(FirstRunSeedService::researchSampleKey));
}

INSTANTIATE_TEST_SUITE_P(Steps, SeedServiceStops,
                         ::testing::Values(RefusedStep{Step::settings}, RefusedStep{Step::englishWritings},
                                           RefusedStep{Step::titleRepairs}, RefusedStep{Step::researchSample}),
                         [](const ::testing::TestParamInfo<RefusedStep>& info) { return stepName(info.param.step); });

} // namespace
} // namespace zelvora::test
