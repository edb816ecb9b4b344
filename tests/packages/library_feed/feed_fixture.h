#pragma once

#include "packages/packages/package_fixture.h"

#include "services/packages/library_feed.h"
#include "support/refused_port.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <zlib.h>

namespace zelvora::test {

// The bytes as a gzip file, as a pack's ".gz" file is served.
inline QByteArray gzipBytes(const QByteArray& raw) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(raw.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// An HTTPS server on 127.0.0.1 with a certificate made for the test; one answer per path.
class FeedServer : public QTcpServer {
  public:
    struct Route {
        int status = 200;
        QByteArray body;
        QByteArray location; // for 3xx
        bool sendLength = true;
        // Of the body only this many bytes are sent (the length announced stays the whole one).
        qsizetype sendOnly = -1;
        // The connection then stays open and silent instead of being closed.
        bool stall = false;
    };

    QHash<QByteArray, Route> routes;
    QHash<QByteArray, int> hits;
    QSslConfiguration tls;

  protected:
    void incomingConnection(qintptr fd) override {
        auto* s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        s->setSslConfiguration(tls);
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QSslSocket::readyRead, this, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QByteArray path = first.size() > 1 ? first.at(1) : QByteArray();
            buffer->clear();
            hits[path] += 1;
            // A route without a query answers every query of its path (addresses that carry the time).
            const Route r = routes.value(path, routes.value(path.left(path.indexOf('?')), Route{404, "missing", {}, true}));
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nConnection: close\r\n";
            if (!r.location.isEmpty()) head += "Location: " + r.location + "\r\n";
            if (r.sendLength) head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
            s->write(head + "\r\n" + (r.sendOnly < 0 ? r.body : r.body.left(r.sendOnly)));
            // A cut body is closed like any other: the peer sees the end before the announced length.
            if (!r.stall) s->disconnectFromHost();
        });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        s->startServerEncryption();
    }
};

// A workspace, the HTTPS site and the feed pointed at it, trusting only the test certificate.
class FeedFixture : public PackageFixture {
  protected:
    void SetUp() override {
        PackageFixture::SetUp();
        ASSERT_TRUE(QSslSocket::supportsSsl());
        const QString key = file(QStringLiteral("key.pem"));
        const QString cert = file(QStringLiteral("cert.pem"));
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(cert);
        ASSERT_EQ(certs.size(), 1);
        QFile keyFile(key);
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
        const QSslKey privateKey(&keyFile, QSsl::Ec);
        ASSERT_FALSE(privateKey.isNull());
        server.tls = QSslConfiguration::defaultConfiguration();
        server.tls.setLocalCertificate(certs.first());
        server.tls.setPrivateKey(privateKey);
        server.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        port = server.serverPort();
        pointSiteAt(port);
        LibraryFeed::instance().setCaCertificates(certs);
        base = QStringLiteral("https://127.0.0.1:%1/pkgs/").arg(port);
    }
    void TearDown() override {
        LibraryFeed::instance().setCaCertificates(std::nullopt);
        server.close();
        PackageFixture::TearDown();
    }

    // The feed's site: this server's port, or a refused one to be offline. The server is not closed
    // for that: its port would be free for a test beside to be given.
    static void pointSiteAt(quint16 at) {
        Preferences::instance().setString(LibraryFeed::kSitePref, QStringLiteral("127.0.0.1:") + QString::number(at));
    }

    static QString sha(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // Serves a package under /pkgs/<name> and returns its bytes.
    QByteArray servePackage(const QString& name, const QByteArray& manifest) {
        const QByteArray bytes = readAll(package(name, manifest));
        server.routes.insert("/pkgs/" + name.toUtf8(), {200, bytes, {}, true});
        return bytes;
    }

    void serveCatalogue(const QJsonObject& catalogue) {
        server.routes.insert("/library/catalog.json", {200, QJsonDocument(catalogue).toJson(), {}, true});
    }

    QJsonObject catalogue(const QJsonArray& items, const QJsonArray& folders = {}) const {
        return QJsonObject{{"format", "zeq-library-feed"}, {"version", 1}, {"baseUrl", base}, {"folders", folders}, {"items", items}};
    }

    static QJsonObject entry(const QString& id, const QString& file, const QString& digest, const QJsonObject& more = {}) {
        QJsonObject e{{"id", id}, {"file", file}, {"sha256", digest}, {"titleKo", QStringLiteral("책 ") + id}, {"titleEn", id}};
        for (auto it = more.begin(); it != more.end(); ++it) e.insert(it.key(), it.value());
        return e;
    }

    LibFeedCheck runCheck() { return awaitTask(LibraryFeed::instance().check(), 20000); }
    LibFeedApplyResult runApply(const LibFeedCheck& c, const QList<LibFeedItem>& items, bool korean = true) {
        return awaitTask(LibraryFeed::instance().apply(c, items, korean), 30000);
    }

    static std::optional<LibFeedItem> itemOf(const LibFeedCheck& c, const QString& id) {
        for (const LibFeedItem& i : c.items)
            if (i.id == id) return i;
        return std::nullopt;
    }

    FeedServer server;
    quint16 port = 0;
    QString base;
};

// A manifest whose book and paragraphs carry sync uids ("u<name>-100" and so on).
inline QByteArray syncedManifest(const QString& code, const QString& bookUid, const QString& paragraphsJson,
                                 const QString& parasMap, const QString& notesJson = QStringLiteral("{}")) {
    return QStringLiteral(R"({"format":1,"app":"Zelvora",
 "book":{"code":"%1","titleEn":"Feed book","titleKo":"피드 책","collection":"solvard","orderIndex":0},
 "chapters":[{"id":10,"code":"c1","titleEn":"One","titleKo":"하나","level":0,"orderIndex":0}],
 "paragraphs":%3,
 "extras":{"userNote":%5},
 "sync":{"v":1,"book":"%2","paras":%4}})")
        .arg(code, bookUid, paragraphsJson, parasMap, notesJson)
        .toUtf8();
}

} // namespace zelvora::test
