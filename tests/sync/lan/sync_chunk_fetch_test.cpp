#include "sync/lan/sync_node_fixture.h"

#include "services/sync/lan/sync_chunk_fetch.h"
#include "support/qtry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

namespace zelvora::test {
namespace {

// Passes a node's traffic on, and does one thing wrong to one file chunk's answer: cuts it off,
// spoils a byte of it, answers in its place with an error status, or holds it back.
class ChunkProxy : public QObject {
  public:
    enum class Fault { none, cut, spoil, status, holdHead, holdBody };

    ChunkProxy(quint16 target, Fault fault) : fault(fault), _target(target) {
        connect(&_server, &QTcpServer::newConnection, this, &ChunkProxy::_accept);
        _server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return _server.serverPort(); }

    Fault fault;
    // Which file answer goes wrong, counting from one.
    int which = 2;
    int status = 503;
    int fileRequests = 0;
    bool held = false;
    std::function<void()> onHeld;

  private:
    struct Pipe {
        // As QAbstractSocket: a socket emits `disconnected` from its base's destructor, where it is
        // no QTcpSocket any more.
        QPointer<QAbstractSocket> client, server;
        bool faulty = false;
        qint64 answered = 0;
        bool swallowing = false;
        // What is held back stays so, whatever the node does with its end meanwhile.
        bool holding = false;
    };

    void _accept() {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            auto pipe = std::make_shared<Pipe>();
            pipe->client = client;
            pipe->server = new QTcpSocket(client);
            pipe->server->connectToHost(QHostAddress::LocalHost, _target);
            connect(client, &QTcpSocket::readyRead, client, [this, pipe] { _fromClient(*pipe); });
            connect(pipe->server, &QTcpSocket::readyRead, client, [this, pipe] { _fromServer(*pipe); });
            connect(client, &QTcpSocket::disconnected, client, [pipe] {
                if (pipe->server) pipe->server->abort();
                pipe->client->deleteLater();
            });
            connect(pipe->server, &QTcpSocket::disconnected, client, [pipe] {
                if (pipe->client && !pipe->holding) pipe->client->disconnectFromHost();
            });
        }
    }

