/*
 * These tests drive the scripture page in its phone layout and check that cards, cell sheet,
 * search row and detail pane agree with the state the page holds. The fixture opens a narrow
 * window on one book, and the tests then click real widgets or call the phone object directly,
 * reading results back from the page's fields, the send box and the tab list. The send box, tab
 * manager, preferences and user links are shared beyond a single test, so they are cleared around
 * each one. Data that a card should count is written before the page is opened. Effects that may
 * arrive later are polled with a timeout, while those expected at once are checked directly.
 */
#include "sr_rev_page_fixture.h"

#include "services/research/grid/sr_send_box.h"
#include "services/research/grid/sr_user_links.h"
#include "services/shell/tab_manager.h"
#include "support/fake_openers.h"
#include "ui/research/scripture/sr_col_body.h"
#include "ui/research/scripture/sr_phone.h"
#include "ui/research/scripture/sr_search_ctl.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_xrefs.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// Offers the chronology's single-event view as a labelled stand-in.
class SrJoinNavigator : public zelvora::test::FakeNavigator {
  public:
    bool offersEventView(EventView kind) const override { return kind == EventView::chronology; }
    // Has to accept the same kinds as offersEventView, since any other kind yields null. The label
    // is handed to the parent, which deletes it under Qt's ownership rules.
    QWidget* eventView(EventView kind, const QString& id, QWidget* parent) override {
        return kind == EventView::chronology ? new QLabel(QStringLiteral("chronology ") + id, parent) : nullptr;
    }
};

class SrPhoneJoin : public RevPageFixture {
  protected:
    // The base fixture comes first. Stored column visibility and order are dropped so the default
    // columns apply, and the box and tabs start empty because the send test counts from zero.
    void SetUp() override {
        RevPageFixture::SetUp();
        Preferences::instance().remove(QStringLiteral("sr_col_vis_v1"));
        Preferences::instance().remove(QStringLiteral("sr_col_order_v1"));
        SrSendBox::instance().resetForTests();
        SrSendBox::instance().clear();
        TabManager::instance().setTabsForTests({}, std::nullopt);
    }
    void TearDown() override {
        SrSendBox::instance().clear();
        TabManager::instance().setTabsForTests({}, std::nullopt);
        // Links are only ever added to "r1" here, so only that paragraph is swept. A test that
        // adds links to another paragraph has to extend this loop, or they outlast the test. Each
        // removal is waited on before the base fixture is torn down.
        for (const SrUserLink& l : SrUserLinks::of(QStringLiteral("r1")))
            zelvora::test::awaitTask(SrUserLinks::remove(QStringLiteral("r1"), l.id), kRevWait);
        RevPageFixture::TearDown();
    }
    // The phone layout on the book "bkRev".
    SrPhone* openPhone() {
        // The width selects the layout: 600 gives the phone layout, while 1500, used further down,
        // leaves it.
        open(600, 800);
        select(QStringLiteral("bkRev"));
        SrPhone* phone = page->phone();
        EXPECT_TRUE(phone);
        EXPECT_TRUE(page->_phone);
        return phone;
    }
    // Polls for up to 15 seconds, as the card may not be built yet. The lambda both stores the
    // widget and tests it, so the last lookup is what gets returned. A timeout records a failure
    // without ending the test and returns null.
    QWidget* phoneCard(const QString& uid) {
        QWidget* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (found = page->findChild<QWidget*>(QStringLiteral("srPhoneCard:") + uid)) != nullptr; }, 15000))
            << uid.toStdString();
        return found;
    }
    QStringList sentIds() const {
        QStringList out;
        for (const SrSentItem& i : SrSendBox::instance().items()) out << i.id;
        return out;
    }
};

} // namespace

