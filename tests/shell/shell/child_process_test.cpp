#include "app_view.h"
#include "child_process.h"
#include "db/database.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "ui/shell/first_content_probe.h"
#include "services/shell/self_test.h"
#include "platform/plugin_registry.h"
#include "services/shell/startup_trace.h"
#include "startup.h"
#include "support/fake_plugins.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace zelvora::test {

ChildResult runChild(const QString& job, const QString& arg, int timeoutMs,
                     const QProcessEnvironment& extra) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVORA_SHELL_CHILD"), job);
    env.insert(QStringLiteral("ZELVORA_SHELL_CHILD_ARG"), arg);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ShellChildProcess.Job"), QStringLiteral("--gtest_brief=1")});
    ChildResult r;
    if (!p.waitForStarted(10000)) return r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace zelvora::test

using namespace zelvora;

// Not a test of its own: the body of the helper processes that the lock and start-up tests
// start. Run without ZELVORA_SHELL_CHILD it has nothing to do.
TEST(ShellChildProcess, Job) {
    const QString job = qEnvironmentVariable("ZELVORA_SHELL_CHILD");
    if (job.isEmpty()) GTEST_SKIP() << "only runs as a helper process";
    const QString arg = qEnvironmentVariable("ZELVORA_SHELL_CHILD_ARG");
    if (job == QLatin1String("hold-lock")) {
        const bool locked = acquireSingleInstanceLock(arg);
        std::printf(locked ? "locked\n" : "refused\n");
        std::fflush(stdout);
        QTest::qWait(30000); // the parent ends it
        std::_Exit(0);
    }
    if (job == QLatin1String("start")) {
        // The parent's home, so both processes meet at the same lock file.
        qputenv("HOME", arg.toUtf8());
        SelfTestOptions loopback = SelfTestOptions::defaults();
        loopback.faithSiteUrl = loopback.osmTileUrl = loopback.aiApiUrl =
            QUrl(QStringLiteral("https://127.0.0.1:9/"));
        loopback.broadcastAddress = QHostAddress::LocalHost;
        setSelfTestOptionsOverride(loopback);
        auto* view = new AppView();
        startApplication(view);
        QTest::qWait(60000);
        std::_Exit(3); // start-up went on where it should have ended the process
    }
    if (job == QLatin1String("trace")) {
        // A start with a window plug-in, in a home of its own: prints the steps' trace once the
        // root is in the view.
        qputenv("HOME", arg.toUtf8());
        static test::FakeWindowManagerPlugin windows;
        PluginRegistry::instance().registerPlugin(&windows);
        // With ZELVORA_TRACE_SHOWN the view is on screen before the start, as the host maps it.
        auto* view = new AppView();
        if (qEnvironmentVariableIsSet("ZELVORA_TRACE_SHOWN")) view->show();
        startApplication(view);
        const bool atOnce = view->findChild<QWidget*>(QStringLiteral("tavirScriptureApp")) != nullptr;
        const bool rooted = QTest::qWaitFor(
            [view] { return view->findChild<QWidget*>(QStringLiteral("tavirScriptureApp")) != nullptr; }, 60000);
        std::printf("%s %s %s\n", rooted ? "TRACE" : "NOROOT", atOnce ? "AT-ONCE" : "LATER",
                    qPrintable(startupTrace::line()));
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (job == QLatin1String("folders")) {
        // A start into a view on screen, in the parent's home. Prints which fixed folders still
        // carry the time the parent gave them, as the first screen found them (the root is built
        // within the start, before any frame) and again once settled: after the first content, or,
        // with ZELVORA_FOLDERS_QUIT, after a quit queued before the touch's own turn could come.
        qputenv("HOME", arg.toUtf8());
        static test::FakeWindowManagerPlugin windows;
        PluginRegistry::instance().registerPlugin(&windows);
        auto* view = new AppView();
        view->resize(1280, 820);
        view->show();
        startApplication(view);
        const QString file = database().path();
        const auto aged = [&file] {
            const auto db = Database::openFile(file);
            QStringList ids;
            db->forEach(QStringLiteral("SELECT id FROM library_nodes WHERE parent_id = 'root' AND "
                                       "updated_at = '2000-01-01 00:00:00' ORDER BY id"),
                        {}, [&](const SqlCursor& c) { ids.append(c.text(0)); });
            db->close();
            return ids.join(QLatin1Char(','));
        };
        int present = 0;
        for (const QString& id : {LibraryTreeRepository::inboxId, LibraryTreeRepository::projectId,
                                  LibraryTreeRepository::defaultId, LibraryTreeRepository::mindmapsId,
                                  LibraryTreeRepository::trashId, LibraryTreeRepository::mediaId,
                                  LibraryTreeRepository::researchId})
            if (LibraryTreeRepository::instance().nodeById(id)) ++present;
        std::printf("AT-ROOT present=%d aged=%s\n", present, qPrintable(aged()));
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("ZELVORA_FOLDERS_QUIT")) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
            std::printf("AFTER-QUIT aged=%s\n", qPrintable(aged()));
        } else {
            const bool settled = QTest::qWaitFor([&] { return firstContentIsOut() && aged().isEmpty(); }, 60000);
            std::printf("SETTLED %s aged=%s\n", settled ? "yes" : "no", qPrintable(aged()));
        }
        std::fflush(stdout);
        std::_Exit(0);
    }
    FAIL() << "unknown job " << job.toStdString();
}
