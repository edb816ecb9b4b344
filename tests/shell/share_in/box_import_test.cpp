/*
 * Imports hand-written box archives and checks what arrives in the books, the calendar and the
 * documents folder. A test first builds the local state through the fixture, then writes a zip
 * whose wqm_box.json describes sections, and runs the import to its end. It compares both the
 * returned counts and the stored data, since the two may differ when entries merge. The cases mix
 * valid entries with broken ones: unusable entries are passed over one by one, while a missing or
 * misshapen head fails the whole import with StateError.
 */
#include "shell/share_in/share_in_fixture.h"

#include "repositories/tavir_calendar_repository.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/packages/wqm_box_service.h"
#include "util/state_error.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using BoxImport = ShareInFixture;

// Blocks until the import is done. An exception from the import comes out here, which the failure
// tests rely on.
WqmBoxCounts importBox(const QString& path) {
    return awaitTask(WqmBoxService::instance().import(path), 10000);
}

TEST_F(BoxImport, AnchorsFindBooksByCodeOriginCodeOrTitles) {
    const qint64 byCode = addBook(QStringLiteral("code-a"), QStringLiteral("A"), QStringLiteral("가"));
    const qint64 byOrigin = addBook(QStringLiteral("local-b"), QStringLiteral("B"), QStringLiteral("나"));
    // The box names this book "origin-b" while its local code is "local-b", so only the origin
    // code can match.
    ParagraphExtrasService::instance().setBookOriginCode(byOrigin, QStringLiteral("origin-b"));
    const qint64 byKo = addBook(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("다"));
    const qint64 byEn = addBook(QStringLiteral("d"), QStringLiteral("Dee"), QStringLiteral("라"));
    const qint64 p1 = addPara(byCode, std::nullopt, QStringLiteral("1"), QStringLiteral("one"), 0);
    const qint64 p2 = addPara(byOrigin, std::nullopt, QStringLiteral("2"), QStringLiteral("two"), 0);
    const qint64 p3 = addPara(byKo, std::nullopt, QStringLiteral("3"), QStringLiteral("three"), 0);
    const qint64 p4 = addPara(byEn, std::nullopt, QStringLiteral("4"), QStringLiteral("four"), 0);
    auto& extras = ParagraphExtrasService::instance();
    // This bookmark exists before the import, and the box brings the same paragraph with another
    // label.
    extras.toggleBookmark(p1, QStringLiteral("kept"));

    const QString box = file(QStringLiteral("marks.zip"));
    // Two entries have the head's file name. The first is an empty object, so the counts below can
    // only come from the second. The number " 1 " must also match paragraph "1", so it is trimmed.
    writeZip(box, {{QStringLiteral("old/wqm_box.json"), "{}"},
                   {QStringLiteral("new/wqm_box.json"), R"({"sections":{
        "bookmarks":[{"book":"code-a","num":" 1 ","label":"new"},{"book":"origin-b","num":"2"},
                     {"book":"x","bookTitleKo":"다","num":"3"},{"book":"x","num":""},{"book":"nowhere","num":"1"},"junk"],
        "highlights":[{"book":"x","bookTitleEn":"Dee","num":"4","marks":[{"q":"fo","c":"g"},{"q":"  "},{"q":"fo","c":"b"}]},
                      {"book":"nowhere","num":"9","marks":[{"q":"lost"}]}]}})"}});
    ASSERT_TRUE(WqmBoxService::looksLikeBox(box));
    const WqmBoxCounts c = importBox(box);
    // bm=3 includes the paragraph that was already bookmarked. hl=2 counts both "fo" marks and
    // leaves out the blank quote, although the second mark replaces the first in storage.
    EXPECT_EQ(c.text(), QStringLiteral("bm=3 hl=2 ct=0 ev=0 tk=0 doc=0 missed=3"));
    EXPECT_EQ(extras.allBookmarks().size(), 3);
    for (const auto& [para, label] : extras.allBookmarks())
        if (para == p1) {
            EXPECT_EQ(label, QStringLiteral("kept")) << "an existing bookmark keeps its label";
        }
    EXPECT_TRUE(extras.isBookmarked(p2));
    EXPECT_TRUE(extras.isBookmarked(p3));
    const QList<WqmHighlight> hl = extras.highlightsOf(p4);
    ASSERT_EQ(hl.size(), 1) << "the same quote and language replace each other";
    EXPECT_EQ(hl[0].c, QStringLiteral("b"));
}

