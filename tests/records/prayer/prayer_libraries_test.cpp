/*
 * Drives the gems and bookmarks tabs of the prayer screen as a user would, and checks the cards on
 * show against the two stored lists, the writing tray and the topic tags. A test fills a list
 * through its store before it opens the screen, then clicks, types or scrolls and reads the result
 * back from widgets found by object name. Card positions follow the sorted display, while items()
 * keeps the stored order, so one entry can have a different index in each. Results that may come
 * later through the event loop are polled with a limit of ten seconds.
 */
#include "records/prayer/prayer_screen_fixture.h"
#include "services/records/my_records.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/prayer/prayer_passage_dialog.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Gives the tests an empty tray and one known book, HP. A bookmark with that code finds its book,
// while one with the code GONE stands for a book that is not in the library.
class PrayerLibraries : public PrayerScreenFixture {
  protected:
    void SetUp() override {
        PrayerScreenFixture::SetUp();
        RefTrayService::instance().load();
        // Without this, cards sent by an earlier test would shift the counts and indexes that the
        // tray test reads.
        RefTrayService::instance().clear();
        db->sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
                         {QStringLiteral("HP"), QStringLiteral("Hidden Pearls"), QStringLiteral("숨은 진주")});
    }
    // Replaces the whole list instead of adding to it, so a loop can call it again for a clean
    // start. The tests call it before they open the screen.
    void setGems(std::vector<Json> gems) {
        gemLibrary().items() = std::move(gems);
        gemLibrary().save();
    }
    void setMarks(std::vector<Json> marks) {
        bookmarkLibrary().items() = std::move(marks);
        bookmarkLibrary().save();
    }
    QStringList passages() const { return texts(QStringLiteral("prayerPassageShown")); }
    QStringList sources() const { return texts(QStringLiteral("prayerEntrySource")); }
    // Waits for a dialog that is visible, since a closed one can remain a child of the screen
    // until its deletion runs. After the time limit it returns null with the failure already
    // recorded, so a caller must assert on the result before using it.
    PrayerPassageDialog* editor() {
        PrayerPassageDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (PrayerPassageDialog* one : screen->findChildren<PrayerPassageDialog*>())
                if (one->isVisible()) d = one;
            return d != nullptr;
        }, 10000));
        return d;
    }
    void save(PrayerPassageDialog* d, const QString& passage, const QString& source) {
        d->passageField()->setPlainText(passage);
        d->sourceField()->setText(source);
        // The dialog may be deleted as it closes. The guarded pointer turns null when that
        // happens, so isVisible() is asked only of a dialog that still exists.
        QPointer<PrayerPassageDialog> gone(d);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("prayerPassageSave")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 10000));
    }
    // The index counts the shown buttons of that name, which matches the card index as long as
    // each card shows one. Past the end value() gives null, not an out-of-range read.
    QPushButton* button(const char* name, int card) const { return shown<QPushButton>(QString::fromLatin1(name)).value(card); }
};

// What a chip shows where it stands once the layouts it asked for are done, as a key: its size,
// text, ground and edge.
QString pictureOf(QWidget* chip) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage image = chip->grab().toImage();
    // The key is meant for comparing two pictures taken in the same run, not for keeping as an
    // expected value: fonts and style change the pixels.
    return QStringLiteral("%1x%2:%3").arg(image.width()).arg(image.height()).arg(qHashBits(image.constBits(), size_t(image.sizeInBytes())));
}

// Its fields differ from one another on purpose: Korean and English text, a short source with an
// underscore and a full source with a comma. A test can therefore tell which field a card, the
// editor or the tray took.
const Json kGemA{{"id", "2024-01-02T10:00:00.000000"}, {"text", "가르침의 빛"}, {"textEn", "The light of the teaching"},
                 {"source", "Hidden_Pearls §3"}, {"fullSource", "Hidden Pearls, 3"}, {"at", "2024-01-02T10:00:00.000000"}, {"origin", "tray"}};
// Older than kGemA and without an English text, so its Korean text shows even when the language is
// English.
const Json kGemB{{"id", "2023-05-01T10:00:00.000000"}, {"text", "인내"}, {"source", "Words"}, {"at", "2023-05-01T10:00:00.000000"}};
// Has no date and holds a number where a text is expected, which covers both the sorting of
// undated gems and the turning of other values into text.
const Json kGemUndated{{"id", "g-old"}, {"text", 5}, {"source", "Old list"}};

TEST_F(PrayerLibraries, GemsShowNewestFirstWithUndatedOnesOnTop) {
    // Stored in exactly the reverse of the expected display, so a list shown in its stored order
    // would not pass. The source of kGemA also loses its underscore on the card.
    setGems({kGemB, kGemA, kGemUndated});
    open(PrayerMeditationScreen::gemsTab);
    EXPECT_EQ(sources(), (QStringList{QStringLiteral("Old list"), QStringLiteral("Hidden Pearls §3"), QStringLiteral("Words")}));
    // A number for a text shows as its text; the English text outside Korean.
    EXPECT_EQ(passages(), (QStringList{QStringLiteral("5"), QStringLiteral("The light of the teaching"), QStringLiteral("인내")}));
    setLang("ko");
    // Leaving the tab and coming back builds its cards again, now under the new language.
    screen->setCurrentTab(PrayerMeditationScreen::bookmarksTab);
    screen->setCurrentTab(PrayerMeditationScreen::gemsTab);
    QTRY_COMPARE_WITH_TIMEOUT(passages().value(1), QStringLiteral("가르침의 빛"), 10000);
    EXPECT_EQ(tabText(1), QStringLiteral("보석글 3"));
}

