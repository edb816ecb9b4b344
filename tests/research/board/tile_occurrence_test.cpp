/*
 * Checks the panel that lists where a name occurs among the board's stories and events. The tests
 * fill the store with JSON, open the page and bring up the panel, either by calling the page's
 * coroutine or by clicking a name chip on an event card. The panel appears later, so each test
 * waits for it by object name before reading its labels. Pressing the close button is what lets
 * the coroutine finish.
 */
#include "page_shell_fixture.h"

#include "ui/research/board/cards/rs_card_tile.h"

#include <QLabel>
#include <QPushButton>

namespace zelvora::test {
namespace {

// Searches all widgets of the application, so it needs no pointer from the page. Hidden panels are
// skipped, and null means none is showing yet, which is what the tests wait on.
QWidget* tileOccPanel() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("rsOccurrencePanel") && w->isVisible()) return w;
    return nullptr;
}

class TileOccurrence : public PageShellFixture {};

TEST_F(TileOccurrence, ListsStoriesThenEventsThatNameThePersonAndClosesByItsButton) {
    // Each match comes from a different field: people and body text for the stories, places and a
    // note for the events. Event e3 names "솔바르 2" and must stay out, as a longer name in a name
    // list is another name. Story s2 has no title, to bring up the replacement text.
    putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromUtf8(R"({"stories":[
        {"id":"s1","title":"The garden","year":"1863","people":["솔바르"]},
        {"id":"s2","title":"","year":"","period":"Early","body":"Then 솔바르 spoke."},
        {"id":"s3","title":"Elsewhere","year":"1900"}],
      "events":[
        {"id":"e1","title":"Arrival","year":"1853","track":"World history","places":["솔바르"]},
        {"id":"e2","title":"Letter","year":"1860","track":"World history","note":"to 솔바르"},
        {"id":"e3","title":"Other","year":"1870","track":"World history","people":["솔바르 2"]}]})"));
    TavirResearchPage* page = openPage();
    // Makes sure e3 was loaded, so that its absence below is due to the matching.
    ASSERT_EQ(researchStore().events->size(), 3);

    const RsOccurrences found = rsOccurrencesOf(QStringLiteral(u"솔바르"));
    ASSERT_EQ(found.stories.size(), 2);
    EXPECT_EQ(found.stories[0]->id, QStringLiteral("s1"));
    EXPECT_EQ(found.stories[1]->id, QStringLiteral("s2"));
    ASSERT_EQ(found.events.size(), 2);
    EXPECT_EQ(found.events[0]->id, QStringLiteral("e1"));
    EXPECT_EQ(found.events[1]->id, QStringLiteral("e2"));

    bool closed = false;
    // The callback runs when the coroutine ends and writes to a local variable. The wait at the
    // end of the test therefore also keeps that variable alive long enough.
    QCoro::connect(_showEntity(page, QStringLiteral(u"솔바르")), page, [&closed] { closed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(tileOccPanel() != nullptr, 15000);
    QWidget* panel = tileOccPanel();
    auto* count = panel->findChild<QLabel*>(QStringLiteral("rsOccCount"));
    ASSERT_NE(count, nullptr);
    QVariantMap counts;
    counts.insert(QStringLiteral("a0"), 2);
    counts.insert(QStringLiteral("a1"), 2);
    // The expected text is built by the same translation lookup, so the check holds in any
    // language.
    EXPECT_EQ(count->text(), l10n().t(QStringLiteral("rsStoryEventCount"), counts));
    QStringList titles;
    for (QWidget* t : panel->findChildren<QWidget*>(QStringLiteral("rsOccTitle"))) titles << t->accessibleName();
    // Stories come first, then events, each in stored order.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("The garden"), l10n().tr(QStringLiteral("rsNoTitle")),
                                   QStringLiteral("Arrival"), QStringLiteral("Letter")}));
    pageShellDrain();
    QDir().mkpath(screenshotFolder());
    panel->grab().save(screenshotFolder() + QStringLiteral("/tile_occurrence_panel.png"));
    auto* close = panel->findChild<QPushButton*>(QStringLiteral("rsOccClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    QTRY_VERIFY_WITH_TIMEOUT(closed, 15000);
}

// Nothing is put in the store here, and the panel must still open, with a message in place of the
// list, and close as usual.
TEST_F(TileOccurrence, ANameThatOccursNowhereSaysSo) {
    TavirResearchPage* page = openPage();
    bool closed = false;
    QCoro::connect(_showEntity(page, QStringLiteral("Nobody")), page, [&closed] { closed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(tileOccPanel() != nullptr, 15000);
    auto* none = tileOccPanel()->findChild<QLabel*>(QStringLiteral("rsOccNone"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), l10n().tr(QStringLiteral("rsNoOccurrence")));
    tileOccPanel()->findChild<QPushButton*>(QStringLiteral("rsOccClose"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(closed, 15000);
}

TEST_F(TileOccurrence, AnEnglishChipShowsTheShownNameAndOpensTheStoredOne) {
    // Set before the page and the card are made, so that their names are built in English.
    l10n().setLocaleByCode(QStringLiteral("en"));
    putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromUtf8(R"({"stories":[],
      "events":[{"id":"e1","title":"Arrival","year":"1853","track":"World history","people":["솔바르"]}]})"));
    TavirResearchPage* page = openPage();
    // The test owns the card, and the chip list read below is a reference into it.
    std::unique_ptr<QWidget> made(_mvEventCard0(page, researchStore().events->first()));
    auto* card = qobject_cast<RsTileCard*>(made.get());
    ASSERT_NE(card, nullptr);
    // The card needs its real size before the chip's rectangle is asked for, as the click is aimed
    // at that rectangle.
    card->resize(284, card->heightForWidth(284));
    card->show();
    const QList<RsChip>& names = card->chipsOf(QStringLiteral("rsTileNames"));
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first().label, rsChipName(QStringLiteral(u"솔바르")));
    // Comparing with rsChipName alone would also pass if that function returned the stored name
    // unchanged.
    EXPECT_FALSE(names.first().label.contains(QStringLiteral(u"솔")));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->chipRect(QStringLiteral("rsTileNames"), 0).center());
    QTRY_VERIFY_WITH_TIMEOUT(tileOccPanel() != nullptr, 15000);
    auto* name = tileOccPanel()->findChild<QLabel*>(QStringLiteral("rsOccName"));
    ASSERT_NE(name, nullptr);
    // The chip showed the English form, yet the panel must open on the stored name; searching for
    // the shown one would miss the event.
    EXPECT_TRUE(name->text().startsWith(QStringLiteral(u"솔바르"))) << name->text().toStdString();
    ASSERT_EQ(tileOccPanel()->findChildren<QWidget*>(QStringLiteral("rsOccTitle")).size(), 1);
    tileOccPanel()->findChild<QPushButton*>(QStringLiteral("rsOccClose"))->click();
}

} // namespace
} // namespace zelvora::test