TEST_F(SrPhoneJoin, LinksNotesAndTheProposalAreCountedSoAFlingOpensAtTheProposal) {
    // An open proposal with two deviating items and one plain item.
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명"),
            itemsNote(QStringLiteral("[{\"old\":\"a\",\"new\":\"b\",\"deviates\":true},{\"old\":\"c\",\"new\":\"d\"},"
                                     "{\"old\":\"e\",\"new\":\"f\",\"deviates\":true}]")));
    // An older rejected row: its items still count as notes, but it is no proposal of its own.
    suggest(p2, QStringLiteral("s2"), QStringLiteral("rejected"), QStringLiteral("x"),
            itemsNote(QStringLiteral("[{\"old\":\"k\",\"new\":\"l\",\"deviates\":true}]")));
    reloadOverlay();
    // Each link gets a new id, so the second upsert adds a row instead of replacing the first.
    // Both are waited on before the page opens, which gives "r1" its link count of 2.
    for (const char* value : {"https://example.org/a", "a thought"})
        zelvora::test::awaitTask(SrUserLinks::upsert(QStringLiteral("r1"), {SrUserLink::newId(), SrUserLink::guess(QString::fromLatin1(value)),
                                                             QString::fromLatin1(value), {}}),
                  kRevWait);
    SrPhone* phone = openPhone();
    ASSERT_TRUE(phone);

    struct Case {
        const char* uid;
        int links, notes, proposal;
    };
    // Only deviating items count as notes: "r1" has three items, two of them deviating, so 2. "r2"
    // has one deviating item in a rejected row, so 1 note but 0 proposals.
    const Case cases[] = {
        {"r1", 2, 2, 1},
        {"r2", 0, 1, 0},
        {"r3", 0, 0, 0},
        // Not joined to a library paragraph: no revision of its own.
        {"r99", 0, 0, 0},
    };
    // Column 9 holds links, 11 notes and 12 the proposal.
    for (const Case& c : cases) {
        const SrCell& k = card(QString::fromLatin1(c.uid));
        EXPECT_EQ(srColCount(k, 9), c.links) << c.uid;
        EXPECT_EQ(srColCount(k, 11), c.notes) << c.uid;
        EXPECT_EQ(srColCount(k, 12), c.proposal) << c.uid;
    }

    // The proposal is never a chip, yet a sheet opened without a section starts there.
    const QList<int> chips = phone->chipsOf(card(QStringLiteral("r1")));
    EXPECT_FALSE(chips.contains(12));
    EXPECT_TRUE(chips.contains(11));
    EXPECT_TRUE(chips.contains(9));
    EXPECT_EQ(phone->firstSection(card(QStringLiteral("r1"))), 12);
    EXPECT_NE(phone->firstSection(card(QStringLiteral("r2"))), 12);
    QWidget* links = phoneCard(QStringLiteral("r1"))->findChild<QWidget*>(QStringLiteral("srPhoneChip9"));
    ASSERT_TRUE(links);
    // The static_cast has no runtime check, so it relies on this object name being given only to
    // an SrChip.
    EXPECT_TRUE(static_cast<SrChip*>(links)->text().contains(QStringLiteral("Links 2")));

    SrCellSheet* sheet = phone->_openCellSheet(QStringLiteral("r1"), std::nullopt);
    ASSERT_TRUE(sheet);
    // Passing no section must land on the same column that firstSection gave for this card.
    EXPECT_EQ(phone->_sheetCol, 12);
    EXPECT_TRUE(sheet->title()->text().startsWith(QStringLiteral("Proposal · ")));
    EXPECT_FALSE(sheet->body()->findChild<QLabel*>(QStringLiteral("srCellSheetEmpty")));
    sheet->closeSheet();
}

TEST_F(SrPhoneJoin, TheCardAndTheCellSheetSendTheirCard) {
    SrPhone* phone = openPhone();
    ASSERT_TRUE(phone);
    QWidget* r1 = phoneCard(QStringLiteral("r1"));
    ASSERT_TRUE(r1);
    auto* send = r1->findChild<QToolButton*>(QStringLiteral("srPhoneSend"));
    ASSERT_TRUE(send);
    send->click();
    // Comparing the whole list also proves that one click adds the card once and nothing else.
    QTRY_COMPARE_WITH_TIMEOUT(sentIds(), QStringList{QStringLiteral("r1")}, kRevWait);
    ASSERT_EQ(TabManager::instance().tabs().size(), 1);

    // The sheet sends the card it shows, also after moving on from the one it was opened with.
    SrCellSheet* sheet = phone->_openCellSheet(QStringLiteral("r1"), 5);
    ASSERT_TRUE(sheet && sheet->sendButton());
    sheet->move(1);
    // Asserted before the click, so the send that follows is known to come from the second card
    // and not the one the sheet was opened with.
    ASSERT_EQ(phone->_sheetUid, QStringLiteral("r2"));
    sheet->sendButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(sentIds().size(), 2, kRevWait);
    EXPECT_TRUE(sentIds().contains(QStringLiteral("r2")));
    sheet->closeSheet();
}