TEST_F(PrayerLibraries, GemsOrderByTheTextOfTheirDateWhateverItHolds) {
    // Plain dates, a number, full-width digits (past every ASCII letter in UTF-16) and none.
    const auto gem = [](const char* source, std::optional<Json> at) {
        Json g{{"id", source}, {"text", "t"}, {"source", source}};
        // Without a value the key is left out altogether, which is a different case from an empty
        // or null date.
        if (at) g["at"] = std::move(*at);
        return g;
    };
    setGems({gem("plain-old", "2023-05-01T10:00:00"), gem("wide", "２０２６-01-01"), gem("none", std::nullopt),
             gem("number", 20250101), gem("plain-new", "2024-03-01T08:00:00"), gem("plain-same", "2024-03-01T08:00:00")});
    open(PrayerMeditationScreen::gemsTab);
    // Dates compare as text, the greater first. The number becomes "20250101" and parts from
    // "2024-03-01" at the fourth character, 5 against 4, so it stands above the plain dates. The
    // full-width digits are greater still, and the gem with no date comes before them all. The two
    // gems with equal dates keep their stored order, which the sort must not disturb.
    EXPECT_EQ(sources(), (QStringList{QStringLiteral("none"), QStringLiteral("wide"), QStringLiteral("number"), QStringLiteral("plain-new"),
                                      QStringLiteral("plain-same"), QStringLiteral("plain-old")}));
}

TEST_F(PrayerLibraries, AGemAddedByHandIsDatedAndOnTop) {
    setGems({kGemA});
    open(PrayerMeditationScreen::gemsTab);
    // Three rounds: a passage of blanks that is saved, a dialog that is cancelled (the null
    // pointer), and a real passage. Only the last may add a gem, so the list grows from 1 to 2.
    for (const char* passage : std::initializer_list<const char*>{"   ", nullptr, "Be patient"}) {
        QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerGemAdd")).value(0), Qt::LeftButton);
        PrayerPassageDialog* d = editor();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("prayerPassageTitle"))->text(), QStringLiteral("Add a gem"));
        if (!passage) {
            QPointer<PrayerPassageDialog> gone(d);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("prayerPassageCancel")), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 10000));
        } else {
            save(d, QString::fromLatin1(passage), QStringLiteral("  My notebook "));
        }
        // Lets events left by the closed dialog run before the next round clicks the add button
        // again.
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(gemLibrary().items().size(), 2u, 10000);
    // A new gem goes to the end of the stored list, yet it shows on top because its date is the
    // newest.
    const Json& gem = gemLibrary().items().back();
    // The moment of adding serves as both id and date, so the two texts must be identical.
    EXPECT_EQ(JsonText::field(gem, "id"), JsonText::field(gem, "at"));
    EXPECT_TRUE(parseIsoTime(JsonText::field(gem, "at")).isValid());
    EXPECT_EQ(JsonText::field(gem, "text"), QStringLiteral("Be patient"));
    EXPECT_EQ(JsonText::field(gem, "source"), QStringLiteral("My notebook"));
    // The dialog has one source field. Its text, with the blanks around it trimmed, fills both the
    // short and the full source.
    EXPECT_EQ(JsonText::field(gem, "fullSource"), QStringLiteral("My notebook"));
    EXPECT_EQ(JsonText::field(gem, "origin"), QStringLiteral("manual"));
    // The key is absent, not empty. In English the card then falls back to the plain text, as the
    // last check of this test shows.
    EXPECT_FALSE(gem.contains("textEn"));
    QTRY_COMPARE_WITH_TIMEOUT(passages().value(0), QStringLiteral("Be patient"), 10000);
}

TEST_F(PrayerLibraries, EditingAGemKeepsItsIdPlaceAndEnglishText) {
    setGems({kGemB, kGemA});
    open(PrayerMeditationScreen::gemsTab);
    // Card 0 is kGemA because it is the newer, but in the stored list it is at index 1. An edit
    // that took the card's position for the list index would change kGemB.
    QTest::mouseClick(button("prayerGemEdit", 0), Qt::LeftButton);
    PrayerPassageDialog* d = editor();
    ASSERT_TRUE(d);
    // The Korean text is edited, whatever the language.
    EXPECT_EQ(d->passageField()->toPlainText(), QStringLiteral("가르침의 빛"));
    // The editor shows the source as it is stored, with its underscore, while the card shows a
    // space there.
    EXPECT_EQ(d->sourceField()->text(), QStringLiteral("Hidden_Pearls §3"));
    save(d, QStringLiteral("새 빛"), QStringLiteral("HP 3"));
    QTRY_COMPARE_WITH_TIMEOUT(JsonText::field(gemLibrary().items()[1], "text"), QStringLiteral("새 빛"), 10000);
    // Comparing the whole object shows that the edit touched nothing but text and source: the id,
    // the date, the origin, the English text and the full source stay. In ordered JSON the order
    // of the keys counts as well.
    Json expected = kGemA;
    expected["text"] = "새 빛";
    expected["source"] = "HP 3";
    EXPECT_EQ(gemLibrary().items()[1], expected);
    QTRY_COMPARE_WITH_TIMEOUT(sources().value(0), QStringLiteral("HP 3"), 10000);
    // The interface is still in English, so the card goes on showing the English text that the
    // edit left alone.
    EXPECT_EQ(passages().value(0), QStringLiteral("The light of the teaching"));
}

