/*
 * Imports boxes, mostly hand-written ones, and checks what reaches the repositories, what is
 * skipped and what is counted. Most tests write a JSON head with boxWith(), call importBox() and
 * compare the returned counts with the stored rows; the last one carries a real export from one
 * workspace to the other. Two kinds of bad input are kept apart: an unusable list item is passed
 * over, while a field of the wrong shape can end the import with a StateError. How much survives
 * such an error depends on the section.
 */
#include "backup/backup_box/box_fixture.h"

#include "models/app_database.h"
#include "packages/packages/zip_maker.h"
#include "repositories/agenda_doc_repository.h"
#include "repositories/contact_repository.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QRegularExpression>

namespace zelvora::test {
namespace {

using BoxImport = BoxFixture;

// Writes an archive with the head as its single entry. The head is taken as raw bytes, so a test
// can hand over shapes that the exporter wouldn't produce.
QString boxWith(const QString& path, const QByteArray& head) {
    writeZip(path, {{QStringLiteral("wqm_box.json"), head}});
    return path;
}

TEST_F(BoxImport, ArchivesFromAnotherWriterAreRead) {
    const qint64 book = addBook(QStringLiteral("PY"), QStringLiteral("Py"), QStringLiteral("파"));
    // Paragraphs 1 to 3 have to exist before the import, since a bookmark counts as found only
    // when it leads to a paragraph here.
    for (int i = 1; i <= 3; ++i) addPara(book, QString::number(i), QStringLiteral("e%1").arg(i), QStringLiteral("k%1").arg(i), i);
    struct Case {
        const char* file;
        const char* counts;
    };
    const Case cases[] = {
        {"head_in_folder.qrvpkg", "bm=1 hl=0 ct=0 ev=0 tk=0 doc=0 missed=0"},
        {"two_heads.qrvpkg", "bm=2 hl=0 ct=0 ev=0 tk=0 doc=0 missed=0"},   // the last head counts
        {"missing_doc.qrvpkg", "bm=0 hl=0 ct=0 ev=0 tk=0 doc=1 missed=0"}, // the missing entry is passed over
    };
    for (const Case& c : cases) {
        // These archives are stored test data and not made by the project's own zip writer, which
        // proves that the reader copes with a different layout.
        const QString p = fixturePath(QStringLiteral("box/") + QString::fromLatin1(c.file));
        EXPECT_TRUE(WqmBoxService::looksLikeBox(p)) << c.file;
        EXPECT_EQ(importBox(p).text(), QString::fromLatin1(c.counts)) << c.file;
    }
    const QString docs = QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents"));
    EXPECT_EQ(readFile(QDir(docs).filePath(QStringLiteral("here.txt"))), QByteArray("here")) << "folders of a name are dropped";
    EXPECT_FALSE(QFileInfo::exists(QDir(docs).filePath(QStringLiteral("gone.pdf"))));
}

TEST_F(BoxImport, NoHeadIsNotABoxAndNoSectionsIsEmpty) {
    const QString plain = path(QStringLiteral("plain.zip"));
    writeZip(plain, {{QStringLiteral("readme.txt"), "hello"}});
    EXPECT_FALSE(WqmBoxService::looksLikeBox(plain));
    try {
        // The exception is caught by hand because the exact text matters here, which EXPECT_THROW
        // wouldn't check.
        importBox(plain);
        ADD_FAILURE() << "a box without a head was read";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "not-a-box");
    }
    // A head without sections is a valid, empty box: all counts are zero and no kind is reported,
    // in contrast to an archive without a head.
    const WqmBoxCounts c = importBox(boxWith(path(QStringLiteral("bare.qrvpkg")), R"({"title":"x"})"));
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.text(), QStringLiteral("bm=0 hl=0 ct=0 ev=0 tk=0 doc=0 missed=0"));
    EXPECT_FALSE(c.kind.has_value());
}

