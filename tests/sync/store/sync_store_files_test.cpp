/*
 * Checks how a store treats files: it keeps a list of the files it still lacks, ordered and capped
 * for the next fetch, and it turns a kind and a name into a path to serve, or refuses. Each test
 * builds its own device with makeStoreSide, so tests share no rows or folders. The serving tests
 * write files and links to disk before they ask servePath, since its answer depends on what exists
 * and on where links end. A refusal is an empty optional, which the table test reads as an empty
 * string.
 */
#include "sync/store/sync_store_fixture.h"

#include "services/library/media_file_kinds.h"

#include <QFileInfo>

namespace zelvora::test {
namespace {

// Follows links, so both sides of a comparison name the real file. For a path that does not exist
// it gives an empty string, which would look like a refusal, so call it only after the file is
// written.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

TEST(SyncWantedFiles, PackagesComeFirstThenTheLeastTriedUntilTwentyTries) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("r.png"));
    a.store->addMissingFile(QStringLiteral("contact_photos"), QStringLiteral("p.jpg"));
    a.store->addMissingFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b.qpkg"));
    // One try each for the receipt and the package, none for the photo. By tries alone the photo
    // would lead, so the order expected below shows that the kind is weighed first.
    a.store->bumpFileTries(QStringLiteral("receipts"), QStringLiteral("r.png"));
    a.store->bumpFileTries(QStringLiteral("kqz_pkgs"), QStringLiteral("b.qpkg"));
    // Added again: keeps its row and its tries.
    a.store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("r.png"));
    using Wanted = QList<QPair<QString, QString>>;
    EXPECT_EQ(a.store->missingFiles(), Wanted({{QStringLiteral("kqz_pkgs"), QStringLiteral("b.qpkg")},
                                               {QStringLiteral("contact_photos"), QStringLiteral("p.jpg")},
                                               {QStringLiteral("receipts"), QStringLiteral("r.png")}}));
    // The earlier try plus these 19 makes 20, and the package leaves the list. Its row stays in
    // the table, which is why resetFileTries brings it back and the size below is 2.
    for (int i = 0; i < 19; ++i) a.store->bumpFileTries(QStringLiteral("kqz_pkgs"), QStringLiteral("b.qpkg"));
    a.store->dropMissingFile(QStringLiteral("contact_photos"), QStringLiteral("p.jpg"));
    EXPECT_EQ(a.store->missingFiles(), Wanted({{QStringLiteral("receipts"), QStringLiteral("r.png")}}));
    a.store->resetFileTries();
    EXPECT_EQ(a.store->missingFiles().size(), 2);
    EXPECT_EQ(a.count(QStringLiteral("SELECT MAX(tries) FROM sync_files_missing")), 0);

    // With the two rows kept from above, 52 files are now wanted, and one call hands out 40 of
    // them.
    for (int i = 0; i < 50; ++i) a.store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("n%1").arg(i));
    EXPECT_EQ(a.store->missingFiles().size(), 40);
}

TEST(SyncWantedFiles, TheMediaSyncRecordsWantedFilesThroughTheBoundStore) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    MediaSync::setStore(a.store);
    ASSERT_TRUE(MediaSync::store());
    MediaSync::store()->addMissingFile(QStringLiteral("docs"), QStringLiteral("Sub|a.pdf"));
    // The binding is made through a static call and is not tied to this test's device, so it is
    // undone before the device goes away.
    MediaSync::setStore(nullptr);
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing WHERE kind = 'docs' AND name = 'Sub|a.pdf'")), 1);
}

