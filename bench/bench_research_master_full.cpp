// Entering the full-screen master view from a research page in a page stack, as the application
// shows it: from the request until the route stands over the window, faded in and painted. The
// fade's 180 ms are the route's own; the target is that fade plus one frame.
#include "bench_support.h"
#include "models/app_database.h"
#include "services/research/board/research_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/research/board/views/rs_master_full.h"
#include "ui/research/tavir_research_page.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

bool mfSpinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // No event loop runs here, so objects handed to deleteLater go only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void BM_EnterFullScreen(benchmark::State& state) {
    QWidget window;
    window.resize(1300, 820);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new TavirResearchPage(std::function<void()>());
    layout->addWidget(new DeskNavigator(page));
    window.show();
    if (!mfSpinUntil([] { return researchStore().loaded; })) {
        state.SkipWithError("the board did not load");
        return;
    }
    for (auto _ : state) {
        rsEnterFullFrom(page);
        const bool shown = mfSpinUntil([] {
            RsFullRoute* route = rsFullRoute();
            return route && route->isVisible() && !route->fading();
        });
        if (shown) rsFullRoute()->repaint();
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the route did not fade in");
            break;
        }
        rsCloseFull();
        mfSpinUntil([] { return rsFullRoute() == nullptr; });
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, kRsFullFadeMs + 16, "the fade and one frame");
}
BENCHMARK(BM_EnterFullScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

std::unique_ptr<AppDatabase>& mfDb() {
    static std::unique_ptr<AppDatabase> db;
    return db;
}

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    mfDb() = std::make_unique<AppDatabase>(Database::openInMemory());
    listDbSyncService().ensureTableAndReload(*mfDb());
    listDbSyncService().put(QString::fromLatin1(ResearchStore::kBoardKey),
                            QStringLiteral(R"({"stories":[],"events":[{"id":"e1","title":"Alpha","year":"1844","track":"T1","grade":1}]})"));
}

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