TEST_F(BoxImport, ContactsAreSkippedByNameAndFirstNumbersElseInserted) {
    // The tables have to exist before the contact is inserted below.
    ContactRepository::ensureTables(database().sql());
    Contact stored;
    stored.displayName = QStringLiteral("Mira");
    stored.phones = {ContactField{QStringLiteral("cell"), QStringLiteral("010-1")}};
    stored.emails = {ContactField{QStringLiteral("home"), QStringLiteral("m@x.org")}};
    ContactRepository::instance().insertContact(stored);

    // Six items, three of them inserted. The blank name and the plain text are passed over, and "
    // Mira " with " 010-1 " equals the stored contact once trimmed. Mira with 010-2 is new, and so
    // are both entries of Jun, because an item is compared with the contacts present before the
    // import and not with those just added.
    const QString box = boxWith(path(QStringLiteral("people.qrvpkg")), R"({"sections":{"contacts":[
        {"displayName":"  "},
        {"displayName":" Mira ","phones":[{"value":" 010-1 "}],"emails":[{"value":"m@x.org"}]},
        {"displayName":"Mira","phones":[{"value":"010-2"}]},
        {"displayName":"Jun","firstName":7,"birthday":"Korea","emails":[{"type":"work","value":"j@x.org"},"junk"],
         "addresses":[{"city":"Seoul"},3],"urls":[{"value":"https://x.org"}]},
        {"displayName":"Jun","firstName":7,"birthday":"Korea","emails":[{"type":"work","value":"j@x.org"}]},
        "not an object"]}})");
    const WqmBoxCounts c = importBox(box);
    EXPECT_EQ(c.ct, 3) << "the second Mira differs by phone; the same new Jun twice is inserted twice";
    const QList<Contact>& all = ContactRepository::instance().contacts();
    ASSERT_EQ(all.size(), 4);
    int juns = 0;
    for (const Contact& ct : all) {
        if (ct.displayName != QLatin1String("Jun")) continue;
        ++juns;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(ct.id).hasMatch()) << ct.id.toStdString();
        // A number where a text is expected is taken over as text, so 7 becomes "7".
        EXPECT_EQ(ct.firstName, QStringLiteral("7"));
        EXPECT_EQ(ct.country, QStringLiteral("Korea"));
        // The plain text "junk" beside the object is dropped, which leaves one address.
        ASSERT_EQ(ct.emails.size(), 1);
        EXPECT_EQ(ct.emails[0], (ContactField{QStringLiteral("work"), QStringLiteral("j@x.org")}));
        // Just the first Jun came with addresses and links, so the checks apply to that one
        // wherever it stands in the list. A missing type becomes "home" for an address and "other"
        // for a link.
        if (!ct.addresses.isEmpty()) {
            EXPECT_EQ(ct.addresses[0].type, QStringLiteral("home"));
            EXPECT_EQ(ct.addresses[0].city, QStringLiteral("Seoul"));
            EXPECT_EQ(ct.urls[0].type, QStringLiteral("other"));
        }
    }
    EXPECT_EQ(juns, 2);
}

TEST_F(BoxImport, ContactIdsAreDecimalsAndATakenOneGetsASuffix) {
    const Contact a = WqmBoxService::_contactFrom(BoxJson{{"displayName", "A"}});
    bool ok = false;
    const qint64 n = a.id.toLongLong(&ok);
    EXPECT_TRUE(ok && n >= 0) << a.id.toStdString();
    // A free id is kept as it is; a taken one tries suffixes from 2 upwards. So 7 becomes 7-2,
    // while 12 finds 12-2 taken as well and becomes 12-3.
    const QSet<QString> taken{QStringLiteral("12"), QStringLiteral("12-2"), QStringLiteral("7")};
    struct Case {
        const char* id;
        const char* free;
    };
    for (const Case& c : {Case{"5", "5"}, Case{"7", "7-2"}, Case{"12", "12-3"}})
        EXPECT_EQ(WqmBoxService::_freeContactId(QString::fromLatin1(c.id), taken), QString::fromLatin1(c.free)) << c.id;
}

