#include "services/sync/xid/xid_chunk_fetch.h"

#include "services/sync/lan/sync_node.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "support/patterned_bytes.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"
#include "util/whole_file.h"
#include "sync/store/sync_store_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

const QByteArray kFetchKey(32, 's');
const QString kFetchToken = QStringLiteral("tok-partner");
constexpr qint64 kFetchChunk = 4096;

// What the scripted partner does with one request.
enum class Act {
    answer,
    // The head alone, then the body in two pieces, each on a later turn: the reads end at the
    // head's end and in the middle of the sealed text.
    inPieces,
    // Reads the request and never answers.
    stall,
    // The head and half the body, then the connection closes.
    closeMidway,
    // Closes the connection without an answer.
    closeUnanswered,
};

// A partner device's node on loopback as far as file requests go: it opens each sealed request,
// answers from `content` as the partner's server writes it, and does what `act` says per request
// (numbered from 1).
class ScriptedPartner : public QObject {
  public:
    explicit ScriptedPartner(QByteArray content) : content(std::move(content)) {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { take(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    pending.remove(s);
                    s->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QByteArray content;
    std::function<Act(int request)> act = [](int) { return Act::answer; };
    // Edits the answer's payload before it is sealed.
    std::function<void(int request, Json&)> edit;
    // The partner's own chunk when a request says no "len"; `shortAt` cuts one answer to 1,000 bytes.
    int shortAt = 0;
    int requests = 0;
    // Connections the fetch opened: more than one once requests travel side by side.
    int connections = 0;
    QList<qint64> offsets;
    QList<qint64> counters;

  private:
    void take(QTcpSocket* s) {
        QByteArray& in = pending[s];
        in += s->readAll();
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) return;
            qint64 length = 0;
            for (const QByteArray& row : in.first(end).split('\n'))
                if (row.toLower().startsWith("content-length:")) length = row.mid(15).trimmed().toLongLong();
            if (in.size() < end + 4 + length) return;
            const QByteArray body = in.mid(end + 4, length);
            in.remove(0, end + 4 + length);
            answer(s, body);
        }
    }

    void answer(QTcpSocket* s, const QByteArray& text) {
        const int request = ++requests;
        const Json envelope = Json::parse(text.toStdString());
        const qint64 n = envelope["n"].get<qint64>();
        const QString token = QString::fromStdString(envelope["token"].get<std::string>());
        EXPECT_EQ(token, kFetchToken);
        const Json asked = SyncCrypto::openNow(kFetchKey, QString::fromStdString(envelope["c"].get<std::string>()),
                                               XidEngine::_sealAd(QStringLiteral("/x1/file"), 'q', token, n));
        EXPECT_EQ(asked["k"], "kqz_pkgs");
        EXPECT_EQ(asked["n"], "b1.qrvpkg");
        const qint64 off = asked["off"].get<qint64>();
        const qint64 len = asked.contains("len") ? asked["len"].get<qint64>() : kFetchChunk;
        offsets << off;
        counters << n;
        const Act what = act(request);
        if (what == Act::closeUnanswered) {
            s->abort();
            return;
        }
        if (what == Act::stall) return;
        const QByteArray bytes = content.mid(off, request == shortAt ? 1000 : len);
        Json payload = {{"sz", content.size()},
                        {"d", bytes.toBase64().toStdString()},
                        {"eof", off + bytes.size() >= content.size()}};
        if (edit) edit(request, payload);
        const QString sealed =
            SyncCrypto::sealNow(kFetchKey, payload, XidEngine::_sealAd(QStringLiteral("/x1/file"), 's', token, n));
        const QByteArray body = "{\"c\":\"" + sealed.toLatin1() + "\"}";
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
        if (what == Act::answer) {
            s->write(head + body);
        } else if (what == Act::closeMidway) {
            s->write(head + body.left(body.size() / 2));
            s->disconnectFromHost();
        } else {
            s->write(head);
            s->flush();
            QPointer<QTcpSocket> alive(s);
            const qsizetype cut = body.size() / 2 + 1;
            QTimer::singleShot(0, this, [alive, body, cut] {
                if (!alive) return;
                alive->write(body.left(cut));
                alive->flush();
                QTimer::singleShot(0, alive, [alive, body, cut] {
                    if (alive) alive->write(body.mid(cut));
                });
            });
        }
    }

    // Before the server: its sockets still report their ends as it goes.
    QHash<QTcpSocket*, QByteArray> pending;
    QTcpServer server;
};

class XidChunkFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = QDir(TempHome::current()->path()).filePath(QStringLiteral("b1.qrvpkg.xpart"));
        QFile::remove(path);
    }

    XidChunkFetchPlan plan(quint16 port, qint64 offset = 0) {
        XidChunkFetchPlan p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        p.token = kFetchToken;
        p.sessionKey = kFetchKey;
        p.firstN = 7;
        p.kind = QStringLiteral("kqz_pkgs");
        p.name = QStringLiteral("b1.qrvpkg");
        p.offset = offset;
        p.len = kFetchChunk;
        p.asked = kFetchChunk;
        return p;
    }

    // The fetch run to its end, the event loop turning for the partner meanwhile.
    XidChunkFetchOutcome run(XidChunkFetchPlan p) {
        QFile part(path);
        EXPECT_TRUE(part.open(QIODevice::Append));
        XidChunkFetch fetch(std::move(p), &part);
        std::atomic<bool> done{false};
        fetch.start([&done] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
        return fetch.outcome();
    }

    QByteArray written() {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static std::string failureOf(const XidChunkFetchOutcome& o) {
        if (!o.failure) return {};
        try {
            std::rethrow_exception(o.failure);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "?";
    }

    QString path;
};

// Ten chunks of 4,096 and a piece, however their answers come: whole, or read in pieces that
// end at an answer's head and in its middle; with the partner's own chunk; with an answer cut
// short in the middle, which moves every request after it.
TEST_F(XidChunkFetchTest, AFileArrivesWholeInTheOrderOfItsOffsets) {
    const QByteArray content = patternedBytes(10 * kFetchChunk + 333, 3);
    const struct Case {
        const char* what;
        Act act;
        bool ownChunk;
        int shortAt;
    } cases[] = {
        {"whole answers", Act::answer, false, 0},
        {"answers read in pieces", Act::inPieces, false, 0},
        {"the partner's own chunk", Act::answer, true, 0},
        {"a short answer in the middle", Act::inPieces, false, 3},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        ScriptedPartner partner(content);
        partner.act = [&c](int) { return c.act; };
        partner.shortAt = c.shortAt;
        XidChunkFetchPlan p = plan(partner.port());
        if (c.ownChunk) p.len.reset();
        const XidChunkFetchOutcome o = run(p);
        EXPECT_EQ(failureOf(o), "") << c.what;
        EXPECT_TRUE(o.ended) << c.what;
        EXPECT_FALSE(o.refused) << c.what;
        EXPECT_EQ(written(), content) << c.what;
        EXPECT_EQ(o.offset, content.size()) << c.what;
        EXPECT_EQ(o.size, content.size()) << c.what;
        EXPECT_GT(partner.connections, 1) << c.what << ": requests travel side by side";
        EXPECT_LE(partner.connections, kXidFileWindow) << c.what;
        // Every counter taken once, from the first, and the last one handed back.
        ASSERT_FALSE(partner.counters.isEmpty()) << c.what;
        EXPECT_EQ(partner.counters.first(), 7) << c.what;
        EXPECT_EQ(o.lastN, 7 + partner.requests - 1) << c.what;
        EXPECT_EQ(QSet<qint64>(partner.counters.begin(), partner.counters.end()).size(), partner.counters.size()) << c.what;
    }
}

// A partial copy is resumed at its length: nothing before it is asked for again.
TEST_F(XidChunkFetchTest, APartialCopyResumesAtItsLength) {
    const QByteArray content = patternedBytes(6 * kFetchChunk, 4);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.left(2 * kFetchChunk));
    }
    ScriptedPartner partner(content);
    const XidChunkFetchOutcome o = run(plan(partner.port(), 2 * kFetchChunk));
    EXPECT_EQ(failureOf(o), "");
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(written(), content);
    ASSERT_FALSE(partner.offsets.isEmpty());
    EXPECT_EQ(*std::min_element(partner.offsets.begin(), partner.offsets.end()), 2 * kFetchChunk);
}

