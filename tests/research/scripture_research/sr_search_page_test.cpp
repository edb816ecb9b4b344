/*
 * Drives the research page as a user would, by typing, clicking and dragging, and checks its two
 * kinds of search: the filter that narrows the open book, and the search over all books that lists
 * hits beside the chosen card. SrSearchCtl gives access to the field, banner, menu and result
 * view, while the page holds the state they change: the query, the mode, the hits and the selected
 * hit. Delayed work ends in a signal, so a test makes its QSignalSpy before the step that starts
 * the work.
 */
#include "sr_search_fixture.h"

#include "platform/preferences.h"
#include "services/reading/search_history.h"
#include "services/records/json_list_store.h"
#include "support/qtry.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_search_ctl.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvora;
using namespace zelvora::test::sr;

TEST_F(SrSearchPage, TypingFiltersTheBookUnderABannerAndClearingBringsItBack) {
    open();
    QTest::keyClicks(ctl->field(), QStringLiteral("paragraph 1"));
    EXPECT_EQ(page->_q, QStringLiteral("paragraph 1"));
    // The query matches as a piece of the text, so 1 also finds 10, 11 and 12.
    EXPECT_EQ(shown(), (QStringList{"b1", "b10", "b11", "b12"}));
    QTRY_VERIFY_WITH_TIMEOUT(ctl->banner()->isVisible(), kSearchWait);
    EXPECT_EQ(ctl->banner()->findChild<QLabel*>(QStringLiteral("srFilterText"))->text(),
              QStringLiteral("Filtered by 'paragraph 1' — 4 matching cells"));
    EXPECT_EQ(ctl->field()->placeholderText(), QStringLiteral("Find cell · keyword · person"));
    shot(QStringLiteral("sr_filter_banner"));
    // The chapter filter still holds under the search.
    page->_setChFilter(QStringLiteral("2"));
    page->rebuild();
    EXPECT_EQ(shown(), (QStringList{"b10", "b11", "b12"}));
    page->_setChFilter(std::nullopt);
    ctl->field()->setText(QStringLiteral("   "));
    EXPECT_EQ(shown().size(), 12);
    EXPECT_FALSE(ctl->banner()->isVisible());
    ctl->field()->setText(QStringLiteral("lamp"));
    // 'lamp' is on all twelve cards, so their count can't tell whether the button worked; the
    // empty field, the empty query and the hidden banner do.
    QTest::mouseClick(ctl->banner()->findChild<QPushButton*>(QStringLiteral("srClearSearch")), Qt::LeftButton);
    EXPECT_EQ(ctl->field()->text(), QString());
    EXPECT_EQ(page->_q, QString());
    EXPECT_EQ(shown().size(), 12);
    EXPECT_FALSE(ctl->banner()->isVisible());
}

TEST_F(SrSearchPage, TheDebouncedSearchRecordsFromTwoCharactersAndTheLastQueryWins) {
    open();
    QSignalSpy searched(ctl, &SrSearchCtl::allSearched);
    QTest::mouseClick(ctl->allToggle(), Qt::LeftButton);
    EXPECT_TRUE(page->_allMode);
    EXPECT_EQ(ctl->field()->placeholderText(), QStringLiteral("Search all books"));
    QTest::keyClicks(ctl->field(), QStringLiteral("b"));
    ASSERT_TRUE(searched.wait(kSearchWait));
    // True means the search was carried out and its hits kept. One letter is enough for that, but
    // not for an entry in the history. takeFirst() also empties the spy, so the next count starts
    // from zero.
    EXPECT_EQ(searched.takeFirst().at(0).toBool(), true);
    EXPECT_FALSE(page->_allHits.isEmpty());
    EXPECT_EQ(researchQueries(), QStringList{});
    // Typing on restarts the wait: one search for the whole word.
    QTest::keyClicks(ctl->field(), QStringLiteral("ig lamp"));
    ASSERT_TRUE(searched.wait(kSearchWait));
    // Seven more key presses, each restarting the wait, end in a single search for 'big lamp'.
    EXPECT_EQ(searched.size(), 1);
    EXPECT_EQ(researchQueries(), QStringList{"big lamp"});
    // Another text reached the screen before the debounce fired (a jump): that search is dropped.
    page->_allHits.clear();
    searched.clear();
    // Starts the wait by hand, then the query changes under it. When the wait ends its text no
    // longer equals _q, so the signal comes with false, no hits are set and nothing is recorded.
    ctl->_allLater(QStringLiteral("Meaning 3"));
    page->_q = QStringLiteral("elsewhere");
    ASSERT_TRUE(searched.wait(kSearchWait));
    EXPECT_FALSE(searched.takeFirst().at(0).toBool());
    EXPECT_TRUE(page->_allHits.isEmpty());
    EXPECT_EQ(researchQueries(), QStringList{"big lamp"});
}

