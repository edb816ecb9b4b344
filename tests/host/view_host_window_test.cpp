#include "support/temp_home.h"
#include "app_view.h"
#include "engine_project.h"
#include "host_entry.h"
#include "platform/plugin_registry.h"
#include "platform/window_manager_plugin.h"
#include "ui/icons/icon_painter.h"
#include "ui/shell/first_content_probe.h"
#include "view_host_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>
#include <QDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace zelvora;
using zelvora::host::EngineEntry;
using zelvora::host::EngineProject;
using zelvora::host::ViewHostWindow;

// What the stand-in application saw and was given.
struct FakeApp {
    class Registrar : public PluginRegistrar {
      public:
        void registerPlugin(NativePlugin* plugin) override {
            // The view must not be in the window yet when the plug-ins arrive.
            viewWasChildAtRegistration |= FakeApp::get().view && FakeApp::get().view->parentWidget();
            plugins.emplace_back(plugin);
        }
        std::vector<std::unique_ptr<NativePlugin>> plugins;
        bool viewWasChildAtRegistration = false;
    };

    static FakeApp& get() {
        static FakeApp app;
        return app;
    }

    void reset() {
        windowShownAtLoad = false;
        registrar.plugins.clear();
        registrar.viewWasChildAtRegistration = false;
        arguments.clear();
        view = nullptr;
        makeNoView = false;
    }

    Registrar registrar;
    QList<QByteArray> arguments;
    QPointer<AppView> view;
    bool makeNoView = false;
    // Whether the host's window was on screen when the application was loaded.
    bool windowShownAtLoad = false;
};

// Each case starts from a fresh stand-in application.
class ViewHostWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { FakeApp::get().reset(); }
    void TearDown() override { FakeApp::get().reset(); }
};

PluginRegistrar* fakeRegistrar() {
    return &FakeApp::get().registrar;
}

QWidget* fakeCreateView(int argc, const char* const* argv) {
    FakeApp& app = FakeApp::get();
    for (int i = 0; i < argc; ++i)
        app.arguments << QByteArray(argv[i]);
    if (app.makeNoView) return nullptr;
    app.view = new AppView();
    app.view->setRoot(new QLabel(QStringLiteral("root")));
    return app.view;
}

std::optional<EngineEntry> fakeLoader(const EngineProject&, QString*) {
    for (QWidget* w : QApplication::topLevelWidgets())
        FakeApp::get().windowShownAtLoad |= w->windowTitle() == QStringLiteral("Zelvora") && w->isVisible();
    return EngineEntry{&fakeRegistrar, &fakeCreateView};
}

EngineProject projectWithArguments(QList<QByteArray> args) {
    return EngineProject::forProgramFolder(QStringLiteral("/nonexistent"), std::move(args));
}

// The window maps at the pace of a bare one: before the application is loaded, not at its view's
// first frame.
TEST_F(ViewHostWindowTest, NormalStartShowsTheWindowBeforeTheApplicationLoads) {
    const QByteArray korean("\xEB\xA7\x90\xEC\x94\x80");
    ViewHostWindow window(projectWithArguments({"a", korean}), fakeLoader);
    ASSERT_TRUE(window.create(QStringLiteral("Zelvora"), QPoint(10, 10), QSize(1280, 860)))
        << qPrintable(window.lastError());

    QWidget* frame = window.window();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Zelvora"));
    FakeApp& app = FakeApp::get();
    EXPECT_TRUE(app.windowShownAtLoad) << "shown only after the application was loaded";
    EXPECT_TRUE(frame->isVisible());

    EXPECT_EQ(app.arguments, (QList<QByteArray>{"a", korean}));
    ASSERT_EQ(app.registrar.plugins.size(), size_t(kPluginCount));
    EXPECT_FALSE(app.registrar.viewWasChildAtRegistration);
    ASSERT_EQ(window.view(), app.view.data());
    EXPECT_EQ(app.view->parentWidget(), frame);
    EXPECT_EQ(app.view->geometry(), frame->rect());
    EXPECT_EQ(frame->size(), QSize(1280, 860));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.view->hasPainted(); }, 15000));
}