// A budget spent before anything came still lets one answer in, and one spent stops the fetch
// where it stands, kept to resume: neither ended nor refused.
TEST_F(XidChunkFetchTest, ABudgetStopsWithOneAnswerInAndThePartialCopyKept) {
    const QByteArray content = patternedBytes(6 * kFetchChunk, 10);
    for (const bool answeredBefore : {false, true}) {
        QFile::remove(path);
        ScriptedPartner partner(content);
        XidChunkFetchPlan p = plan(partner.port());
        p.budgetMs = 0;
        p.answered = answeredBefore;
        const XidChunkFetchOutcome o = run(p);
        EXPECT_EQ(failureOf(o), "") << answeredBefore;
        EXPECT_FALSE(o.ended) << answeredBefore;
        EXPECT_FALSE(o.refused) << answeredBefore;
        EXPECT_EQ(partner.requests, answeredBefore ? 0 : 1) << answeredBefore;
        EXPECT_EQ(written(), answeredBefore ? QByteArray() : content.left(kFetchChunk)) << answeredBefore;
    }
}

// Answers that make no file to keep end the fetch as refused, with nothing of theirs written.
TEST_F(XidChunkFetchTest, HostileAnswersAreRefusedAndWriteNothingOfTheirs) {
    const QByteArray content = patternedBytes(6 * kFetchChunk, 5);
    const struct Case {
        const char* what;
        std::function<void(int, Json&)> edit;
    } cases[] = {
        {"miss", [](int r, Json& a) { if (r == 2) a = Json{{"miss", true}}; }},
        {"a chunk longer than asked", [](int r, Json& a) { if (r == 2) a["d"] = QByteArray(5000, 'x').toBase64().toStdString(); }},
        {"a size that moves", [](int r, Json& a) { if (r == 2) a["sz"] = 90000; }},
        {"a size of another type", [](int r, Json& a) { if (r == 2) a["sz"] = "24576"; }},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        ScriptedPartner partner(content);
        partner.edit = c.edit;
        const XidChunkFetchOutcome o = run(plan(partner.port()));
        EXPECT_EQ(failureOf(o), "") << c.what;
        EXPECT_TRUE(o.refused) << c.what;
        EXPECT_FALSE(o.ended) << c.what;
        EXPECT_EQ(written(), content.left(kFetchChunk)) << c.what;
    }
}

