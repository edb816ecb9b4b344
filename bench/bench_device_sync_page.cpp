// The device-sync screen's rebuild after a notification of the sync service, with a full exchange
// log (50 entries, 20 shown), 20 member devices and 3 join requests: building what changed,
// laying the screen out and painting it once, with the replaced sections deleted. Its budget is
// one frame (16 ms), also measured without the paint; beside it, opening the screen on the same
// group, and the floor of 120 bare labels made, laid out and painted.
#include "bench_support.h"

#include "ui/settings/device_sync_page.h"

#include <QDateTime>
#include <QLabel>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

DeviceSyncView busyGroup() {
    DeviceSyncView v;
    v.configured = true;
    v.role = QStringLiteral("owner");
    v.status = QStringLiteral("ok");
    v.deviceId = QStringLiteral("d000000000000");
    v.storedId = QStringLiteral("reader01");
    v.port = 50123;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QStringList platforms = {QStringLiteral("Windows"), QStringLiteral("Linux"), QStringLiteral("Android"),
                                   QStringLiteral("iOS"), QStringLiteral("Mac")};
    for (int i = 0; i < 20; ++i) {
        const QString id = QStringLiteral("d%1").arg(i, 12, 10, QLatin1Char('0'));
        v.members.append({id, QStringLiteral("서재 기기 %1 · Study device").arg(i), platforms.at(i % platforms.size()),
                          i % 7 == 6 ? QStringLiteral("revoked") : QStringLiteral("ok")});
        if (i % 2 == 0) v.peers.insert(id);
        v.lastSync.insert(id, now - qint64(i) * 7 * 60'000);
        v.lastVia.insert(id, i % 3 == 0 ? QStringLiteral("cloud") : QStringLiteral("wifi"));
    }
    for (int i = 0; i < 3; ++i)
        v.pending.append({QStringLiteral("dnew%1").arg(i, 9, 10, QLatin1Char('0')), QStringLiteral("New phone %1").arg(i),
                          QStringLiteral("Android")});
    const QDateTime at = QDateTime::currentDateTime();
    for (int i = 0; i < 50; ++i) {
        const bool ok = i % 4 != 3;
        v.log.append({at.addSecs(-i * 45), QStringLiteral("서재 기기 %1").arg(i % 20), i % 5 == 0 ? QStringLiteral("cloud") : QStringLiteral("wifi"),
                      ok ? QStringLiteral("ok") : QStringLiteral("error"), i * 3, i, i % 2, ok ? QString() : QStringLiteral("backoff")});
    }
    return v;
}

// A notification after an exchange: one more log entry and that member's last sync changed,
// so the log and member sections are built again; the others are kept.
void BM_DeviceSyncPageRebuildAfterExchange(benchmark::State& state) {
    DeviceSyncView view = busyGroup();
    DeviceSyncPage page;
    page.setSourceForTests([&view] { return view; });
    page.resize(760, 1400);
    page.show();
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        ++n;
        const SyncMember& m = view.members.at(n % view.members.size());
        view.log.prepend({QDateTime::currentDateTime().addSecs(n), m.name, QStringLiteral("wifi"), QStringLiteral("ok"), n, 1, 0, {}});
        view.log.removeLast();
        view.lastSync.insert(m.deviceId, view.lastSync.value(m.deviceId) + 1000);
        page.rebuild();
        page.body()->layout()->activate();
        if (state.range(0)) page.repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["painted"] = double(state.range(0));
    state.counters["members"] = double(view.members.size());
    state.counters["log_rows"] = double(std::min<qsizetype>(view.log.size(), DeviceSyncPage::kLogRows));
    state.counters["budget_ms"] = 16;
}

// Opening the screen on the same group: every section built, laid out and painted.
void BM_DeviceSyncPageFirstBuild(benchmark::State& state) {
    const DeviceSyncView view = busyGroup();
    for (auto _ : state) {
        auto page = std::make_unique<DeviceSyncPage>();
        page->setSourceForTests([&view] { return view; });
        page->resize(760, 1400);
        page->show();
        page->body()->layout()->activate();
        page->repaint();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The floor: as many plain labels as the screen has rows and lines, nothing else.
void BM_BareLabelsFloor(benchmark::State& state) {
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    holder.resize(760, 1400);
    holder.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto* box = new QWidget(&holder);
        auto* rows = new QVBoxLayout(box);
        for (int i = 0; i < 120; ++i)
            rows->addWidget(new QLabel(QStringLiteral("서재 기기 %1 · received 3 · sent 1").arg(i), box));
        column->addWidget(box);
        box->show();
        box->layout()->activate();
        holder.repaint();
        box->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

BENCHMARK(BM_DeviceSyncPageRebuildAfterExchange)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceSyncPageFirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLabelsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    });
}
