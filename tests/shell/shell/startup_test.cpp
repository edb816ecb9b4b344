#include "child_process.h"
#include "db/database.h"
#include "platform/asset_bundle.h"
#include "platform/font_asset.h"
#include "platform/standard_folders.h"
#include "single_instance_lock.h"
#include "services/settings/l10n_service.h"
#include "startup.h"
#include "support/fake_plugins.h"
#include "support/temp_home.h"
#include "ui/common/licence_registry.h"
#include "ui/common/feedback/screen_error_panel.h"
#include "util/safe_copy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <optional>
#include <vector>

using namespace zelvora;

TEST(Startup, SelfTestRunsOnlyForExactlyOne) {
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"1", true}, {"true", false}, {" 1", false}, {"1 ", false}, {"0", false}, {"11", false}, {"", false}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(selfTestRequested(value), expected) << value.constData();
}

TEST(Startup, AppSupportDirScopedIsCreated) {
    const QString dir = appSupportDirScoped();
    EXPECT_EQ(dir, QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("Morwen_Desktop")));
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(SingleInstanceLock, TakenOnceRefusedWhileHeldAndFreeAfterTheHolderEnds) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Morwen_Desktop"));

    // Another process holds the lock.
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVORA_SHELL_CHILD"), QStringLiteral("hold-lock"));
    env.insert(QStringLiteral("ZELVORA_SHELL_CHILD_ARG"), folder);
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ShellChildProcess.Job")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.readAllStandardOutput().contains("locked"); }, 20000));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("instance.lock"))));
    EXPECT_FALSE(acquireSingleInstanceLock(folder));

    // The operating system frees the lock however the holder ends.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(acquireSingleInstanceLock(folder));
    // Held by this process now: a second take through a new descriptor is refused too.
    EXPECT_FALSE(acquireSingleInstanceLock(folder));
}

// The host takes the application's lock before it loads the application, which then finds it
// held for it; a lock the host holds on another folder is not the application's.
TEST(SingleInstanceLock, TheLockTheHostTookForTheApplicationsFolderIsItsOwn) {
    // A lock stays held until the process ends: taken under a home of its own, it leaves the
    // program's folder free for the cases after it.
    test::TempHome home;
    const QString folder = appSupportDirScoped();
    ASSERT_TRUE(takeSingleInstanceLock(folder));
    EXPECT_FALSE(acquireSingleInstanceLock()) << "without the host's word it is another holder's";
    qApp->setProperty(kHeldInstanceLockProperty, folder + QStringLiteral("/."));
    EXPECT_TRUE(acquireSingleInstanceLock());
    qApp->setProperty(kHeldInstanceLockProperty, folder + QStringLiteral("/other"));
    EXPECT_FALSE(acquireSingleInstanceLock());
    qApp->setProperty(kHeldInstanceLockProperty, QVariant());
}

TEST(SingleInstanceLock, OtherTroubleStartsWithoutALock) {
    QTemporaryDir dir;
    // The folder cannot be made: a file stands where it would go.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(acquireSingleInstanceLock(blocker + QStringLiteral("/Morwen_Desktop")));
    // The lock file cannot be opened: a folder has its name.
    const QString folder = dir.filePath(QStringLiteral("ws"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/instance.lock")));
    EXPECT_TRUE(acquireSingleInstanceLock(folder));
}

TEST(SingleInstanceLock, SecondStartExitsZeroAtOnceAndPrintsNothing) {
    ASSERT_TRUE(acquireSingleInstanceLock());
    const auto r = test::runChild(QStringLiteral("start"), test::TempHome::current()->path(), 30000);
    ASSERT_TRUE(r.finished) << "the second start did not end";
    EXPECT_EQ(r.exitCode, 0);
    // gtest's own banner comes first; nothing after the child job began.
    const QByteArray afterBanner = r.out.mid(r.out.indexOf("[ RUN      ] ShellChildProcess.Job") + 36);
    EXPECT_TRUE(afterBanner.trimmed().isEmpty()) << afterBanner.constData();
}

TEST(Startup, SelfTestSwitchPrintsProbeLinesAndExitsZero) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("SBX_SELFTEST"), QStringLiteral("1"));
    const auto r = test::runChild(QStringLiteral("start"), test::TempHome::current()->path(), 120000, env);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData();
    QList<QByteArray> lines;
    for (const QByteArray& l : r.out.split('\n'))
        if (l.startsWith("SBXT")) lines << l;
    ASSERT_GE(lines.size(), 3) << r.out.constData();
    EXPECT_TRUE(lines.first().startsWith("SBXT|env|OK|HOME=")) << lines.first().constData();
    EXPECT_EQ(lines.last(), QByteArray("SBXT_DONE"));
    EXPECT_EQ(lines.size(), 27); // env, 25 probes, done
}

