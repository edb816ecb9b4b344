/*
 * Drives the feed's sheet and the whole feed run through real widgets. The sheet tests build a
 * FeedSheet from a made-up check result and click its boxes and buttons. The run tests serve a
 * catalogue, start the feed on a window with a snack bar host, and read the outcome from the bar,
 * the database and the seen list. Where the run itself opens the sheet, it stays pending while the
 * test clicks, so the test waits for the sheet first and for the run afterwards.
 */
#include "packages/library_feed/feed_fixture.h"

#include "ui/common/feedback/snack_bar_host.h"
#include "ui/library/library_feed_sheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

LibFeedItem item(const QString& id, LibFeedKind kind, qint64 size = 0) {
    LibFeedItem i;
    i.id = id;
    i.kind = kind;
    i.size = size;
    i.titleKo = QStringLiteral("책 ") + id;
    i.titleEn = id;
    i.finalLang = QStringLiteral("ko");
    return i;
}

LibFeedCheck mixedCheck() {
    LibFeedCheck c;
    // One item of each kind. "n" and "u" together are 1048576 + 1536 = 1050112 bytes, which reads
    // as 1.0 MB; "u" alone reads as 2 KB.
    c.items = {item("n", LibFeedKind::newBook, 1024 * 1024), item("u", LibFeedKind::update, 1536),
               item("a", LibFeedKind::needsApp, 10), item("d", LibFeedKind::deleted, 512)};
    return c;
}

TEST(LibraryFeedSheet, SizesReadInKilobytesThenMegabytes) {
    // Kilobytes are rounded up, so 1 byte reads as 1 KB and 1025 bytes as 2 KB. Megabytes start at
    // exactly 1048576, which is why one byte less still reads as 1024 KB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 KB"}, {1, "1 KB"}, {1025, "2 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(libFeedSizeText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(LibraryFeedSheet, PreselectionDependsOnTheLanguage) {
    const QList<LibFeedItem> items = mixedCheck().items;
    // For Korean and English, new books and updates start ticked; deleted books and those that
    // need a newer app do not. With "fr" nothing is ticked.
    EXPECT_EQ(libFeedPreselect(items, "ko"), (QSet<QString>{"n", "u"}));
    EXPECT_EQ(libFeedPreselect(items, "en"), (QSet<QString>{"n", "u"}));
    EXPECT_TRUE(libFeedPreselect(items, "fr").isEmpty());
}

class FeedSheetUi : public PackageFixture {};

TEST_F(FeedSheetUi, SelectionFollowsTheButtonsAndNeverTicksNeedsApp) {
    FeedSheet sheet(mixedCheck());
    sheet.resize(420, 600);
    sheet.show();
    EXPECT_EQ(sheet.chosenIds(), (QSet<QString>{"n", "u"}));
    // The picture is only stored for looking at; no expectation depends on it.
    sheet.grab().toImage().save(screenshotFolder() + QStringLiteral("/library_feed_sheet.png"));
    EXPECT_EQ(sheet.summaryText(), QStringLiteral("새 책 1 · 업데이트 1 (합계 1.0 MB)"));
    EXPECT_FALSE(sheet.checkBoxOf("a")->isEnabled());
    EXPECT_FALSE(sheet.checkBoxOf("d")->isChecked());

    QTest::mouseClick(sheet.selectAllButton(), Qt::LeftButton);
    // Selecting all takes in the deleted book too and leaves out only the one that needs a newer
    // app, hence three of four.
    EXPECT_EQ(sheet.chosenIds(), (QSet<QString>{"n", "u", "d"}));
    EXPECT_TRUE(sheet.checkBoxOf("d")->isChecked());
    EXPECT_EQ(sheet.countText(), QStringLiteral("3권 고름"));

    QTest::mouseClick(sheet.selectNoneButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.chosenIds().isEmpty());
    // Without a choice there is nothing to download, and the total falls to zero.
    EXPECT_FALSE(sheet.downloadButton()->isEnabled());
    EXPECT_TRUE(sheet.summaryText().endsWith(QStringLiteral("(합계 0 KB)")));

    sheet.checkBoxOf("u")->click();
    EXPECT_EQ(sheet.chosenIds(), QSet<QString>{"u"});
    EXPECT_TRUE(sheet.downloadButton()->isEnabled());
    // setOn does not go through the disabled box, so the sheet itself has to refuse the item.
    sheet.setOn("a", true);
    EXPECT_EQ(sheet.chosenIds(), QSet<QString>{"u"});
}

