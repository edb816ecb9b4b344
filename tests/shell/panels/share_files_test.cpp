/*
 * Checks how files reach the platform share sheet: which rectangles may anchor it, what replaces a
 * missing or unusable anchor, and how shareFilesSafe handles its paths and failures. The
 * ShareOrigin tests call the geometry functions with an explicit screen size. The file sharing
 * tests put a recording fake into the process-wide PluginRegistry through Sheet, then run the
 * coroutine to its end with awaitTask. Because the registry is shared, a Sheet must exist before a
 * share that is meant to succeed, and its destructor empties the registry again.
 */
#include "platform/plugin_registry.h"
#include "platform/share_sheet_plugin.h"
#include "services/library/drag_io_service.h"
#include "services/settings/l10n_service.h"
#include "ui/shell/share_files.h"
#include "services/shell/share_in_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <optional>
#include <vector>

using namespace zelvora;

namespace {

// Records a request and reports success at once. The log belongs to the creator and must outlive
// the fake.
class FakeShareSheet : public ShareSheetPlugin {
  public:
    explicit FakeShareSheet(std::vector<ShareRequest>* log) : _log(log) {}
    QFuture<ShareResult> share(const ShareRequest& request) override {
        // Throws before the request is logged, so a failed share leaves the log as it was. The
        // exception leaves share() directly and is not carried in the returned future.
        if (failWith) throw std::runtime_error(failWith);
        _log->push_back(request);
        return QtFuture::makeReadyFuture(ShareResult{ShareStatus::Success, QStringLiteral("files")});
    }
    const char* failWith = nullptr;

  private:
    std::vector<ShareRequest>* _log;
};

QString writeFile(const QString& name) {
    const QString path = test::TempHome::current()->path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
}

struct Sheet {
    // The fake writes here through a raw pointer. The destructor body clears the registry before
    // this member is destroyed.
    std::vector<ShareRequest> requests;
    FakeShareSheet* sheet = nullptr;
    Sheet() {
        PluginRegistry::instance().clear();
        sheet = new FakeShareSheet(&requests);
        PluginRegistry::instance().registerPlugin(sheet);
    }
    ~Sheet() { PluginRegistry::instance().clear(); }
};

// The middle is (640, 400), so the fallback square runs from 639 to 641 across and from 399 to 401
// down.
const QSizeF kScreen(1280, 800);

} // namespace

TEST(ShareOrigin, UsableRectangles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<QRectF> rect;
        bool usable;
    };
    // The right and bottom edges have a small tolerance: 1180 + 100.4 = 1280.4 passes, while
    // 1280.6 does not. The left and top edges have none, as -0.1 already fails. Zero sizes, NaN
    // and a missing rectangle are unusable too.
    const Case cases[] = {
        {QRectF(10, 10, 100, 40), true},
        {QRectF(1180, 700, 100.4, 100.4), true}, // 0.4 beyond the edges
        {QRectF(1180, 700, 100.6, 50), false},   // 0.6 beyond the right edge
        {QRectF(10, 700, 50, 100.6), false},
        {QRectF(10, 10, 0, 40), false},
        {QRectF(10, 10, 40, 0), false},
        {QRectF(-1, 10, 40, 40), false},
        {QRectF(10, -0.1, 40, 40), false},
        {QRectF(nan, 10, 40, 40), false},
        {std::nullopt, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(shareOriginUsable(cases[i].rect, kScreen), cases[i].usable) << "case " << i;
}

TEST(ShareOrigin, FallsBackToScreenCentre) {
    EXPECT_EQ(shareOrigin(nullptr, std::nullopt, kScreen), QRectF(QPointF(639, 399), QPointF(641, 401)));
    // Its right edge is at 1280.4, within the tolerance, so the result must be the same rectangle
    // and not one cut to 1280.
    const QRectF given(1180, 700, 100.4, 50);
    EXPECT_EQ(shareOrigin(nullptr, given, kScreen), given) << "usable origin is kept unchanged";
    EXPECT_EQ(shareOrigin(nullptr, QRectF(1180, 700, 100.6, 50), kScreen), QRectF(639, 399, 2, 2));
    EXPECT_EQ(shareOrigin(nullptr, QRectF(10, 10, 0, 50), kScreen), QRectF(639, 399, 2, 2));
}

TEST(ShareOrigin, ContextBoxCutToScreen) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto* button = new QWidget(&window);
    button->setGeometry(20, 30, 120, 40);
    window.show();
    // mapToGlobal is only meaningful once the window system has placed the window, which may be
    // somewhere other than the geometry asked for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    const QSizeF wide(4000, 4000);
    EXPECT_EQ(shareOrigin(button, std::nullopt, wide), QRectF(topLeft, QSizeF(120, 40)));

    // Partly off screen: only the on-screen part.
    const QSizeF narrow(topLeft.x() + 50, 4000);
    // The screen ends 50 to the right of the button's left edge, so the width of 120 is cut to 50
    // and the height of 40 stays.
    EXPECT_EQ(shareOrigin(button, std::nullopt, narrow), QRectF(topLeft, QSizeF(50, 40)));
    // Wholly off screen: the empty cut is not usable, so the centre.
    const QSizeF tiny(topLeft.x() - 10, topLeft.y() - 10);
    EXPECT_EQ(shareOrigin(button, std::nullopt, tiny),
              QRectF(tiny.width() / 2 - 1, tiny.height() / 2 - 1, 2, 2));
    // A hidden context has no box.
    button->hide();
    // Half of 4000 less 1 gives 1999 on both axes.
    EXPECT_EQ(shareOrigin(button, std::nullopt, wide), QRectF(1999, 1999, 2, 2));
}

