/*
 * Follows contact packs through their whole life: they are named, recognised, written from the
 * store, read back into a temporary folder and merged into the store again. The tests go through
 * the fixture's exportPack, readPack and put, then compare the archive's entries, the store and
 * the files on disk. A read hands over a folder that lives until dispose(), so the contacts have
 * to be put before that call while their pictures still exist. Damaged and hostile archives come
 * from named fixtures; a refused read must surface as a StateError and leave store and folders
 * unchanged.
 */
#include "contact_packs_fixture.h"

#include "services/contacts/mgt_packs.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

namespace zelvora::test {
namespace {

using PackService = PackFixture;
using Json = nlohmann::ordered_json;

// Pure text rules, checked without the fixture. Outer whitespace is trimmed and an inner run of it
// gives one underscore, while forbidden characters give one each: in the fifth row the six
// characters between z and w become six underscores. The wide space U+3000 counts as whitespace
// too.
TEST(MgtPackNames, SafeNameAndKindByName) {
    const struct {
        const char* in;
        const char* out;
    } names[] = {
        {"Tavir_Contacts", "Tavir_Contacts"}, {"   ", "Tavir"}, {"", "Tavir"}, {"a/b c", "a_b_c"},
        {" x\\y:z*?\"<>|w ", "x_y_z______w"}, {"tab\tand  spaces", "tab_and_spaces"}, {"줄\u3000바꿈", "줄_바꿈"},
    };
    for (const auto& n : names) EXPECT_EQ(MgtPacks::safeName(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;
    // The cut is at 60 characters, so 70 letters lose their last ten.
    EXPECT_EQ(MgtPacks::safeName(QString(70, u'k')), QString(60, u'k'));

    // The marker may follow a dot or an underscore in any letter case, and a short suffix may come
    // after it: .zip and .bak1 pass, .toolongext does not. It must stand in the last part of the
    // path, so a folder called a.qrvcpkg does not turn other.txt into a pack.
    const struct {
        const char* name;
        bool pack;
    } kinds[] = {
        {"a.qrvcpkg", true},          {"/x/y/A.QRVCPKG", true},        {"a.qrvcpkg.zip", true},
        {"a.conimpkg.bak1", true},    {"x_qrvcpkg.zip", true},         {"C:\\in\\x_CONIMPKG.ZIP", true},
        {"a.qrvcpkg.toolongext", false}, {"a.zip", false},             {"qrvcpkg", false},
        {"a.qrvpkg", false},          {"a.qrvcpkg/other.txt", false},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(MgtPacks::kindByName(QString::fromUtf8(k.name)).has_value(), k.pack) << k.name;
    EXPECT_EQ(mgtPackKindText(MgtPackKind::contacts), QStringLiteral("MgtPackKind.contacts"));
}

TEST_F(PackService, KindOfReadsTheHeadAndNeverTakesABoxForAPack) {
    const QString valid = fixturePack(QStringLiteral("valid"));
    const QString box = fixturePack(QStringLiteral("box"));
    const struct {
        QString path;
        bool pack;
    } cases[] = {
        {valid, true},                                                                 // head kind "qrvcpkg"
        {fixturePack(QStringLiteral("neither"), QStringLiteral("noext")), true},      // no extension, head
        {fixturePack(QStringLiteral("contacts_object")), false},                      // .zip without a head
        {fixturePack(QStringLiteral("head_array")), false},                           // head that is no object
        {fixturePack(QStringLiteral("not_zip"), QStringLiteral("x.zip")), false},
        {fixturePack(QStringLiteral("valid"), QStringLiteral("pack.bin")), false},    // other extension
        {fixturePack(QStringLiteral("valid"), QStringLiteral("p.qrvcpkg")), true},
        {fixturePack(QStringLiteral("box"), QStringLiteral("events.qrvcpkg")), false}, // a box by its name
        {box, false},
        {fixturePack(QStringLiteral("box_nested"), QStringLiteral("nested.qrvcpkg")), false},
        {fixturePack(QStringLiteral("box_with_pack_head")), false},
        {path(QStringLiteral("missing.qrvcpkg")), true},                              // by name alone
        {path(QStringLiteral("missing.zip")), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MgtPacks::kindOf(c.path).has_value(), c.pack) << c.path.toStdString();
}

// The three contacts cover the picture cases: Ari has a photo and a card, Bora names a photo that
// is not on disk, and Cho has a photo without an extension. The archive's entries, its head, its
// JSON list and its vCard are then checked against the same three.
TEST_F(PackService, ExportWritesEntriesInOrderWithHeadAndGroups) {
    // The explicit length counts three raw bytes and five letters. The first two bytes are not
    // valid UTF-8, so a detour through text on the way into the archive would change them and fail
    // the comparison further down.
    const QString photo = writeFile(QStringLiteral("in/a.jpg"), QByteArray("\xff\xd8\x01photo", 8));
    const QString card = writeFile(QStringLiteral("in/card.png"), "card-bytes");
    const QString bare = writeFile(QStringLiteral("in/noext"), "bare");
    Contact a = person(QStringLiteral("Ari"), QStringLiteral("010-1111-2222"));
    a.id = QStringLiteral("ct-a");
    a.photoPath = photo;
    a.cardPath = card;
    a.country = QStringLiteral("KR");
    ContactAddress seoul;
    seoul.city = QStringLiteral("Seoul");
    a.addresses << seoul;
    Contact b = person(QStringLiteral("Bora"));
    b.id = QStringLiteral("ct-b");
    // This file is never written. The export has to go on without it, which is why the head counts
    // three files although four paths are set.
    b.photoPath = path(QStringLiteral("in/gone.jpg"));
    Contact c = person(QStringLiteral("Cho"));
    c.id = QStringLiteral("ct-c");
    c.photoPath = bare;
    store().insertContactsBulk({a, b, c});
    // The returned map leads from group name to group id, and the ids are what addMembersBulk
    // takes as keys. The second argument comes back as "f" beside the name in the exported list.
    const QMap<QString, QString> g = store().ensureGroups({QStringLiteral("Choir")}, {});
    const QMap<QString, QString> k = store().ensureGroups({QStringLiteral("Korea")}, QStringLiteral("country"));
    store().addMembersBulk({{g.value(QStringLiteral("Choir")), {QStringLiteral("ct-a")}},
                            {k.value(QStringLiteral("Korea")), {QStringLiteral("ct-a")}}});

    // No group filter, so all three contacts go out. Their order matters here, because list[0] to
    // list[2] are read below as Ari, Bora and Cho.
    const QString pack = exportPack(store().contactsForGroup(std::nullopt));
    EXPECT_EQ(QFileInfo(pack).fileName(), QStringLiteral("Tavir_Contacts.qrvcpkg"));
    EXPECT_TRUE(QFileInfo(pack).path().startsWith(privateTempFolder() + QStringLiteral("/mgtpack")));
    // Compared as an ordered list: the pictures come first, contact by contact with the photo
    // before the card, then the head, the JSON list and the vCard. Bora adds no entry, and Cho's
    // photo keeps its missing extension.
    EXPECT_EQ(zipFileEntryNames(pack),
              (QStringList{"files/ct-a_photo.jpg", "files/ct-a_card.png", "files/ct-c_photo", "mgtpack.json", "contacts.json",
                           "contacts.vcf"}));
    ZipReader zip(pack);
    EXPECT_EQ(zip.read(*zip.indexOf(QStringLiteral("files/ct-a_photo.jpg")), 100), readAll(photo));

    const Json head = entryJson(pack, QStringLiteral("mgtpack.json"));
    // ordered_json keeps the keys as they stand in the entry, so this checks the order written.
    // The default nlohmann::json would sort them and hide a change.
    QStringList keys;
    for (const auto& [key, v] : head.items()) keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList{"kind", "ver", "app", "tier", "device", "created", "contacts", "accounts", "files"}));
    EXPECT_EQ(head["kind"], "qrvcpkg");
    // Fixed to the platform the test runs on; on another system this expectation would have to
    // change.
    EXPECT_EQ(head["device"], "linux");
    EXPECT_EQ(head["contacts"], 3);
    // Counts the picture entries only, two from Ari and one from Cho, not the head, the list or
    // the vCard.
    EXPECT_EQ(head["files"], 3);
    // Milliseconds are required and the pattern ends right after them, so a trailing Z or a zone
    // offset would fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(QString::fromStdString(head["created"].get<std::string>()))
                    .hasMatch());

    const Json list = entryJson(pack, QStringLiteral("contacts.json"));
    // An assertion rather than an expectation, since the indexes below need all three elements.
    ASSERT_EQ(list.size(), 3u);
    const Json& ja = list[0];
    EXPECT_EQ(ja["photo"], "files/ct-a_photo.jpg");
    EXPECT_EQ(ja["card"], "files/ct-a_card.png");
    EXPECT_EQ(ja["country"], "KR");
    EXPECT_EQ(ja["groups"], Json::parse(R"([{"n":"Choir","f":""},{"n":"Korea","f":"country"}])"));
    // The key has to be missing altogether; an empty text under "photo" would fail here.
    EXPECT_FALSE(list[1].contains("photo")) << "a photo that is gone is left out";
    EXPECT_EQ(list[2]["photo"], "files/ct-c_photo");
    // Picture paths belong to the exporting machine and travel as entry names instead, so the
    // parsed contact has none. The two timestamps are left out of the comparison as well. Whatever
    // else Contact compares must survive, including an address with nothing but a city.
    Contact expectA = a;
    expectA.photoPath.clear();
    expectA.cardPath.clear();
    expectA.createdAt.reset();
    expectA.updatedAt.reset();
    EXPECT_EQ(mgtContactFromJson(ja), expectA) << "every field goes out and comes back";
    const QByteArray vcf = zip.read(*zip.indexOf(QStringLiteral("contacts.vcf")), 1 << 20);
    // The vCard repeats the contacts of the JSON list, so a reader that knows only vCards still
    // gets all three.
    EXPECT_EQ(VcfService::instance().parseString(QString::fromUtf8(vcf)).size(), 3);

    // A second opinion from a foreign tool: unzip -t checks every entry against its stored
    // checksum, which the project's own ZipReader could miss if it shared a mistake with the
    // writer. The unzip program has to be on the PATH.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), pack});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

    // The 60 character cut applies to the name before the extension is added, so the first file
    // name is 68 characters long.
    const struct {
        QString name;
        QString file;
    } names[] = {{QString(70, u'n'), QString(60, u'n') + QStringLiteral(".qrvcpkg")},
                 {QStringLiteral("   "), QStringLiteral("Tavir.qrvcpkg")},
                 {QStringLiteral("a/b c"), QStringLiteral("a_b_c.qrvcpkg")}};
    for (const auto& n : names) EXPECT_EQ(QFileInfo(exportPack({b}, n.name)).fileName(), n.file) << n.name.toStdString();
}

// Two targets that cannot be written: one is occupied by a folder, the other lies in a folder that
// does not exist. Beside them an earlier pack must stay byte for byte the same.
TEST_F(PackService, AFailedExportLeavesNoPackAndAnEarlierOneWhole) {
    const QString earlier = path(QStringLiteral("out/keep.qrvcpkg"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("out"))));
    const QString first = exportPack({person(QStringLiteral("One"))}, {}, earlier);
    ASSERT_EQ(first, earlier);
    const QByteArray before = readAll(earlier);
    // A folder where the pack should go: the finished archive cannot be renamed over it.
    const QString blocked = path(QStringLiteral("out/blocked.qrvcpkg"));
    // The inner folder keeps the target from being empty, so it cannot simply give way to a file
    // as an empty folder might.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    const QString missing = path(QStringLiteral("nowhere/at/all.qrvcpkg"));
    for (const QString& target : {blocked, missing}) {
        EXPECT_THROW(exportPack({person(QStringLiteral("Two"))}, {}, target), StateError) << target.toStdString();
    }
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // Hidden is part of the filter so that a temporary file with a leading dot would be found too.
    // The blocked target is a folder and does not show up under Files.
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.qrvcpkg"})
        << "no partial pack beside the target";
    // The export must not create missing parent folders, not even when it fails afterwards.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere"))));
    EXPECT_EQ(readAll(earlier), before);
}

// Exports in one workspace and imports in a second, empty one, so that whatever is found at the
// end can only have come out of the pack.
TEST_F(PackService, ARoundTripCarriesContactsGroupsAndPictures) {
    // The capital extension is deliberate input: the copy's name is expected to keep it as .JPG.
    const QString photo = writeFile(QStringLiteral("in/face.JPG"), "face");
    Contact a = person(QStringLiteral("Ari"), QStringLiteral("010-1111-2222"), QStringLiteral("ari@example.org"));
    a.id = QStringLiteral("ct-a");
    a.photoPath = photo;
    // Text outside ASCII and a line break have to pass through the JSON unchanged.
    a.note = QStringLiteral("줄 하나\n둘");
    store().insertContactsBulk({a, person(QStringLiteral("Bora"), QStringLiteral("010-3333-4444"))});
    const QMap<QString, QString> g = store().ensureGroups({QStringLiteral("Choir")}, {});
    store().addMembersBulk({{g.first(), {QStringLiteral("ct-a")}}});
    const QString pack = exportPack(store().contacts());

    DatabaseWorkspaceService::instance().openWorkspace(second.id());
    // The reload makes the store show the second workspace. The assertion after it guards the rest
    // of the test, since a contact left over from the first would make the import look successful.
    store().reload();
    ASSERT_TRUE(store().contacts().isEmpty());
    MgtPackData data = readPack(pack);
    EXPECT_EQ(data.info.device, QStringLiteral("linux"));
    EXPECT_TRUE(QFileInfo(data.folder).path() == privateTempFolder());
    // QFileDevice permissions are hexadecimal flags, not octal modes: 0x0070 covers the group and
    // 0x0007 everybody else. Neither may hold a single bit.
    EXPECT_EQ(QFileInfo(data.folder).permissions() & 0x0077, 0) << "only the owner may look inside";
    ASSERT_EQ(data.contacts.size(), 2);
    const MgtPutResult r = put(data.contacts, false);
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(r.skipped, 0);
    // Kept apart from data because the path is needed once dispose() has run.
    const QString folder = data.folder;
    data.dispose();
    EXPECT_FALSE(QFileInfo::exists(folder));

    const auto it = std::find_if(store().contacts().begin(), store().contacts().end(),
                                 [](const Contact& c) { return c.id == QStringLiteral("ct-a"); });
    ASSERT_NE(it, store().contacts().end());
    EXPECT_EQ(it->note, a.note);
    EXPECT_EQ(it->emails, a.emails);
    // The stored path must point into the documents folder and not into the pack's folder, which
    // is gone by now. Reading the bytes below therefore proves that put() made a copy.
    EXPECT_EQ(QFileInfo(it->photoPath).dir().path(), QDir(StandardFolders::documents()).filePath(QStringLiteral("ContactPhotos")));
    // The copy is named after the contact's id, followed by thirteen digits and the extension from
    // the pack.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ct-a-\\d{13}\\.JPG$")).match(QFileInfo(it->photoPath).fileName()).hasMatch())
        << it->photoPath.toStdString();
    EXPECT_EQ(readAll(it->photoPath), "face");
    ASSERT_EQ(store().groups().size(), 1);
    // The second workspace had no groups, so this one was made by the import, and the membership
    // has to use the id it got there.
    EXPECT_EQ(store().groupsOf(QStringLiteral("ct-a")), QSet<QString>{store().groups().first().id});
}

// Goes down the sources a read can use: the vCard serves when there is no JSON list, a pack with
// neither gives no contacts and no error, and an archive without entries is refused.
TEST_F(PackService, ReadsTheVCardOrNothingAndRefusesAnEmptyArchive) {
    MgtPackData vcf = readPack(fixturePack(QStringLiteral("vcf_only")));
    ASSERT_EQ(vcf.contacts.size(), 2);
    EXPECT_EQ(vcf.contacts[0].contact.displayName, QStringLiteral("Mina Seo"));
    // QList::value gives a default phone when the list is empty, so a missing number shows up as a
    // failed comparison and not as an access out of range.
    EXPECT_EQ(vcf.contacts[0].contact.phones.value(0).value, QStringLiteral("010-2222-3333"));
    EXPECT_TRUE(vcf.contacts[0].groups.isEmpty());
    EXPECT_TRUE(vcf.contacts[1].photoFile.isEmpty());
    // The head is still read when the contacts come from the vCard.
    EXPECT_EQ(vcf.info.created, QStringLiteral("2026-03-05T14:07:09.123"));
    vcf.dispose();

    MgtPackData neither = readPack(fixturePack(QStringLiteral("neither")));
    // Having no contacts is a valid result, unlike the empty archive at the end of this test,
    // which throws.
    EXPECT_TRUE(neither.contacts.isEmpty());
    neither.dispose();

    MgtPackData broken = readPack(fixturePack(QStringLiteral("broken_vcf")));
    // Only the upper bound is fixed, because either dropping or keeping the damaged card is
    // acceptable.
    EXPECT_LE(broken.contacts.size(), 1) << "a broken card gives what it can, never a crash";
    broken.dispose();

    MgtPackData twice = readPack(fixturePack(QStringLiteral("duplicate_names")));
    ASSERT_EQ(twice.contacts.size(), 1);
    EXPECT_EQ(twice.contacts[0].contact.id, QStringLiteral("ct-pack-1")) << "the first of two entries of one name";
    twice.dispose();

    try {
        // Has to throw; the line after it records a failure if it does not. Only StateError is
        // caught, so another exception type would fail the test as well.
        readPack(fixturePack(QStringLiteral("empty")));
        ADD_FAILURE() << "an empty archive was read";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no zip entries"));
    }
}

TEST_F(PackService, EntriesThatLeadOutOrAreLinksAreNeverFollowed) {
    // A read unpacks into a folder directly below the private temp folder. An entry that climbs
    // one level would land in that temp folder and one that climbs two would land here, so both
    // places are searched.
    const QString outer = QFileInfo(privateTempFolder()).path();
    MgtPackData out = readPack(fixturePack(QStringLiteral("outside_names")));
    ASSERT_EQ(out.contacts.size(), 1);
    EXPECT_TRUE(out.contacts[0].photoFile.isEmpty());
    EXPECT_TRUE(out.contacts[0].cardFile.isEmpty());
    for (const QString& p : {privateTempFolder() + QStringLiteral("/escaped.txt"), outer + QStringLiteral("/escaped2.txt"),
                             QStringLiteral("/abs_escaped.txt"), privateTempFolder() + QStringLiteral("/escaped2.txt")})
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    out.dispose();

    MgtPackData links = readPack(fixturePack(QStringLiteral("links")));
    ASSERT_EQ(links.contacts.size(), 1);
    EXPECT_TRUE(links.contacts[0].photoFile.isEmpty()) << "a link entry is no photo";
    // Had the link entry been created as "files", later entries below that name would have been
    // written through it. So the folder must be a real one, after_link.txt must lie inside it, and
    // nothing may appear under /tmp.
    const QFileInfo files(links.folder + QStringLiteral("/files"));
    EXPECT_TRUE(files.isDir() && !files.isSymLink());
    EXPECT_TRUE(QFileInfo(links.folder + QStringLiteral("/files/after_link.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/after_link.txt")));
    links.dispose();
}

// Each archive breaks one rule, and the error text has to name that rule. The kept contact and
// group give storeText() something to lose if a refused read were to touch the store.
TEST_F(PackService, BadPacksFailTheReadAndLeaveStoreAndFilesAsTheyWere) {
    store().insertContactsBulk({person(QStringLiteral("Kept"), QStringLiteral("010-9999-0000"))});
    store().ensureGroups({QStringLiteral("Kept group")}, {});
    // Each set of limits starts from the normal ones and lowers a single value, so a refusal can
    // be traced to it: 1 MiB for an entry, one entry for the archive, or 2 MiB for the total.
    ZipLimits small = MgtDataPackService::packLimits();
    small.maxEntryBytes = 1024 * 1024;
    ZipLimits fewEntries = MgtDataPackService::packLimits();
    fewEntries.maxEntries = 1;
    ZipLimits smallTotal = MgtDataPackService::packLimits();
    smallTotal.maxTotalBytes = 2 * 1024 * 1024;
    const struct {
        const char* kase;
        const char* error;
        ZipLimits limits;
    } cases[] = {
        {"not_zip", "", MgtDataPackService::packLimits()},
        {"empty", "no zip entries", MgtDataPackService::packLimits()},
        {"head_array", "mgtpack.json is not an object", MgtDataPackService::packLimits()},
        {"head_count_text", "\"contacts\" is not a number", MgtDataPackService::packLimits()},
        {"head_not_json", "mgtpack.json: ", MgtDataPackService::packLimits()},
        {"contacts_object", "contacts.json is not a list", MgtDataPackService::packLimits()},
        {"contacts_numbers", "contacts.json holds a value that is not an object", MgtDataPackService::packLimits()},
        {"field_number", "\"displayName\" is not a text", MgtDataPackService::packLimits()},
        {"phones_text", "\"phones\" is not a list", MgtDataPackService::packLimits()},
        {"phone_value_number", "\"value\" is not a text", MgtDataPackService::packLimits()},
        {"address_number", "an address field is not a text", MgtDataPackService::packLimits()},
        {"groups_text", "\"groups\" is not a list", MgtDataPackService::packLimits()},
        {"accounts_object", "accounts.json is not a list", MgtDataPackService::packLimits()},
        {"rows_list", "rows.json holds a value that is not an object", MgtDataPackService::packLimits()},
        {"huge", "", small},
        {"huge", "", smallTotal},
        {"valid", "too many entries", fewEntries},
    };
    // Taken once for all cases, so a change made by an early case keeps failing in the later ones
    // too.
    const QString storeBefore = storeText();
    for (const auto& c : cases) {
        const QString pack = fixturePack(QString::fromLatin1(c.kase));
        // Taken anew for each case and after fixturePack, so that nothing this call lays down is
        // blamed on the read.
        const QStringList filesBefore = filesLeft();
        try {
            MgtPackData data = readPack(pack, c.limits);
            // A pack that is read against expectation is still disposed, so the case reports the
            // missing error and not a leftover folder as well.
            data.dispose();
            ADD_FAILURE() << c.kase << " was read";
        } catch (const StateError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.kase;
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.error))) << c.kase << ": " << e.message().toStdString();
        }
        EXPECT_EQ(filesLeft(), filesBefore) << c.kase << ": a failed read leaves no folder";
        EXPECT_EQ(storeText(), storeBefore) << c.kase;
    }
}