    void _fromClient(Pipe& p) {
        const QByteArray data = p.client->readAll();
        if (data.startsWith("POST ")) {
            p.swallowing = false;
            p.faulty = false;
            p.answered = 0;
            if (data.startsWith("POST /v1/file ")) {
                fileRequests += 1;
                p.faulty = fault != Fault::none && fileRequests == which;
            }
            if (p.faulty && fault == Fault::status) {
                p.swallowing = true;
                p.client->write("HTTP/1.1 " + QByteArray::number(status) + " No\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
                return;
            }
        }
        if (p.swallowing) return;
        p.server->write(data);
    }

    void _fromServer(Pipe& p) {
        QByteArray data = p.server->readAll();
        if (!p.faulty) {
            p.client->write(data);
            return;
        }
        const qint64 before = p.answered;
        p.answered += data.size();
        constexpr qint64 kCutAt = 300000, kSpoilAt = 2000;
        switch (fault) {
        case Fault::cut:
            if (p.answered >= kCutAt) {
                p.client->write(data.left(kCutAt - before));
                p.faulty = false;
                p.swallowing = true;
                p.client->disconnectFromHost();
                p.server->abort();
                return;
            }
            break;
        case Fault::spoil:
            if (before <= kSpoilAt && p.answered > kSpoilAt) {
                char& c = data[qsizetype(kSpoilAt - before)];
                c = c == 'A' ? 'B' : 'A';
            }
            break;
        case Fault::holdHead:
        case Fault::holdBody:
            if (fault == Fault::holdBody && p.answered < kCutAt) break;
            if (fault == Fault::holdBody && before < kCutAt) p.client->write(data.left(kCutAt - before));
            p.holding = true;
            if (!held) {
                held = true;
                if (onHeld) onHeld();
            }
            return;
        default:
            break;
        }
        p.client->write(data);
    }

    QTcpServer _server;
    quint16 _target;
};

class SyncChunkFetchTest : public SyncNodeTest {};

// How a fetch by `plan` into `writer` ended; none when it did not end in time.
std::optional<SyncChunkFetchOutcome> fetchToEnd(const SyncChunkFetchPlan& plan, std::shared_ptr<SyncFileWriter> writer) {
    SyncChunkFetch fetch(plan, std::move(writer));
    std::atomic<bool> done{false};
    fetch.start([&done] { done = true; });
    if (!QTest::qWaitFor([&] { return done.load(); }, 15000)) return std::nullopt;
    return fetch.outcome();
}

// A peer's chunk answers, sealed as a node seals them, with pieces of `file` of `piece` bytes,
// claiming a length of `claimed`; what is asked for off those pieces carries other bytes.
QCoro::Task<SyncHttpAnswer> fakeChunkAnswer(SyncHttpRequest request, QByteArray key, QByteArray file, qint64 piece,
                                            qint64 claimed, QList<qint64>* offsets) {
    const Json body = Json::parse(request.body.toStdString());
    const QString token = QString::fromStdString(body["token"].get<std::string>());
    const qint64 n = body["n"].get<qint64>();
    const Json asked = SyncCrypto::openNow(key, QString::fromStdString(body["c"].get<std::string>()),
                                           SyncNode::requestAd(request.path, token, n));
    const qint64 offset = asked["off"].get<qint64>();
    offsets->append(offset);
    SyncFileChunk chunk;
    chunk.size = claimed;
    chunk.data = file.mid(offset, piece);
    if (offset % piece != 0) chunk.data.fill('x');
    chunk.eof = offset + piece >= file.size();
    co_return SyncHttpAnswer{200, SyncNodeWire::sealedEnvelope(key, SyncNodeWire::chunkPayload(chunk),
                                                                 SyncNode::answerAd(request.path, token, n))};
}

// A peer whose chunks are shorter than ours is read one piece at a time and what was asked for
// ahead is dropped; one that ends short of the length it claims leaves the file incomplete.
TEST_F(SyncChunkFetchTest, APeerWithOtherPiecesIsReadPieceByPieceAndOneThatEndsShortIsIncomplete) {
    const QByteArray file = patterned(3 * SyncNode::kChunkBytes + 1000);
    const QByteArray key(32, 'z');
    for (const bool honest : {true, false}) {
        SCOPED_TRACE(honest ? "pieces of 300,000 bytes" : "claims more than it has");
        const qint64 claimed = honest ? file.size() : file.size() + 1000;
        QList<qint64> offsets;
        SyncHttpServer peer([&](SyncHttpRequest request) {
            return fakeChunkAnswer(std::move(request), key, file, 300000, claimed, &offsets);
        });
        SyncChunkFetchPlan plan;
        plan.host = QStringLiteral("127.0.0.1");
        plan.port = peer.listen();
        plan.token = QStringLiteral("t");
        plan.key = key;
        plan.kind = QStringLiteral("receipts");
        plan.name = QStringLiteral("f.bin");
        QTemporaryDir dir;
        const QString temp = dir.filePath(QStringLiteral("f.part"));
        auto writer = std::make_shared<SyncFileWriter>(temp);
        const std::optional<SyncChunkFetchOutcome> ended = fetchToEnd(plan, writer);
        ASSERT_TRUE(ended);
        const SyncChunkFetchOutcome& out = *ended;
        ASSERT_FALSE(out.failure) << *out.failure;
        EXPECT_EQ(out.complete, honest);
        EXPECT_EQ(out.reached, file.size());
        ASSERT_EQ(writer->finish(false), file.size());
        EXPECT_EQ(readAll(temp), file);
        // Asked for ahead by whole chunks, then piece by piece.
        EXPECT_TRUE(offsets.contains(300000 + SyncNode::kChunkBytes));
        EXPECT_TRUE(offsets.contains(600000));
    }
}

// The reasons a fetch on its own connections gives up, as the exchange's requests report theirs.
TEST_F(SyncChunkFetchTest, AFetchThatGoesWrongMidFileSaysWhyAndStops) {
    struct Case {
        const char* label;
        ChunkProxy::Fault fault;
        int status;
        std::string failure;
        // The status the failure carries: the answer's, or 0 when none came or it was not the fault.
        int failedStatus;
        bool timedOut;
    };
    const std::vector<Case> cases = {
        {"the peer closes mid-chunk", ChunkProxy::Fault::cut, 0, "the peer closed the connection", 200, false},
        {"a chunk that does not open", ChunkProxy::Fault::spoil, 0, "sealed payload: does not open under this key and context", 0, false},
        {"refused", ChunkProxy::Fault::status, 403, "HTTP 403", 403, false},
        {"the peer fails", ChunkProxy::Fault::status, 503, "HTTP 503", 503, false},
        {"no answer comes", ChunkProxy::Fault::holdHead, 0, "timeout", 0, true},
        {"the answer stops halfway", ChunkProxy::Fault::holdBody, 0, "timeout", 0, true},
    };
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    const QByteArray file = patterned(6 * SyncNode::kChunkBytes + 99);
    writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/six.bin"), file);
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    std::optional<HandSession> session = openSession(*a->node, kB);
    ASSERT_TRUE(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChunkProxy proxy(a->port, c.fault);
        proxy.status = c.status;
        SyncChunkFetchPlan plan;
        plan.host = QStringLiteral("127.0.0.1");
        plan.port = proxy.port();
        plan.token = session->token;
        plan.key = session->key;
        plan.firstN = session->n + 1;
        plan.kind = QStringLiteral("receipts");
        plan.name = QStringLiteral("six.bin");
        plan.responseMs = 400;
        plan.bodyMs = 400;
        const QString temp = b->folder + QStringLiteral("/six.part");
        QFile::remove(temp);
        auto writer = std::make_shared<SyncFileWriter>(temp);
        const std::optional<SyncChunkFetchOutcome> ended = fetchToEnd(plan, writer);
        ASSERT_TRUE(ended);
        const SyncChunkFetchOutcome& out = *ended;
        session->n = out.lastN;
        ASSERT_TRUE(out.failure);
        EXPECT_EQ(*out.failure, c.failure);
        EXPECT_EQ(out.status, c.failedStatus);
        EXPECT_EQ(out.timedOut, c.timedOut);
        EXPECT_FALSE(out.complete);
        // It went wrong at the second answer: the first chunk at most was written.
        EXPECT_LE(out.reached, SyncNode::kChunkBytes);
        EXPECT_GE(out.lastN, plan.firstN + 1);
        EXPECT_LE(writer->finish(false), SyncNode::kChunkBytes);
    }
}

// A file through a peer's node address travels on the fetch's own connections, kept or closed
// after every answer by the peer, and arrives whole.
TEST_F(SyncChunkFetchTest, AFileThroughTheNodeAddressArrivesWholeOnKeptOrClosedConnections) {
    for (const bool keepAlive : {true, false}) {
        SCOPED_TRACE(keepAlive ? "kept" : "closed after every answer");
        auto a = makeNode(kA);
        auto b = makeNode(kB);
        const QByteArray file = patterned(5 * SyncNode::kChunkBytes + 7);
        writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/five.bin"), file);
        ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
        b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("five.bin"));
        SyncHttpServer::Limits limits;
        limits.keepAlive = keepAlive;
        SyncHttpServer front([&](SyncHttpRequest request) { return a->node->_handle(std::move(request)); }, limits);
        const quint16 port = front.listen();
        const int fetchesBefore = SyncChunkFetch::_started();
        const SyncPeerResult r = awaitTask(b->node->syncWith(QStringLiteral("127.0.0.1"), port), 60000);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
        EXPECT_EQ(r.files, 1);
        EXPECT_EQ(SyncChunkFetch::_started(), fetchesBefore + 1);
        const QString target = b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/five.bin");
        EXPECT_EQ(readAll(target), file);
        EXPECT_TRUE(partsOf(target).isEmpty());
        EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 0);
        // Six chunks on at most four connections of the fetch's own, beside the exchange's one.
        if (keepAlive) {
            EXPECT_LE(front.acceptedCount(), 1 + SyncNode::kRequestsInFlight);
        } else {
            EXPECT_GE(front.acceptedCount(), 6);
        }
    }
}