// A save copy killed midway left its temporary and its journal entry: the next start removes the
// temporary and keeps the user's file.
TEST(Startup, RemovesTheTemporaryOfACopyThatWasKilled) {
    const QDir folder(QDir(test::TempHome::current()->path()).filePath(QStringLiteral("Saved")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString target = folder.filePath(QStringLiteral("book.qrvpkg"));
    const QString temporary = folder.filePath(copyTemporaryPrefix(QStringLiteral("book.qrvpkg")) + QStringLiteral("k1LLed"));
    for (const QString& path : {target, temporary}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(pendingCopiesJournalPath()).absolutePath()));
    {
        QFile journal(pendingCopiesJournalPath());
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write("{\"pending\":[\"" + target.toUtf8() + "\"]}");
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("SBX_SELFTEST"), QStringLiteral("1"));
    const auto r = test::runChild(QStringLiteral("start"), test::TempHome::current()->path(), 120000, env);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(pendingCopiesJournalPath()));
}

// The window's options come right after the lock, and a turn of the loop follows them, in which
// the host shows the window: the caches, the localisation and the settings load after it.
TEST(Startup, TheWindowIsReadyToShowBeforeTheSlowSteps) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto r = test::runChild(QStringLiteral("trace"), home.path(), 120000);
    ASSERT_TRUE(r.finished);
    const qsizetype at = r.out.indexOf("TRACE ");
    ASSERT_GE(at, 0) << r.out.constData();
    QStringList steps;
    for (const QString& part : QString::fromUtf8(r.out.mid(at)).section(QLatin1Char(':'), 1).split(QLatin1Char(',')))
        steps << part.trimmed().section(QStringLiteral(" +"), 0, 0);
    const QStringList expected = {QStringLiteral("lock"), QStringLiteral("window"), QStringLiteral("shown"),
                                  QStringLiteral("caches"), QStringLiteral("localisation"), QStringLiteral("settings")};
    qsizetype last = -1;
    for (const QString& step : expected) {
        const qsizetype i = steps.indexOf(step);
        EXPECT_GT(i, last) << step.toStdString() << " in " << steps.join(' ').toStdString();
        last = i;
    }
}

// The host maps its window before it loads the application: a start into a view already on
// screen builds the root in the same call, with no turn of the loop before it.
TEST(Startup, AViewAlreadyOnScreenGetsItsRootWithoutWaitingATurn) {
    struct Case {
        bool shown;
        const char* expected;
    };
    for (const Case& c : {Case{true, "TRACE AT-ONCE "}, Case{false, "TRACE LATER "}}) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env;
        if (c.shown) env.insert(QStringLiteral("ZELVORA_TRACE_SHOWN"), QStringLiteral("1"));
        const auto r = test::runChild(QStringLiteral("trace"), home.path(), 120000, env);
        ASSERT_TRUE(r.finished);
        EXPECT_TRUE(r.out.contains(c.expected)) << "shown=" << c.shown << ": " << r.out.constData();
    }
}

