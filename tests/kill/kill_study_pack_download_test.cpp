/*
 * Kills the download of a two-file study pack, revision 3, over an installed revision 2. The
 * prepare step makes a certificate, installs the old files and plants leftovers of an interrupted
 * write; the write step serves the new files over TLS from its own process and downloads them. The
 * verify step rebuilds the expected bodies with the same generators and checks files, revision and
 * folder listings against each other.
 */
#include "support/kill_harness.h"
#include "packages/library_feed/feed_fixture.h"
#include "platform/preferences.h"
#include "services/packages/library_feed.h"
#include "services/study/study_pack.h"
#include "support/await_task.h"
#include "util/crypto/crypto.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

const QByteArray kOldEty = R"({"old":"origins"})";
const QByteArray kOldLinks = R"({"old":"links"})";

// Large enough that the file is handed to the disk in parts while it still arrives.
QByteArray newEty() {
    QByteArray body = "{\"a\":\"";
    for (int i = 0; body.size() < 9 * 1024 * 1024; ++i) body += "origin " + QByteArray::number(i) + ' ';
    return body + "\"}";
}

// Just over 3 MiB of plain text. The write step serves it gzipped while verify compares the
// installed file with this plain form, so the download has to unpack it.
QByteArray newLinks() {
    QByteArray body = "{\"t\":\"";
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) body += "https://x/" + QByteArray::number(i) + ' ';
    return body + "\"}";
}

QString packFile(const QString& relative) { return QDir(StudyPack::_dir()).filePath(relative); }
QString certFile() { return QDir(home()).filePath(QStringLiteral("site-cert.pem")); }
QString keyFile() { return QDir(home()).filePath(QStringLiteral("site-key.pem")); }

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Hash and size describe the bytes as they travel: for the links that is the gzipped body, not the
// JSON inside it.
StudyPackFile entry(const QString& path, const QString& name, const QByteArray& served, qint64 size) {
    return {path, name, QString::fromLatin1(crypto::sha256(served).toHex()), size};
}

// A new revision of the pack replaces an installed one: each file is the old or the new one
// whole, and the revision names the new one only once both files are in.
TEST(KilledWrite, StudyPackDownload) {
    Scenario s;
    s.name = QStringLiteral("study-pack-download");
    s.prepare = [] {
        startApp();
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"), certFile(), QStringLiteral("-days"),
                 QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Also false when openssl could not be started at all, so a machine without it stops here
        // and not at a confusing TLS error later.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
        QDir().mkpath(packFile(QStringLiteral("study")));
        for (const auto& [name, bytes] : {std::pair{StudyPack::kWordEty, kOldEty}, std::pair{StudyPack::kRefLinks, kOldLinks},
                                          std::pair{QStringLiteral("installed.json"), QByteArray(R"({"rev":2,"at":"x"})")}}) {
            QFile f(packFile(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // What an earlier write killed between linking its new copy and the rename left.
        for (const QString& name : {StudyPack::kWordEty + QStringLiteral(".KiLlEd"), StudyPack::kRefLinks + QStringLiteral(".zqxjkv"),
                                    QStringLiteral("installed.json.AbCdEf")}) {
            QFile f(packFile(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("left");
        }
    };
    s.write = [] {
        startApp();
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(certFile());
        ASSERT_EQ(certs.size(), 1);
        QFile key(keyFile());
        ASSERT_TRUE(key.open(QIODevice::ReadOnly));
        FeedServer server;
        server.tls = QSslConfiguration::defaultConfiguration();
        server.tls.setLocalCertificate(certs.first());
        server.tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        server.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Port 0 lets the system pick a free port, which is known only once listening has begun;
        // the site preference is therefore set after this line.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        Preferences::instance().setString(LibraryFeed::kSitePref, QStringLiteral("127.0.0.1:") + QString::number(server.serverPort()));
        // The certificate is self-signed, so it is its own authority and has to be given to the
        // client as one.
        LibraryFeed::instance().setCaCertificates(certs);
        const QByteArray ety = newEty();
        const QByteArray links = gzipBytes(newLinks());
        server.routes.insert("/library/study/ety.json", {200, ety, {}, true});
        server.routes.insert("/library/study/links.json.gz", {200, links, {}, true});
        const StudyPackOffer offer{3,
                                   {entry(StudyPack::kWordEty, QStringLiteral("ety.json"), ety, ety.size()),
                                    entry(StudyPack::kRefLinks, QStringLiteral("links.json.gz"), links, links.size())}};
        // An empty result is the success case; a value here fails the test before "installed" is
        // reported.
        ASSERT_EQ(awaitTask(StudyPack::download(offer, {}), 120000), std::nullopt);
        reportStep(QStringLiteral("installed"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        // The pack's service clears what a killed write left when it is first used.
        StudyPack::instance();
        // Waits for the global pool to run dry, so that no work still going on there changes the
        // folder while it is being read.
        QThreadPool::globalInstance()->waitForDone();
        const QByteArray ety = contentOf(packFile(StudyPack::kWordEty));
        const QByteArray links = contentOf(packFile(StudyPack::kRefLinks));
        const bool etyNew = ety == newEty();
        const bool linksNew = links == newLinks();
        // Any third content fails, whether a file cut short or "(missing)".
        EXPECT_TRUE(etyNew || ety == kOldEty) << "word origins of " << ety.size() << " bytes";
        EXPECT_TRUE(linksNew || links == kOldLinks) << "reference links of " << links.size() << " bytes";
        const int rev = StudyPack::installedRev();
        EXPECT_TRUE(rev == 2 || rev == 3) << rev;
        // The implication runs one way. Revision 3 demands both new files, yet both new files with
        // revision 2 is a valid state: the kill came after the second file and before the revision
        // was written.
        if (rev == 3 || o.reported(QStringLiteral("installed"))) {
            EXPECT_EQ(rev, 3);
            EXPECT_TRUE(etyNew);
            EXPECT_TRUE(linksNew);
        }
        // The second file is written only after the first is in.
        EXPECT_TRUE(!linksNew || etyNew);
        // The listings are exact and include hidden files, so a planted leftover such as
        // "installed.json.AbCdEf" or a temporary of the killed download would show up. QDir sorts
        // by name, which fixes the order of the expected lists.
        EXPECT_EQ(QDir(packFile(QStringLiteral("study"))).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("ref_links.json"), QStringLiteral("word_ety.json")}));
        EXPECT_EQ(QDir(StudyPack::_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("installed.json"), QStringLiteral("study")}));
        EXPECT_TRUE(StudyPack::ready());
    };
    s.hookedKills = 3;
    s.randomKills = 8;
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
