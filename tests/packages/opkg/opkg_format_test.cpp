/*
 * Checks the parts of the package format that need no merge: packing analysis items into a note
 * and taking them out, choosing the sender's identity, and reading the manifest out of an archive.
 * The note tests work on plain values, while the identity and read tests borrow the shared fixture
 * for its database, settings and file paths. Bad archives are expected to give an empty result
 * from the reader and a translated error from the import, with the database left as it was.
 */
#include "packages/opkg/opkg_fixture.h"

#include "util/state_error.h"

#include <QRegularExpression>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {


// A note holds the human's text, a separator and a JSON list of items. The test follows it through
// splitting, repacking and the export row, and ends by putting the exported parts back together.
TEST(OpkgNote, SplitPackAndExportRow) {
    struct Split {
        QString note;
        QString human;
        int items;
    };
    // In the first case the list has two elements but just one object, so the number 3 is dropped
    // and one item remains. Text after the separator that is not a JSON list gives no items, yet
    // the human part is still cut at the separator. A note that begins with the separator has an
    // empty human part.
    for (const Split& c : std::vector<Split>{
             {QStringLiteral("fix") + kSep + QStringLiteral(R"([{"a":1},3])"), QStringLiteral("fix"), 1},
             {QStringLiteral("fix") + kSep + QStringLiteral("not json"), QStringLiteral("fix"), 0},
             {QStringLiteral("fix") + kSep + QStringLiteral(R"({"a":1})"), QStringLiteral("fix"), 0},
             {QStringLiteral("plain note"), QStringLiteral("plain note"), 0},
             {kSep + QStringLiteral(R"([{"a":1},{"b":2}])"), QString(), 2},
         }) {
        const auto [human, items] = revSplitNote(c.note);
        EXPECT_EQ(human, c.human) << c.note.toStdString();
        EXPECT_EQ(int(items.size()), c.items) << c.note.toStdString();
    }

    const QString withItems = QStringLiteral("keep") + kSep + QStringLiteral(R"([{"old":1}])");
    EXPECT_EQ(revPackNote(withItems, Json::array({Json{{"new", 2}}})),
              QStringLiteral("keep") + kSep + QStringLiteral(R"([{"new":2}])"))
        << "new items replace the old ones";
    // An empty list or a value that is not a list means no new items, so the note keeps the ones
    // it has instead of losing them.
    EXPECT_EQ(revPackNote(withItems, Json::array()), withItems);
    EXPECT_EQ(revPackNote(withItems, Json("text")), withItems);
    EXPECT_EQ(revPackNote(QStringLiteral("n"), Json::array({Json{{"x", 1}}})), QStringLiteral("n") + kSep + QStringLiteral(R"([{"x":1}])"));

    // On export the items move out of the note into a field of their own, and the note is left
    // with the human part, here "keep".
    const Json row{{"sid", "s1"}, {"note", JsonText::str(withItems)}};
    const Json out = revExportRow(row);
    EXPECT_EQ(out["note"], "keep");
    EXPECT_EQ(out["rationale"], Json::array({Json{{"old", 1}}}));
    // Json is the ordered variant, which keeps insertion order; with sorted keys "note" would come
    // first and this check would fail.
    EXPECT_EQ(out.items().begin().key(), "sid");
    EXPECT_EQ(std::prev(out.end()).key(), "rationale") << "rationale comes last";
    // A note without items leaves the row untouched, without even an empty rationale field.
    const Json plain{{"sid", "s2"}, {"note", "just words"}};
    EXPECT_EQ(revExportRow(plain), plain);
    // A note travels unchanged through export and import.
    EXPECT_EQ(revPackNote(QString::fromStdString(out["note"].get<std::string>()), out["rationale"]), withItems);
}

using OpkgIdentity = OpkgFixture;

// The sources are filled in from the lowest rank to the highest, so each step shows the new one
// taking over while the lower ones are still set.
TEST_F(OpkgIdentity, SettingsFirstThenSyncAuthorThenAnIdOfItsOwn) {
    // Nothing configured: an id of its own, kept for good.
    use(0);
    // The sync metadata is written further down, so its tables are installed up front.
    KqzBridge::install(database());
    const auto [made, name] = bookOpkgService().identity(database());
    // An "o" followed by twelve characters from an alphabet that leaves out l, o, 0 and 1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^o[abcdefghijkmnpqrstuvwxyz23456789]{12}$")).match(made).hasMatch())
        << made.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(" · Zelvora")));
    // The second call has to return the stored id; a fresh random one would make the same user
    // look like someone new in each package.
    EXPECT_EQ(bookOpkgService().identity(database()).first, made);

    // The spaces around the id are trimmed, and the empty name falls back to the id, so both
    // halves come out as "devauthor".
    KqzBridge::setMeta(database(), QStringLiteral("author"), QStringLiteral(" devauthor "));
    KqzBridge::setMeta(database(), QStringLiteral("author_name"), QStringLiteral(""));
    EXPECT_EQ(bookOpkgService().identity(database()),
              std::make_pair(QStringLiteral("devauthor"), QStringLiteral("devauthor")));

    // The sync author is still set at this point, so the result shows that the settings outrank
    // it.
    use(0, QStringLiteral("alice"));
    EXPECT_EQ(bookOpkgService().identity(database()),
              std::make_pair(QStringLiteral("alice"), QStringLiteral("alice N")));
    Preferences::instance().setString(QStringLiteral("userName"), QStringLiteral("  "));
    appSettings().load();
    EXPECT_EQ(bookOpkgService().identity(database()).second, QStringLiteral("alice")) << "a blank name gives the id";
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT v FROM opkg_meta WHERE k = 'author'")).toString(), made)
        << "the settings and sync metadata do not replace the kept id";

    struct Host {
        QString host;
        QString name;
    };
    // The name is the part of the host before the first dot. With ".lan" that part is empty, just
    // as with an empty host, and "PC" takes its place.
    for (const Host& h : std::vector<Host>{{QStringLiteral("desk.example.org"), QStringLiteral("desk · Zelvora")},
                                           {QStringLiteral("laptop"), QStringLiteral("laptop · Zelvora")},
                                           {QString(), QStringLiteral("PC · Zelvora")},
                                           {QStringLiteral(".lan"), QStringLiteral("PC · Zelvora")}})
        EXPECT_EQ(BookOpkgService::_hostDisplayName(h.host), h.name) << h.host.toStdString();
}