TEST_F(BoxImport, AContactListOfTheWrongShapeFailsAfterWhatCameBefore) {
    // The text "010" stands where a list of phones belongs. Contacts are stored one by one, so
    // "First" is already in when "Second" fails, and it stays.
    const QString box = boxWith(path(QStringLiteral("bad.qrvpkg")), R"({"sections":{"contacts":[
        {"displayName":"First"},{"displayName":"Second","phones":"010"}]}})");
    EXPECT_THROW(importBox(box), StateError);
    ASSERT_EQ(ContactRepository::instance().contacts().size(), 1);
    EXPECT_EQ(ContactRepository::instance().contacts()[0].displayName, QStringLiteral("First"));
}

// The marks of a box come in together or not at all, and the marks the screens show are the
// stored ones either way.
TEST_F(BoxImport, AMarkOfTheWrongShapeLeavesNoMarkOfTheBox) {
    const qint64 book = addBook(QStringLiteral("M"), QStringLiteral("Marks"), QStringLiteral("표시"));
    const qint64 first = addPara(book, QStringLiteral("1"), QStringLiteral("m1"), QStringLiteral("표1"), 1);
    addPara(book, QStringLiteral("2"), QStringLiteral("m2"), QStringLiteral("표2"), 2);
    // The bookmark is valid and leads to an existing paragraph; the fault sits in the highlight.
    // If bookmarks were stored on their own, the first paragraph would end up marked.
    const QString box = boxWith(path(QStringLiteral("marks.qrvpkg")), R"({"sections":{
        "bookmarks":[{"book":"M","num":"1","label":"kept?"}],
        "highlights":[{"book":"M","num":"2","marks":"not a list"}]}})");
    EXPECT_THROW(importBox(box), StateError);
    auto& extras = ParagraphExtrasService::instance();
    EXPECT_FALSE(extras.isBookmarked(first)) << "the service's own view";
    // Reloading from the database separates the two views: a mark undone just in memory, or just
    // in the table, would be caught by one of the checks.
    extras.ensureTableAndReload(database());
    EXPECT_FALSE(extras.isBookmarked(first)) << "the stored rows";
}

TEST_F(BoxImport, TasksKeepToAgendaKindsAndReplaceOnlyWhenNewer) {
    auto& agenda = agendaDocRepository();
    agenda.ensureTables();
    agenda.upsert(AgendaDoc::make(QStringLiteral("minutes"), QStringLiteral("Kept"), QStringLiteral("ag-kept")));
    agenda.upsert(AgendaDoc::make(QStringLiteral("minutes"), QStringLiteral("Same"), QStringLiteral("ag-same")));
    agenda.upsert(AgendaDoc::make(QStringLiteral("minutes"), QStringLiteral("Newer"), QStringLiteral("ag-newer")));
    // The stored time is read back with six decimals, so the box can carry the very same instant.
    // Cut to fewer digits it could look older, and the case of equal times would go untested.
    QString storedSame;
    for (const AgendaDoc& d : agenda.byKind(QStringLiteral("minutes")))
        if (d.id == QLatin1String("ag-same")) storedSame = isoTime(d.updatedAt, 6);
    ASSERT_FALSE(storedSame.isEmpty());
    const QString later = isoTime(QDateTime::currentDateTime().addDays(1), 3);
    // Two of the eleven items are taken. Unknown or foreign kinds, a blank title, and deltas that
    // aren't texts are refused; an item without a kind becomes a memo. An existing title is
    // replaced only by a later time: for "Kept" an old, a missing and an unreadable time all fail,
    // for "Same" an equal one does, and "Newer" succeeds with tomorrow's.
    const QByteArray head = QStringLiteral(R"({"sections":{"tasks":[
        {"kind":"writing_dir","title":"Folder"},
        {"kind":"bogus","title":"Odd"},
        {"kind":"agenda","title":"  "},
        {"kind":"agenda","title":"Rich","deltaKo":{"ops":[]}},
        {"kind":"agenda","title":"Num","deltaEn":5},
        {"title":"Plain memo","deltaKo":"[{\"insert\":\"가\\n\"}]"},
        {"kind":"minutes","title":"Kept","updatedAt":"2000-01-01T00:00:00.000"},
        {"kind":"minutes","title":"Kept"},
        {"kind":"minutes","title":"Kept","updatedAt":"not a time"},
        {"kind":"minutes","title":"Same","updatedAt":"%1"},
        {"kind":"minutes","title":"Newer","updatedAt":"%2","deltaEn":"new text"}]}})")
                                .arg(storedSame, later)
                                .toUtf8();
    const WqmBoxCounts c = importBox(boxWith(path(QStringLiteral("tasks.qrvmpkg")), head));
    EXPECT_EQ(c.tk, 2);
    // The box brought in a memo and then a minutes document, and the kind reported is that of the
    // memo.
    EXPECT_EQ(c.kind, std::optional<QString>(QStringLiteral("memo")));
    for (const char* kind : {"writing_dir", "bogus"}) EXPECT_TRUE(agenda.byKind(QString::fromLatin1(kind)).isEmpty()) << kind;
    EXPECT_TRUE(agenda.byKind(QStringLiteral("agenda")).isEmpty());
    const QList<AgendaDoc> memos = agenda.byKind(QStringLiteral("memo"));
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(memos[0].title, QStringLiteral("Plain memo"));
    EXPECT_EQ(memos[0].deltaKo, QStringLiteral("[{\"insert\":\"가\\n\"}]"));
    const QList<AgendaDoc> minutes = agenda.byKind(QStringLiteral("minutes"));
    ASSERT_EQ(minutes.size(), 3);
    for (const AgendaDoc& d : minutes) {
        if (d.title == QLatin1String("Newer")) {
            EXPECT_EQ(d.id, QStringLiteral("ag-newer")) << "replaced under the stored id";
            EXPECT_EQ(d.deltaEn, QStringLiteral("new text"));
            // The box's time lies a day ahead, so a bound one minute from now tells the two stamps
            // apart and still leaves room for a slow run.
            EXPECT_LT(d.updatedAt, QDateTime::currentDateTime().addSecs(60)) << "stamped now, not with the box's time";
        } else {
            EXPECT_TRUE(d.deltaEn.isEmpty()) << d.title.toStdString();
        }
    }
}

