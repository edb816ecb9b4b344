// A partner exchange on loopback as the user waits for it: a shared folder of 1,000 paragraphs in a
// library of 2,000 synced books, pulled by a new device of the partner, beside a new device of the
// owner's own group pulling the same rows; and a 50 MB book package fetched from the partner in
// sealed chunks, beside the own group's fetch of it.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/credential_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kLibraryBooks = 2000;
constexpr int kSharedParas = 1000;
constexpr qint64 kPackageBytes = 50LL * 1000 * 1000;
const QByteArray kPairKey(32, 'p');
const QByteArray kGroupKey(32, 'g');
const QString kOwner = QStringLiteral("bo.kim");
const QString kPartner = QStringLiteral("ann.lee");

// Waits in a blocking event loop, as the running program does: QTest::qWaitFor would sleep.
template <class T> struct XBenchWait {
    QEventLoop loop;
    std::optional<T> result;
};

template <class T> QCoro::Task<> xBenchRun(QCoro::Task<T> task, std::shared_ptr<XBenchWait<T>> wait) {
    T r = co_await std::move(task);
    wait->result.emplace(std::move(r));
    wait->loop.quit();
}

template <class T> T xBenchAwait(QCoro::Task<T>&& task, int ms) {
    auto wait = std::make_shared<XBenchWait<T>>();
    QTimer::singleShot(ms, &wait->loop, &QEventLoop::quit);
    auto running = xBenchRun<T>(std::move(task), wait);
    if (!wait->result) wait->loop.exec();
    if (!wait->result) throw test::TaskTimedOut();
    return std::move(*wait->result);
}

struct XBenchDevice {
    QString device;
    QString folder;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<SyncNode> node;
    std::shared_ptr<XidEngine> engine;
    QString filesOf(const QString& kind) const { return folder + QStringLiteral("/files/") + kind; }
};

// A device of `user` with its journal and node; `owner` makes it the first of its group.
std::unique_ptr<XBenchDevice> xBenchDevice(const QString& device, const QString& user, bool owner) {
    auto d = std::make_unique<XBenchDevice>();
    d->device = device;
    d->folder = QDir(test::TempHome::current()->path())
                    .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    d->db = AppDatabase::openForPath(d->folder + QStringLiteral("/db/tavir_scripture.sqlite"));
    KqzBridge::install(*d->db);
    Xid::install(*d->db);
    const QString files = d->folder + QStringLiteral("/files/");
    for (const char* kind : {"kqz_pkgs", "kqz_files"}) QDir().mkpath(files + QLatin1String(kind));
    d->store = std::make_shared<SyncStore>(d->db->connection(), [files](const QString& kind) -> std::optional<QString> {
        if (kind != u"kqz_pkgs" && kind != u"kqz_files") return std::nullopt;
        return files + kind;
    });
    d->store->install(device);
    if (owner) d->store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
    d->node = std::make_unique<SyncNode>(device, device, SyncCrypto::groupTag(user), kGroupKey, false, d->store);
    d->engine = std::make_shared<XidEngine>(d->db, d->store, user, user, device, device);
    d->node->xidHandler = [engine = d->engine](QString path, nlohmann::ordered_json body, QString address) {
        return engine->handle(std::move(path), std::move(body), std::move(address));
    };
    d->node->start();
    return d;
}

// A fresh device gone with its folder. Its files were only written, not synced: left behind, the
// disk would write them out during the next repetitions, of the figure or of its floor.
void xBenchDrop(std::unique_ptr<XBenchDevice>& d) {
    const QString folder = d->folder;
    d.reset();
    QDir(folder).removeRecursively();
}