// A partner that stops answering: the request times out as the exchange's would, and what came
// before it stays written for the next exchange.
TEST_F(XidChunkFetchTest, APartnerThatStallsTimesOutKeepingWhatCame) {
    const QByteArray content = patternedBytes(10 * kFetchChunk, 6);
    ScriptedPartner partner(content);
    partner.act = [](int r) { return r == 3 ? Act::stall : Act::answer; };
    XidChunkFetchPlan p = plan(partner.port());
    p.responseMs = 300;
    const XidChunkFetchOutcome o = run(p);
    ASSERT_TRUE(o.failure);
    EXPECT_THROW(std::rethrow_exception(o.failure), SyncTimeout);
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(written(), content.left(2 * kFetchChunk));
}

// A connection closed in the middle of an answer fails that request with its status; one closed
// before any answer is asked again once, on a new connection.
TEST_F(XidChunkFetchTest, APartnerThatClosesEarly) {
    const QByteArray content = patternedBytes(5 * kFetchChunk, 7);
    {
        ScriptedPartner partner(content);
        partner.act = [](int r) { return r == 1 ? Act::closeMidway : Act::answer; };
        const XidChunkFetchOutcome o = run(plan(partner.port()));
        ASSERT_TRUE(o.failure);
        try {
            std::rethrow_exception(o.failure);
        } catch (const SyncHttpFailure& e) {
            EXPECT_EQ(e.status, 200);
        } catch (...) {
            ADD_FAILURE() << "not an HTTP failure";
        }
        EXPECT_EQ(written(), QByteArray());
    }
    for (const bool both : {false, true}) {
        QFile::remove(path);
        ScriptedPartner partner(content);
        partner.act = [both](int r) { return r == 1 || (both && r == 2) ? Act::closeUnanswered : Act::answer; };
        const XidChunkFetchOutcome o = run(plan(partner.port()));
        if (both) {
            ASSERT_TRUE(o.failure);
            try {
                std::rethrow_exception(o.failure);
            } catch (const SyncHttpFailure& e) {
                EXPECT_EQ(e.status, 0);
            } catch (...) {
                ADD_FAILURE() << "not an HTTP failure";
            }
            EXPECT_EQ(partner.requests, 2);
        } else {
            EXPECT_EQ(failureOf(o), "");
            EXPECT_EQ(written(), content);
            EXPECT_EQ(partner.counters.value(0), partner.counters.value(1)) << "the same request again";
        }
    }
}