TEST_F(SrPhoneJoin, TheSearchToggleShowsTheRowAndSearchAllBooksShowsTheHits) {
    SrPhone* phone = openPhone();
    ASSERT_TRUE(phone);
    auto* toggle = page->findChild<QToolButton*>(QStringLiteral("srPhoneSearchToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(phone->searchSlot()->isVisible());

    toggle->click();
    QTRY_VERIFY_WITH_TIMEOUT(phone->searchRow() && phone->searchRow()->isVisible(), kRevWait);
    auto* field = phone->searchRow()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("light"));
    // Checked without polling: typing has to reach the page's filter at once.
    EXPECT_EQ(page->_q, QStringLiteral("light"));
    EXPECT_EQ(phone->shownCells().size(), 2) << "r1 and r2 hold the word";

    // Hidden, the row goes and the filter stays; shown again, it starts empty.
    toggle->click();
    EXPECT_FALSE(phone->searchSlot()->isVisible());
    EXPECT_EQ(page->_q, QStringLiteral("light"));
    toggle->click();
    QTRY_VERIFY_WITH_TIMEOUT(phone->searchRow() && phone->searchRow()->isVisible(), kRevWait);
    // The field is looked up again because the row may have been rebuilt while hidden.
    EXPECT_TRUE(phone->searchRow()->findChild<QLineEdit*>()->text().isEmpty());

    // All books: the hits of every book take the list's place, under the search row.
    phone->runMenu(QStringLiteral("all"));
    // The same menu entry switches the mode on and off. The search uses the page's kept filter
    // "light", although the visible field is empty by now.
    EXPECT_TRUE(page->_allMode);
    QStringList hitUids;
    for (const SrHit& h : page->_allHits) hitUids << h.paraUid;
    EXPECT_TRUE(hitUids.contains(QStringLiteral("r1")) && hitUids.contains(QStringLiteral("r2"))) << hitUids.join(' ').toStdString();
    EXPECT_FALSE(hitUids.contains(QStringLiteral("r3")));
    QTRY_VERIFY_WITH_TIMEOUT(page->search()->resultsView()->isVisible(), kRevWait);
    EXPECT_FALSE(phone->area()->isVisible());
    EXPECT_TRUE(phone->searchRow()->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("srGrid"))->isVisible());

    phone->runMenu(QStringLiteral("all"));
    EXPECT_FALSE(page->_allMode);
    EXPECT_TRUE(page->_allHits.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(phone->area()->isVisible(), kRevWait);
    EXPECT_FALSE(page->search()->resultsView()->isVisible());

    // With no search text the mode turns on without results.
    page->_q.clear();
    phone->runMenu(QStringLiteral("all"));
    EXPECT_TRUE(page->_allMode);
    EXPECT_TRUE(page->_allHits.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(phone->area()->isVisible(), kRevWait);
}

TEST_F(SrPhoneJoin, TheDetailPaneCoversTheCardAreaOnThePhone) {
    SrJoinNavigator nav;
    SrPhone* phone = openPhone();
    ASSERT_TRUE(phone);
    SrEventsCtl* events = page->events();
    events->openEvent({QStringLiteral("e7"), QStringLiteral("Flood"), {}, QStringLiteral("-2300")});
    QTRY_VERIFY_WITH_TIMEOUT(events->pane()->isVisible(), kRevWait);
    EXPECT_FALSE(phone->area()->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("srDetailHandle"))->isVisible());
    // On the phone the pane takes its parent's full width, which is why the resize handle is
    // hidden.
    QTRY_COMPARE_WITH_TIMEOUT(events->pane()->width(), events->pane()->parentWidget()->width(), kRevWait);

    // Wide again, the pane stands beside the grid at its own width.
    window->resize(1500, 800);
    QTRY_VERIFY_WITH_TIMEOUT(!page->_phone, kRevWait);
    // The stored width is cast to int because the Qt compare macro wants both sides to have the
    // same type.
    QTRY_COMPARE_WITH_TIMEOUT(events->pane()->width(), int(page->_detailW), kRevWait);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("srGrid"))->isVisible());

    // Narrowed with the pane open beside the contents, the window still reaches the phone layout;
    // closed there, the list comes back.
    window->resize(600, 800);
    QTRY_VERIFY_WITH_TIMEOUT(page->_phone, kRevWait);
    QTest::mouseClick(events->pane()->findChild<QToolButton*>(QStringLiteral("srDetailClose")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(phone->area()->isVisible(), kRevWait);
}
