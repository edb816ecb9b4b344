/*
 * Exports boxes from a prepared workspace and inspects the resulting archives: file name, entry
 * list and the JSON head wqm_box.json. The tests put books, paragraphs and marks into the open
 * workspace, pass the wanted ids, events, tasks and files to exportBox(), and read the archive
 * back through the fixture's zip helpers. Two archives are also handed to the external unzip
 * program, so that their validity doesn't rest on the project's own reader. Items that no longer
 * exist are left out of the box without failing the export.
 */
#include "backup/backup_box/box_fixture.h"

#include "models/app_database.h"
#include "util/iso_time.h"

#include <QDate>
#include <QProcess>

namespace zelvora::test {
namespace {

using BoxExport = BoxFixture;

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

// The fixed date and the filled location and note let a test compare the exported texts literally.
CommunityEvent exportEvent(const QString& title) {
    CommunityEvent e = CommunityEvent::make(QDateTime(QDate(2025, 3, 7), QTime(0, 0)), title, QStringLiteral("bring bread"));
    e.location = QStringLiteral("Hall");
    return e;
}

// The id is built from the title, so "Plan" gives "ag-Plan"; titles within one box have to differ
// if their ids should. The Korean text is a delta, a JSON array stored as a string.
AgendaDoc exportTask(const QString& kind, const QString& title) {
    AgendaDoc d = AgendaDoc::make(kind, title, QStringLiteral("ag-%1").arg(title), QDateTime(QDate(2025, 3, 7), QTime(9, 5)));
    d.deltaKo = QStringLiteral("[{\"insert\":\"가\\n\"}]");
    return d;
}

// The option -tq tests the entries quietly without unpacking them. A program that can't start,
// runs too long, crashes or reports an error gives false, so unzip has to be installed where these
// tests run.
bool unzipAccepts(const QString& archive) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST_F(BoxExport, EmptyBoxHoldsOnlyTheHeadWithItsKeysInOrder) {
    // A title of blanks counts as no title: the file gets the dated default name and the head an
    // empty title.
    const QString box = exportBox(QStringLiteral("   "));
    EXPECT_EQ(QFileInfo(box).fileName(), QStringLiteral("QRV_box_%1.qrvpkg").arg(today()));
    EXPECT_EQ(QFileInfo(box).absolutePath(), QDir(QDir(_base).filePath(QStringLiteral("from"))).filePath(QStringLiteral("exports")))
        << box.toStdString();
    EXPECT_EQ(entryNames(box), QStringList{QStringLiteral("wqm_box.json")});
    const BoxJson h = head(box);
    // BoxJson is an ordered type, so iterating gives the keys in the order they stand in the file.
    // With plain nlohmann::json they would come out sorted and the check would lose its sense.
    std::vector<std::string> keys;
    for (auto it = h.begin(); it != h.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "version", "app", "created", "title", "sections"}));
    EXPECT_EQ(h["type"], "wqm_box");
    EXPECT_EQ(h["version"], 1);
    EXPECT_EQ(h["title"], "");
    EXPECT_TRUE(h["sections"].is_object() && h["sections"].empty());
    EXPECT_TRUE(parseIsoTime(QString::fromStdString(h["created"].get<std::string>())).isValid());
    EXPECT_TRUE(unzipAccepts(box));
}

TEST_F(BoxExport, ExtensionFollowsTheContent) {
    const qint64 book = addBook(QStringLiteral("bk"), QStringLiteral("Book"), QStringLiteral("책"));
    const qint64 para = addPara(book, QStringLiteral("1"), QStringLiteral("one"), QStringLiteral("하나"), 0);
    // The file is never created, which makes it a requested document that the export can't find.
    const QString missing = path(QStringLiteral("gone.pdf"));
    struct Case {
        const char* what;
        WqmBoxExportLists lists;
        const char* ext;
        std::vector<std::string> sections;
    };
    // A box of events alone, memos alone or minutes alone gets its own extension; a mixture or
    // another section falls back to .qrvpkg. The extension follows the request and not the result:
    // with a missing file the head lists just "events", yet the box is still named .qrvpkg.
    // Nothing here marks the paragraph, and its bookmarks or highlights section appears all the
    // same.
    const Case cases[] = {
        {"events only", {.events = {exportEvent(QStringLiteral("Feast"))}}, ".qrvcpkg", {"events"}},
        {"memos only", {.tasks = {exportTask(QStringLiteral("memo"), QStringLiteral("m1")), exportTask(QStringLiteral("memo"), QStringLiteral("m2"))}}, ".qrvmpkg", {"tasks"}},
        {"minutes only", {.tasks = {exportTask(QStringLiteral("minutes"), QStringLiteral("n1"))}}, ".qrvtpkg", {"tasks"}},
        {"two kinds", {.tasks = {exportTask(QStringLiteral("memo"), QStringLiteral("m")), exportTask(QStringLiteral("agenda"), QStringLiteral("a"))}}, ".qrvpkg", {"tasks"}},
        {"bookmarks only", {.bookmarkParagraphIds = {para}}, ".qrvpkg", {"bookmarks"}},
        {"events and a missing file", {.events = {exportEvent(QStringLiteral("Feast"))}, .docFiles = {missing}}, ".qrvpkg", {"events"}},
        {"events and highlights", {.highlightParagraphIds = {para}, .events = {exportEvent(QStringLiteral("Feast"))}}, ".qrvpkg", {"highlights", "events"}},
    };
    for (const Case& c : cases) {
        const QString box = exportBox(QString::fromLatin1(c.what), c.lists);
        EXPECT_EQ(QFileInfo(box).fileName(), QString::fromLatin1(c.what) + QString::fromLatin1(c.ext)) << c.what;
        // The parsed head needs a name of its own, because at() returns a reference into it and
        // would dangle on a temporary.
        const BoxJson whole = head(box);
        const BoxJson& s = whole.at("sections");
        std::vector<std::string> keys;
        for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, c.sections) << c.what;
    }
}

