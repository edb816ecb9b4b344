/*
 * Exercises the cross-reference and event parts of the research search page, first as plain
 * functions and then through the widgets of an opened page. The page tests add one extra cell,
 * find its row by paragraph uid, and emit the signals of the labels inside it as a tap would. A
 * link tap is followed to a recording shell opener and to the shared source focus; an event tap is
 * followed to the detail pane, whose content comes from a fake navigator. Locale, source focus and
 * pending focus live outside the page, so the tests that change them put them back at their end.
 */
#include "sr_search_fixture.h"

#include "services/reading/src_focus.h"
#include "support/fake_openers.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/scripture/sr_xrefs.h"

#include <QLabel>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// A navigator offering the single-event views a test names; each view a labelled stand-in.
class SrEventNavigator : public zelvora::test::FakeNavigator {
  public:
    // Looked up again on each query, so a test can change the set while the page is open and the
    // next opened event sees the new offer.
    std::set<Navigator::EventView> views;
    bool offersEventView(EventView kind) const override { return views.count(kind) != 0; }
    QWidget* eventView(EventView kind, const QString& id, QWidget* parent) override {
        // Matches offersEventView: a kind that is not in the set yields no widget.
        if (!views.count(kind)) return nullptr;
        // The text joins the kind and the event id, so one comparison in viewText proves both
        // which view was built and for which event.
        return new QLabel((kind == EventView::chronology ? QStringLiteral("chronology ") : QStringLiteral("research ")) + id,
                          parent);
    }
};

// The text of the pane's view; empty when it is none or no label.
QString viewText(const SrEventsCtl* events) {
    const auto* label = qobject_cast<const QLabel*>(events->view());
    return label ? label->text() : QString();
}

// Adds a cell whose three references differ in target status (sure, candidate, ok), plus one event
// of its own, and gives the tests a way to reach a cell's row widget.
class SrXrefPage : public SrSearchPage {
  protected:
    QString moreResearch() const override {
        // One character over the 160 that srQuoteShown keeps, so the panel has to shorten this
        // quote while the focus handed to the reader can still be checked for all 161.
        const QString quote(161, QLatin1Char('q'));
        return QStringLiteral(
                   "INSERT INTO sr_cell (para_uid,book_uid,ch,num,pos,crossrefs_json,events_json) VALUES ('x1','bkBig','1','0',0,"
                   "'[{\"work_en\":\"Psalms\",\"work_ko\":\"시편\",\"ref\":\"104:2\",\"kind\":\"quote\",\"quote_en\":\"%1\","
                   "\"target\":{\"status\":\"sure\",\"title\":\"Big Book\",\"num\":\"3\",\"code\":\"big\",\"paraUid\":\"nope\"}},"
                   "{\"work_en\":\"\",\"kind\":\"odd\",\"target\":{\"status\":\"candidate\",\"title\":\"Lost Book\",\"num\":\"1\","
                   "\"code\":\"lost\"}},"
                   "{\"work_en\":\"John\",\"auto\":true,\"note_en\":\"a note\",\"target\":{\"status\":\"ok\",\"title\":\"John\"}}]',"
                   "'[{\"id\":\"e1\",\"titleEn\":\"Creation\",\"year\":\"-4000\"}]');")
            .arg(quote);
    }
    QWidget* rowOf(const QString& uid) {
        // Headings share the item list with cells, so they are skipped before the item's cell
        // index is used.
        for (int r = 0; r < page->_items.size(); ++r)
            if (!page->_items[r].heading && page->_cells[page->_items[r].cell].paraUid == uid) {
                // The list may have no widget for a row that is out of view, so the row is
                // scrolled to first and its widget is then waited for. Null means that the uid is
                // not listed or that no widget came in time.
                page->list()->scrollToRow(r, 0);
                if (!QTest::qWaitFor([&] { return page->list()->cellWidget(r) != nullptr; }, kSearchWait)) return nullptr;
                return page->list()->cellWidget(r);
            }
        return nullptr;
    }
};

} // namespace