// Cancelled, or destroyed, while requests are out: the thread ends without waiting for them,
// and the partial copy holds only whole chunks from its start.
TEST_F(XidChunkFetchTest, ACancelInTheMiddleEndsSoonWritingNoMore) {
    const QByteArray content = patternedBytes(20 * kFetchChunk, 8);
    for (const bool destroy : {false, true}) {
        QFile::remove(path);
        ScriptedPartner partner(content);
        partner.act = [](int r) { return r >= 5 ? Act::stall : Act::answer; };
        QFile part(path);
        ASSERT_TRUE(part.open(QIODevice::Append));
        XidChunkFetchPlan p = plan(partner.port());
        // Long enough that only the cancel can end it.
        p.responseMs = 600000;
        auto fetch = std::make_unique<XidChunkFetch>(p, &part);
        std::atomic<bool> done{false};
        fetch->start([&done] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return partner.requests >= 6; }, 60000));
        if (destroy) {
            fetch.reset();
            EXPECT_TRUE(done.load());
        } else {
            fetch->cancel();
            ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
            EXPECT_TRUE(fetch->outcome().cancelled);
            EXPECT_FALSE(fetch->outcome().failure);
            EXPECT_FALSE(fetch->outcome().ended);
        }
        part.close();
        const QByteArray got = written();
        EXPECT_EQ(got.size() % kFetchChunk, 0) << destroy;
        EXPECT_LE(got.size(), 4 * kFetchChunk) << destroy;
        EXPECT_EQ(got, content.left(got.size())) << destroy;
    }
}