TEST_F(BoxExport, NamesAreCleanedDefaultedAndNeverReused) {
    // Outer blanks are trimmed and the characters / and : become underscores, since neither can
    // stand in a file name on every platform.
    EXPECT_EQ(QFileInfo(exportBox(QStringLiteral(" a/b:c "))).fileName(), QStringLiteral("a_b_c.qrvpkg"));
    EXPECT_EQ(QFileInfo(exportBox(QString(), {.events = {exportEvent(QStringLiteral("e"))}})).fileName(),
              QStringLiteral("QRV_events_%1.qrvcpkg").arg(today()));
    const QString first = exportBox(QStringLiteral("Same"));
    // The bytes are saved before the next export, so a later box written over the first would show
    // up as a difference.
    const QByteArray firstBytes = readFile(first);
    const QString second = exportBox(QStringLiteral("Same"));
    const QString third = exportBox(QStringLiteral("Same"));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Same.qrvpkg"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Same(2).qrvpkg"));
    EXPECT_EQ(QFileInfo(third).fileName(), QStringLiteral("Same(3).qrvpkg"));
    EXPECT_EQ(readFile(first), firstBytes) << "an earlier box is never written over";
    // Nothing half-made stays beside the boxes.
    const QStringList left = QDir(QFileInfo(first).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left) EXPECT_FALSE(name.endsWith(QLatin1String(".tmp"))) << name.toStdString();
}

TEST_F(BoxExport, DocumentFilesAreRenamedOnCollisionAndKeepTheirNames) {
    const QString a = writeFile(QStringLiteral("one/x.pdf"), "first");
    const QString b = writeFile(QStringLiteral("two/x.pdf"), "second");
    const QString c = writeFile(QStringLiteral("three/x.pdf"), "third");
    const QString d = writeFile(QStringLiteral("four/x_1.pdf"), "fourth");
    // A taken name gets a counter added to the name tried last, not to the original. Thus b
    // becomes x_1.pdf; c finds x.pdf and x_1.pdf taken and becomes x_1_2.pdf; d arrives as
    // x_1.pdf, which b already holds, and becomes x_1_1.pdf. The file none.pdf doesn't exist and
    // uses up neither an entry nor a number.
    const QString box = exportBox(QStringLiteral("files"), {.docFiles = {a, path(QStringLiteral("none.pdf")), b, c, d}});
    EXPECT_EQ(entryNames(box), (QStringList{QStringLiteral("files/x.pdf"), QStringLiteral("files/x_1.pdf"),
                                            QStringLiteral("files/x_1_2.pdf"), QStringLiteral("files/x_1_1.pdf"),
                                            QStringLiteral("wqm_box.json")}));
    EXPECT_EQ(entry(box, QStringLiteral("files/x_1.pdf")), QByteArray("second"));
    EXPECT_EQ(entry(box, QStringLiteral("files/x_1_2.pdf")), QByteArray("third"));
    const BoxJson whole = head(box);
    const BoxJson& docs = whole.at("sections").at("docs");
    ASSERT_EQ(docs.size(), 4u);
    // The path is the unique place inside the archive, while the name keeps what the file was
    // called before renaming.
    EXPECT_EQ(docs[1], (BoxJson{{"path", "files/x_1.pdf"}, {"name", "x.pdf"}}));
    EXPECT_EQ(docs[3], (BoxJson{{"path", "files/x_1_1.pdf"}, {"name", "x_1.pdf"}}));
    EXPECT_TRUE(unzipAccepts(box));
}