TEST(SrXrefParts, KindLabelsQuotesTargetLinesAndMergedEvents) {
    // An unknown kind is shown as it is in both languages, and an empty kind stays empty.
    const QList<std::tuple<QString, QString, QString>> kinds = {
        {"quote", "인용", "quote"}, {"mention", "언급", "mention"}, {"allusion", "암시", "allusion"}, {"other", "other", "other"}, {"", "", ""}};
    for (const auto& [kind, ko, en] : kinds) {
        EXPECT_EQ(srKindLabel(kind, true), ko);
        EXPECT_EQ(srKindLabel(kind, false), en);
    }
    // The limit is inclusive: 160 characters pass unchanged, while 161 become the first 160 and an
    // ellipsis.
    EXPECT_EQ(srQuoteShown(QString(160, 'a')), QString(160, 'a'));
    EXPECT_EQ(srQuoteShown(QString(161, 'a')), QString(160, 'a') + QStringLiteral("…"));
    SrRef ref;
    // The number is an integer here and text in the seeded cell; both forms must come out in the
    // line. The status is added for a candidate and left out for a sure target.
    ref.target = {{"status", "candidate"}, {"title", "Gen"}, {"num", 5}};
    EXPECT_EQ(srTargetLine(ref, true), QStringLiteral("Gen 5 · 후보"));
    EXPECT_EQ(srTargetLine(ref, false), QStringLiteral("Gen 5 · candidate"));
    ref.target["status"] = "sure";
    EXPECT_EQ(srTargetLine(ref, false), QStringLiteral("Gen 5"));

    SrCell cell;
    cell.pid = 7;
    // The cell's own events come first, then those mapped to its pid. The mapped e1 is dropped
    // because the cell already has that id, but e3 stays twice: ids are compared with the cell's
    // own events, not among the mapped ones. The entry for pid 8 must not appear.
    cell.events = {{"e1", "Own", {}, {}}, {"e2", "Own two", {}, {}}};
    const QHash<qint64, QList<SrEvent>> map = {
        {7, {{"e3", "Chron", {}, "12"}, {"e1", "Chron copy", {}, {}}, {"e3", "Chron", {}, "12"}}}, {8, {{"e9", "Other", {}, {}}}}};
    const QList<SrEvent> evs = srEvsOf(cell, map);
    QStringList titles;
    for (const SrEvent& e : evs) titles << e.titleEn;
    EXPECT_EQ(titles, (QStringList{"Own", "Own two", "Chron", "Chron"}));
    // Pid 0 has no entry in the map, so just the two own events are left.
    cell.pid = 0;
    EXPECT_EQ(srEvsOf(cell, map).size(), 2);
}