TEST_F(ViewHostWindowTest, ViewFillsTheWindowAndTakesFocus) {
    ViewHostWindow window(projectWithArguments({}), fakeLoader);
    ASSERT_TRUE(window.create(QStringLiteral("Zelvora"), QPoint(10, 10), QSize(800, 600)));
    QWidget* frame = window.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 15000));

    frame->resize(900, 640);
    EXPECT_EQ(window.view()->geometry(), QRect(0, 0, 900, 640));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, 15000));
    window.view()->clearFocus();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isActiveWindow(); }, 15000));
    EXPECT_TRUE(window.view()->hasFocus() || window.view()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ViewHostWindowTest, TheRegisteredWindowManagerDrivesThisWindow) {
    ViewHostWindow window(projectWithArguments({}), fakeLoader);
    ASSERT_TRUE(window.create(QStringLiteral("Zelvora"), QPoint(10, 10), QSize(1280, 860)));
    auto* wm = dynamic_cast<WindowManagerPlugin*>(FakeApp::get().registrar.plugins.back().get());
    ASSERT_NE(wm, nullptr);
    wm->ensureInitialized();
    wm->setPreventClose(true);
    WindowOptions options;
    options.size = QSize(1000, 700);
    options.title = QStringLiteral("moved");
    wm->waitUntilReadyToShow(options);
    EXPECT_EQ(window.window()->size(), QSize(1000, 700));
    wm->show();
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.view()->size() == QSize(1000, 700); }, 15000))
        << "the view follows the window's new size";
    EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("moved"));
    EXPECT_FALSE(window.window()->close());
    EXPECT_NE(window.window(), nullptr);
}

TEST_F(ViewHostWindowTest, ClosingDestroysWindowAndViewAndEndsTheLoop) {
    ViewHostWindow window(projectWithArguments({}), fakeLoader);
    ASSERT_TRUE(window.create(QStringLiteral("Zelvora"), QPoint(10, 10), QSize(640, 480)));
    window.setQuitOnClose(true);
    QPointer<QWidget> frame = window.window();
    QPointer<QWidget> view = window.view();

    QTimer::singleShot(0, frame, [frame] { frame->close(); });
    // Only a loop that really ended returns 0 here; the guard gives 7.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(window.window(), nullptr);
    EXPECT_EQ(window.view(), nullptr);
}

TEST_F(ViewHostWindowTest, NoViewFailsTheCreation) {
    FakeApp::get().makeNoView = true;
    ViewHostWindow window(projectWithArguments({}), fakeLoader);
    EXPECT_FALSE(window.create(QStringLiteral("Zelvora"), QPoint(10, 10), QSize(640, 480)));
    EXPECT_FALSE(window.lastError().isEmpty());
    EXPECT_EQ(window.view(), nullptr);
    EXPECT_TRUE(FakeApp::get().registrar.plugins.empty()) << "no plug-ins without a view";
}