TEST_F(PrayerLibraries, DeleteConfirmationsCutAtThirtyCharacters) {
    const QString thirty(30, QLatin1Char('a'));
    const QString thirtyOne = QString(30, QLatin1Char('b')) + QLatin1Char('c');
    // Thirty characters are at the limit and are asked in full. Thirty-one are cut to the first
    // thirty with an ellipsis after them; the "c" at the end of the second text shows that it is
    // the last character that goes.
    const struct {
        QString text;
        QString asked;
    } cases[] = {{thirty, thirty}, {thirtyOne, QString(30, QLatin1Char('b')) + QStringLiteral("…")}};
    for (const auto& c : cases) {
        setGems({Json{{"id", "g1"}, {"text", c.text.toStdString()}, {"source", "s"}, {"at", "2024-01-01T00:00:00"}}});
        open(PrayerMeditationScreen::gemsTab);
        // The first answer is no, which must leave the gem and its card in place so that the
        // second round can ask again and then delete it.
        for (bool yes : {false, true}) {
            QTest::mouseClick(button("prayerEntryDelete", 0), Qt::LeftButton);
            EXPECT_TRUE(sureSays(QStringLiteral("Delete “%1”?").arg(c.asked)));
            answerSure(yes);
            QTRY_COMPARE_WITH_TIMEOUT(gemLibrary().items().size(), yes ? 0u : 1u, 10000);
        }
        // The next case needs a screen opened on its own list. The pointer is cleared at once so
        // that it does not dangle until open() sets it again.
        delete screen;
        screen = nullptr;
    }
}

// The code leads to the book that the fixture adds. The stored names have underscores where the
// card shows spaces, and pid is the paragraph that a tap on the card opens.
const Json kMarkHp{{"id", "HP|3"}, {"code", "HP"}, {"book", "숨은_진주"}, {"bookEn", "Hidden_Pearls"}, {"num", "3"}, {"pid", 42},
                   {"text", "마음의 정원"}, {"textEn", "The garden of the heart"}, {"label", "Morning reading"}, {"at", "2024-02-01T09:00:00"}};
// Its code has no row among the books, and its English name, number and label are empty. The card
// has to make do with the Korean name, even in English, and leaves out the section sign.
const Json kMarkGone{{"id", "GONE|77"}, {"code", "GONE"}, {"book", "떠난 책"}, {"bookEn", ""}, {"num", ""}, {"pid", 77},
                     {"text", "남은 글"}, {"textEn", ""}, {"label", ""}, {"at", "2024-01-01T09:00:00"}};

TEST_F(PrayerLibraries, BookmarksShowTheirBookSourceAndMissingBooks) {
    // Stored with the older bookmark first, shown with the newer first.
    setMarks({kMarkGone, kMarkHp});
    open(PrayerMeditationScreen::bookmarksTab);
    EXPECT_EQ(sources(), (QStringList{QStringLiteral("Hidden Pearls §3"), QStringLiteral("떠난 책")}));
    // An empty label shows no line of its own, so two cards give only one label here.
    EXPECT_EQ(texts(QStringLiteral("prayerBookmarkLabel")), QStringList{QStringLiteral("Morning reading")});
    EXPECT_EQ(passages(), (QStringList{QStringLiteral("The garden of the heart"), QStringLiteral("남은 글")}));
    // One mark of each kind over two cards: the bookmark sign for the book that is here, the
    // broken link for the one that is not.
    EXPECT_EQ(shown<QLabel>(QStringLiteral("prayerBookmarkMark")).size(), 1);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("prayerBrokenLinkMark")).size(), 1);
    EXPECT_EQ(texts(QStringLiteral("prayerNotInLibrary")), QStringList{QStringLiteral("Not in library")});
    setLang("ko");
    screen->setCurrentTab(PrayerMeditationScreen::gemsTab);
    screen->setCurrentTab(PrayerMeditationScreen::bookmarksTab);
    QTRY_COMPARE_WITH_TIMEOUT(sources(), (QStringList{QStringLiteral("숨은 진주 §3"), QStringLiteral("떠난 책")}), 10000);
    EXPECT_EQ(texts(QStringLiteral("prayerNotInLibrary")), QStringList{QStringLiteral("서재에 없음")});
}

// Many bookmarks share a few books: each card tells whether its own book is here, whichever
// entries of the same and of other books come before it.
TEST_F(PrayerLibraries, BookmarksOfSharedBooksEachShowWhetherTheirBookIsHere) {
    // The copies differ in id, code and date only. Even those with the code GONE carry the names
    // of the HP book, so nothing but the code can tell whether the book is here.
    const auto mark = [](const char* id, const char* code, const char* at) {
        Json m = kMarkHp;
        m["id"] = id;
        m["code"] = code;
        m["at"] = at;
        return m;
    };
    // The one bookmark of a book that is here comes between those of a book that is not.
    setMarks({mark("GONE|1", "GONE", "2024-04-01"), mark("GONE|2", "GONE", "2024-03-01"), mark("HP|4", "HP", "2024-02-01"),
              mark("GONE|5", "GONE", "2024-01-01")});
    open(PrayerMeditationScreen::bookmarksTab);
    QStringList marks;
    for (QWidget* card : shown<QWidget>(QStringLiteral("prayerBookmarkCard"))) {
        const bool here = card->findChild<QLabel*>(QStringLiteral("prayerBookmarkMark")) != nullptr;
        const bool gone = card->findChild<QLabel*>(QStringLiteral("prayerBrokenLinkMark")) != nullptr;
        // A card with both marks, or with neither, reads " ?" and so matches no expected entry.
        // The ids show that each verdict stands on the right card.
        marks << card->property("entryId").toString() + (here == gone ? QStringLiteral(" ?") : here ? QStringLiteral(" here") : QStringLiteral(" gone"));
    }
    EXPECT_EQ(marks, (QStringList{QStringLiteral("GONE|1 gone"), QStringLiteral("GONE|2 gone"), QStringLiteral("HP|4 here"),
                                  QStringLiteral("GONE|5 gone")}));
}