// A title met again in the same box is measured against what this import just wrote.
TEST_F(BoxImport, ATaskTitleTwiceInOneBoxIsOneDocument) {
    const QString later = isoTime(QDateTime::currentDateTime().addDays(1), 3);
    // The first item is inserted and stamped with the present time. The second, dated 2000, is
    // older and counts as present; the third, dated tomorrow, replaces the text. That makes tk =
    // 2, one insert and one replacement, for a single stored document.
    const QByteArray head = QStringLiteral(R"({"sections":{"tasks":[
        {"kind":"memo","title":"Twice","deltaEn":"first"},
        {"kind":"memo","title":"Twice","updatedAt":"2000-01-01T00:00:00.000","deltaEn":"older"},
        {"kind":"memo","title":"Twice","updatedAt":"%1","deltaEn":"newest"}]}})")
                                .arg(later)
                                .toUtf8();
    const WqmBoxCounts c = importBox(boxWith(path(QStringLiteral("twice.qrvmpkg")), head));
    EXPECT_EQ(c.tk, 2);
    EXPECT_EQ(c.present, 1);
    const QList<AgendaDoc> memos = agendaDocRepository().byKind(QStringLiteral("memo"));
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(memos[0].deltaEn, QStringLiteral("newest"));
}

TEST_F(BoxImport, AllFiveSectionsTravelToAWorkspaceWithTheSameBooks) {
    // Source: two books, one known to the target by its code, one by its Korean title only.
    auto fill = [](const QString& codeB) {
        // Both workspaces are filled by the same steps, so equal positions in the returned list
        // mean the same paragraph: 0 and 1 are numbers 1 and 2 of Alpha, 2 is number 1 of Beta.
        const qint64 a = addBook(QStringLiteral("A"), QStringLiteral("Alpha"), QStringLiteral("알파"));
        const qint64 b = addBook(codeB, QStringLiteral("Beta"), QStringLiteral("베타"));
        QList<qint64> ids;
        for (int i = 1; i <= 2; ++i) ids << addPara(a, QString::number(i), QStringLiteral("a%1").arg(i), QStringLiteral("가%1").arg(i), i);
        ids << addPara(b, QStringLiteral("1"), QStringLiteral("b1"), QStringLiteral("나1"), 1);
        return ids;
    };
    // The target gets other row ids: a filler book first.
    open(to);
    addBook(QStringLiteral("Z"), QStringLiteral("Zed"), QStringLiteral("제드"));
    // The code of Beta differs from the source's "B-remote", so that book can be matched by its
    // Korean title but not by its code.
    const QList<qint64> target = fill(QStringLiteral("B-local"));
    open(from);
    const QList<qint64> source = fill(QStringLiteral("B-remote"));
    auto& extras = ParagraphExtrasService::instance();
    extras.toggleBookmark(source[0], QStringLiteral("first"));
    extras.toggleBookmark(source[2], QString());
    // Two marks in different languages sit on one paragraph. The import counts marks and not
    // paragraphs, which gives hl=2 from a single requested id.
    extras.addHighlight(source[1], WqmHighlight{QStringLiteral("a2"), QStringLiteral("g"), QStringLiteral("en")});
    extras.addHighlight(source[1], WqmHighlight{QStringLiteral("가2"), QStringLiteral("y"), QStringLiteral("ko")});
    CommunityEvent feast = CommunityEvent::make(QDateTime(QDate(2026, 3, 20), QTime(0, 0)), QStringLiteral("Feast"));
    feast.location = QStringLiteral("Hall");
    const AgendaDoc memo = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Plan"));
    const QString pdf = writeFile(QStringLiteral("src/a.pdf"), "%PDF-1.4");
    const QString photo = writeFile(QStringLiteral("src/p.JPG"), "jpeg");

    const QString box = exportBox(QStringLiteral("all"), {.bookmarkParagraphIds = {source[0], source[2]},
                                                          .highlightParagraphIds = {source[1]},
                                                          .events = {feast},
                                                          .tasks = {memo},
                                                          .docFiles = {pdf, photo}});
    open(to);
    // The import goes into the workspace that is open, so "to" has to be opened first; otherwise
    // the box would return to its source.
    const WqmBoxCounts c = importBox(box);
    EXPECT_EQ(c.text(), QStringLiteral("bm=2 hl=2 ct=0 ev=1 tk=1 doc=2 missed=0"));
    // Of the two files counted under doc, the photo is the one that also counts as media; its
    // upper-case extension makes no difference.
    EXPECT_EQ(c.media, 1);
    EXPECT_EQ(c.kind, std::optional<QString>(QStringLiteral("memo")));
    EXPECT_EQ(extras.bookmarkLabel(target[0]), std::optional<QString>(QStringLiteral("first")));
    EXPECT_TRUE(extras.isBookmarked(target[2])) << "found by its Korean title";
    EXPECT_EQ(extras.highlightsOf(target[1]).size(), 2);
    const QList<CommunityEvent> events = tavirCalendarRepository().allEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].location, std::optional<QString>(QStringLiteral("Hall")));
    EXPECT_EQ(events[0].date.date(), QDate(2026, 3, 20));
    EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("memo")).size(), 1);
    const QString docs = QDir(StandardFolders::documents()).filePath(QStringLiteral("Documents"));
    EXPECT_EQ(readFile(QDir(docs).filePath(QStringLiteral("a.pdf"))), QByteArray("%PDF-1.4"));

    // The same box again adds nothing new but finds the bookmarks and stores the files beside.
    const WqmBoxCounts again = importBox(box);
    // Marks found again are still counted, whereas an event or task already present isn't. Files
    // are stored anew under a free name, so a.pdf is joined by a_1.pdf.
    EXPECT_EQ(again.text(), QStringLiteral("bm=2 hl=2 ct=0 ev=0 tk=0 doc=2 missed=0"));
    EXPECT_EQ(readFile(QDir(docs).filePath(QStringLiteral("a_1.pdf"))), QByteArray("%PDF-1.4"));
    EXPECT_EQ(extras.highlightsOf(target[1]).size(), 2) << "the same quote and language replace each other";
}

} // namespace
} // namespace zelvora::test