// The application library as the program finds it: data/libapp.so beside it.
struct MissingEngineCase {
    const char* name;
    bool makeDataFolder;
    enum { None, NotALibrary, LibraryWithoutEntry } appFile;
};
void PrintTo(const MissingEngineCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingEngineTest : public ::testing::TestWithParam<MissingEngineCase> {};

TEST_P(MissingEngineTest, ExitCodeIsOne) {
    const MissingEngineCase& c = GetParam();
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const EngineProject project = EngineProject::forProgramFolder(program.path());
    if (c.makeDataFolder) {
        ASSERT_TRUE(QDir().mkpath(project.dataFolder));
    }
    if (c.appFile == MissingEngineCase::NotALibrary) {
        QFile f(project.appLibraryPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library");
    } else if (c.appFile == MissingEngineCase::LibraryWithoutEntry) {
        const QString qtCore =
            QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
        ASSERT_TRUE(QFile::exists(qtCore));
        ASSERT_TRUE(QFile::link(qtCore, project.appLibraryPath));
    }

    ViewHostWindow window(project);
    EXPECT_FALSE(window.create(QStringLiteral("Zelvora"), QPoint(10, 10), QSize(1280, 860)));
    EXPECT_FALSE(window.lastError().isEmpty());
    EXPECT_EQ(window.view(), nullptr);
    EXPECT_EQ(host::runHostWindow(project), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingEngineTest,
    ::testing::Values(MissingEngineCase{"NoDataFolder", false, MissingEngineCase::None},
                      MissingEngineCase{"NoAppFile", true, MissingEngineCase::None},
                      MissingEngineCase{"AppFileNotALibrary", true, MissingEngineCase::NotALibrary},
                      MissingEngineCase{"LibraryWithoutEntry", true, MissingEngineCase::LibraryWithoutEntry}),
    [](const ::testing::TestParamInfo<MissingEngineCase>& info) { return std::string(info.param.name); });

TEST(ViewHostWindow, LoadsTheBuiltApplicationAndRegistersIntoItsRegistry) {
    PluginRegistry::instance().clear();
    const EngineProject project = EngineProject::forProgramFolder(zelvora::test::buildDir());
    ViewHostWindow window(project);
    ASSERT_TRUE(window.create(QStringLiteral("Zelvora"), QPoint(10, 10), QSize(1280, 860)))
        << qPrintable(window.lastError());
    ASSERT_NE(window.view(), nullptr);
    EXPECT_STREQ(window.view()->metaObject()->className(), "zelvora::AppView");
    EXPECT_EQ(PluginRegistry::instance().registrationOrder().size(), kPluginCount);
    EXPECT_NE(PluginRegistry::instance().get<WindowManagerPlugin>(PluginId::WindowManager), nullptr);
    // Destroyed before the event loop runs, so the application's start-up never starts here.
    window.destroy();
    EXPECT_EQ(window.view(), nullptr);
    PluginRegistry::instance().clear();
}

// The host's load of the application library binds the library's names to the library first,
// both on the worker that loads it early and in the window's own load. A second copy of the
// library, loaded beside the one this test program links, makes a view that its own meta-object
// describes; bound the usual way, the copy's code would find this program's first.
TEST(ViewHostWindow, TheApplicationLibraryFindsItsOwnNamesFirst) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer run-times take the usual binding";
#endif
    if (!host::deepBindingKeepsPreloads(qgetenv("LD_PRELOAD")))
        GTEST_SKIP() << "a preloaded library keeps the usual binding";
    const QString built = EngineProject::forProgramFolder(zelvora::test::buildDir()).appLibraryPath;
    ASSERT_TRUE(QFile::exists(built)) << "build the app target first";
    // In a process of its own: the copy and what it sets up stay out of the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir program;
            const EngineProject project = EngineProject::forProgramFolder(program.path());
            const bool copied = QDir().mkpath(project.dataFolder) && QFile::copy(built, project.appLibraryPath);
            host::preloadEngineLibrary(project).waitForFinished();
            QString error;
            const std::optional<EngineEntry> entry = copied ? host::loadEngineLibrary(project, &error) : std::nullopt;
            const QWidget* view = entry ? entry->createView(0, nullptr) : nullptr;
            program.remove();
            const QMetaObject* meta = view ? view->metaObject() : nullptr;
            if (!view) std::fprintf(stderr, "no view from the copy: %s\n", qPrintable(error));
            else if (meta == &AppView::staticMetaObject) std::fprintf(stderr, "the copy took this program's names\n");
            std::fflush(stderr);
            // Ends before the copy's start-up, queued on the event loop, runs.
            std::_Exit(meta && meta != &AppView::staticMetaObject && qstrcmp(meta->className(), "zelvora::AppView") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A preloaded allocator or shim keeps the usual binding, so that the library calls it; valgrind's
// preloads do not, since it replaces functions where they are, so a profile under it measures the
// load a user's start does.
TEST(ViewHostWindow, DeepBindingOnlyWithoutAPreloadThatInterposes) {
    const struct {
        const char* preload;
        bool deep;
    } cases[] = {
        {"", true},
        {"  ", true},
        {"/usr/libexec/valgrind/vgpreload_core-amd64-linux.so:/usr/libexec/valgrind/vgpreload_callgrind-amd64-linux.so",
         true},
        {"vgpreload_memcheck-amd64-linux.so", true},
        {"/usr/lib/x86_64-linux-gnu/libjemalloc.so.2", false},
        {"/usr/libexec/valgrind/vgpreload_core-amd64-linux.so:/opt/shim/libshim.so", false},
        {"/usr/libexec/valgrind/vgpreload_core-amd64-linux.so /opt/shim/libshim.so", false},
        {"/opt/vgpreload_/libshim.so", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::deepBindingKeepsPreloads(QByteArray(c.preload)), c.deep) << c.preload;
}

// What the host leaves for after the first content (the window icon) waits for the application's
// word, runs once on the event loop, and runs at once when that word came before it was asked.
TEST(ViewHostWindow, WorkAfterTheFirstContentWaitsForTheApplicationsWord) {
    qApp->setProperty(kFirstContentOutProperty, QVariant());
    int ran = 0;
    host::whenFirstContentIsOut([&ran] { ++ran; });
    qApp->setProperty("someOtherProperty", true);
    qApp->setProperty(kFirstContentOutProperty, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0) << "ran before the first content was out";

    qApp->setProperty(kFirstContentOutProperty, true);
    EXPECT_EQ(ran, 0) << "ran inside the application's call rather than on the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, 10000));
    qApp->setProperty(kFirstContentOutProperty, false);
    qApp->setProperty(kFirstContentOutProperty, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1) << "ran twice";

    host::whenFirstContentIsOut([&ran] { ++ran; });
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran == 2; }, 10000));
    qApp->setProperty(kFirstContentOutProperty, QVariant());
}

// The UI thread's work while it waits for the library: in order, none before it is ready, and
// none once the load is through; the step under way when it ends is finished.
TEST(ViewHostWindow, WaitStepsRunInOrderWhileTheLoadGoesOnOnceReady) {
    bool loading = true;
    int looks = 0;
    std::vector<int> done;
    const auto ready = [&looks] { return ++looks > 3; };
    QList<std::function<void()>> steps = {
        [&done, &looks] {
            EXPECT_GT(looks, 3) << "ran before the work was ready";
            done.push_back(0);
        },
        [&done, &loading] {
            loading = false; // the load ends while this step runs
            done.push_back(1);
        },
        [&done] { done.push_back(2); },
    };
    EXPECT_EQ(host::runStepsWhile([&loading] { return loading; }, ready, steps, std::chrono::microseconds(0)), 2);
    EXPECT_EQ(done, (std::vector<int>{0, 1}));

    // A load that ends before the work is ready runs none of it.
    int polls = 0;
    done.clear();
    EXPECT_EQ(host::runStepsWhile([&polls] { return ++polls < 4; }, [] { return false; }, steps,
                                  std::chrono::microseconds(0)),
              0);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(polls, 4);
}

// Only a start that asks for it (the one holding the application's lock) has the loader's worker go
// on into the library's read-ahead, whose icons drawn ahead show it ran.
TEST(ViewHostWindow, TheLoadersWorkerReadsAheadOnlyWhenAsked) {
    // In a process of its own, whose library no other test has loaded or read ahead in.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const EngineProject project = EngineProject::forProgramFolder(zelvora::test::buildDir());
            host::preloadEngineLibrary(project).waitForFinished();
            const int withoutAsking = IconPainter::dropDrawnAhead();
            host::preloadEngineLibrary(project, true).waitForFinished();
            const int asked = IconPainter::dropDrawnAhead();
            std::fprintf(stderr, "drawn ahead: %d unasked, %d asked\n", withoutAsking, asked);
            std::fflush(stderr);
            std::_Exit(withoutAsking == 0 && asked > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A library already loaded is not kept waiting for the steps, and they are not kept for a later load.
TEST(ViewHostWindow, ALoadedLibraryRunsNoWaitStep) {
    const EngineProject project = EngineProject::forProgramFolder(zelvora::test::buildDir());
    host::preloadEngineLibrary(project).waitForFinished();
    int ran = 0;
    host::setLibraryWaitSteps([] { return true; }, {[&ran] { ++ran; }, [&ran] { ++ran; }});
    QString error;
    ASSERT_TRUE(host::loadEngineLibrary(project, &error)) << qPrintable(error);
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(host::loadEngineLibrary(project, &error)) << qPrintable(error);
    EXPECT_EQ(ran, 0);
}

} // namespace