// The partnership and one active share "fS" as both sides hold it.
void xBenchPartners(XBenchDevice& d, const QString& other, bool mine) {
    XidPartnerWrite w;
    w.status = QStringLiteral("ok");
    w.key = QString::fromLatin1(kPairKey.toBase64());
    w.myPub = QString::fromLatin1(QByteArray(32, 'm').toBase64());
    w.theirPub = QString::fromLatin1(QByteArray(32, 't').toBase64());
    Xid::putPartner(*d.db, other, w);
    Xid::putShare(*d.db, QStringLiteral("fS"), mine, other, {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
}

// The shared folder with one book of `paras` paragraphs, and `others` books in folders of their own;
// with `packageBytes` the shared book's package lies in the packages folder.
void xBenchLibrary(XBenchDevice& d, int others, int paras, qint64 packageBytes) {
    Database& sql = d.db->sql();
    QString pkg;
    if (packageBytes > 0) {
        pkg = QDir(d.filesOf(QStringLiteral("kqz_pkgs"))).filePath(QStringLiteral("bS.qrvpkg"));
        QFile f(pkg);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        for (qint64 left = packageBytes; left > 0; left -= block.size()) f.write(block.left(int(std::min<qint64>(left, block.size()))));
    }
    sql.transaction([&] {
        sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, root_uid, title_ko, title_en) VALUES ('fS', 'fS', '나눔', 'Shared')"));
        sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, code, title_ko, title_en, pkg) VALUES ('bS', 'fS', 'S', '책', 'Book', ?)"),
                 {pkg});
        for (int p = 0; p < paras; ++p)
            sql.exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, author) VALUES (?, ?, 'bS', ?, ?)"),
                     {QStringLiteral("pS%1").arg(p), QStringLiteral("u%1").arg(p),
                      QStringLiteral("Paragraph %1 of the shared book, a sentence or two long as scripture verses are.").arg(p),
                      kOwner});
        for (int f = 0; f < others / 20; ++f)
            sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, root_uid, title_en) VALUES (?, ?, 'Other')"),
                     {QStringLiteral("fO%1").arg(f), QStringLiteral("fO%1").arg(f)});
        for (int b = 0; b < others; ++b)
            sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, code, title_en) VALUES (?, ?, ?, 'Other book')"),
                     {QStringLiteral("bO%1").arg(b), QStringLiteral("fO%1").arg(b / 20), QStringLiteral("O%1").arg(b)});
    });
}

struct XBenchSources {
    std::unique_ptr<XBenchDevice> partnerSource;
    std::unique_ptr<XBenchDevice> ownSource;
};

// Sources of the rows, or of the package: one answering the partner, one its own group.
XBenchSources& xBenchSources(bool package) {
    static XBenchSources rows, pkg;
    XBenchSources& s = package ? pkg : rows;
    if (!s.partnerSource) {
        s.partnerSource = xBenchDevice(QString::fromLatin1(package ? "dPKGOWNER0001" : "dROWOWNER0001"), kOwner, true);
        xBenchLibrary(*s.partnerSource, package ? 0 : kLibraryBooks, package ? 0 : kSharedParas, package ? kPackageBytes : 0);
        xBenchPartners(*s.partnerSource, kPartner, true);
        s.ownSource = xBenchDevice(QString::fromLatin1(package ? "dPKGGROUP0001" : "dROWGROUP0001"), kOwner, true);
        xBenchLibrary(*s.ownSource, 0, package ? 0 : kSharedParas, package ? kPackageBytes : 0);
    }
    return s;
}

int xBenchRound = 0;

void BM_PartnerExchangeOfASharedFolder(benchmark::State& state) {
    XBenchSources& s = xBenchSources(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = xBenchDevice(QStringLiteral("dPART%1").arg(xBenchRound++, 8, 10, QLatin1Char('0')), kPartner, true);
        xBenchPartners(*fresh, kOwner, false);
        state.ResumeTiming();
        const XidResult r = xBenchAwait(
            fresh->engine->syncVia(fresh->node->httpPost(QStringLiteral("127.0.0.1"), s.partnerSource->node->port()), kOwner),
            600000);
        if (!r.ok() || r.pulled < kSharedParas) state.SkipWithError("the partner exchange did not complete");
        state.PauseTiming();
        xBenchDrop(fresh);
        state.ResumeTiming();
    }
    state.counters["changes"] = kSharedParas + 2;
    bench::setTarget(state, "BM_OwnGroupExchangeOfTheSameRows", 2.0);
}

void BM_OwnGroupExchangeOfTheSameRows(benchmark::State& state) {
    XBenchSources& s = xBenchSources(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = xBenchDevice(QStringLiteral("dOWNG%1").arg(xBenchRound++, 8, 10, QLatin1Char('0')), kOwner, false);
        state.ResumeTiming();
        const SyncPeerResult r =
            xBenchAwait(fresh->node->syncWith(QStringLiteral("127.0.0.1"), s.ownSource->node->port()), 600000);
        if (r.status != u"ok" || r.pulled < kSharedParas) state.SkipWithError("the own-group exchange did not complete");
        state.PauseTiming();
        xBenchDrop(fresh);
        state.ResumeTiming();
    }

}

