// The device-sync screen after a notification of the sync service while it lists 20 partners of
// cross-ID sharing with 200 shares among them: the screen's own rebuild (its other sections kept)
// and the partners section's, laid out and painted once, with the replaced tiles deleted. Its
// budget is one frame (16 ms). Beside it, the section built with every tile, and the floor: as many bare rows (two labels and two tool
// buttons each) made, laid out and painted.
#include "bench_support.h"

#include "services/sync/sync_service.h"
#include "ui/settings/device_sync_page.h"
#include "ui/sync/xid_section.h"
#include "ui/sync/xid_view.h"

#include <QHBoxLayout>
#include <functional>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

constexpr int kXidBenchPartners = 20;
constexpr int kXidBenchShares = 200;

XidView manyPartners() {
    XidView v;
    const QStringList statuses = {QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("requested"),
                                  QStringLiteral("incoming")};
    for (int i = 0; i < kXidBenchPartners; ++i) {
        XidPartner p;
        p.pid = QStringLiteral("reader%1").arg(i, 2, 10, QLatin1Char('0'));
        p.name = QStringLiteral("서재 친구 %1 · Study friend").arg(i);
        p.status = statuses.at(i % statuses.size());
        p.myPub = QString::fromLatin1(QByteArray(32, char('a' + i)).toBase64());
        p.theirPub = QString::fromLatin1(QByteArray(32, char('A' + i)).toBase64());
        v.partners.append(p);
        if (i % 2 == 0) v.online.insert(p.pid);
    }
    const QStringList recv = {QStringLiteral("accepted"), QStringLiteral("pending"), QStringLiteral("declined"),
                              QStringLiteral("gone")};
    for (int i = 0; i < kXidBenchShares; ++i) {
        XidShare s;
        s.partner = v.partners.at(i % kXidBenchPartners).pid;
        s.folderUid = QStringLiteral("f%1").arg(i, 12, 10, QLatin1Char('0'));
        s.mine = i % 3 == 0;
        s.title = QStringLiteral("공유 폴더 %1").arg(i);
        s.ownerState = i % 9 == 8 ? QStringLiteral("stopped") : QStringLiteral("offered");
        s.recvState = recv.at(i % recv.size());
        v.shares.append(s);
    }
    return v;
}

DeviceSyncView setUpDevice() {
    DeviceSyncView v;
    v.configured = true;
    v.role = QStringLiteral("owner");
    v.status = QStringLiteral("ok");
    v.deviceId = QStringLiteral("d000000000000");
    v.storedId = QStringLiteral("reader99");
    v.members.append({v.deviceId, QStringLiteral("This desk"), QStringLiteral("Linux"), QStringLiteral("ok")});
    return v;
}

// A share answered: the sync service notifies and both the screen and its partners section rebuild.
void BM_XidSyncPageRebuild(benchmark::State& state) {
    XidView view = manyPartners();
    XidView::source() = [&view] { return view; };
    const DeviceSyncView device = setUpDevice();
    DeviceSyncPage page;
    page.setSourceForTests([&device] { return device; });
    page.resize(760, 1400);
    page.show();
    page.rebuild();
    QCoreApplication::processEvents();
    if (!page.xidSection()) {
        state.SkipWithError("the screen shows no partners section");
        return;
    }
    const int before = page.xidSection()->rebuilds();
    int n = 0;
    for (auto _ : state) {
        XidShare& s = view.shares[n++ % kXidBenchShares];
        s.recvState = s.recvState == u"accepted" ? QStringLiteral("pending") : QStringLiteral("accepted");
        emit syncService().changed();
        page.body()->layout()->activate();
        if (state.range(0)) page.repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (page.xidSection()->rebuilds() - before != n) state.SkipWithError("the partners section did not rebuild each time");
    XidView::source() = {};
    state.counters["partners"] = kXidBenchPartners;
    state.counters["shares"] = kXidBenchShares;
    state.counters["painted"] = double(state.range(0));
    bench::setTarget(state, "BM_XidBareRowsFloor", 3, 16);
}

// Builds what `make` returns in a shown holder each round: laid out, painted once, deleted.
void xidBuildRounds(benchmark::State& state, const std::function<QWidget*(QWidget* holder)>& make) {
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    holder.resize(760, 1400);
    holder.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QWidget* built = make(&holder);
        column->addWidget(built);
        built->show();
        holder.layout()->activate();
        holder.repaint();
        built->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every tile built: the section made anew on the same partners.
void BM_XidSectionFirstBuild(benchmark::State& state) {
    const XidView view = manyPartners();
    XidView::source() = [&view] { return view; };
    xidBuildRounds(state, [](QWidget* holder) { return new XidSection(holder); });
    XidView::source() = {};
    bench::setTarget(state, "BM_XidBareRowsFloor", 3, 16);
}

// The floor: the section's rows as bare widgets, nothing computed.
void BM_XidBareRowsFloor(benchmark::State& state) {
    xidBuildRounds(state, [](QWidget* holder) {
        auto* box = new QWidget(holder);
        auto* rows = new QVBoxLayout(box);
        for (int i = 0; i < kXidBenchPartners; ++i) {
            auto* row = new QWidget(box);
            auto* line = new QHBoxLayout(row);
            auto* texts = new QVBoxLayout;
            texts->addWidget(new QLabel(QStringLiteral("@reader%1 · 서재 친구 %1").arg(i), row));
            texts->addWidget(new QLabel(QStringLiteral("Partner · online · 3 shared · 2 new"), row));
            line->addLayout(texts, 1);
            line->addWidget(new QToolButton(row));
            line->addWidget(new QToolButton(row));
            rows->addWidget(row);
        }
        return box;
    });
}

BENCHMARK(BM_XidSyncPageRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XidSectionFirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XidBareRowsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    });
}