TEST_F(PrayerLibraries, AnOpeningShowsTheBookmarksAsStoredThenHoweverTheyWereWritten) {
    // Between two openings the stored list gains an entry and another's text changes, in each of
    // the ways it is written; the second opening shows the list as it is stored then.
    Json changed = kMarkHp;
    changed["textEn"] = "The garden, read again";
    const Json added{{"id", "HP|7"}, {"code", "HP"}, {"book", "숨은 진주"}, {"bookEn", "Hidden Pearls"}, {"num", "7"},
                     {"pid", 47}, {"text", "일곱"}, {"textEn", "The seventh"}, {"label", ""}, {"at", "2024-04-01"}};
    const QString key = bookmarkLibrary().key();
    const QString text = JsonText::dump(Json::array({changed, added}));
    // Each write must leave the same two entries stored, the changed one and the added one, so
    // that a single set of checks fits them all. The text in front of each names it in a failure
    // message.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"the store's own save", [&] {
             bookmarkLibrary().items() = {changed, added};
             bookmarkLibrary().save();
         }},
        {"another store object's save", [&] {
             // This save does not go through bookmarkLibrary(), so the next opening cannot rely on
             // what that object held before.
             JsonListStore other(key);
             other.items() = {changed, added};
             other.save();
         }},
        {"a sync's row, not yet announced", [&] {
             // The row changes by plain SQL and no store is told. The next opening shows the new
             // list only if it looks at the row again.
             db->sql().exec(QStringLiteral("UPDATE app_lists SET v = ? WHERE k = ?"), {text, key});
         }},
        {"an import of My Records", [&] {
             // The import adds what is new to the list it finds: the changed text comes as a sync's row.
             db->sql().exec(QStringLiteral("UPDATE app_lists SET v = ? WHERE k = ?"), {JsonText::dump(Json::array({changed})), key});
             QTemporaryDir dir;
             const QString path = dir.filePath(QStringLiteral("records.zeqrec"));
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // A list goes into the file as its own JSON text, a string inside the outer JSON,
             // under the key that its store uses.
             const Json records{{"kind", kMyRecordsKind}, {"version", 1},
                                {"lists", {{key.toStdString(), JsonText::dump(Json::array({added})).toStdString()}}}, {"docs", Json::array()}};
             f.write(JsonText::dump(records).toUtf8());
             // Closed before the restore opens the same path, since bytes still in the buffer of
             // this file object would not be on disk yet.
             f.close();
             // The file holds the added bookmark alone, and its id HP|7 is not in the list yet, so
             // one item is restored.
             EXPECT_EQ(restoreMyRecords(path).items, 1);
         }},
    };
    for (const auto& [how, write] : writes) {
        // Each round begins with the old entry alone and shows it once. Whatever an opening keeps
        // in memory is thus filled from the old list before the write changes it.
        setMarks({kMarkHp});
        open(PrayerMeditationScreen::bookmarksTab);
        ASSERT_EQ(passages(), QStringList{QStringLiteral("The garden of the heart")}) << how;
        // The screen goes before the write, so the checks below are about a new opening and not
        // about a screen that updates while it stands.
        delete screen;
        screen = nullptr;
        write();
        open(PrayerMeditationScreen::bookmarksTab);
        // The added bookmark is dated April and the changed one February, so the added one comes
        // first.
        EXPECT_EQ(sources(), (QStringList{QStringLiteral("Hidden Pearls §7"), QStringLiteral("Hidden Pearls §3")})) << how;
        EXPECT_EQ(passages(), (QStringList{QStringLiteral("The seventh"), QStringLiteral("The garden, read again")})) << how;
        EXPECT_EQ(tabText(PrayerMeditationScreen::bookmarksTab), QStringLiteral("Bookmarks 2")) << how;
        delete screen;
        screen = nullptr;
    }
}

TEST_F(PrayerLibraries, ABookmarkOpensAtItsParagraphOrExplainsItsMissingBook) {
    QList<std::tuple<QString, qint64, QString>> calls;
    // Stands in for the opening of a book and only notes what was asked. The co_return makes it a
    // coroutine, as its task type requires, and it ends without waiting for anything.
    opener->onPara = [&](QString code, qint64 id, QString num) -> QCoro::Task<> {
        calls << std::make_tuple(code, id, num);
        co_return;
    };
    setMarks({kMarkGone, kMarkHp});
    open(PrayerMeditationScreen::bookmarksTab);
    QList<QWidget*> cards = shown<QWidget>(QStringLiteral("prayerBookmarkCard"));
    ASSERT_EQ(cards.size(), 2);
    // Card 1 is the bookmark whose book is missing. It is tapped first, while the list of calls is
    // still empty, so the check below shows that this tap opened nothing.
    QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(cards[1]->width() / 2, 8));
    QTRY_VERIFY_WITH_TIMEOUT(snackTexts().contains(QStringLiteral("This book is not in the library now — it relinks when the same book returns")), 10000);
    EXPECT_TRUE(calls.isEmpty());
    QTest::mouseClick(cards[0], Qt::LeftButton, {}, QPoint(cards[0]->width() / 2, 8));
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, 10000);
    // The paragraph goes out as the number 42 from pid, while the section number stays the text
    // "3".
    EXPECT_EQ(calls[0], std::make_tuple(QStringLiteral("HP"), qint64(42), QStringLiteral("3")));
}