TEST_F(FeedSheetUi, ALanguageChangeRewritesTheTextsAndKeepsTheChoice) {
    FeedSheet sheet(mixedCheck());
    sheet.show();
    // "n" starts ticked, so this click takes it out and leaves "u".
    sheet.checkBoxOf("n")->click();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(sheet.chosenIds(), QSet<QString>{"u"});
    EXPECT_EQ(sheet.downloadButton()->text(), QStringLiteral("Download"));
    // The counts describe what is offered, so "n" is still counted although it is unticked. The
    // total follows the choice: 1536 bytes, rounded up to 2 KB.
    EXPECT_EQ(sheet.summaryText(), QStringLiteral("1 new · 1 updates (2 KB total)"));
    EXPECT_FALSE(sheet.checkBoxOf("n")->isChecked());
    EXPECT_TRUE(sheet.checkBoxOf("u")->isChecked());
}

TEST_F(FeedSheetUi, AThirdLanguageStartsWithNothingTicked) {
    // The language has to be set before the sheet is built, because the first ticks are made from
    // the language in force then.
    L10nService::instance().setLocaleByCode(QStringLiteral("fr"));
    FeedSheet sheet(mixedCheck());
    EXPECT_TRUE(sheet.chosenIds().isEmpty());
    EXPECT_FALSE(sheet.downloadButton()->isEnabled());
}

using FeedRun = FeedFixture;

// Joins the label texts of the current bar with "|". The result is also empty when the window has
// no host or no bar is up, so an empty text alone does not prove that a run kept quiet.
QString shownBar(QWidget& screen) {
    SnackBarHost* host = SnackBarHost::of(&screen);
    if (!host || !host->current()) return {};
    const QList<QLabel*> labels = host->current()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels) texts << l->text();
    return texts.join(u'|');
}

TEST_F(FeedRun, AQuietRunWithNothingNewSaysNothing) {
    QWidget screen;
    SnackBarHost::install(&screen);
    screen.resize(400, 600);
    screen.show();
    serveCatalogue(catalogue({}));
    awaitTask(runLibraryFeed(&screen, true), 20000);
    EXPECT_TRUE(shownBar(screen).isEmpty());
    // The same run without the quiet flag does report. That shows the host works and that the
    // silence above came from the flag.
    awaitTask(runLibraryFeed(&screen, false), 20000);
    EXPECT_TRUE(shownBar(screen).contains(QStringLiteral("새 책 없음")));
}

TEST_F(FeedRun, InEnglishEveryOfferIsTakenWithoutTheSheet) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QWidget screen;
    SnackBarHost::install(&screen);
    screen.resize(400, 600);
    screen.show();
    // servePackage returns the served bytes, from which the entry takes its true digest and size.
    const QByteArray good = servePackage(QStringLiteral("good.qrvpkg"),
                                         syncedManifest(QStringLiteral("eng"), QStringLiteral("bENG"), QStringLiteral("[]"), QStringLiteral("{}")));
    // Both entries name the same file, but the second states a digest that does not fit it. That
    // one fails while the first is still imported. The Latin titles make both count as English
    // books.
    serveCatalogue(catalogue({entry("eng", "good.qrvpkg", sha(good), {{"size", good.size()}, {"titleKo", "English"}}),
                              entry("bad", "good.qrvpkg", QString(64, u'1'), {{"titleKo", "English"}})}));
    awaitTask(runLibraryFeed(&screen, true), 30000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownBar(screen).contains(QStringLiteral("Added 1 new book(s) to 'New Books'")); }, 15000))
        << shownBar(screen).toStdString();
    EXPECT_TRUE(shownBar(screen).contains(QStringLiteral("1 failed")));
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books WHERE code = 'eng'")).toInt(), 1);
}

