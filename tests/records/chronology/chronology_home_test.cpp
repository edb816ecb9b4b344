/*
 * Checks the ways the home shell brings up the chronology screen and the ways a user leaves it. A
 * route in either writes a focus into the map behind chronoMemo() and then opens the screen, or,
 * for the embedded single-event view, leaves that map alone. The cases therefore read two things:
 * the memo's content and whether the top page of nav holds a TavirChronologyScreen. Navigation
 * runs through tasks and queued events, so drainEvents() has to come between an action and the
 * reading of its result.
 */
#include "shell/home/home_fixture.h"

#include "services/records/chronology_lookups.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/reading/src_link_snap.h"
#include "ui/chronology/tavir_chronology_screen.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_cell.h"
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The whole memo as a focus leaves it. Cases compare the full map with this one, so a key left
// over from an earlier view fails them just as a wrong value does.
QVariantMap focusedOn(const QString& id, const QString& query) {
    return {{QStringLiteral("group"), QStringLiteral("전체")},
            {QStringLiteral("q"), query},
            {QStringLiteral("sel"), id},
            {QStringLiteral("scroll"), 0.0},
            {QStringLiteral("era"), -1}};
}

class ChronologyHome : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // The memo and the source link cache are reached through free functions and outlive a
        // fixture, so a view left by an earlier case would show up here without these two resets.
        chronoMemo().clear();
        resetSrcLinkCache();
        gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
        p1 = addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
        p12 = addPara(gen, std::nullopt, QStringLiteral("12"), QStringLiteral("Twelve"), 1);
        showHome();
    }

    // findChild searches the whole tree below the top page, so the screen is found even when the
    // page wraps it in other widgets.
    bool chronologyOnTop() const { return nav->top() && nav->top()->findChild<TavirChronologyScreen*>(); }

    qint64 gen = 0, p1 = 0, p12 = 0;
};

TEST_F(ChronologyHome, HookWithAnIdFocusesThenOpens) {
    home->offerChronologyFocus();
    ASSERT_TRUE(ShellOpener::offers(ShellReach::chronology));
    auto task = ShellOpener::focusChronology(QStringLiteral("ev-3"), std::nullopt);
    drainEvents();
    EXPECT_EQ(chronoMemo(), focusedOn(QStringLiteral("ev-3"), QString()));
    EXPECT_TRUE(chronologyOnTop());

    // Leaving the screen first makes the last check of this case prove a second opening, not the
    // one above.
    nav->popToFirst();
    drainEvents();
    // The closed screen kept its own view; a focus without an id leaves it as it is.
    chronoMemo().insert(QStringLiteral("era"), 4);
    chronoMemo().insert(QStringLiteral("sel"), QStringLiteral("ev-3"));
    auto plain = ShellOpener::focusChronology(std::nullopt, QStringLiteral("ignored without an id"));
    drainEvents();
    EXPECT_EQ(chronoMemo().value(QStringLiteral("era")), 4) << "without an id the remembered view stays";
    EXPECT_EQ(chronoMemo().value(QStringLiteral("q")), QString());
    EXPECT_TRUE(chronologyOnTop());
}

TEST_F(ChronologyHome, BackFromAnEventFocusesTheChronologyOnIt) {
    home->offerOpenPara();
    goScripture();
    SrcFocus focus;
    focus.num = QStringLiteral("12");
    focus.focusLabel = QStringLiteral("The twelfth day");
    focus.anchorKey = QStringLiteral("ev-5");
    // The focus is handed over through this pending slot, so it must be filled before openPara()
    // runs. Going back later turns anchorKey into the memo's "sel" and focusLabel into its "q".
    ShellOpener::pendingSrcFocus() = focus;
    awaitTask(ShellOpener::openPara(QStringLiteral("gen"), p12, QString()));
    drainEvents();
    ASSERT_TRUE(home->returnsToPilgrim());
    clickBar("wqm-leading");
    EXPECT_TRUE(chronologyOnTop());
    EXPECT_EQ(chronoMemo(), focusedOn(QStringLiteral("ev-5"), QStringLiteral("The twelfth day")));
}

TEST_F(ChronologyHome, ReaderChipOpensTheChronologyAtItsEvent) {
    ASSERT_TRUE(ListDbSyncService::instance().isReady());
    // The user entry cites code "gen", number "12", which is the paragraph p12 of the fixture. It
    // is stored before the reader opens, so the chip can be expected on that cell.
    ListDbSyncService::instance().put(
        QStringLiteral("chronology_user_v1"),
        QStringLiteral(R"([{"id": "cu_9", "track": "오케브 생애", "year": "1850", "title": "열두째 날",
                            "srcRefs": [{"code": "gen", "num": "12"}]}])"));
    goScripture();
    openFromBrowser(0);
    MobileReader* reader = face()->reader();
    ASSERT_NE(reader, nullptr);
    // Searches the cells anew at each call and gives null until the cell of p12 has its chip,
    // which lets the wait below poll it.
    const auto chip = [&]() -> QAbstractButton* {
        for (ParagraphCell* cell : reader->findChildren<ParagraphCell*>())
            if (cell->paragraph().id == p12 && cell->chronoChip()) return cell->chronoChip();
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip() != nullptr; }));
    QTest::mouseClick(chip(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(chronoMemo(), focusedOn(QStringLiteral("cu_9"), QStringLiteral("열두째 날")));
    EXPECT_TRUE(chronologyOnTop());
}

TEST_F(ChronologyHome, ResearchDetailGetsTheSingleEventView) {
    ASSERT_TRUE(home->offersEventView(Navigator::EventView::chronology));
    chronoMemo().insert(QStringLiteral("era"), 4);
    QWidget host;
    QWidget* view = home->eventView(Navigator::EventView::chronology, QStringLiteral("ev-1"), &host);
    auto* screen = qobject_cast<TavirChronologyScreen*>(view);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parent(), &host);
    // Deleting the view takes it out of the host's children, so the host, destroyed later, does
    // not delete it a second time.
    delete view;
    EXPECT_EQ(chronoMemo().value(QStringLiteral("era")), 4) << "the single-event view keeps off the memo";
}

TEST_F(ChronologyHome, BackButtonAndEscLeaveTheScreen) {
    // Both exits run in one case, so each round has to open the screen again before trying its own
    // way out.
    for (const bool esc : {true, false}) {
        auto task = home->openChronology();
        drainEvents();
        ASSERT_TRUE(chronologyOnTop());
        auto* screen = nav->top()->findChild<TavirChronologyScreen*>();
        if (esc) {
            QTest::keyClick(screen, Qt::Key_Escape);
        } else {
            auto* back = screen->findChild<QToolButton*>(QStringLiteral("chronoBack"));
            ASSERT_NE(back, nullptr);
            QTest::mouseClick(back, Qt::LeftButton);
        }
        drainEvents();
        EXPECT_FALSE(chronologyOnTop()) << (esc ? "Esc" : "back button");
    }
}

} // namespace
} // namespace zelvora::test