// Whether the fetched copy holds the source's bytes. A byte compare, not a digest: Qt's SHA-256
// took 0.35 s a copy, more than the fetch it checks.
bool xBenchSameFile(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    constexpr qint64 kBlock = 1 << 20;
    QByteArray ba(kBlock, Qt::Uninitialized), bb(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 na = fa.read(ba.data(), kBlock);
        const qint64 nb = fb.read(bb.data(), kBlock);
        if (na != nb || na < 0) return false;
        if (na == 0) return true;
        if (std::memcmp(ba.constData(), bb.constData(), size_t(na)) != 0) return false;
    }
}

QString xBenchPackage(const XBenchDevice& d) {
    return QDir(d.filesOf(QStringLiteral("kqz_pkgs"))).filePath(QStringLiteral("bS.qrvpkg"));
}

void BM_PartnerPackageFetch50MB(benchmark::State& state) {
    XBenchSources& s = xBenchSources(true);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = xBenchDevice(QStringLiteral("dPPKG%1").arg(xBenchRound++, 8, 10, QLatin1Char('0')), kPartner, true);
        xBenchPartners(*fresh, kOwner, false);
        state.ResumeTiming();
        // As the sync service calls it for a partner device on the local network.
        XidSyncOptions options;
        options.lan = XidLanAddress{QStringLiteral("127.0.0.1"), s.partnerSource->node->port(), fresh->node->timing};
        const XidResult r = xBenchAwait(
            fresh->engine->syncVia(fresh->node->httpPost(QStringLiteral("127.0.0.1"), s.partnerSource->node->port()), kOwner,
                                   options),
            600000);
        state.PauseTiming();
        if (!r.ok() || r.files != 1 || !xBenchSameFile(xBenchPackage(*fresh), xBenchPackage(*s.partnerSource)))
            state.SkipWithError("the package did not arrive whole");
        xBenchDrop(fresh);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
    // At least half the own group's speed: at most twice its time.
    bench::setTarget(state, "BM_OwnGroupPackageFetch50MB", 2.0);
}

void BM_OwnGroupPackageFetch50MB(benchmark::State& state) {
    XBenchSources& s = xBenchSources(true);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = xBenchDevice(QStringLiteral("dOPKG%1").arg(xBenchRound++, 8, 10, QLatin1Char('0')), kOwner, false);
        state.ResumeTiming();
        SyncViaOptions options;
        options.fileBudgetMs = 300000;
        const SyncPeerResult r = xBenchAwait(
            fresh->node->syncVia(fresh->node->httpPost(QStringLiteral("127.0.0.1"), s.ownSource->node->port()), options),
            600000);
        state.PauseTiming();
        if (r.status != u"ok" || !xBenchSameFile(xBenchPackage(*fresh), xBenchPackage(*s.ownSource)))
            state.SkipWithError("the package did not arrive whole");
        xBenchDrop(fresh);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);

}

} // namespace

// Each fetch ends in writes of 50 MB and each exchange in commits, whose waits for the disk move
// several times over within seconds on a shared machine: with every repetition of a figure before
// every one of its floor, the ratio took two moments' disks. Seven of each, shuffled in with each
// other (main), put figure and floor on the same stretches.
void exchangeFigure(benchmark::internal::Benchmark* b, int iterations) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)->Repetitions(7);
}
BENCHMARK(BM_OwnGroupExchangeOfTheSameRows)->Apply([](auto* b) { exchangeFigure(b, 5); });
BENCHMARK(BM_PartnerExchangeOfASharedFolder)->Apply([](auto* b) { exchangeFigure(b, 5); });
BENCHMARK(BM_OwnGroupPackageFetch50MB)->Apply([](auto* b) { exchangeFigure(b, 3); });
BENCHMARK(BM_PartnerPackageFetch50MB)->Apply([](auto* b) { exchangeFigure(b, 3); });

int main(int argc, char** argv) {
    // The repetitions in a shuffled order, each at its own moment.
    return bench::runBenchmarksInterleaved(argc, argv, [] {
        CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
        (void)xBenchSources(false);
        (void)xBenchSources(true);
    });
}