// A fetch that failed leaves neither the file nor its temporary one, and the row for the next
// round, which brings the file; one whose sync stops ends at once, however long its limits.
TEST_F(SyncChunkFetchTest, AFailedOrStoppedFetchLeavesTheRowAndNoFileAndTheNextRoundBringsIt) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "the sync stops" : "the peer closes mid-chunk");
        auto a = makeNode(kA);
        auto b = makeNode(kB);
        const QByteArray file = patterned(6 * SyncNode::kChunkBytes);
        writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/six.bin"), file);
        ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
        b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("six.bin"));
        b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("tail.bin"));
        writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/tail.bin"), "tail");
        ChunkProxy proxy(a->port, stop ? ChunkProxy::Fault::holdBody : ChunkProxy::Fault::cut);
        if (stop) {
            // Limits far past the test's wait: only the stop can end the held fetch in time.
            b->node->timing.responseMs = 600000;
            b->node->timing.bodyMs = 600000;
            proxy.onHeld = [&] { b->node->close(); };
        }
        const SyncPeerResult r = awaitTask(b->node->syncWith(QStringLiteral("127.0.0.1"), proxy.port()), 60000);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
        EXPECT_EQ(r.files, stop ? 0 : 1);
        const QString target = b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/six.bin");
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(partsOf(target).isEmpty()) << partsOf(target).join(u',').toStdString();
        EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing WHERE name = 'six.bin'")), 1);
        // After a stop no further file is asked for; after a failure the next one still is.
        EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing WHERE name = 'tail.bin'")), stop ? 1 : 0);

        b->node->timing = SyncNode::Timing{};
        const SyncPeerResult again = syncPair(*b, *a);
        ASSERT_EQ(again.status, QStringLiteral("ok"));
        EXPECT_EQ(readAll(target), file);
        EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 0);
    }
}

} // namespace
} // namespace zelvora::test