TEST_F(SrSearchPage, SwitchingAllBooksShowsTheResultsOfTheTypedTextAndOffBringsTheFilteredGrid) {
    open();
    ctl->field()->setText(QStringLiteral("meaning 1"));
    EXPECT_EQ(shown(), (QStringList{"b1", "b10", "b11", "b12"}));
    QSignalSpy toggled(ctl, &SrSearchCtl::toggleSearched);
    QTest::mouseClick(ctl->allToggle(), Qt::LeftButton);
    ASSERT_TRUE(toggled.wait(kSearchWait));
    EXPECT_EQ(hits(), (QStringList{"b1", "b10", "b11", "b12"}));
    EXPECT_TRUE(ctl->resultsView()->isVisible());
    EXPECT_FALSE(page->gridScroll()->isVisible());
    // A search started by the switch isn't recorded, unlike one that follows typing.
    EXPECT_EQ(researchQueries(), QStringList{});
    EXPECT_EQ(ctl->resultsView()->findChild<QLabel*>(QStringLiteral("srHitsHeader"))->text(),
              QStringLiteral("All books: 4 cards — pick one to see the cell"));
    QTest::mouseClick(ctl->allToggle(), Qt::LeftButton);
    // Turning the mode off discards the hits but keeps the typed text, so the grid comes back
    // filtered to four cards and not whole.
    EXPECT_TRUE(page->_allHits.isEmpty());
    EXPECT_FALSE(ctl->resultsView()->isVisible());
    EXPECT_TRUE(page->gridScroll()->isVisible());
    EXPECT_EQ(shown().size(), 4);
}