// The default workspace, registered and whole, opens as it stands at the next start; one whose
// metadata is damaged is still repaired there, its id kept.
TEST(Startup, TheDefaultWorkspaceIsWrittenAgainOnlyWhenItNeedsRepair) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto start = [&home] {
        const auto r = test::runChild(QStringLiteral("trace"), home.path(), 120000);
        return r.finished && r.out.contains("TRACE ");
    };
    ASSERT_TRUE(start());
    const QString metadata = home.path() + QStringLiteral("/Documents/Morwen_Desktop/workspace.json");
    const auto read = [&metadata] {
        QFile f(metadata);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto write = [&metadata](const QByteArray& bytes) {
        QFile f(metadata);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    QJsonObject written = QJsonDocument::fromJson(read()).object();
    const QString id = written.value(QStringLiteral("id")).toString();
    ASSERT_FALSE(id.isEmpty()) << metadata.toStdString();

    // Laid out as the program never writes it, and with a member it does not write.
    written.insert(QStringLiteral("note"), QStringLiteral("the user's own"));
    const QByteArray whole = QJsonDocument(written).toJson(QJsonDocument::Compact);
    ASSERT_TRUE(write(whole));
    ASSERT_TRUE(start());
    EXPECT_EQ(read().toStdString(), whole.toStdString());

    ASSERT_TRUE(write(whole.chopped(1)));
    ASSERT_TRUE(start());
    const QJsonDocument repaired = QJsonDocument::fromJson(read());
    EXPECT_EQ(repaired.object().value(QStringLiteral("id")).toString(), id);
    EXPECT_TRUE(QFileInfo::exists(metadata + QStringLiteral(".bad")));
}

// A start folds the preferences' journal into the file before it goes on: one that finds
// everything as the last start left it adds no line for the next start to fold.
TEST(Startup, AStartThatChangesNothingLeavesThePreferencesAsTheyWere) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto start = [&home] {
        const auto r = test::runChild(QStringLiteral("trace"), home.path(), 120000);
        return r.finished && r.out.contains("TRACE ");
    };
    // The first start makes the default workspace; the second folds what the first wrote.
    ASSERT_TRUE(start());
    ASSERT_TRUE(start());
    QDirIterator found(home.path(), {QStringLiteral("shared_preferences.json")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    const QString file = found.next();
    const auto read = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = read();
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".journal")));

    ASSERT_TRUE(start());
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".journal")));
    EXPECT_EQ(read().toStdString(), before.toStdString());
}

// The first screen waits for no commit of the fixed folders' time stamp: a start writes it once
// its first content is out, and a program that quits before that still writes it on its way out.
// A fixed folder that is gone is made before the first screen reads the tree.
TEST(Startup, TheFixedFoldersAreTouchedAfterTheFirstContentAndAGoneOneIsMadeBeforeIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto first = test::runChild(QStringLiteral("trace"), home.path(), 120000);
    ASSERT_TRUE(first.finished && first.out.contains("TRACE ")) << first.out.constData();
    const QString file = home.path() + QStringLiteral("/Documents/Morwen_Desktop/db/tavir_scripture.sqlite");
    ASSERT_TRUE(QFileInfo::exists(file));

    struct Case {
        const char* label;
        bool quit;
        QByteArray settled;
    };
    for (const Case& c : {Case{"settles", false, "SETTLED yes aged="}, Case{"quits first", true, "AFTER-QUIT aged="}}) {
        {
            const auto db = Database::openFile(file);
            db->exec(QStringLiteral("UPDATE library_nodes SET updated_at = '2000-01-01 00:00:00'"));
            db->exec(QStringLiteral("DELETE FROM library_nodes WHERE id = 'library-research'"));
            db->close();
        }
        QProcessEnvironment env;
        if (c.quit) env.insert(QStringLiteral("ZELVORA_FOLDERS_QUIT"), QStringLiteral("1"));
        const auto r = test::runChild(QStringLiteral("folders"), home.path(), 120000, env);
        ASSERT_TRUE(r.finished) << c.label;
        const QList<QByteArray> lines = r.out.split('\n');
        const auto line = [&lines](const QByteArray& head) {
            for (const QByteArray& l : lines)
                if (l.startsWith(head)) return l;
            return QByteArray();
        };
        EXPECT_EQ(line("AT-ROOT ").toStdString(),
                  "AT-ROOT present=7 aged=library-default,library-inbox,library-media,library-mindmaps,"
                  "library-project,library-trash")
            << c.label << ": " << r.out.constData();
        EXPECT_EQ(line(c.quit ? "AFTER-QUIT " : "SETTLED ").toStdString(), c.settled.toStdString())
            << c.label << ": " << r.out.constData();
    }
}