TEST_F(FeedRun, InKoreanTheSheetChoosesWhatIsDownloaded) {
    QWidget screen;
    SnackBarHost::install(&screen);
    screen.resize(400, 700);
    screen.show();
    const QByteArray one = servePackage(QStringLiteral("one.qrvpkg"),
                                        syncedManifest(QStringLiteral("one"), QStringLiteral("bONE"), QStringLiteral("[]"), QStringLiteral("{}")));
    const QByteArray two = servePackage(QStringLiteral("two.qrvpkg"),
                                        syncedManifest(QStringLiteral("two"), QStringLiteral("bTWO"), QStringLiteral("[]"), QStringLiteral("{}")));
    serveCatalogue(catalogue({entry("one", "one.qrvpkg", sha(one), {{"size", one.size()}, {"uid", "bONE"}, {"folder", "f/a"}}),
                              entry("two", "two.qrvpkg", sha(two), {{"size", two.size()}, {"uid", "bTWO"}})},
                             QJsonArray{QJsonObject{{"path", "f/a"}, {"titleKo", QStringLiteral("가")}, {"titleEn", "A"}}}));
    // Not awaited yet: the run stops at the sheet until a button answers it, and that click comes
    // further down.
    auto run = runLibraryFeed(&screen, true);
    FeedSheet* sheet = nullptr;
    // The sheet appears as a child of the window some time after the start, so the search is
    // repeated until it finds one or ten seconds have passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = screen.findChild<FeedSheet*>()) != nullptr; }, 10000));
    EXPECT_EQ(sheet->chosenIds(), (QSet<QString>{"one", "two"}));
    // Both books start ticked; this leaves only "one".
    sheet->checkBoxOf("two")->click();
    QTest::mouseClick(sheet->downloadButton(), Qt::LeftButton);
    awaitTask(std::move(run), 30000);
    // The folder is named by its Korean title, not by its path "f/a".
    EXPECT_TRUE(shownBar(screen).contains(QStringLiteral("새 책 1권을 '새로운 서책/가' 폴더에 넣었습니다"))) << shownBar(screen).toStdString();
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books")).toInt(), 1);
    // Only the downloaded book enters the seen list. "two" was passed over, not taken, so a later
    // check can still offer it as new.
    EXPECT_EQ(LibraryFeed::_seen().keys(), QStringList{"one"});
}

TEST_F(FeedRun, AQuietRunWithOnlyDeletedBooksOffersThemAgain) {
    QWidget screen;
    SnackBarHost::install(&screen);
    screen.resize(400, 700);
    screen.show();
    // Seen once and absent from the library: this is what makes the entry a deleted book.
    LibraryFeed::_saveSeen({{"gone", 1}});
    serveCatalogue(catalogue({entry("gone", "g.qrvpkg", QString(64, u'a'))}));
    // The quiet run ends without opening a sheet, but unlike an empty result it does show a bar.
    // The sheet opens only through the button in that bar.
    awaitTask(runLibraryFeed(&screen, true), 20000);
    EXPECT_TRUE(shownBar(screen).contains(QStringLiteral("지운 책 1권을 다시 받을 수 있습니다"))) << shownBar(screen).toStdString();
    // Looked up by its caption, as the bar may hold other buttons.
    QPushButton* action = nullptr;
    for (QPushButton* b : SnackBarHost::of(&screen)->current()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("다시 받기")) action = b;
    ASSERT_TRUE(action);
    action->click();
    FeedSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = screen.findChild<FeedSheet*>()) != nullptr; }, 10000));
    EXPECT_TRUE(sheet->chosenIds().isEmpty()) << "deleted books start unticked";
    EXPECT_FALSE(sheet->downloadButton()->isEnabled());
    QTest::mouseClick(sheet->laterButton(), Qt::LeftButton);
}

TEST_F(FeedRun, DeletedBooksPickedAgainComeBackAndAreCounted) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QWidget screen;
    SnackBarHost::install(&screen);
    screen.resize(400, 700);
    screen.show();
    const QByteArray gone = servePackage(QStringLiteral("gone.qrvpkg"),
                                         syncedManifest(QStringLiteral("gone"), QStringLiteral("bGONE"), QStringLiteral("[]"), QStringLiteral("{}")));
    LibraryFeed::_saveSeen({{"gone", 1}});
    serveCatalogue(catalogue({entry("gone", "gone.qrvpkg", sha(gone), {{"size", gone.size()}, {"uid", "bGONE"}, {"titleKo", "Gone"}}),
                              entry("fresh", "gone.qrvpkg", sha(gone), {{"titleKo", "Fresh"}})}));
    // _pickDeleted works on a finished check, so the test makes one itself. It holds "gone" as
    // deleted and "fresh" as new.
    const LibFeedCheck check = awaitTask(LibraryFeed::instance().check(), 20000);
    ASSERT_EQ(check.items.size(), 2);
    auto pick = _pickDeleted(&screen, check);
    FeedSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = screen.findChild<FeedSheet*>()) != nullptr; }, 10000));
    // checkBoxOf gives null for an item that the sheet does not show.
    EXPECT_EQ(sheet->checkBoxOf("fresh"), nullptr) << "only the deleted books are offered";
    // Deleted books start unticked, so this click chooses the book.
    sheet->checkBoxOf("gone")->click();
    QTest::mouseClick(sheet->downloadButton(), Qt::LeftButton);
    awaitTask(std::move(pick), 30000);
    // A deleted book that comes back counts as updated, not as new. The text is compared whole, so
    // no count of new or failed books may stand beside it.
    EXPECT_EQ(shownBar(screen), QStringLiteral("1 updated")) << shownBar(screen).toStdString();
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books WHERE code = 'gone'")).toInt(), 1);
}

} // namespace
} // namespace zelvora::test