TEST(ShareFiles, PassesEveryFileAndOrigin) {
    Sheet s;
    const QString a = writeFile(QStringLiteral("a.pdf"));
    const QString b = writeFile(QStringLiteral("b.csv"));
    ShareOptions options;
    options.subject = QStringLiteral("subject");
    options.text = QStringLiteral("body");
    options.origin = QRectF(5, 5, 20, 20);
    // The empty path in the middle would fail an existence check, so a successful result shows
    // that it was skipped by that check.
    const ShareResult result = test::awaitTask(shareFilesSafe({a, QString(), b}, options));
    EXPECT_EQ(result.status, ShareStatus::Success);
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_EQ(s.requests[0].paths, QStringList({a, QString(), b}))
        << "empty paths pass unchecked, order kept";
    EXPECT_EQ(s.requests[0].subject, QStringLiteral("subject"));
    EXPECT_EQ(s.requests[0].text, QStringLiteral("body"));
    EXPECT_EQ(s.requests[0].origin, QRectF(5, 5, 20, 20));

    // Without an origin the sheet still gets a usable one.
    test::awaitTask(shareFilesSafe({a}));
    ASSERT_EQ(s.requests.size(), 2u);
    // This call gave no origin, so the rectangle is measured against the real screen size and not
    // kScreen.
    EXPECT_TRUE(shareOriginUsable(s.requests[1].origin, shareScreenSize()));
}

TEST(ShareFiles, MissingFileSharesNothing) {
    L10nService::instance().ensureLoaded();
    Sheet s;
    const QString a = writeFile(QStringLiteral("a.txt"));
    const QString b = writeFile(QStringLiteral("b.txt"));
    // The path was valid a moment ago, so the removal is the sole reason for the failure.
    ASSERT_TRUE(QFile::remove(b));
    try {
        test::awaitTask(shareFilesSafe({a, b}));
        FAIL() << "expected FileToShareMissingError";
    } catch (const FileToShareMissingError& e) {
        EXPECT_EQ(e.path(), b);
        EXPECT_TRUE(e.message().contains(b));
        EXPECT_NE(e.message(), QStringLiteral("shareFileMissing")) << "localised, not the key";
    }
    // The first file exists, yet it was not shared either: the paths are checked before the sheet
    // is opened.
    EXPECT_TRUE(s.requests.empty());
}

TEST(ShareFiles, SheetFailureAndMissingSheetReachCaller) {
    {
        Sheet s;
        s.sheet->failWith = "no target";
        const QString a = writeFile(QStringLiteral("a.txt"));
        // The plugin's own exception type comes out of the awaited task unchanged.
        EXPECT_THROW(test::awaitTask(shareFilesSafe({a})), std::runtime_error);
    }
    PluginRegistry::instance().clear();
    const QString a = writeFile(QStringLiteral("c.txt"));
    // The file exists, so the StateError comes from the empty registry and not from the path
    // check.
    EXPECT_THROW(test::awaitTask(shareFilesSafe({a})), StateError);
}

TEST(ShareFiles, TempDirExistsAndInServicesAreQuiet) {
    const QString dir = shareTempDir();
    EXPECT_FALSE(dir.isEmpty());
    EXPECT_TRUE(QDir(dir).exists());

    // Draining with nothing waiting must not emit the signal. The address comparisons around it
    // show that the free functions and the static accessors give the same objects.
    QSignalSpy spy(&shareInService(), &ShareInService::received);
    shareInService().drain();
    EXPECT_EQ(&shareInService(), &ShareInService::i());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(&dragIoService(), &DragIoService::instance());
}
