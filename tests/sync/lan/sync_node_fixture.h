#pragma once

#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_node.h"
#include "support/await_task.h"
#include "sync/store/sync_store_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

using Json = nlohmann::ordered_json;

// Device ids; the letters order them (B wins a tie against A).
inline const QString kA = QStringLiteral("dAAAAAAAAAAAA");
inline const QString kB = QStringLiteral("dBBBBBBBBBBBB");
inline const QString kC = QStringLiteral("dCCCCCCCCCCCC");
inline const QString kM = QStringLiteral("dMMMMMMMMMMMM");

inline QByteArray groupKeyA() { return QByteArray(32, 'k'); }
inline QByteArray groupKeyB() { return QByteArray(32, 'q'); }
inline QString groupId() { return SyncCrypto::groupTag(QStringLiteral("ann.lee")); }
inline QHostAddress loopback() { return QHostAddress(QStringLiteral("127.0.0.1")); }

inline QByteArray patterned(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Through one pointer: unoptimised, operator[]'s sharing check at every byte cost seconds.
    char* const out = bytes.data();
    for (qint64 i = 0; i < size; ++i) out[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The temporary files of a fetch of `target`: its name, a dot, anything, ".part".
inline QStringList partsOf(const QString& target) {
    const QFileInfo info(target);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".*part")}, QDir::Files | QDir::Hidden);
}

// One device with its workspace, store and running node.
struct NodeSide : StoreSide {
    std::unique_ptr<SyncNode> node;
    quint16 port = 0;
};

// A client's half of a session opened by hand, for requests a real client would never send.
struct HandSession {
    QString token;
    QByteArray key;
    qint64 n = 0;
};

class SyncNodeTest : public ::testing::Test {
  protected:
    // `role` "" leaves the device outside any group.
    std::unique_ptr<NodeSide> makeNode(const QString& device, const QString& role = QStringLiteral("owner"),
                                       bool approval = false, const QByteArray& key = groupKeyA()) {
        auto side = std::make_unique<NodeSide>();
        static_cast<StoreSide&>(*side) = makeStoreSide(device);
        if (!role.isEmpty()) side->store->setMeta(QStringLiteral("role"), role);
        // Made now, so that comparisons of state do not see it appear at the first hello.
        (void)side->store->epoch();
        side->node = std::make_unique<SyncNode>(device, QStringLiteral("name-") + device, groupId(), key, approval,
                                                side->store);
        side->node->clock = [this] { return now; };
        side->port = side->node->start();
        return side;
    }

    SyncPeerResult syncPair(NodeSide& client, NodeSide& server) {
        return awaitTask(client.node->syncWith(QStringLiteral("127.0.0.1"), server.port), 60000);
    }

    static std::optional<Json> ask(SyncNode& node, const QString& path, const Json& body,
                                   std::optional<QHostAddress> from = loopback()) {
        return awaitTask(node.handleRequest(path, body, from), 20000);
    }

    // Hello and auth by hand as device `device`; none when either is refused or the answer is not "ok".
    static std::optional<HandSession> openSession(SyncNode& server, const QString& device,
                                                  const QByteArray& key = groupKeyA(),
                                                  std::optional<QHostAddress> from = loopback()) {
        SyncHandshake hs = SyncHandshake::client(key);
        Json hello = Json::object();
        hello["v"] = 1;
        hello["gid"] = groupId().toStdString();
        hello["dev"] = device.toStdString();
        hello["nc"] = "nonce-of-the-client-00";
        hello["pa"] = hs.share().toStdString();
        const std::optional<Json> answer = ask(server, QStringLiteral("/v1/hello"), hello, from);
        if (!answer) return std::nullopt;
        const QString ns = QString::fromStdString((*answer)["ns"].get<std::string>());
        if (!hs.finish(groupId(), device, server.deviceId, QString::fromStdString((*answer)["pb"].get<std::string>())))
            return std::nullopt;
        Json auth = Json::object();
        auth["dev"] = device.toStdString();
        auth["ns"] = ns.toStdString();
        auth["m"] = hs.confirmation().toStdString();
        const std::optional<Json> authAnswer = ask(server, QStringLiteral("/v1/auth"), auth, from);
        // Refused, or refused for the rate limit (an unsealed answer).
        if (!authAnswer || !authAnswer->contains("c")) return std::nullopt;
        const Json admitted = SyncCrypto::openNow(hs.sessionKey(), QString::fromStdString((*authAnswer)["c"].get<std::string>()),
                                                  SyncNode::authAd(ns));
        if (admitted.value("st", std::string()) != "ok") return std::nullopt;
        return HandSession{QString::fromStdString(admitted["token"].get<std::string>()), hs.sessionKey(), 0};
    }

    // The request body of a sealed call with counter `n`.
    static Json sealedBody(const HandSession& s, const QString& path, const Json& payload, qint64 n) {
        Json body = Json::object();
        body["token"] = s.token.toStdString();
        body["n"] = n;
        body["c"] = SyncCrypto::sealNow(s.key, payload, SyncNode::requestAd(path, s.token, n)).toStdString();
        return body;
    }
    // A sealed call with the next counter; the opened answer, or none when refused.
    static std::optional<Json> call(SyncNode& server, HandSession& s, const QString& path, const Json& payload) {
        s.n += 1;
        const std::optional<Json> answer = ask(server, path, sealedBody(s, path, payload, s.n));
        if (!answer) return std::nullopt;
        return SyncCrypto::openNow(s.key, QString::fromStdString((*answer)["c"].get<std::string>()),
                                   SyncNode::answerAd(path, s.token, s.n));
    }

    // Everything a request could change: the journal tables, every synced table and the files.
    static QString stateOf(NodeSide& side) {
        QStringList out;
        QStringList tables{QStringLiteral("sync_changes"), QStringLiteral("sync_cursors"),
                           QStringLiteral("sync_members"), QStringLiteral("sync_meta"),
                           QStringLiteral("sync_files_missing")};
        for (const SyncTableSpec& spec : syncTables())
            if (side.store->_tableExists(spec.name)) tables << spec.name;
        for (const QString& t : tables) {
            for (const QVariantMap& row : side.store->_q(QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" ORDER BY 1, 2"))) {
                QStringList cells;
                for (auto it = row.begin(); it != row.end(); ++it) cells << it.key() + QLatin1Char('=') + it.value().toString();
                out << t + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        }
        QDirIterator files(side.folder + QStringLiteral("/files"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                           QDirIterator::Subdirectories);
        QStringList names;
        while (files.hasNext()) {
            files.next();
            names << files.filePath() + QLatin1Char('#') + QString::number(files.fileInfo().size());
        }
        names.sort();
        return (out + names).join(QLatin1Char('\n'));
    }

    // The rows of a synced table as text, without the journal: what two converged devices share.
    static QString rowsOf(NodeSide& side, const QString& table) {
        QStringList out;
        for (const QVariantMap& row : side.store->_q(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1, 2"))) {
            QStringList cells;
            for (auto it = row.begin(); it != row.end(); ++it) cells << it.key() + QLatin1Char('=') + it.value().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char('\n'));
    }

    qint64 now = QDateTime::currentMSecsSinceEpoch();
};

} // namespace zelvora::test