TEST_F(PrayerLibraries, OneQueryFiltersGemsAndBookmarksOnTheirOwnKeys) {
    setGems({kGemA, kGemB});
    setMarks({kMarkHp, kMarkGone});
    open(PrayerMeditationScreen::bookmarksTab);
    // The two numbers are the cards that each tab should show for the query. Matching ignores case
    // and reads the stored text: "hidden_pearls" finds the gem through the underscore in its
    // source, although the card shows a space there.
    const struct {
        const char* query;
        int marks;
        int gems;
    } cases[] = {{"MORNING ", 1, 0},  // the label
                 {"hidden_pearls", 0, 1}, // the gem's source; a bookmark's "bookEn" is not searched
                 {"§3", 0, 1},          // nor its number
                 {"garden", 1, 0},       // the English text
                 {"숨은", 1, 0},          // the Korean book name
                 {"", 2, 2}};
    for (const auto& c : cases) {
        type(QString::fromUtf8(c.query));
        // The query is typed once and applies to both tabs: each filters by it when it becomes the
        // current one.
        screen->setCurrentTab(PrayerMeditationScreen::bookmarksTab);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown<QWidget>(QStringLiteral("prayerBookmarkCard")).size(), c.marks) << c.query;
        screen->setCurrentTab(PrayerMeditationScreen::gemsTab);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown<QWidget>(QStringLiteral("prayerGemCard")).size(), c.gems) << c.query;
        // The number on the tab is that of the stored bookmarks, so it stays at 2 however few the
        // query leaves.
        EXPECT_EQ(tabText(2), QStringLiteral("Bookmarks 2"));
    }
    type(QStringLiteral("nothing like it"));
    // A search without a match shows the same text as an empty library, although two gems are
    // still stored.
    EXPECT_EQ(texts(QStringLiteral("prayerLibraryEmpty")), QStringList{QStringLiteral("No gems yet")});
}

TEST_F(PrayerLibraries, TheSearchIgnoresCaseAsLoweringTheTextDoes) {
    setGems({Json{{"id", "c1"}, {"text", "GRACE and Mercy"}, {"source", "Words"}},
             // The Kelvin sign lowers to an ASCII "k": the text is not ASCII, yet "kindness" is in it.
             Json{{"id", "c2"}, {"text", "\u212Aindness"}, {"source", "Words"}},
             Json{{"id", "c3"}, {"text", "ÉCOLE"}, {"source", "Words"}}});
    open(PrayerMeditationScreen::gemsTab);
    // A query is one piece of text, not a set of words: "grace m" finds nothing, as "grace" is
    // followed by "and". The query is lowered too, so "E" finds all three, and it finds ÉCOLE by
    // its last letter, not by the accented first.
    const struct {
        const char* query;
        QStringList shown;
    } cases[] = {{"mercy", {"GRACE and Mercy"}},
                 {"kindness", {"\u212Aindness"}},
                 {"école", {"ÉCOLE"}},
                 {"grace m", {}},
                 {"E", {"GRACE and Mercy", "\u212Aindness", "ÉCOLE"}}};
    for (const auto& c : cases) {
        type(QString::fromUtf8(c.query));
        QStringList got = passages();
        // This test is about which gems match and not about their order, so both lists are sorted
        // before they are compared.
        got.sort();
        QStringList want = c.shown;
        want.sort();
        EXPECT_EQ(got, want) << c.query;
    }
}

TEST_F(PrayerLibraries, SendingToTheTrayMakesOneGemAtMost) {
    setGems({kGemA});
    setMarks({kMarkHp});
    open(PrayerMeditationScreen::bookmarksTab);
    // The same bookmark is sent twice. The tray takes a card each time, giving 2, while the gem
    // library gains one gem, going from 1 to 2.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(button("prayerEntrySend", 0), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(snackTexts().contains(QStringLiteral("Added to the writing tray")));
    ASSERT_EQ(RefTrayService::instance().cards().size(), 2);
    const RefCard card = RefTrayService::instance().cards()[0];
    // The card carries the Korean text and the English one side by side, whatever the language.
    // Its source is the one the bookmark shows in English, and it serves as the full source too,
    // since a bookmark stores none.
    EXPECT_EQ(card.text, QStringLiteral("마음의 정원"));
    EXPECT_EQ(card.source, QStringLiteral("Hidden Pearls §3"));
    EXPECT_EQ(card.textEn, QStringLiteral("The garden of the heart"));
    EXPECT_EQ(card.fullSource, QStringLiteral("Hidden Pearls §3"));
    ASSERT_EQ(gemLibrary().items().size(), 2u);
    EXPECT_EQ(JsonText::field(gemLibrary().items()[1], "origin"), QStringLiteral("tray"));
    // A gem sent back to the tray is recognised: the library gains no copy.
    screen->setCurrentTab(PrayerMeditationScreen::gemsTab);
    QCoreApplication::processEvents();
    // The gem made from the bookmark now stands in the same list, so kGemA is looked up by its
    // passage. The index fits the send buttons because each card shows one passage and one such
    // button, in the same order.
    const int gemCard = int(passages().indexOf(QStringLiteral("The light of the teaching")));
    ASSERT_GE(gemCard, 0);
    QTest::mouseClick(button("prayerEntrySend", gemCard), Qt::LeftButton);
    EXPECT_EQ(RefTrayService::instance().cards().size(), 3);
    EXPECT_EQ(RefTrayService::instance().cards()[2].fullSource, QStringLiteral("Hidden Pearls, 3"));
    // The tray has grown to three cards, but the library stays at two gems.
    EXPECT_EQ(gemLibrary().items().size(), 2u);
}