// Ids and extensions from a pack become parts of file names. The copies must stay directly in
// ContactPhotos and ContactCards whatever the pack says.
TEST_F(PackService, HostileIdsAndExtensionsCopyOnlyIntoTheirFolders) {
    MgtPackData hostile = readPack(fixturePack(QStringLiteral("hostile_id")));
    ASSERT_EQ(hostile.contacts.size(), 1);
    ASSERT_FALSE(hostile.contacts[0].photoFile.isEmpty());
    put(hostile.contacts, false);
    hostile.dispose();
    ASSERT_EQ(store().contacts().size(), 1);
    const Contact stored = store().contacts().first();
    const QDir docs(StandardFolders::documents());
    EXPECT_EQ(QFileInfo(stored.photoPath).dir().path(), docs.filePath(QStringLiteral("ContactPhotos")));
    EXPECT_EQ(QFileInfo(stored.cardPath).dir().path(), docs.filePath(QStringLiteral("ContactCards")));
    // The dots of the id survive but no separator does, so the result is a single file name and
    // not a path.
    EXPECT_TRUE(QFileInfo(stored.photoPath).fileName().startsWith(QStringLiteral("....x-")));
    EXPECT_EQ(readAll(stored.photoPath), QByteArray("\xff\xd8hostile"));
    EXPECT_FALSE(QFileInfo::exists(docs.filePath(QStringLiteral("x"))));

    MgtPackData ext = readPack(fixturePack(QStringLiteral("hostile_ext")));
    put(ext.contacts, false);
    ext.dispose();
    store().reload();
    const auto it = std::find_if(store().contacts().begin(), store().contacts().end(),
                                 [](const Contact& c) { return c.id == QStringLiteral("ct-ext"); });
    ASSERT_NE(it, store().contacts().end());
    // What remains of the extension is a dot and eight letters.
    EXPECT_TRUE(it->photoPath.endsWith(QStringLiteral(".averyver"))) << it->photoPath.toStdString();

    // A photo folder that is a link elsewhere takes no copy.
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The first put left a real folder here, and QFile::link does not replace an existing name, so
    // the folder has to go first.
    ASSERT_TRUE(QDir(docs.filePath(QStringLiteral("ContactCards"))).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, docs.filePath(QStringLiteral("ContactCards"))));
    // The documents folder is the process's: later tests copy cards into a real folder again.
    const auto unlink = qScopeGuard([&docs] { QFile::remove(docs.filePath(QStringLiteral("ContactCards"))); });
    MgtPackData again = readPack(fixturePack(QStringLiteral("hostile_id")));
    // The pack's own id is already stored, and with overwrite off that contact would be left as it
    // is. A new id makes this another contact.
    again.contacts[0].contact.id = QStringLiteral("ct-linked");
    put(again.contacts, false);
    again.dispose();
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    store().reload();
    for (const Contact& c : store().contacts())
        if (c.id == QStringLiteral("ct-linked")) {
            // The path has to stay empty; one that leads through the link would point at a file
            // outside the documents folder.
            EXPECT_TRUE(c.cardPath.isEmpty());
        }
}