TEST_F(SrSearchPage, TheHistoryMenuListsResearchEntriesNewestFirstAndChoosingOneSearchesAtOnce) {
    open();
    ctl->historyMenu()->popup(QPoint(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(ctl->historyMenu()->isVisible(), kSearchWait);
    ASSERT_EQ(ctl->historyMenu()->actions().size(), 1);
    EXPECT_FALSE(ctl->historyMenu()->actions().first()->isEnabled());
    EXPECT_EQ(ctl->historyMenu()->actions().first()->text(), QStringLiteral("No search history yet"));
    ctl->historyMenu()->hide();
    auto& items = searchHistory().items();
    // The days are padded to two digits, so the dates sort rightly even as text. They rise with i,
    // so the stored order is the reverse of the one expected.
    for (int i = 0; i < 25; ++i)
        items.push_back({{"id", "research|q" + std::to_string(i)}, {"q", "q" + std::to_string(i)}, {"mode", "research"},
                         {"at", "2026-01-" + std::string(i < 10 ? "0" : "") + std::to_string(i)}, {"count", i}});
    // The newest date of all belongs to another mode, so this entry would head the list if the
    // mode weren't checked.
    items.push_back({{"id", "x"}, {"q", "scripture one"}, {"mode", "scripture"}, {"at", "2027-01-01"}});
    items.push_back({{"id", "y"}, {"q", "no count"}, {"mode", "research"}, {"at", "2026-12-31"}});
    items.push_back({{"id", "z"}, {"q", "no date"}, {"mode", "research"}});
    searchHistory().save();
    const auto entries = SrSearchCtl::historyEntries();
    // The 27 research entries are cut to 20. 'no count' has the latest date and counts as 1; after
    // it, entry n is q(25 - n), so the last, entry 19, is q6. The entry without a date sorts
    // behind the dated ones and falls off.
    ASSERT_EQ(entries.size(), 20);
    EXPECT_EQ(entries[0], (std::pair<QString, int>{"no count", 1}));
    EXPECT_EQ(entries[1], (std::pair<QString, int>{"q24", 24}));
    EXPECT_EQ(entries[19], (std::pair<QString, int>{"q6", 6}));
    ctl->historyMenu()->popup(QPoint(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(ctl->historyMenu()->actions().size() == 20, kSearchWait);
    EXPECT_EQ(ctl->historyMenu()->actions()[1]->text(), QStringLiteral("q24  ×24"));
    ctl->historyMenu()->hide();

    ctl->field()->setText(QStringLiteral("typed"));
    // Choosing an entry sets _q and searches without the wait. The field keeps what was typed, so
    // the two may differ, and the entry isn't recorded again.
    ctl->chooseHistory(QStringLiteral("lamp"));
    EXPECT_TRUE(page->_allMode);
    EXPECT_EQ(page->_q, QStringLiteral("lamp"));
    EXPECT_EQ(ctl->field()->text(), QStringLiteral("typed"));
    EXPECT_EQ(hits().size(), 13);
    EXPECT_FALSE(researchQueries().contains(QStringLiteral("lamp")));
}

TEST_F(SrSearchPage, AHitShowsItsCardBesideTheListAndOpensInItsBook) {
    open();
    ctl->chooseHistory(QStringLiteral("lamp"));
    // Ordered by title, chapter and position; the book the library lacks is still listed.
    ASSERT_EQ(hits().first(), QStringLiteral("b1"));
    EXPECT_EQ(hits().last(), QStringLiteral("pZ"));
    EXPECT_EQ(page->_hitSel, QStringLiteral("b1"));
    QWidget* row = ctl->resultsView()->findChild<QWidget*>(QStringLiteral("srHit:b3"));
    ASSERT_TRUE(row);
    QSignalSpy detail(ctl, &SrSearchCtl::hitDetailShown);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(page->_hitSel, QStringLiteral("b3"));
    // The detail is filled in later and the selection of b1 may report first, so the wait looks at
    // the last signal and its uid.
    QTRY_VERIFY_WITH_TIMEOUT(!detail.isEmpty() && detail.last().at(0).toString() == QLatin1String("b3"), kSearchWait);
    QStringList texts;
    for (QLabel* l : ctl->hitDetail()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral("Paragraph 3 of the book"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral("font-weight:700'>lamp</span>"))) << texts.join('|').toStdString();
    shot(QStringLiteral("sr_all_results"));

    // A new search without the selected hit selects its first result.
    ctl->chooseHistory(QStringLiteral("Meaning 1"));
    // b3 isn't among Meaning 1, 10, 11 and 12, so the selection can't stay on it.
    EXPECT_EQ(page->_hitSel, QStringLiteral("b1"));

    // A hit of a book not offered opens nothing.
    const SrHit orphan{QStringLiteral("bkNone"), {}, {}, QStringLiteral("pZ"), QStringLiteral("1"), {}, {}, {}, {}};
    ctl->_goHit(orphan);
    EXPECT_TRUE(page->_allMode);

    // Another chapter's card under a chapter filter: the filter goes and the card is reached.
    page->_setChFilter(QStringLiteral("1"));
    QSignalSpy reached(page, &ScriptureResearchPage::scrollToEnded);
    // A copy, so that b11 stays valid whatever _goHit() does to the page's own list of hits.
    const QList<SrHit> found = page->_allHits;
    const auto b11 = std::find_if(found.cbegin(), found.cend(), [](const SrHit& h) { return h.paraUid == QLatin1String("b11"); });
    ASSERT_NE(b11, found.cend());
    ctl->_goHit(*b11);
    EXPECT_FALSE(page->_allMode);
    EXPECT_EQ(page->_q, QString());
    // b11 is in chapter 2, hidden by the filter on chapter 1, so reaching it means dropping the
    // filter.
    EXPECT_EQ(page->_chFilter, std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!reached.isEmpty(), kSearchWait);
    EXPECT_EQ(reached.first().at(0).toString(), QStringLiteral("b11"));
    EXPECT_TRUE(reached.first().at(1).toBool());
}

TEST_F(SrSearchPage, AHitOfAnotherBookLoadsThatBookAndScrollsToItsCard) {
    open();
    ctl->chooseHistory(QStringLiteral("light"));
    ASSERT_TRUE(hits().contains(QStringLiteral("pA")));
    QSignalSpy opened(ctl, &SrSearchCtl::hitOpened);
    QSignalSpy reached(page, &ScriptureResearchPage::scrollToEnded);
    QWidget* row = ctl->resultsView()->findChild<QWidget*>(QStringLiteral("srHit:pA"));
    ASSERT_TRUE(row);
    // A double click opens the hit; the single click in the test above merely selected one.
    // hitOpened comes once the other book is in place, so the page is read after it.
    QTest::mouseDClick(row, Qt::LeftButton);
    ASSERT_TRUE(opened.wait(kSearchWait));
    EXPECT_EQ(page->_book->bookUid, QStringLiteral("bkGen"));
    EXPECT_FALSE(page->_allMode);
    QTRY_VERIFY_WITH_TIMEOUT(!reached.isEmpty(), kSearchWait);
    EXPECT_EQ(reached.first().at(0).toString(), QStringLiteral("pA"));
}

// Every row widget of the grid made while it runs, by card.
class RowsMade : public QObject {
  public:
    // Installed on the application, the filter sees the events of widgets in general, also of rows
    // that don't exist yet.
    RowsMade() { QApplication::instance()->installEventFilter(this); }
    ~RowsMade() override { QApplication::instance()->removeEventFilter(this); }
    int of(const QString& uid) const { return int(_made.value(QStringLiteral("srRow:") + uid).size()); }
    QStringList cards() const { return _made.keys(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt polishes a widget after it is constructed and before it is first shown, so the name
        // can be read by then. The set holds each object once, so a second Polish doesn't raise
        // the count.
        if (event->type() == QEvent::Polish && watched->objectName().startsWith(QLatin1String("srRow:")))
            _made[watched->objectName()].insert(watched);
        return false;
    }

  private:
    QHash<QString, QSet<QObject*>> _made;
};

TEST_F(SrSearchPage, AHitOfAnotherBookOpensAtItsCardWhoseRowIsMadeOnceTinted) {
    open();
    // Another book is opened first, so the hit has to load Big Book and can't find its rows ready.
    page->_selectBook(QStringLiteral("bkGen"));
    QTRY_VERIFY_WITH_TIMEOUT(!page->_loading && page->_book->bookUid == QLatin1String("bkGen"), kSearchWait);
    // A view two rows tall: the rows at the top of the book are far from the hit.
    window->resize(1500, 420);
    QApplication::processEvents();
    // Made after Genesis has settled, so it counts only rows created from the jump onwards.
    const RowsMade made;
    QSignalSpy reached(page, &ScriptureResearchPage::scrollToEnded);
    const SrHit hit{QStringLiteral("bkBig"), QStringLiteral("Big Book"), {}, QStringLiteral("b12"), QStringLiteral("12"),
                    {}, {}, {}, {}};
    ctl->_goHit(hit);
    QTRY_VERIFY_WITH_TIMEOUT(!reached.isEmpty(), kSearchWait);
    ASSERT_TRUE(reached.first().at(1).toBool());
    const int row = page->itemOfUid(QStringLiteral("b12"));
    QWidget* cell = page->list()->cellWidget(row);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->property("srTinted").toBool());
    EXPECT_TRUE(cell->geometry().intersects(page->list()->viewport()->rect()));
    // One widget means the row was tinted as it was made, not built plain and remade. No widget
    // for b1 means the list went straight to the hit without building the top of the book on the
    // way.
    EXPECT_EQ(made.of(QStringLiteral("b12")), 1) << made.cards().join(' ').toStdString();
    EXPECT_EQ(made.of(QStringLiteral("b1")), 0) << made.cards().join(' ').toStdString();
    // The tint goes with its own remake of the row.
    QTRY_VERIFY_WITH_TIMEOUT(page->list()->cellWidget(row) && !page->list()->cellWidget(row)->property("srTinted").toBool(),
                             kSearchWait);
}

TEST_F(SrSearchPage, ANumberOnlyAnotherBookHasShowsItsHitsThere) {
    open();
    ctl->field()->setText(QStringLiteral("typed"));
    // The sign and the blanks are stripped before the number is looked up. Big Book ends at 12, so
    // the search moves to all books, again leaving the field alone.
    page->_goNum(QStringLiteral(" §99 "));
    EXPECT_TRUE(page->_allMode);
    EXPECT_EQ(page->_q, QStringLiteral("99"));
    EXPECT_EQ(hits(), QStringList{"pD"});
    EXPECT_EQ(ctl->field()->text(), QStringLiteral("typed"));
    EXPECT_TRUE(ctl->resultsView()->isVisible());
    // Found in this book: the search goes off and the card is shown.
    page->_goNum(QStringLiteral("3"));
    EXPECT_FALSE(page->_allMode);
    EXPECT_EQ(page->_q, QString());
}

TEST_F(SrSearchPage, RebuildsReadTheResultsFromMemoryUntilTheHubChanges) {
    open();
    page->_allMode = true;
    page->_q = QStringLiteral("Meaning 5");
    page->rebuild();
    EXPECT_EQ(ctl->results().size(), 1);
    // Now b5 and b6 both match, but the write came from outside, so the rebuild still uses the
    // remembered answer.
    sqliteCli(sr().files().first().path, QStringLiteral("UPDATE sr_cell SET meaning_en = 'Meaning 5' WHERE para_uid = 'b6';"));
    page->rebuild();
    EXPECT_EQ(ctl->results().size(), 1);
    emit hub().changed();
    EXPECT_EQ(ctl->results().size(), 2);
}

TEST(SrHighlight, EveryOccurrenceOfEachWordIsMarkedAlsoWhereTheyOverlap) {
    const auto marks = [](const QString& text, const QString& query) {
        QString out;
        for (bool m : srHiMarks(text, srHiWords(query))) out += m ? '^' : '.';
        return out;
    };
    EXPECT_EQ(marks(QStringLiteral("abcabc"), QStringLiteral("BC")), QStringLiteral(".^^.^^"));
    // abc covers the first three letters and bcd the last three. A search for the second word that
    // began after the end of the first would miss it.
    EXPECT_EQ(marks(QStringLiteral("abcd"), QStringLiteral("abc  bcd")), QStringLiteral("^^^^"));
    EXPECT_EQ(marks(QStringLiteral("aaaa"), QStringLiteral("aa")), QStringLiteral("^^^^"));
    EXPECT_EQ(marks(QStringLiteral("빛과 빛"), QStringLiteral("빛")), QStringLiteral("^..^"));
    EXPECT_EQ(marks(QStringLiteral("abc"), QStringLiteral("   ")), QStringLiteral("..."));
    EXPECT_EQ(srHiHtml(QStringLiteral("a<b"), QStringLiteral("   ")), QStringLiteral("a&lt;b"));
    // Matching is done on the raw text and escaping afterwards, so the mark wraps the whole entity
    // of the escaped sign and doesn't split it.
    EXPECT_EQ(srHiHtml(QStringLiteral("x<b"), QStringLiteral("<")),
              QStringLiteral("x<span style='background-color:rgba(255,235,59,170); font-weight:700'>&lt;</span>b"));
}

TEST(SrHitsHeader, TheKoreanCountNotesTheFirst400) {
    // 400 is the most a search returns, so at that count more may exist and the header says so;
    // 399 is a full count.
    EXPECT_EQ(srHitsHeader(400, true), QStringLiteral("모든 책 400건 (앞 400) — 왼쪽에서 고르면 오른쪽에 그 셀"));
    EXPECT_EQ(srHitsHeader(399, true), QStringLiteral("모든 책 399건 — 왼쪽에서 고르면 오른쪽에 그 셀"));
}

TEST_F(SrSearchPage, TheResultDividerDragsWithinItsRangeAndIsStored) {
    open();
    ctl->chooseHistory(QStringLiteral("lamp"));
    QWidget* handle = ctl->resultsView()->findChild<QWidget*>(QStringLiteral("srHitHandle"));
    ASSERT_TRUE(handle);
    const QPoint at = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, at + QPoint(100, 0), handle->mapToGlobal(at + QPoint(100, 0)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    EXPECT_EQ(page->_hitW, 520);
    QMouseEvent far(QEvent::MouseMove, at + QPoint(-2000, 0), handle->mapToGlobal(at + QPoint(-2000, 0)), Qt::NoButton,
                    Qt::LeftButton, {});
    QApplication::sendEvent(handle, &far);
    // The drag would go far below zero, but the width stops at 240, which is also the value stored
    // and applied to the list.
    EXPECT_EQ(page->_hitW, 240);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("sr_hit_w")), 240.0);
    EXPECT_EQ(ctl->resultsView()->findChild<QWidget*>(QStringLiteral("srHitList"))->width(), 240);
}

TEST_F(SrSearchPage, ThePhoneRowStartsEmptyWithTheFocusAndTypesIntoTheSearch) {
    open();
    page->_q = QStringLiteral("kept");
    // The pointer owns the row even if the window is its parent; deleting a child takes it out of
    // its parent, so it isn't deleted twice.
    std::unique_ptr<QWidget> row(ctl->_phoneSearchRow(window.get()));
    row->show();
    auto* field = row->findChild<QLineEdit*>(QStringLiteral("srPhoneSearch"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Find cell · keyword · person"));
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kSearchWait);
    QTest::keyClicks(field, QStringLiteral("meaning 12"));
    EXPECT_EQ(page->_q, QStringLiteral("meaning 12"));
    EXPECT_EQ(shown(), QStringList{"b12"});
    // Hiding the row leaves the text as it was.
    row.reset();
    EXPECT_EQ(page->_q, QStringLiteral("meaning 12"));
    // The phone menu's switch searches at once.
    ctl->_phoneAll();
    EXPECT_EQ(hits(), QStringList{"b12"});
    ctl->_phoneAll();
    EXPECT_TRUE(page->_allHits.isEmpty());
}