TEST(SyncServe, OnlyPlainNamesInsideTheKindsFolderAreServed) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    const QString photos = a.filesOf(QStringLiteral("contact_photos"));
    writeFile(photos + QStringLiteral("/me.jpg"));
    // Qt reads a path that starts with a colon as a resource path. Joined to the folder, the name
    // has to be found as an ordinary file.
    writeFile(photos + QStringLiteral("/:colon.jpg"));
    writeFile(a.folder + QStringLiteral("/outside.jpg"));
    writeFile(photos + QStringLiteral("/sub/deep.jpg"));
    QDir().mkpath(photos + QStringLiteral("/folder.jpg"));
    // Both link names are plain, so only the place a link resolves to tells them apart: escape.jpg
    // ends outside the photo folder and is refused, alias.jpg ends inside and is served under its
    // target's path.
    ASSERT_TRUE(QFile::link(a.folder + QStringLiteral("/outside.jpg"), photos + QStringLiteral("/escape.jpg")));
    ASSERT_TRUE(QFile::link(photos + QStringLiteral("/me.jpg"), photos + QStringLiteral("/alias.jpg")));
    ASSERT_TRUE(QFile::link(a.folder, photos + QStringLiteral("/up")));
    struct Case {
        const char* kind;
        const char* name;
        QString served;
    };
    // Built after the files and links exist, because canonical needs them. The last two rows
    // differ: "nowhere" is a kind the store cannot resolve, while "receipts" is a known kind whose
    // folder has no me.jpg.
    const Case cases[] = {
        {"contact_photos", "me.jpg", canonical(photos + QStringLiteral("/me.jpg"))},
        {"contact_photos", "alias.jpg", canonical(photos + QStringLiteral("/me.jpg"))},
        {"contact_photos", ":colon.jpg", canonical(photos + QStringLiteral("/:colon.jpg"))},
        {"contact_photos", "escape.jpg", QString()},
        {"contact_photos", "folder.jpg", QString()},
        {"contact_photos", "absent.jpg", QString()},
        {"contact_photos", "sub/deep.jpg", QString()},
        {"contact_photos", "up/outside.jpg", QString()},
        {"contact_photos", "sub\\deep.jpg", QString()},
        {"contact_photos", "..", QString()},
        {"contact_photos", ".", QString()},
        {"contact_photos", "", QString()},
        {"contact_photos", "/", QString()},
        {"nowhere", "me.jpg", QString()},
        {"receipts", "me.jpg", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.store->servePath(QString::fromLatin1(c.kind), QString::fromLatin1(c.name)).value_or(QString()), c.served)
            << c.kind << " " << c.name;
}

TEST(SyncServe, AFileASyncedRowNamesIsFoundWhereItLiesInsideTheFolder) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    const QString receipts = a.filesOf(QStringLiteral("receipts"));
    writeFile(receipts + QStringLiteral("/2024/march.png"));
    writeFile(a.folder + QStringLiteral("/elsewhere/april.png"));
    writeFile(receipts + QStringLiteral("/april.png.bak"));
    // The row names both files by full path, but servePath gets only the bare name. march.png lies
    // one folder down, so joining the receipts folder and the name would miss it.
    a.sql().exec(QStringLiteral("INSERT INTO finance_entries (id, receipts_json) VALUES ('f', ?)"),
                 {QStringLiteral("[\"%1\",\"%2\"]").arg(receipts + QStringLiteral("/2024/march.png"),
                                                       a.folder + QStringLiteral("/elsewhere/april.png"))});
    EXPECT_EQ(a.store->servePath(QStringLiteral("receipts"), QStringLiteral("march.png")).value_or(QString()),
              canonical(receipts + QStringLiteral("/2024/march.png")));
    // Named by a row, but outside the receipts folder.
    EXPECT_FALSE(a.store->servePath(QStringLiteral("receipts"), QStringLiteral("april.png")));
    // "pril.png" is the tail of a path in the row. The whole file name has to match, not just the
    // end of the text.
    EXPECT_FALSE(a.store->servePath(QStringLiteral("receipts"), QStringLiteral("pril.png")));
}

TEST(SyncServe, MediaNamesMayNameSubFolders) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    const QString docs = a.filesOf(QStringLiteral("docs"));
    writeFile(docs + QStringLiteral("/Sub/a.pdf"));
    // Here the bar is part of the file's name on disk, so the file is found only if the name is
    // left unsplit.
    writeFile(a.filesOf(QStringLiteral("pil")) + QStringLiteral("/Sub|b.jpg"));
    EXPECT_EQ(a.store->servePath(QStringLiteral("docs"), QStringLiteral("Sub|a.pdf")).value_or(QString()),
              canonical(docs + QStringLiteral("/Sub/a.pdf")));
    // Split at the bars this reads Sub/../../x, which climbs out of docs.
    EXPECT_FALSE(a.store->servePath(QStringLiteral("docs"), QStringLiteral("Sub|..|..|x")));
    // Only "docs" and "pilgrim" split names.
    EXPECT_TRUE(a.store->servePath(QStringLiteral("pil"), QStringLiteral("Sub|b.jpg")));
}

TEST(SyncServe, SafeNames) {
    // Dots are refused only as the whole name, so "..a" passes. The bar passes too, since
    // splitting depends on the kind and not on this check. A zero character would end the name
    // early wherever it is handed on as a C string.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("a.jpg"), true},    {QStringLiteral("..a"), true},    {QStringLiteral("a|b"), true},
        {QString(), false},                 {QStringLiteral("."), false},     {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},     {QStringLiteral("a\\b"), false},  {QStringLiteral("a") + QChar(0), false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(syncSafeFileName(name), safe) << name.toStdString();
}

} // namespace
} // namespace zelvora::test