// Each case starts from the same two stored contacts, puts its items and compares the counters,
// the map of ids and the store.
TEST_F(PackService, MergeCases) {
    const QString oldPhoto = writeFile(QStringLiteral("old.jpg"), "old");
    const QString newPhoto = writeFile(QStringLiteral("new.jpg"), "new");
    using Groups = QList<QPair<QString, QString>>;
    // The second group has a blank name and must be ignored; if it were created, s2 would end up
    // in two groups instead of one.
    const Groups choir{{QStringLiteral("Choir"), QString()}, {QStringLiteral("  "), QString()}};
    struct Case {
        const char* what;
        QList<PackContact> items;
        bool overwrite;
        int inserted, updated, skipped;
        // Leads from the id in the pack to the id in the store that took its place; memberships
        // follow it.
        QMap<QString, QString> idMap;
        std::function<void()> verify;
    };
    auto byId = [](const QString& id) {
        for (const Contact& c : store().contacts())
            if (c.id == id) return c;
        // An unknown id gives a default contact, so a check on its fields fails without a crash.
        return Contact{};
    };
    auto choirMembers = [] {
        for (const ContactGroup& g : store().groups())
            if (g.name == QStringLiteral("Choir")) return store().contactsForGroup(g.id).size();
        // Minus one means there is no such group, which the empty id case has to tell apart from a
        // group with no members.
        return qsizetype(-1);
    };
    PackContact storedNew = packed(QStringLiteral("s1"), QStringLiteral("New name"), {}, choir);
    PackContact storedNewPhoto = storedNew;
    storedNewPhoto.photoFile = newPhoto;
    const QList<Case> cases = {
        {"stored id, kept: unchanged, not counted, groups applied", {storedNew}, false, 0, 0, 0, {{"s1", "s1"}},
         [&] {
             // Keeping a contact protects its fields only; the pack's groups are still added to
             // it.
             EXPECT_EQ(byId(QStringLiteral("s1")).displayName, QStringLiteral("Old"));
             EXPECT_EQ(choirMembers(), 1);
         }},
        {"stored id, overwritten without a photo: the stored photo stays", {storedNew}, true, 0, 1, 0, {{"s1", "s1"}},
         [&] {
             EXPECT_EQ(byId(QStringLiteral("s1")).displayName, QStringLiteral("New name"));
             // A pack contact without a photo means no news about the photo, not that it should be
             // cleared.
             EXPECT_EQ(byId(QStringLiteral("s1")).photoPath, oldPhoto);
         }},
        {"stored id, overwritten with a photo", {storedNewPhoto}, true, 0, 1, 0, {{"s1", "s1"}},
         [&] { EXPECT_EQ(readAll(byId(QStringLiteral("s1")).photoPath), "new"); }},
        {"new duplicate of a stored one by phone: skipped, its groups to the stored one",
         {packed(QStringLiteral("p9"), QStringLiteral("Ari K"), QStringLiteral("+82 10 1234 5678"), choir)}, false, 0, 0, 1,
         {{"p9", "s2"}},
         [&] {
             // "+82 10 1234 5678" and the stored "010-1234-5678" count as the same number, so p9
             // adds no third contact and its group goes to s2.
             EXPECT_EQ(store().contacts().size(), 2);
             EXPECT_TRUE(store().groupsOf(QStringLiteral("s2")).size() == 1);
         }},
        {"two new duplicates of each other: the second skipped without a mapping",
         {packed(QStringLiteral("p1"), QStringLiteral("One"), QStringLiteral("010-7777-1111"), choir),
          packed(QStringLiteral("p2"), QStringLiteral("Two"), QStringLiteral("010 7777 1111"), choir)},
         false, 1, 0, 1, {{"p1", "p1"}},
         [&] {
             // The second contact is skipped and gets no entry in the map, unlike p9 above, whose
             // twin was already in the store.
             EXPECT_EQ(byId(QStringLiteral("p1")).displayName, QStringLiteral("One"));
             EXPECT_EQ(choirMembers(), 1);
         }},
        {"an empty id: a fresh ct id, no groups", {packed(QString(), QStringLiteral("Nobody"), {}, choir)}, false, 1, 0, 0, {},
         [&] {
             // Looked up by name, since the id was made during the put and cannot be known here.
             const auto it = std::find_if(store().contacts().begin(), store().contacts().end(),
                                          [](const Contact& c) { return c.displayName == QStringLiteral("Nobody"); });
             ASSERT_NE(it, store().contacts().end());
             EXPECT_TRUE(it->id.startsWith(QStringLiteral("ct-")));
             EXPECT_EQ(choirMembers(), 0) << "the group is made, but it has no member";
         }},
        {"one new id twice: the first stands, the insert does not fail",
         {packed(QStringLiteral("p5"), QStringLiteral("Five"), QStringLiteral("010-5555-1111")),
          packed(QStringLiteral("p5"), QStringLiteral("Five again"), QStringLiteral("010-5555-2222"))},
         false, 1, 0, 1, {{"p5", "p5"}}, [&] { EXPECT_EQ(byId(QStringLiteral("p5")).displayName, QStringLiteral("Five")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStore();
        // s1 gets no phone and s2 gets one, so a match by id and a match by number lead to
        // different contacts.
        Contact s1 = person(QStringLiteral("Old"));
        s1.id = QStringLiteral("s1");
        s1.photoPath = oldPhoto;
        Contact s2 = person(QStringLiteral("Ari"), QStringLiteral("010-1234-5678"));
        s2.id = QStringLiteral("s2");
        store().insertContactsBulk({s1, s2});
        const MgtPutResult r = put(c.items, c.overwrite);
        EXPECT_EQ(r.inserted, c.inserted);
        EXPECT_EQ(r.updated, c.updated);
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.idMap, c.idMap);
        c.verify();
    }
}

TEST_F(PackService, GroupsAndMembersAreWrittenWithTheContactsAndShownInOneReload) {
    clearStore();
    using Groups = QList<QPair<QString, QString>>;
    const Groups choirKorea{{QStringLiteral("Choir"), QString()}, {QStringLiteral("Korea"), QStringLiteral("country")}};
    QList<PackContact> items;
    // Numbers are padded to seven digits, so contact 7 has 010-30000007 and no two share a phone;
    // otherwise some would be skipped as duplicates. Odd members also join Korea, which makes 150
    // of the 300.
    for (int i = 0; i < 300; ++i)
        items << packed(QStringLiteral("m%1").arg(i), QStringLiteral("Member %1").arg(i), QStringLiteral("010-3%1").arg(i, 7, 10, QLatin1Char('0')),
                        i % 2 ? choirKorea : Groups{{QStringLiteral("Choir"), QString()}});
    // Attached after clearStore(), so that signals from the clearing are not counted.
    QSignalSpy reloads(&store(), &ContactRepository::changed);
    const MgtPutResult r = put(items, false);
    EXPECT_EQ(r.inserted, 300);
    // Every row was read back on the worker: the screen took them once, and read nothing itself.
    EXPECT_EQ(reloads.count(), 1);
    ASSERT_EQ(store().groups().size(), 2);
    QMap<QString, int> members;
    for (const ContactGroup& g : store().groups())
        for (const Contact& c : store().contacts())
            if (store().groupsOf(c.id).contains(g.id)) ++members[g.name];
    EXPECT_EQ(members.value(QStringLiteral("Choir")), 300);
    EXPECT_EQ(members.value(QStringLiteral("Korea")), 150);
    const QString korea = std::find_if(store().groups().begin(), store().groups().end(), [](const ContactGroup& g) {
                              return g.name == QStringLiteral("Korea");
                          })->id;
    // The id depends on nothing but the two texts given here, so the same group gets the same id
    // in any workspace.
    EXPECT_EQ(korea, ContactRepository::stableGroupId(QStringLiteral("country"), QStringLiteral("Korea")));

    // Again: the groups are found, not made twice, and no membership doubles.
    reloads.clear();
    put(items, true);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(store().groups().size(), 2);
    int memberships = 0;
    for (const Contact& c : store().contacts()) memberships += int(store().groupsOf(c.id).size());
    // 300 in Choir and 150 in Korea, the same as after the first put.
    EXPECT_EQ(memberships, 450);
}

} // namespace
} // namespace zelvora::test