TEST_F(SrXrefPage, ThePanelShowsLinksOnlyForSureAndCandidateTargets) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    open();
    QWidget* row = rowOf(QStringLiteral("x1"));
    ASSERT_TRUE(row);
    const QList<QLabel*> links = row->findChildren<QLabel*>(QStringLiteral("srXrefLink"));
    // The third reference has status "ok" and therefore gets no link, which leaves two links for
    // three references.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0]->property("srColour").toString(), QStringLiteral("#2E7D32"));
    EXPECT_TRUE(links[0]->text().contains(QStringLiteral("Big Book 3</a>")));
    EXPECT_EQ(links[1]->property("srColour").toString(), QStringLiteral("#EF6C00"));
    EXPECT_TRUE(links[1]->text().contains(QStringLiteral("Lost Book 1 · 후보")));
    QStringList texts;
    // The reference widgets are named by position, so srXref0 is the Psalms quote and srXref2 the
    // automatic John reference.
    for (QLabel* l : row->findChild<QWidget*>(QStringLiteral("srXref0"))->findChildren<QLabel*>()) texts << l->text();
    const QString all = texts.join('|');
    EXPECT_TRUE(all.contains(QStringLiteral("인용")));
    EXPECT_TRUE(all.contains(QStringLiteral("시편")));
    // The closing quotation mark follows the ellipsis directly, which shows that the text was cut
    // before it was put in quotation marks.
    EXPECT_TRUE(all.contains(QString(160, 'q') + QStringLiteral("…”")));
    EXPECT_FALSE(all.contains(QString(161, 'q')));
    QStringList third;
    for (QLabel* l : row->findChild<QWidget*>(QStringLiteral("srXref2"))->findChildren<QLabel*>()) third << l->text();
    EXPECT_TRUE(third.join('|').contains(QStringLiteral("본문 인용에서 자동 연결")));
    EXPECT_TRUE(third.join('|').contains(QStringLiteral("a note")));
    shot(QStringLiteral("sr_xrefs"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(SrXrefPage, ATargetOpensTheReaderWithTheLinkedCellFocusOrSaysTheBookIsMissing) {
    test::forgetShellOffers();
    test::FakeShellOpener shell({ShellReach::para});
    std::optional<std::tuple<QString, qint64, QString>> opened;
    std::optional<SrcFocus> pending;
    shell.onPara = [&](QString code, qint64 id, QString num) -> QCoro::Task<> {
        opened = std::tuple{code, id, num};
        // Read inside the callback because the pending focus has to be set before the shell is
        // asked to open; reading it after the wait would not prove that order.
        pending = ShellOpener::pendingSrcFocus();
        co_return;
    };
    open();
    QWidget* row = rowOf(QStringLiteral("x1"));
    ASSERT_TRUE(row);
    const QList<QLabel*> links = row->findChildren<QLabel*>(QStringLiteral("srXrefLink"));
    ASSERT_EQ(links.size(), 2);
    // Emitting the signal stands for a click on the rich text link and avoids working out where
    // the anchor is drawn.
    emit links[0]->linkActivated(QStringLiteral("open"));
    QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), kSearchWait);
    // The target's paraUid "nope" is not the expected destination: the reader must open the
    // paragraph that has number 3 in the linked book, so its id is looked up the same way here.
    const qint64 p3 = db->sql().scalar(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? AND number = '3'"), {big}).toLongLong();
    EXPECT_EQ(*opened, (std::tuple<QString, qint64, QString>{"big", p3, "3"}));
    // The focus takes its label from the English work name, keeps the target's uid in its key and
    // carries the whole quote, not the shortened one on screen.
    const SrcFocus want{big, p3, QStringLiteral("3"), QStringLiteral("🔗 Psalms"), QStringLiteral("xref:nope"),
                        QString(161, 'q'), std::nullopt};
    EXPECT_EQ(pending, want);
    EXPECT_EQ(srcFocus().value(), want);

    // Emptied so that the check after the second tap can tell that no reader was opened for the
    // missing book.
    opened.reset();
    emit links[1]->linkActivated(QStringLiteral("open"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChildren<TimedSnackBar*>().isEmpty(), kSearchWait);
    EXPECT_EQ(window->findChildren<TimedSnackBar*>().first()->message(),
              QStringLiteral("That book is not in the library — Lost Book"));
    EXPECT_FALSE(opened.has_value());
    srcFocus().set(std::nullopt);
    ShellOpener::pendingSrcFocus().reset();
}

TEST_F(SrXrefPage, AnEventTapOpensTheDetailPaneInTheOfferedSegments) {
    SrEventNavigator nav;
    nav.views = {Navigator::EventView::chronology, Navigator::EventView::research};
    open();
    const qint64 pid = [&] {
        for (const SrCell& c : page->_cells)
            if (c.paraUid == QLatin1String("b1")) return c.pid;
        return qint64(0);
    }();
    ASSERT_GT(pid, 0);
    // The event is put straight into the page's map under the paragraph id, and the rebuild then
    // draws it. The row is fetched after that, since an earlier widget would not show the new
    // event.
    page->_evMap.insert(pid, {{QStringLiteral("e7"), QStringLiteral("Flood"), {}, QStringLiteral("-2300")}});
    page->rebuild();
    QWidget* row = rowOf(QStringLiteral("b1"));
    ASSERT_TRUE(row);
    auto* ev = row->findChild<QLabel*>(QStringLiteral("srEvent:e7"));
    ASSERT_TRUE(ev);
    emit ev->linkActivated(QStringLiteral("ev"));
    SrEventsCtl* events = page->events();
    EXPECT_EQ(page->_detailEv->id, QStringLiteral("e7"));
    QTRY_VERIFY_WITH_TIMEOUT(events->pane()->isVisible(), kSearchWait);
    ASSERT_TRUE(events->view());
    EXPECT_EQ(viewText(events), QStringLiteral("chronology e7"));
    shot(QStringLiteral("sr_detail_pane"));
    // Segment 0 is chronology and segment 1 is research; the choice is kept in _detailTab, which
    // the next tapped event reads.
    QTest::mouseClick(events->segment(1), Qt::LeftButton);
    EXPECT_EQ(page->_detailTab, 1);
    EXPECT_EQ(viewText(events), QStringLiteral("research e7"));
    // Another event keeps the segment; a card link's event always shows research.
    QWidget* first = rowOf(QStringLiteral("x1"));
    ASSERT_TRUE(first);
    emit first->findChild<QLabel*>(QStringLiteral("srEvent:e1"))->linkActivated(QStringLiteral("ev"));
    EXPECT_EQ(viewText(events), QStringLiteral("research e1"));
    // Set back to chronology so that research can only come from the explicit segment argument.
    // That argument is also stored, which is why _detailTab is 1 after the pane closes.
    page->_detailTab = 0;
    events->openEvent({QStringLiteral("b2"), QStringLiteral("link"), QStringLiteral("link"), {}}, 1);
    EXPECT_EQ(viewText(events), QStringLiteral("research b2"));
    QTest::mouseClick(events->pane()->findChild<QToolButton*>(QStringLiteral("srDetailClose")), Qt::LeftButton);
    EXPECT_FALSE(page->_detailEv.has_value());
    EXPECT_FALSE(events->pane()->isVisible());
    EXPECT_EQ(page->_detailTab, 1);

    // Only the research view offered: the chronology segment is left out and research shows.
    nav.views = {Navigator::EventView::research};
    // The stored segment asks for chronology, which is no longer offered, so the pane has to fall
    // back to the view that is.
    page->_detailTab = 0;
    events->openEvent({QStringLiteral("e5"), {}, {}, {}});
    EXPECT_FALSE(events->segment(0)->isVisible());
    EXPECT_EQ(viewText(events), QStringLiteral("research e5"));
    // Closed first, so that the hidden pane and empty event checked below are the state the
    // refused tap must leave alone.
    events->close();
    // Neither offered: a tap does nothing.
    nav.views.clear();
    events->openEvent({QStringLiteral("e6"), {}, {}, {}});
    EXPECT_FALSE(page->_detailEv.has_value());
    EXPECT_FALSE(events->pane()->isVisible());
}