TEST_F(BoxExport, AnchorsCarrySnippetsLabelsAndMarks) {
    const qint64 book = addBook(QStringLiteral("local"), QStringLiteral("Book"), QStringLiteral("책"));
    // The box has to carry this origin code and not the local code "local".
    ParagraphExtrasService::instance().setBookOriginCode(book, QStringLiteral("origin"));
    // Sixty characters is the length limit of a snippet. The first paragraph has exactly sixty
    // once its blanks are trimmed, the second has sixty-one and loses its last one, so both
    // anchors show the same snippet.
    const QString sixty(60, QChar(u'가'));
    const qint64 p60 = addPara(book, QStringLiteral(" 7 "), QStringLiteral("en"), QStringLiteral("  ") + sixty + QStringLiteral(" "), 0);
    const qint64 p61 = addPara(book, QStringLiteral("8"), QStringLiteral("en"), sixty + QStringLiteral("나"), 1);
    // With a blank Korean text the snippet comes from the English one, trimmed, and a paragraph
    // without a number is exported with an empty one.
    const qint64 pEn = addPara(book, std::nullopt, QStringLiteral("  English only "), QStringLiteral("  "), 2);
    const qint64 gone = addPara(book, QStringLiteral("9"), QStringLiteral("gone"), QStringLiteral("사라짐"), 3);
    auto& extras = ParagraphExtrasService::instance();
    extras.toggleBookmark(p60, QStringLiteral("mine"));
    extras.toggleBookmark(p61, QString());
    extras.addHighlight(pEn, WqmHighlight{QStringLiteral("English"), QStringLiteral("g"), QStringLiteral("en")});
    // The row is removed directly in the table, so the id passed to the export below no longer
    // leads to a paragraph.
    database().sql().exec(QStringLiteral("DELETE FROM paragraphs WHERE id = ?"), {gone});

    // Anchors keep the order of the request: p61 is listed before p60, so number 8 comes first
    // although 7 precedes it in the book.
    const QString box = exportBox(QStringLiteral("marks"), {.bookmarkParagraphIds = {gone, p61, p60}, .highlightParagraphIds = {pEn}});
    const BoxJson whole = head(box);
        const BoxJson& s = whole.at("sections");
    ASSERT_EQ(s["bookmarks"].size(), 2u) << "a vanished paragraph leaves no anchor";
    EXPECT_EQ(s["bookmarks"][0], (BoxJson{{"book", "origin"}, {"bookTitleKo", "책"}, {"bookTitleEn", "Book"}, {"num", "8"},
                                          {"snippet", sixty.toStdString()}, {"label", ""}}));
    EXPECT_EQ(s["bookmarks"][1]["snippet"], sixty.toStdString());
    EXPECT_EQ(s["bookmarks"][1]["num"], "7");
    EXPECT_EQ(s["bookmarks"][1]["label"], "mine");
    const BoxJson& h = s["highlights"][0];
    EXPECT_EQ(h["num"], "");
    EXPECT_EQ(h["snippet"], "English only");
    EXPECT_EQ(h["marks"], (BoxJson::array({BoxJson{{"q", "English"}, {"c", "g"}, {"l", "en"}}})));
}

TEST_F(BoxExport, EventsAndTasksAreCarriedAsTexts) {
    const AgendaDoc memo = exportTask(QStringLiteral("memo"), QStringLiteral("Plan"));
    const QString box = exportBox(QStringLiteral("both"), {.events = {exportEvent(QStringLiteral("Feast"))}, .tasks = {memo}});
    const BoxJson whole = head(box);
        const BoxJson& s = whole.at("sections");
    const BoxJson& ev = s["events"][0];
    EXPECT_EQ(ev["title"], "Feast");
    EXPECT_EQ(ev["location"], "Hall");
    EXPECT_EQ(ev["note"], "bring bread");
    EXPECT_EQ(ev["date"], "2025-03-07T00:00:00.000");
    const BoxJson& tk = s["tasks"][0];
    // Comparing the whole object also catches a field that is added or lost, not just a changed
    // value. Times are written with three decimals and without a zone.
    EXPECT_EQ(tk, (BoxJson{{"id", "ag-Plan"}, {"kind", "memo"}, {"title", "Plan"}, {"deltaKo", memo.deltaKo.toStdString()},
                           {"deltaEn", ""}, {"updatedAt", "2025-03-07T09:05:00.000"}}));
}

} // namespace
} // namespace zelvora::test