TEST(StartupWindow, OptionsThenShowFocusAndOnScreenCorrection) {
    struct Case {
        QRect bounds;
        std::optional<QPoint> movedTo;
    };
    const std::vector<Case> cases = {
        {{-40, 200, 1280, 820}, QPoint(0, 200)}, {{30, -12, 1280, 820}, QPoint(30, 0)},
        {{-5, -6, 1280, 820}, QPoint(0, 0)},     {{0, 0, 1280, 820}, std::nullopt},
        {{80, 40, 1280, 820}, std::nullopt},
    };
    for (const Case& c : cases) {
        test::FakeWindowManagerPlugin windows;
        windows.bounds = c.bounds;
        setUpWindow(windows);
        ASSERT_TRUE(windows.lastOptions());
        EXPECT_EQ(windows.lastOptions()->size, QSize(1280, 820));
        EXPECT_TRUE(windows.lastOptions()->center);
        EXPECT_EQ(windows.lastOptions()->minimumSize, QSize(880, 560));
        EXPECT_EQ(windows.lastOptions()->title, QStringLiteral("Zelvora"));
        EXPECT_FALSE(windows.isPreventClose());
        EXPECT_FALSE(windows.visible) << "the show step is started, not awaited";
        EXPECT_TRUE(QTest::qWaitFor([&] { return windows.visible; }, 15000));
        EXPECT_TRUE(windows.focused);
        const QString move = c.movedTo
                                 ? QStringLiteral("setPosition:%1,%2").arg(c.movedTo->x()).arg(c.movedTo->y())
                                 : QString();
        const QStringList calls = windows.calls();
        if (c.movedTo) {
            EXPECT_TRUE(calls.contains(move)) << calls.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(windows.bounds.topLeft(), *c.movedTo);
        } else {
            EXPECT_TRUE(calls.filter(QStringLiteral("setPosition")).isEmpty())
                << calls.join(QLatin1Char(' ')).toStdString();
        }
    }
}

TEST(StartupWindow, BoundsErrorsAreIgnored) {
    test::FakeWindowManagerPlugin windows;
    windows.bounds = {-40, 200, 100, 100};
    windows.failGetBounds = true;
    EXPECT_NO_THROW(showWindowStep(windows));
    EXPECT_TRUE(windows.visible);
    windows.failGetBounds = false;
    windows.failSetPosition = true;
    EXPECT_NO_THROW(showWindowStep(windows));
}

TEST(ScreenErrorPanel, ShowsTitleErrorAndSixteenStackLines) {
    QStringList stack;
    for (int i = 1; i <= 20; ++i)
        stack << QStringLiteral("#%1 frame").arg(i);
    ScreenErrorPanel panel(QStringLiteral("boom"), stack);
    EXPECT_EQ(panel.titleText(), L10nService::instance().tr(QStringLiteral("hcScreenError")));
    EXPECT_EQ(panel.errorText(), QStringLiteral("boom"));
    const QStringList shown = panel.stackText().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 16);
    EXPECT_EQ(shown.first(), QStringLiteral("#1 frame"));
    EXPECT_EQ(shown.last(), QStringLiteral("#16 frame"));
    EXPECT_EQ(panel.layoutDirection(), Qt::LeftToRight);

    panel.resize(400, 300);
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor(0xFF, 0xEB, 0xEE))
        << "pale red background with a 16 px margin";

    ScreenErrorPanel noTrace(QStringLiteral("no trace"), {});
    EXPECT_TRUE(noTrace.stackText().isEmpty());
}

