/*
 * Holds the protocol document and the code to each other. protocolTable reads names and values
 * from the Markdown table, and the test rebuilds tags, keys, a full handshake and the
 * authenticated contexts from those values alone, then compares them with what the sync classes
 * produce. Plain labels and limits are compared directly. A change on one side without the other
 * therefore fails here.
 */
#include "sync/lan/sync_node_fixture.h"

#include "services/sync/relay/sync_cloud.h"
#include "support/temp_home.h"
#include "util/crypto/crypto.h"
#include "util/crypto/spake2.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace zelvora::test {
namespace {

// The "| name | `value` |" rows of the document's table.
QHash<QString, QString> protocolTable() {
    QFile doc(sourceDir() + QStringLiteral("/docs/sync-protocol.md"));
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. If the file
    // does not open, the table comes back empty and the row count in the test stops it.
    EXPECT_TRUE(doc.open(QIODevice::ReadOnly)) << doc.fileName().toStdString();
    QHash<QString, QString> rows;
    // A name may hold neither a pipe nor a backtick, but a value may hold both, as it runs to the
    // last backtick before the closing pipe. Lines without a value in backticks, such as a table's
    // heading and rule, do not match.
    static const QRegularExpression row(QStringLiteral("^\\| ([^|`]+) \\| `(.*)` \\|$"));
    for (const QString& line : QString::fromUtf8(doc.readAll()).split(u'\n')) {
        const auto m = row.match(line);
        // The name is trimmed and the value is not, so a space inside the backticks counts as part
        // of a label. A second row with the same name replaces the first and lowers the count.
        if (m.hasMatch()) rows.insert(m.captured(1).trimmed(), m.captured(2));
    }
    return rows;
}

// The braces are part of what is replaced, so {n} does not touch {ns}: "{n}|{ns}" with 17 and
// nonce gives "17|nonce". Names the form lacks are skipped, which lets one set of values serve
// several forms. The hash has no fixed order, so a value must not contain a placeholder itself.
QString fill(QString form, const QHash<QString, QString>& values) {
    for (auto it = values.begin(); it != values.end(); ++it) form.replace(u'{' + it.key() + u'}', it.value());
    return form;
}

TEST(SyncProtocolDoc, EveryLabelAndNumberOfTheTableIsWhatTheCodeUses) {
    const QHash<QString, QString> t = protocolTable();
    // The exact count matters because a missing name is no error later: value() gives an empty
    // text, and toLongLong() turns that or any text that is not a number into 0. A row added to
    // the table needs this count raised.
    ASSERT_EQ(t.size(), 23) << "a row of the table was not read";
    const auto bytes = [&](const char* name) { return t.value(QString::fromLatin1(name)).toUtf8(); };
    const auto number = [&](const char* name) { return t.value(QString::fromLatin1(name)).toLongLong(); };
    const QString id = QStringLiteral("ann.lee");

    // The tag is the first 16 hex digits, thus 8 bytes, of the hash over label and ID.
    EXPECT_EQ(QString::fromLatin1(crypto::sha256(bytes("group tag label") + id.toUtf8()).toHex().left(16)),
              SyncCrypto::groupTag(id));
    // The derivation runs as a task, so the test waits for it, for up to 60 seconds. The line
    // below repeats it directly with 150000 rounds and a 32-byte result, its salt being the prefix
    // followed by the ID.
    const QByteArray key = awaitTask(SyncCrypto::deriveKey(QStringLiteral("correct horse"), id), 60000);
    EXPECT_EQ(crypto::pbkdf2Sha256("correct horse", bytes("key salt prefix") + id.toUtf8(), 150000, 32), key);

    // A client built from the document alone completes a handshake with the node's server side.
    const QString gid = SyncCrypto::groupTag(id);
    // The client uses the bare Spake2 class with the document's labels, while the server is the
    // code's own SyncHandshake. A label that differed on one side would give different keys and
    // fail the confirmations.
    Spake2 client(Spake2::Role::A, Spake2::scalarFrom(crypto::hkdfSha256(key, {}, bytes("handshake w info"), 40)));
    SyncHandshake server = SyncHandshake::server(key);
    // The server finishes first, on the client's share; the client then finishes on the server's.
    // Both must name the parties alike: the client joins group tag and name with a pipe, while the
    // server is given the parts.
    ASSERT_TRUE(server.finish(gid, kA, kB, QString::fromLatin1(client.share().toBase64())));
    ASSERT_TRUE(client.finish((gid + u'|' + kA).toUtf8(), (gid + u'|' + kB).toUtf8(),
                              QByteArray::fromBase64(server.share().toLatin1()), bytes("handshake context")));
    // Each side checks the other's confirmation, which shows that both reached the same shared key
    // before the session keys are compared.
    EXPECT_TRUE(client.confirms(QByteArray::fromBase64(server.confirmation().toLatin1())));
    EXPECT_TRUE(server.confirms(QString::fromLatin1(client.confirmation().toBase64())));
    EXPECT_EQ(crypto::hkdfSha256(client.sharedKey(), {}, bytes("session key info"), 32), server.sessionKey());

    // The values match the arguments given to SyncNode below, with n as the text of the number 17.
    // One set serves three forms; ns is there for the auth form.
    const QHash<QString, QString> request{{QStringLiteral("path"), QStringLiteral("/v1/file")},
                                          {QStringLiteral("token"), QStringLiteral("tok")},
                                          {QStringLiteral("n"), QStringLiteral("17")},
                                          {QStringLiteral("ns"), QStringLiteral("nonce")}};
    EXPECT_EQ(fill(t.value(QStringLiteral("request ad")), request).toUtf8(),
              SyncNode::requestAd(QStringLiteral("/v1/file"), QStringLiteral("tok"), 17));
    EXPECT_EQ(fill(t.value(QStringLiteral("answer ad")), request).toUtf8(),
              SyncNode::answerAd(QStringLiteral("/v1/file"), QStringLiteral("tok"), 17));
    EXPECT_EQ(fill(t.value(QStringLiteral("auth ad")), request).toUtf8(), SyncNode::authAd(QStringLiteral("nonce")));
    const QHash<QString, QString> envelope{{QStringLiteral("rid"), QStringLiteral("r9")},
                                           {QStringLiteral("type"), QStringLiteral("q")},
                                           {QStringLiteral("sender"), QStringLiteral("cA")},
                                           {QStringLiteral("receiver"), QStringLiteral("cB")},
                                           {QStringLiteral("channel"), QStringLiteral("tag")}};
    EXPECT_EQ(fill(t.value(QStringLiteral("envelope ad")), envelope).toUtf8(),
              SyncCloud::envelopeAd(QStringLiteral("r9"), QStringLiteral("q"), QStringLiteral("cA"), QStringLiteral("cB"),
                                    QStringLiteral("tag")));
    EXPECT_EQ(bytes("relay id label"), SyncCloud::kRelayIdLabel);
    EXPECT_EQ(bytes("channel tag label"), SyncCloud::kChannelTagLabel);
    EXPECT_EQ(bytes("cross-ID channel label"), SyncCloud::kXidChannelLabel);

    EXPECT_EQ(number("anti-replay window"), SyncReplayWindow::kSize);
    EXPECT_EQ(number("requests in flight"), SyncNode::kRequestsInFlight);
    EXPECT_EQ(number("file chunk bytes"), SyncNode::kChunkBytes);
    EXPECT_EQ(number("wrong confirmations per address a minute"), SyncNode::kMaxFailedAuths);
    EXPECT_EQ(number("wrong confirmations in all a minute"), SyncNode::kMaxFailedAuthsInAll);
    EXPECT_EQ(bytes("rate-limited auth status"), kAuthLimited);
    // This number has no row of its own: the two rows for wrong confirmations say "a minute" in
    // their names, so the window has to be 60000 ms for them to hold.
    EXPECT_EQ(SyncNode::kAuthWindowMs, 60000);
    // A default-made Timing is read, so this compares the built-in limit and not one set by a
    // test.
    EXPECT_EQ(number("hello limit ms"), SyncNode::Timing{}.helloMs);
    EXPECT_EQ(number("relay fast poll ms"), SyncCloud::kActivePollMs);
    EXPECT_EQ(number("relay exchange active ms"), SyncCloud::kActiveMs);
    EXPECT_EQ(number("relay polls in flight"), SyncCloud::kPollsInFlight);
    EXPECT_EQ(number("relay follow ms"), SyncCloud::kFollowMs);
}

} // namespace
} // namespace zelvora::test
