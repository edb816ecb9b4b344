/*
 * Runs a snapshot download against one node through its request handler, without a second node.
 * The fixture sets two callbacks on the node, both served by one shared snapshot object, and
 * enters a second device as a member. The test then opens a sealed session by hand as that member,
 * asks for the manifest, and pulls the database and a workspace file piece by piece. What arrives
 * is checked against the manifest and the store, and the database copy is opened as a file of its
 * own.
 */
#include "sync/lan/sync_node_fixture.h"

#include "services/sync/store/sync_snapshot.h"

#include <QDir>
#include <QFile>

namespace zelvora::test {
namespace {

// A joining device fetches the snapshot as a member would: the manifest, then the copy chunk by
// chunk over sealed requests, written to a file of its own.
class SnapshotFetch : public SyncNodeTest {
  protected:
    void SetUp() override {
        a = makeNode(kA);
        a->store->putMember(kB, QStringLiteral("B"), QStringLiteral("Linux"), kA);
        ws = a->folder + QStringLiteral("/ws");
        docs = a->folder + QStringLiteral("/docs");
        QDir().mkpath(ws);
        QDir().mkpath(docs);
        // Both callbacks read the fixture's members when a request comes in, so the paths and the
        // store they serve are those of this test.
        a->node->snapshotManifest = [this]() { return snapshot.manifest(a->db, ws, docs); };
        a->node->snapshotFile = [this](const QString& area, const QString& path) {
            return snapshot.file(area, path, ws, docs);
        };
    }

    // The whole file of an area through "/v1/snapget"; none when a chunk is refused or missed.
    std::optional<QByteArray> fetch(HandSession& s, const QString& area, const QString& rel) {
        QByteArray out;
        // The bound ends the loop if the node keeps answering without ever setting "eof", for
        // example with empty chunks that leave the offset where it was.
        for (int round = 0; round < 10000; ++round) {
            Json p = Json::object();
            p["a"] = area.toStdString();
            p["r"] = rel.toStdString();
            // The bytes held so far are the next offset, so chunks join without gaps or overlap
            // whatever size the node picks.
            p["off"] = out.size();
            const std::optional<Json> chunk = call(*a->node, s, QStringLiteral("/v1/snapget"), p);
            // A refused request gives no answer, while a missing file gives a sealed answer with
            // "miss"; callers see none for both. An empty file differs: it comes back as an empty
            // array.
            if (!chunk || chunk->value("miss", false)) return std::nullopt;
            out += QByteArray::fromBase64(QByteArray::fromStdString((*chunk)["d"].get<std::string>()));
            if (chunk->value("eof", false)) return out;
        }
        return std::nullopt;
    }

    std::unique_ptr<NodeSide> a;
    SyncSnapshot snapshot;
    QString ws, docs;
};

TEST_F(SnapshotFetch, TheFetchedCopyIsSoundAndHoldsEveryRow) {
    // Rows enough for a copy of several chunks.
    const QString long_(4000, u'가');
    // 600 names of 4000 characters at three UTF-8 bytes each make about 7.2 MB, well over the 2
    // MiB that the size check below asks for.
    a->sql().transaction([&] {
        for (int i = 0; i < 600; ++i)
            a->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES (?, ?)"),
                          {QStringLiteral("c%1").arg(i), long_});
    });
    QDir().mkpath(ws + QStringLiteral("/sources"));
    QFile note(ws + QStringLiteral("/sources/notes.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("kept source");
    note.close();

    std::optional<HandSession> s = openSession(*a->node, kB);
    ASSERT_TRUE(s);
    const std::optional<Json> manifest = call(*a->node, *s, QStringLiteral("/v1/snap"), Json::object());
    ASSERT_TRUE(manifest);
    ASSERT_FALSE(manifest->contains("err")) << manifest->dump();
    // Nothing is written between the inserts and this call, so the manifest's number must equal
    // the store's highest one.
    EXPECT_EQ((*manifest)["seq"].get<qint64>(), a->store->maxSeq());

    const std::optional<QByteArray> copy = fetch(*s, QStringLiteral("db"), QString());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), (*manifest)["dbSize"].get<qint64>());
    EXPECT_GT(copy->size(), 2 * 1024 * 1024) << "the copy spans several chunks";
    const QString file = a->folder + QStringLiteral("/fetched.sqlite");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*copy);
    out.close();
    // The fetched file stands alone here, with no journal beside it, so it must be complete in
    // itself. The count then shows that no row was lost.
    EXPECT_EQ(sqliteCli(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(sqliteCli(file, QStringLiteral("SELECT COUNT(*) FROM contacts")), QStringLiteral("600"));

    const std::optional<QByteArray> listed = fetch(*s, QStringLiteral("ws"), QStringLiteral("sources/notes.txt"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, QByteArray("kept source"));
    EXPECT_FALSE(fetch(*s, QStringLiteral("ws"), QStringLiteral("sources/none.txt")));
}

} // namespace
} // namespace zelvora::test