TEST(ScreenErrorPanel, AFailingBuildShowsThePanelInItsPlace) {
    installScreenErrorPanel();
    QWidget* ok = buildScreenPart([] { return new QWidget(); });
    EXPECT_EQ(qobject_cast<ScreenErrorPanel*>(ok), nullptr);
    delete ok;
    QWidget* failed = buildScreenPart([]() -> QWidget* { throw std::runtime_error("no such book"); });
    auto* panel = qobject_cast<ScreenErrorPanel*>(failed);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->errorText(), QStringLiteral("no such book"));
    const int lines = panel->stackText().isEmpty() ? 0 : int(panel->stackText().count(QLatin1Char('\n'))) + 1;
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, 16);
    delete failed;
}

namespace {
// The asset folder a case points the bundle at goes with the case; the bundle's own comes back.
struct AssetRootKept {
    const QString root = AssetBundle::rootFolder();
    ~AssetRootKept() { AssetBundle::setRootFolderForTests(root); }
};
} // namespace

TEST(FontAssets, LicenceEntryWithAndWithoutTheLicenceText) {
    const AssetRootKept assets;
    const QString sentence =
        QStringLiteral("\n\nThese fonts are licensed under the SIL Open Font License, Version 1.1.\n\n");
    const LicenceEntry entry = fontLicenceEntry();
    EXPECT_EQ(entry.packageLabel, QStringLiteral("Bundled fonts (SIL Open Font License 1.1)"));
    const QStringList head = entry.text.section(sentence, 0, 0).split(QLatin1Char('\n'));
    ASSERT_EQ(head.size(), 3);
    EXPECT_TRUE(head[0].contains(QStringLiteral("Noto")));
    EXPECT_TRUE(head[1].contains(QStringLiteral("EB Garamond")));
    EXPECT_TRUE(head[2].contains(QStringLiteral("Carlito")));
    EXPECT_TRUE(entry.text.section(sentence, 1).startsWith(QStringLiteral("-----")));
    EXPECT_TRUE(entry.text.contains(QStringLiteral("SIL OPEN FONT LICENSE Version 1.1")));

    QTemporaryDir empty;
    AssetBundle::setRootFolderForTests(empty.path());
    const LicenceEntry bare = fontLicenceEntry();
    EXPECT_TRUE(bare.text.endsWith(sentence));
    EXPECT_TRUE(bare.text.startsWith(head[0]));
}

TEST(FontAssets, MissingFontsFallBackToTheirKind) {
    const AssetRootKept assets;
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("assets/fonts"));
    auto put = [&](const QString& rel, const QByteArray& bytes) {
        QFile f(QDir(root.path()).filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QStringLiteral("assets/fonts/NotoSans.ttf"), "sans");
    put(QStringLiteral("assets/fonts/NotoSerifKR-Regular.ttf"), "serif-kr");
    put(QStringLiteral("assets/fonts/EBGaramond.ttf"), "garamond");
    AssetBundle::setRootFolderForTests(root.path());
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("assets/fonts/EBGaramond.ttf"), "garamond"},
        {QStringLiteral("assets/fonts/NotoSansKR-Bold.otf"), "serif-kr"},
        {QStringLiteral("assets/fonts/NotoSansJP-Regular.otf"), "serif-kr"},
        {QStringLiteral("assets/fonts/NotoSansSC-Regular.otf"), "serif-kr"},
        {QStringLiteral("assets/fonts/Carlito-Regular.ttf"), "sans"},
        {QStringLiteral("assets/fonts/sub/NotoSansTC-Regular.otf"), "sans"},
    };
    for (const auto& [path, bytes] : cases)
        EXPECT_EQ(loadFontAsset(path), bytes) << path.toStdString();

    QFile::remove(QDir(root.path()).filePath(QStringLiteral("assets/fonts/NotoSans.ttf")));
    EXPECT_ANY_THROW(loadFontAsset(QStringLiteral("assets/fonts/Carlito-Regular.ttf")));
}