// Two users' devices on loopback, each with its node: ann fetches the package of a book in a
// folder bo shares with her, as the sync service asks a partner device found on the LAN.
class XidLanExchange : public ::testing::Test {
  protected:
    void SetUp() override {
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
        owner = makeStoreSide(QStringLiteral("dBOOWNER00001"));
        fetcher = makeStoreSide(QStringLiteral("dANNFETCH0001"));
        ownerEngine = std::make_shared<XidEngine>(owner.db, owner.store, QStringLiteral("bo.kim"), QStringLiteral("Bo"),
                                                  owner.device, owner.device);
        fetcherEngine = std::make_shared<XidEngine>(fetcher.db, fetcher.store, QStringLiteral("ann.lee"),
                                                    QStringLiteral("Ann"), fetcher.device, fetcher.device);
        for (auto* side : {&owner, &fetcher}) {
            const bool owns = side == &owner;
            XidPartnerWrite w;
            w.status = QStringLiteral("ok");
            w.key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
            w.myPub = QString::fromLatin1(QByteArray(32, 'm').toBase64());
            w.theirPub = QString::fromLatin1(QByteArray(32, 't').toBase64());
            const QString other = owns ? QStringLiteral("ann.lee") : QStringLiteral("bo.kim");
            Xid::putPartner(*side->db, other, w);
            Xid::putShare(*side->db, QStringLiteral("fB"), owns, other,
                          {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
            side->sql().exec(QStringLiteral("INSERT OR IGNORE INTO kqz_folders (uid, root_uid) VALUES ('fB', 'fB')"));
            side->sql().exec(QStringLiteral("INSERT OR IGNORE INTO kqz_books (uid, folder_uid) VALUES ('b1', 'fB')"));
        }
        content = patternedBytes(3 * XidEngine::kMaxChunk + 12345, 9);
        const QString pkgs = *owner.store->folderFor(QStringLiteral("kqz_pkgs"));
        QDir().mkpath(pkgs);
        QFile pkg(QDir(pkgs).filePath(QStringLiteral("b1.qrvpkg")));
        ASSERT_TRUE(pkg.open(QIODevice::WriteOnly));
        pkg.write(content);
        pkg.close();
        fetcher.store->addMissingFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg"));
        target = QDir(*fetcher.store->folderFor(QStringLiteral("kqz_pkgs"))).filePath(QStringLiteral("b1.qrvpkg"));
        ownerNode = std::make_unique<SyncNode>(owner.device, owner.device, SyncCrypto::groupTag(QStringLiteral("bo.kim")),
                                               QByteArray(32, 'g'), false, owner.store);
        ownerNode->xidHandler = [this, engine = ownerEngine](QString path, Json body, QString address) {
            if (path == u"/x1/file" && onFileRequest) onFileRequest(fileRequests + 1);
            if (path == u"/x1/file" && ++fileRequests == goneAt) {
                // The node goes after this request, which it no longer answers.
                QTimer::singleShot(0, ownerNode.get(), [this] { ownerNode->stop(); });
                return refused();
            }
            return engine->handle(std::move(path), std::move(body), std::move(address));
        };
        port = ownerNode->start();
        fetcherNode = std::make_unique<SyncNode>(fetcher.device, fetcher.device,
                                                 SyncCrypto::groupTag(QStringLiteral("ann.lee")), QByteArray(32, 'h'), false,
                                                 fetcher.store);
    }
    void TearDown() override {
        fetcherNode.reset();
        ownerNode.reset();
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
    }
    static QCoro::Task<std::optional<Json>> refused() { co_return std::nullopt; }
    XidSyncOptions lan() {
        XidSyncOptions options;
        options.lan = XidLanAddress{QStringLiteral("127.0.0.1"), port, fetcherNode->timing};
        return options;
    }
    QByteArray placed() {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    StoreSide owner, fetcher;
    std::shared_ptr<XidEngine> ownerEngine, fetcherEngine;
    std::unique_ptr<SyncNode> ownerNode, fetcherNode;
    quint16 port = 0;
    QByteArray content;
    QString target;
    int fileRequests = 0;
    int goneAt = 0;
    std::function<void(int request)> onFileRequest;
};

// The package comes whole under its name, and the exchange goes on in the same session after
// it: a row ann wrote in the shared folder reaches bo in the push that follows the files.
TEST_F(XidLanExchange, ThePackageArrivesWholeAndTheExchangeGoesOnAfterIt) {
    fetcher.sql().exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, author) VALUES ('pA', 'uA', 'b1', 'ann', 'ann.lee')"));
    const XidResult r = awaitTask(
        fetcherEngine->syncVia(fetcherNode->httpPost(QStringLiteral("127.0.0.1"), port), QStringLiteral("bo.kim"), lan()),
        60000);
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.detail.value_or(QString()).toStdString();
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(placed(), content);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".xpart")));
    EXPECT_FALSE(fetcher.store->wantsFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg")));
    EXPECT_GE(r.pushed, 1);
    EXPECT_EQ(owner.count(QStringLiteral("SELECT COUNT(*) FROM kqz_paras WHERE id = 'pA'")), 1);
}