TEST_F(BoxImport, EventsAndDocumentsAreAddedOnceUnderSafeNames) {
    tavirCalendarRepository().ensureTables();
    // Stored at midnight with the title "Feast". The box has 10:00 on the same day and " Feast ",
    // which must count as the same event, so neither the time nor the outer spaces matter.
    tavirCalendarRepository().upsertEvent(CommunityEvent::make(QDateTime(QDate(2026, 3, 5), QTime(0, 0)), QStringLiteral("Feast")));
    writeFileBytes(docs(QStringLiteral("Documents/a.pdf")), "old");
    const QString box = file(QStringLiteral("stuff.qrvtpkg"));
    writeZip(box, {{QStringLiteral("wqm_box.json"), R"({"sections":{
        "events":[{"date":"2026-03-05T10:00:00","title":" Feast "},{"date":"2026-04-01T00:00:00","title":"Walk","location":"Hill"},
                  {"date":"not a date","title":"Bad"},{"date":"2026-04-02T00:00:00","title":" "}],
        "docs":[{"path":"d/a.pdf","name":"../../a.pdf"},{"path":"d/a.pdf"},{"path":"missing.pdf"},{"path":"d/v.mp4","name":"sub/clip.MP4"}]}})"},
                   {QStringLiteral("d/a.pdf"), "new"},
                   {QStringLiteral("d/v.mp4"), "video"}});
    const WqmBoxCounts c = importBox(box);
    // Only "Walk" is new: the feast is a duplicate, one entry has an unreadable date and one has a
    // blank title.
    EXPECT_EQ(c.ev, 1);
    // Two copies of a.pdf and the clip. The entry for missing.pdf has no data in the archive and
    // is not counted.
    EXPECT_EQ(c.doc, 3);
    EXPECT_EQ(c.media, 1);
    // The file already there keeps its name and content. The new ones become a_1.pdf and a_2.pdf,
    // although both come from the same archive entry.
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/a.pdf"))), QByteArray("old"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/a_1.pdf"))), QByteArray("new"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/a_2.pdf"))), QByteArray("new"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/clip.MP4"))), QByteArray("video"));
    // The name "../../a.pdf" asked for a place further up. Its folder part is dropped, as is
    // "sub/" in front of the clip.
    EXPECT_FALSE(QFileInfo::exists(QDir(StandardFolders::documents()).filePath(QStringLiteral("a.pdf"))));
    int walks = 0;
    for (const CommunityEvent& e : tavirCalendarRepository().allEvents())
        if (e.title == QLatin1String("Walk")) {
            ++walks;
            EXPECT_EQ(e.location, QStringLiteral("Hill"));
        }
    EXPECT_EQ(walks, 1);
}

TEST_F(BoxImport, ArchivesWithoutAHeadOrWithAHeadOfTheWrongShapeFail) {
    const QString noHead = file(QStringLiteral("nohead.zip"));
    writeZip(noHead, {{QStringLiteral("other.json"), "{}"}});
    EXPECT_FALSE(WqmBoxService::looksLikeBox(noHead));
    // The message is compared as well, so EXPECT_THROW would not be enough.
    try {
        importBox(noHead);
        ADD_FAILURE() << "an archive without a head was imported";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("not-a-box"));
    }
    const QString empty = file(QStringLiteral("empty.zip"));
    writeZip(empty, {{QStringLiteral("wqm_box.json"), R"({"v":1})"}});
    // A head without sections is a valid box with nothing in it, not an error.
    EXPECT_TRUE(importBox(empty).isEmpty());
    // The wrong type sits one level deeper each time: the head itself, then its sections, then one
    // section.
    for (const char* head : {R"([1])", R"({"sections":[]})", R"({"sections":{"bookmarks":{}}})"}) {
        const QString bad = file(QStringLiteral("bad.zip"));
        writeZip(bad, {{QStringLiteral("wqm_box.json"), head}});
        EXPECT_THROW(importBox(bad), StateError) << head;
    }
    // The extension belongs to a package but the content is no zip, and this must end in the same
    // StateError.
    EXPECT_THROW(importBox(write(QStringLiteral("text.qrvcpkg"), "not a zip")), StateError);
}

} // namespace
} // namespace zelvora::test