using OpkgRead = OpkgFixture;

// Two archives hold the same two manifests in opposite order, and the kind that comes back tells
// which one was read.
TEST_F(OpkgRead, TheFirstManifestInArchiveOrderAndNothingElse) {
    const QByteArray updates = R"({"opkg":{"kind":"updates"}})";
    const QByteArray book = R"({"book":{"titleKo":"책"}})";
    const QString both = file(QStringLiteral("both.qrvpkg"));
    // The directory entry is passed over, and x/book_package.json counts although it lies in a
    // folder, because the last part of the path decides. It stands before book_opkg.json, so the
    // kind is "book".
    writeZip(both, {{QStringLiteral("dir/"), QByteArray()},
                    {QStringLiteral("x/book_package.json"), book},
                    {QStringLiteral("book_opkg.json"), updates}});
    EXPECT_EQ(BookOpkgService::kindOf(manifestOf(both)), QStringLiteral("book"));
    const QString other = file(QStringLiteral("other.qrvpkg"));
    writeZip(other, {{QStringLiteral("book_opkg.json"), updates}, {QStringLiteral("book_package.json"), book}});
    EXPECT_EQ(BookOpkgService::kindOf(manifestOf(other)), QStringLiteral("updates"));
    // A manifest without a kind counts as a book, while an unknown kind is handed on as it is and
    // not replaced.
    EXPECT_EQ(BookOpkgService::kindOf(Json{{"opkg", Json::object()}}), QStringLiteral("book"));
    EXPECT_EQ(BookOpkgService::kindOf(Json{{"opkg", {{"kind", "weird"}}}}), QStringLiteral("weird"));

    struct Bad {
        const char* name;
        ZipEntries entries;
    };
    // 5000 opening brackets, none closed: the reader has to report no manifest for it without
    // running out of stack.
    QByteArray deep;
    for (int i = 0; i < 5000; ++i) deep += '[';
    // Each archive is a valid zip, so the failure lies in its content: no entry with a manifest
    // name, JSON that breaks off, a list at the top level, the bytes FF FE, which cannot occur in
    // UTF-8, and the run of brackets.
    const std::vector<Bad> bad = {
        {"no manifest", {{QStringLiteral("readme.txt"), QByteArray("x")}}},
        {"bad json", {{QStringLiteral("book_opkg.json"), QByteArray("{\"opkg\":")}}},
        {"not an object", {{QStringLiteral("book_opkg.json"), QByteArray("[1,2]")}}},
        {"bad utf-8", {{QStringLiteral("book_opkg.json"), QByteArray("{\"a\":\"\xff\xfe\"}")}}},
        {"deep nesting", {{QStringLiteral("book_opkg.json"), deep}}},
    };
    for (const Bad& b : bad) {
        const QString path = file(QString::fromLatin1(b.name) + QStringLiteral(".qrvpkg"));
        writeZip(path, b.entries);
        EXPECT_FALSE(BookOpkgService::readManifest(path).has_value()) << b.name;
    }
    // A file that is no archive and a path that does not exist give the same empty result as a bad
    // manifest, not an exception.
    const QString notZip = file(QStringLiteral("plain.qrvpkg"));
    writeFileBytes(notZip, "just some bytes");
    EXPECT_FALSE(BookOpkgService::readManifest(notZip).has_value());
    EXPECT_FALSE(BookOpkgService::readManifest(file(QStringLiteral("missing.qrvpkg"))).has_value());
}

TEST_F(OpkgRead, AnOversizeManifestIsRefusedWhileInflating) {
    // A few hundred kilobytes on disk that inflate past what a manifest may hold.
    const QString path = file(QStringLiteral("bomb.qrvpkg"));
    // Python streams 130 chunks of 1 MiB into the entry, so the test process does not have to hold
    // the 136 million bytes itself. The content is valid JSON, which leaves its size as the reason
    // for the refusal.
    runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("book_opkg.json", "w") as f:
        f.write(b'{"pad":"')
        chunk = b"a" * (1 << 20)
        for _ in range(130):
            f.write(chunk)
        f.write(b'"}')
)"),
              {path});
    // Confirms that the archive is small on disk, so its file size alone does not give away what
    // it inflates to.
    EXPECT_LT(QFileInfo(path).size(), 4 * 1024 * 1024);
    use(0, QStringLiteral("alice"));
    // The comma operator runs _ensure() first; dump() reads the package tables and needs them to
    // exist.
    const QStringList before = (bookOpkgService()._ensure(database()), dump());
    EXPECT_FALSE(BookOpkgService::readManifest(path).has_value());
    try {
        importOpkg(path);
        // Reached only if the import returns normally, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "an oversize package was taken";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("opkgNotOpkg")));
    }
    EXPECT_EQ(dump(), before);
}

} // namespace
} // namespace zelvora::test