// The partner's node gone in the middle of the chunks: the exchange ends as an error, no package
// lies under its name, and the next exchange resumes from the chunk that came.
TEST_F(XidLanExchange, APartnerGoneMidwayLeavesOnlyAPartialCopyThatTheNextExchangeResumes) {
    goneAt = 2;
    const XidResult r = awaitTask(
        fetcherEngine->syncVia(fetcherNode->httpPost(QStringLiteral("127.0.0.1"), port), QStringLiteral("bo.kim"), lan()),
        60000);
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(target + QStringLiteral(".xpart")).size(), XidEngine::kMaxChunk) << "the first chunk, alone";
    EXPECT_TRUE(fetcher.store->wantsFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg")));
    goneAt = 0;
    fileRequests = 0;
    port = ownerNode->start();
    const XidResult again = awaitTask(
        fetcherEngine->syncVia(fetcherNode->httpPost(QStringLiteral("127.0.0.1"), port), QStringLiteral("bo.kim"), lan()),
        60000);
    ASSERT_EQ(again.status, QStringLiteral("ok")) << again.detail.value_or(QString()).toStdString();
    EXPECT_EQ(again.files, 1);
    EXPECT_EQ(fileRequests, 3) << "the three chunks after the first";
    EXPECT_EQ(placed(), content);
}

// A whole copy takes the package's name only once it is on the disk: one whose flush fails stays
// the partial copy, and the next exchange, its flush working, places it without asking again.
TEST_F(XidLanExchange, ACopyThatCannotBeFlushedIsNotPlaced) {
    static std::atomic<int> partFlushes{0};
    static std::atomic<bool> failing{true};
    partFlushes = 0;
    failing = true;
    setDiskFlushForTests([](int fd) {
        char path[4096];
        const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path - 1);
        if (n > 0 && QByteArrayView(path, n).endsWith(".xpart")) {
            ++partFlushes;
            if (failing) {
                errno = EIO;
                return -1;
            }
        }
        return ::fsync(fd);
    });
    const XidResult r = awaitTask(
        fetcherEngine->syncVia(fetcherNode->httpPost(QStringLiteral("127.0.0.1"), port), QStringLiteral("bo.kim"), lan()),
        60000);
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_EQ(partFlushes, 1);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(target + QStringLiteral(".xpart")).size(), content.size());
    EXPECT_TRUE(fetcher.store->wantsFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg")));

    failing = false;
    fileRequests = 0;
    const XidResult again = awaitTask(
        fetcherEngine->syncVia(fetcherNode->httpPost(QStringLiteral("127.0.0.1"), port), QStringLiteral("bo.kim"), lan()),
        60000);
    setDiskFlushForTests(nullptr);
    ASSERT_EQ(again.status, QStringLiteral("ok")) << again.detail.value_or(QString()).toStdString();
    EXPECT_EQ(again.files, 1);
    EXPECT_EQ(partFlushes, 2);
    EXPECT_EQ(placed(), content);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".xpart")));
}

// The sync service stopping its node ends a fetch running on connections of its own: the exchange
// fails at once, as it does when the node's posts are aborted, and keeps only a partial copy.
TEST_F(XidLanExchange, StoppingTheFetchesEndsTheExchangeKeepingAPartialCopy) {
    fetcher.sql().exec(QStringLiteral("INSERT INTO kqz_paras (id, uid, book_uid, text, author) VALUES ('pA', 'uA', 'b1', 'ann', 'ann.lee')"));
    onFileRequest = [this](int request) {
        if (request == 3) fetcherEngine->cancelLanFetches();
    };
    const XidResult r = awaitTask(
        fetcherEngine->syncVia(fetcherNode->httpPost(QStringLiteral("127.0.0.1"), port), QStringLiteral("bo.kim"), lan()),
        60000);
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_EQ(r.detail, QStringLiteral("Operation canceled"));
    EXPECT_EQ(r.files, 0);
    EXPECT_EQ(owner.count(QStringLiteral("SELECT COUNT(*) FROM kqz_paras WHERE id = 'pA'")), 0) << "nothing is pushed after the stop";
    EXPECT_FALSE(QFile::exists(target));
    const QFileInfo part(target + QStringLiteral(".xpart"));
    EXPECT_LT(part.size(), content.size());
    EXPECT_TRUE(fetcher.store->wantsFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg")));
}

} // namespace
} // namespace zelvora::test