TEST_F(PrayerLibraries, DeletingABookmarkAsksWithItsBookAndNumber) {
    setMarks({kMarkHp});
    open(PrayerMeditationScreen::bookmarksTab);
    QTest::mouseClick(button("prayerEntryDelete", 0), Qt::LeftButton);
    // A bookmark is named by its source, where a gem is named by the start of its text.
    EXPECT_TRUE(sureSays(QStringLiteral("Delete “Hidden Pearls §3”?")));
    answerSure(true);
    QTRY_VERIFY_WITH_TIMEOUT(bookmarkLibrary().items().empty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(texts(QStringLiteral("prayerLibraryEmpty")),
                              QStringList{QStringLiteral("No bookmarks yet — bookmarks from the scriptures gather here")}, 10000);
}

TEST_F(PrayerLibraries, ALongListBuildsItsCardsAsTheyComeIntoView) {
    std::vector<Json> gems;
    for (int i = 0; i < 200; ++i)
        gems.push_back(Json{{"id", "g" + std::to_string(i)}, {"text", "gem " + std::to_string(i)}, {"source", "s"},
                            {"at", QStringLiteral("2024-01-01T00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}});
    setGems(std::move(gems));
    open(PrayerMeditationScreen::gemsTab);
    // This counts the cards that have been built, whether or not they are within view. Right after
    // opening there must be some, but fewer than the 200 gems.
    const qsizetype first = screen->tabContent()->findChildren<QWidget*>(QStringLiteral("prayerGemCard")).size();
    EXPECT_LT(first, 200);
    EXPECT_GT(first, 0);
    QScrollBar* bar = screen->findChild<QScrollArea*>(QStringLiteral("prayerList"))->verticalScrollBar();
    // Each jump to the end can bring more cards and with them a new maximum, so the maximum is
    // read again on every turn. The bound on i ends the loop even if no more cards come.
    for (int i = 0; i < 200 && screen->tabContent()->findChildren<QWidget*>(QStringLiteral("prayerGemCard")).size() < 200; ++i) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(screen->tabContent()->findChildren<QWidget*>(QStringLiteral("prayerGemCard")).size(), 200);
}

// A window taller than the first batch of cards has nothing to scroll: the cards still come until
// the list reaches past its end or every entry has its card.
TEST_F(PrayerLibraries, AWindowTallerThanTheFirstCardsFillsWithMoreWithoutAScroll) {
    std::vector<Json> gems;
    for (int i = 0; i < 200; ++i)
        gems.push_back(Json{{"id", "g" + std::to_string(i)}, {"text", "gem " + std::to_string(i)}, {"source", "s"},
                            {"at", QStringLiteral("2024-01-01T00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}});
    setGems(std::move(gems));
    open(PrayerMeditationScreen::gemsTab);
    QScrollArea* list = screen->findChild<QScrollArea*>(QStringLiteral("prayerList"));
    const auto cards = [this] { return screen->tabContent()->findChildren<QWidget*>(QStringLiteral("prayerGemCard")).size(); };
    const qsizetype first = cards();
    screen->resize(600, 6000);
    // Two things must hold: more cards than at first, and a list longer than its view, which a
    // scroll bar maximum above 0 tells. Until then a user would have nothing to scroll and no way
    // to ask for the rest.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QScrollBar* bar = list->verticalScrollBar();
        return cards() > first && bar->maximum() > 0;
    }, 10000)) << cards() << " cards, " << list->verticalScrollBar()->maximum() << " max, " << list->height() << " tall";
    // Filling stops once the list reaches past the view, and does not run on through all the gems.
    EXPECT_LT(cards(), 200);
    // The list was never scrolled, so the resize alone brought the new cards.
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

// A keystroke shows its matches in the cards that stand: each shows what a tab built afresh shows,
// and its actions take the entry it shows now.
TEST_F(PrayerLibraries, ASearchShowsItsMatchesInTheCardsThatStandAndTheirActionsTakeWhatTheyShow) {
    setMarks({kMarkGone, kMarkHp});
    open(PrayerMeditationScreen::bookmarksTab);
    // Puts what the cards show into five texts: sources, passages, labels, missing-book notes and
    // the number of broken links. Patched cards and newly built ones can then be compared in one
    // step.
    const auto onShow = [this] {
        return QStringList{sources().join(u'|'), passages().join(u'|'), texts(QStringLiteral("prayerBookmarkLabel")).join(u'|'),
                           texts(QStringLiteral("prayerNotInLibrary")).join(u'|'),
                           QString::number(shown<QLabel>(QStringLiteral("prayerBrokenLinkMark")).size())};
    };
    // The queries move the first card back and forth: "남은" and "글" match only kMarkGone, "garden"
    // only kMarkHp, and the empty query both, with kMarkHp first.
    for (const char* query : {"남은", "garden", "", "글"}) {
        // A guarded pointer, because a card that was deleted and replaced could leave its old
        // address to the new one. Here a deleted card gives null, which cannot equal the card now
        // on show.
        QPointer<QWidget> first = shown<QWidget>(QStringLiteral("prayerBookmarkCard")).value(0);
        type(QString::fromUtf8(query));
        EXPECT_EQ(shown<QWidget>(QStringLiteral("prayerBookmarkCard")).value(0), first.data()) << query;
        const QStringList patched = onShow();
        // Going to the other tab and back builds the cards again for the same query, which gives
        // the picture to compare with.
        screen->setCurrentTab(PrayerMeditationScreen::gemsTab);
        QCoreApplication::processEvents();
        screen->setCurrentTab(PrayerMeditationScreen::bookmarksTab);
        QCoreApplication::processEvents();
        EXPECT_EQ(patched, onShow()) << query;
    }
    // The first card showed the bookmark of the book that is here; now it shows the other one.
    type(QString());
    ASSERT_EQ(sources().value(0), QStringLiteral("Hidden Pearls §3"));
    type(QStringLiteral("남은"));
    ASSERT_EQ(sources(), QStringList{QStringLiteral("떠난 책")});
    QWidget* card = shown<QWidget>(QStringLiteral("prayerBookmarkCard")).value(0);
    // The tap must follow the bookmark now on the card: it explains the missing book, though the
    // card stood for the HP bookmark before the query.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
    QTRY_VERIFY_WITH_TIMEOUT(snackTexts().contains(QStringLiteral("This book is not in the library now — it relinks when the same book returns")), 10000);
    QTest::mouseClick(button("prayerEntryDelete", 0), Qt::LeftButton);
    // The question keeps the section sign even when the number is empty, unlike the source on the
    // card.
    EXPECT_TRUE(sureSays(QStringLiteral("Delete “떠난 책 §”?")));
    answerSure(true);
    QTRY_COMPARE_WITH_TIMEOUT(bookmarkLibrary().items().size(), 1u, 10000);
    // The bookmark that the card showed at the time of the click is gone, and the one it had shown
    // earlier is still stored.
    EXPECT_EQ(JsonText::field(bookmarkLibrary().items()[0], "id"), QStringLiteral("HP|3"));
}

// The chips of a card that a keystroke gives another gem: that gem's topics, as a tab built afresh
// shows them, and a tap names the topic the chip shows now.
TEST_F(PrayerLibraries, AKeystrokeGivesACardsChipsTheTopicsOfItsNewGem) {
    setGems({kGemA, kGemB});
    const QString patience = reflectTags().add(QStringLiteral("Patience")).id;
    const QString joy = reflectTags().add(QStringLiteral("Joy")).id;
    const QString hope = reflectTags().add(QStringLiteral("Hope")).id;
    // Topics are filed under the kind of entry and its id, so a gem's key is "gem:" followed by
    // its id. Patience is given to both gems at different places, which makes the order of the
    // chips count.
    reflectTags().setTags(QStringLiteral("gem:") + JsonText::field(kGemA, "id"), {patience, joy});
    reflectTags().setTags(QStringLiteral("gem:") + JsonText::field(kGemB, "id"), {hope, patience});
    // This id belongs to neither gem, so the topic is also in use outside the two cards.
    reflectTags().setTags(QStringLiteral("gem:elsewhere"), {joy});
    open(PrayerMeditationScreen::gemsTab);
    // Each shown card's chips in the order they stand: the topic each names and what it shows.
    const auto chipsOf = [this](int card) {
        QList<ReflectTagChip*> out;
        QWidget* c = shown<QWidget>(QStringLiteral("prayerGemCard")).value(card);
        QWidget* row = c ? c->findChild<QWidget*>(QStringLiteral("reflectTagChips")) : nullptr;
        // Walks the layout, not the child list, to get the chips in the order they stand. Hidden
        // rows and chips can remain in the layout, so isVisibleTo(c) leaves them out; it asks
        // whether they would show whenever the card does.
        for (int i = 0; row && row->isVisibleTo(c) && i < row->layout()->count(); ++i)
            if (auto* chip = qobject_cast<ReflectTagChip*>(row->layout()->itemAt(i)->widget()))
                if (chip->isVisibleTo(c)) out << chip;
        return out;
    };
    const auto onShow = [&] {
        QStringList out;
        for (int card = 0; card < 2; ++card)
            for (ReflectTagChip* chip : chipsOf(card))
                out << QStringLiteral("%1 %2 %3 %4").arg(card).arg(chip->tagId(), chip->text(), pictureOf(chip));
        return out;
    };
    ASSERT_EQ(chipsOf(0).size(), 2);
    EXPECT_EQ(chipsOf(0)[0]->tagId(), patience);
    // first and second are the topics expected on each card. "인내" leaves kGemB alone on the first
    // card, the empty query puts kGemA there and kGemB second, and "빛" leaves kGemA alone, so the
    // second card has no chips.
    const struct {
        const char* query;
        QStringList first;
        QStringList second;
    } cases[] = {{"인내", {hope, patience}, {}}, {"", {patience, joy}, {hope, patience}}, {"빛", {patience, joy}, {}}};
    for (const auto& c : cases) {
        type(QString::fromUtf8(c.query));
        // The record holds a picture of each chip as well as its topic and text, so a look left
        // over from the last topic shows up too.
        const QStringList patched = onShow();
        for (int card = 0; card < 2; ++card) {
            QStringList ids;
            for (ReflectTagChip* chip : chipsOf(card))
                ids << chip->tagId();
            EXPECT_EQ(ids, card ? c.second : c.first) << c.query << card;
        }
        screen->setCurrentTab(PrayerMeditationScreen::bookmarksTab);
        QCoreApplication::processEvents();
        screen->setCurrentTab(PrayerMeditationScreen::gemsTab);
        QCoreApplication::processEvents();
        EXPECT_EQ(patched, onShow()) << c.query;
    }
    // The first query puts kGemA on the first card, the second gives the same place to kGemB. Its
    // first topic thereby changes from patience to hope, and hope is what the tap must name.
    type(QStringLiteral("빛"));
    type(QStringLiteral("인내"));
    ReflectTagChip* chip = chipsOf(0).value(0);
    ASSERT_TRUE(chip);
    QSignalSpy taps(chip, &ReflectTagChip::tapped);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0][0].toString(), hope);
}

// A chip's hints are those its label would give for what it shows now, however often the same
// text came before: a keystroke hands chips other topics, and a hint of the last one clipped the
// new name or left a gap in the row.
TEST_F(PrayerLibraries, AChipMeasuresTheTopicAndFontItShowsNow) {
    ReflectTagChip chip(QStringLiteral("t1"));
    chip.setTextFormat(Qt::RichText);
    chip.setLook(QColor(0x55, 0x70, 0x5F, 30), QColor(0x55, 0x70, 0x5F, 90));
    const auto bold = [](const char* name, int n) {
        return QStringLiteral("<b># %1</b> <small style=\"color:grey\">%2</small>").arg(QString::fromUtf8(name)).arg(n);
    };
    QFont big = chip.font();
    big.setPointSizeF(big.pointSizeF() * 2);
    // "Hope" comes back after a longer name, then at twice the size, then at the first size again.
    // Hints remembered by the text alone would be wrong at one of these steps, and hints left from
    // the previous case at several.
    const struct {
        QString text;
        QFont font;
    } cases[] = {{bold("Hope", 3), chip.font()},       {bold("Patience and long suffering", 12), chip.font()},
                 {bold("Hope", 3), chip.font()},       {bold("Hope", 3), big},
                 {bold("기도 주제", 7), big},           {bold("Hope", 3), QFont(chip.font())}};
    for (const auto& c : cases) {
        chip.setFont(c.font);
        chip.setText(c.text);
        // An ordinary label with the same format, font, margins and text supplies the expected
        // hints. The test needs no pixel numbers, which would change with the fonts of the
        // machine.
        QLabel plain;
        plain.setTextFormat(Qt::RichText);
        plain.setFont(c.font);
        // Margins are part of a label's size hint, so the two can agree only if the margins do.
        plain.setContentsMargins(chip.contentsMargins());
        plain.setText(c.text);
        EXPECT_EQ(chip.sizeHint(), plain.sizeHint()) << c.text.toStdString() << c.font.pointSizeF();
        EXPECT_EQ(chip.minimumSizeHint(), plain.minimumSizeHint()) << c.text.toStdString() << c.font.pointSizeF();
    }
}

// After a scroll made more cards, a search keeps the first batch and the cards past it go; a
// scroll then brings the rest of the new matches in their order.
TEST_F(PrayerLibraries, ASearchAfterAScrollShowsTheNewMatchesInOrderAsTheyComeIntoView) {
    std::vector<Json> gems;
    // The dates are compared as text, so their parts are padded to two digits to follow i. Gem 75,
    // for example, gets minute 01 and ends in 15, giving "2024-01-01T00:01:0015", which is greater
    // than the text of gem 74.
    for (int i = 0; i < 120; ++i)
        gems.push_back(Json{{"id", "g" + std::to_string(i)}, {"text", (i % 2 ? "odd " : "even ") + std::to_string(i)}, {"source", "s"},
                            {"at", QStringLiteral("2024-01-01T00:%1:00").arg(i / 60, 2, 10, QLatin1Char('0')).toStdString() +
                                       QStringLiteral("%1").arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}});
    setGems(std::move(gems));
    open(PrayerMeditationScreen::gemsTab);
    QScrollBar* bar = screen->findChild<QScrollArea*>(QStringLiteral("prayerList"))->verticalScrollBar();
    // Scrolls until the given number of cards is on show, or gives up after 200 turns and leaves
    // the failure to the checks that follow.
    const auto scrollToEnd = [&](int cards) {
        for (int i = 0; i < 200 && shown<QWidget>(QStringLiteral("prayerGemCard")).size() < cards; ++i) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
    };
    scrollToEnd(120);
    ASSERT_EQ(shown<QWidget>(QStringLiteral("prayerGemCard")).size(), 120);
    type(QStringLiteral("odd"));
    const qsizetype batch = shown<QWidget>(QStringLiteral("prayerGemCard")).size();
    EXPECT_GT(batch, 0);
    // Sixty gems match and 120 cards stood, so all the matches could have been shown at once. The
    // list goes back to a first batch instead.
    EXPECT_LT(batch, 60);
    scrollToEnd(60);
    QStringList expected;
    // The odd numbers from 119 down to 1 are 60 texts, newest first.
    for (int i = 119; i >= 1; i -= 2) expected << QStringLiteral("odd %1").arg(i);
    EXPECT_EQ(passages(), expected);
    // The line above reads the cards on show, this one counts all that exist. Both give 60, so no
    // card from the earlier scroll is left hidden in the tab.
    EXPECT_EQ(screen->tabContent()->findChildren<QWidget*>(QStringLiteral("prayerGemCard")).size(), 60);
}

// While the first batch stands, a keystroke answers in its cards: none made and none dropped, and
// as many as the tab built afresh for the same query shows.
TEST_F(PrayerLibraries, AKeystrokeAnswersInTheCardsOfTheFirstBatchAsManyAsAFreshTabShows) {
    std::vector<Json> gems;
    // Every gem has its own second, 00 to 59, so the order is fixed and the passages can be
    // compared as lists. Two in three begin with "word" and the rest with "other"; the query "o"
    // finds both.
    for (int i = 0; i < 60; ++i)
        gems.push_back(Json{{"id", "g" + std::to_string(i)}, {"text", (i % 3 ? "word " : "other ") + std::to_string(i)}, {"source", "s"},
                            {"at", QStringLiteral("2024-01-01T00:00:%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()}});
    setGems(std::move(gems));
    open(PrayerMeditationScreen::gemsTab);
    const QList<QWidget*> first = shown<QWidget>(QStringLiteral("prayerGemCard"));
    ASSERT_FALSE(first.isEmpty());
    // Kept as a set of pointers, since the point is that the same card objects stay, in whatever
    // order they are found.
    QSet<QWidget*> standing(first.begin(), first.end());
    // 40, 20, 60 and 60 matches: each more than a batch.
    for (const char* query : {"word", "other", "o", ""}) {
        type(QString::fromLatin1(query));
        const QList<QWidget*> now = shown<QWidget>(QStringLiteral("prayerGemCard"));
        EXPECT_EQ(QSet<QWidget*>(now.begin(), now.end()), standing) << query;
        const QStringList patched = passages();
        screen->setCurrentTab(PrayerMeditationScreen::bookmarksTab);
        QCoreApplication::processEvents();
        screen->setCurrentTab(PrayerMeditationScreen::gemsTab);
        QCoreApplication::processEvents();
        // Comparing the passages covers the number of cards, their texts and their order in one
        // check.
        EXPECT_EQ(passages(), patched) << query;
        EXPECT_FALSE(patched.isEmpty()) << query;
        // The next keystroke starts from the cards that stand again.
        const QList<QWidget*> fresh = shown<QWidget>(QStringLiteral("prayerGemCard"));
        standing = QSet<QWidget*>(fresh.begin(), fresh.end());
    }
}

} // namespace
} // namespace zelvora::test
