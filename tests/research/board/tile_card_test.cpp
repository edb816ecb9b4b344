/*
 * Checks the research board's cards from the outside: the strings made for labels, tips, map links
 * and the clipboard, the parts a card paints, and the tools and previews that appear on hover.
 * Painted cards are RsTileCard widgets whose texts and chips are parts addressed by name, so tests
 * ask the card for a part's text or rectangle and aim mouse events there. Opened links end up in
 * the recorders' `web` list, which the tests wait on. The interface language is set through ui()
 * before the cards or texts that depend on it are made. The research store is shared by the tests
 * and is therefore reset before and after each one.
 */
#include "board_fixture.h"
#include "link_recorders.h"

#include "services/research/board/research_store.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/cards/rs_hover_tools.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The smallest event the tests start from: a title and a year, with no month, day, people, places,
// links or sources. Tests add just the fields they are about, and the track can be replaced
// because it decides which kind of card is built.
std::shared_ptr<ResearchEvent> tileEvent(const QString& id, const QString& track = QStringLiteral("World history")) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->title = QStringLiteral("An event");
    e->year = QStringLiteral("1844");
    return e;
}

// The texts of the painted part `name` of a card (one entry when the card shows it).
QStringList tileMarkNames(QWidget* root, const QString& name) {
    // The cast gives null for a null pointer or another kind of widget, and both end in an empty
    // list, just like a card without the part. A test that expects an empty list therefore can't
    // tell these cases apart.
    auto* card = qobject_cast<RsTileCard*>(root);
    if (!card || !card->partNames().contains(name)) return {};
    return {card->partText(name)};
}

// The event is delivered synchronously without moving the real pointer, so a caller can look at
// the hover state on its next line.
void tileEnter(QWidget* w) {
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(w, &enter);
}

// LinkRecorders supplies install(), uninstall() and the `web` list of opened addresses, so a click
// on a link can be checked by what was recorded.
class TileCard : public BoardTest, public LinkRecorders {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        researchStore()._reset();
        install();
    }
    // Undoes SetUp in reverse: the recorders go first and the base fixture last.
    void TearDown() override {
        uninstall();
        researchStore()._reset();
        BoardTest::TearDown();
    }
};

TEST_F(TileCard, ShortLabelsCutLongLinksAtTheirLastPart) {
    struct Case {
        QString link;
        QString label;
    };
    // 30 characters, long enough to be cut. A cut label is the first 22 characters and an
    // ellipsis, here "a" to "v".
    const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    const QList<Case> cases = {
        {QStringLiteral("  short.example/a  "), QStringLiteral("short.example/a")},
        {thirty, QStringLiteral("abcdefghijklmnopqrstuv…")},
        {QStringLiteral("https://example.org/some/long/path/page.html"), QStringLiteral("page.html")},
        // Ends with "/": the whole trimmed text, kept when short and cut when long.
        {QStringLiteral("example.org/a/"), QStringLiteral("example.org/a/")},
        {QStringLiteral("https://example.org/aaaaaaaa/"), QStringLiteral("https://example.org/aa…")},
        {QStringLiteral("https://example.org/") + thirty, QStringLiteral("abcdefghijklmnopqrstuv…")},
    };
    for (const Case& c : cases) EXPECT_EQ(_shortOf(c.link), c.label) << c.link.toStdString();
}

TEST_F(TileCard, HoverTooltipsOfLinksThatDoNotParseShowTheWholeLink) {
    // The tip is the host and the last part of the path that isn't empty, so the closing slash
    // doesn't matter: "/a/b/" gives "b". Without a path the host stands alone.
    EXPECT_EQ(rsHoverShort(QStringLiteral("https://example.org/a/b/")), QStringLiteral("example.org · b"));
    EXPECT_EQ(rsHoverShort(QStringLiteral("https://example.org")), QStringLiteral("example.org"));
    for (const QString& bad : {QStringLiteral("http://exa mple.org/%zz"), QStringLiteral("http://[::1"),
                               QStringLiteral("not a link at all")})
        EXPECT_EQ(rsHoverShort(bad), bad);
}

TEST_F(TileCard, AMapsLinkWithCoordinatesSearchesTheFirstPlaceThere) {
    // The map site comes from the settings, so the expected links are built from the same base and
    // hold for whichever site is set.
    const QString base = appSettings().mapSiteBase();
    // The rewritten link keeps the coordinates, takes the first place that isn't blank, and
    // changes the zoom from 12z to 14z. The name is percent-encoded as UTF-8, three bytes to a
    // Korean syllable, with the space as %20.
    const QString maps = base + QStringLiteral("/maps/@35.6892,51.3890,12z");
    EXPECT_EQ(rsNamedMapLink(maps, {QStringLiteral("  "), QStringLiteral(u"테헤란 궁")}),
              base + QStringLiteral("/maps/search/%ED%85%8C%ED%97%A4%EB%9E%80%20%EA%B6%81/@35.6892,51.3890,14z"));
    // No place, only blank places, no coordinates, or not a maps link: unchanged.
    EXPECT_EQ(rsNamedMapLink(maps, {}), maps);
    EXPECT_EQ(rsNamedMapLink(maps, {QStringLiteral(" ")}), maps);
    const QString noCoords = base + QStringLiteral("/maps/place/Tehran");
    EXPECT_EQ(rsNamedMapLink(noCoords, {QStringLiteral("Tehran")}), noCoords);
    // Has a pair of coordinates and comes with a usable place, so what leaves it unchanged is that
    // it isn't an address of the map site.
    const QString other = QStringLiteral("https://example.org/35.6892,51.3890");
    EXPECT_EQ(rsNamedMapLink(other, {QStringLiteral("Tehran")}), other);
}

TEST_F(TileCard, CardTextHasItsLinesAndNoTrailingBreak) {
    ui("en");
    auto e = tileEvent(QStringLiteral("e1"));
    e->note = QStringLiteral("  A note.  ");
    e->people = {QStringLiteral("A"), QStringLiteral("B")};
    e->links = {QStringLiteral("https://example.org/x")};
    const QStringList lines = rsCardText(*e).split(QLatin1Char('\n'));
    // The count also proves there is no trailing break, since split() would return a ninth, empty
    // entry for one. It is an ASSERT because the checks below index up to 7.
    ASSERT_EQ(lines.size(), 8) << rsCardText(*e).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("An event"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1844 · "))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("A note."));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("People: A, B"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QStringLiteral("https://example.org/x"));

    // Places straight under the line before; sources with their head line.
    auto p = tileEvent(QStringLiteral("e2"));
    p->places = {QStringLiteral("Tabriz"), QStringLiteral("Shiraz")};
    p->sources = {QStringLiteral("Book 1"), QStringLiteral("Book 2")};
    const QStringList pl = rsCardText(*p).split(QLatin1Char('\n'));
    ASSERT_EQ(pl.size(), 7) << rsCardText(*p).toStdString();
    EXPECT_EQ(pl[2], QStringLiteral("Places: Tabriz, Shiraz"));
    EXPECT_EQ(pl[3], QString());
    EXPECT_EQ(pl[4], QStringLiteral("Sources:"));
    EXPECT_EQ(pl[5], QStringLiteral("- Book 1"));
    EXPECT_EQ(pl[6], QStringLiteral("- Book 2"));

    // The same event gives Korean headings right after the switch, so the language is read when
    // the text is made and not stored with the event.
    ui("ko");
    EXPECT_TRUE(rsCardText(*p).contains(QStringLiteral(u"장소: Tabriz")));
    EXPECT_TRUE(rsCardText(*p).contains(QStringLiteral(u"근거 자료:")));
}

TEST_F(TileCard, ABirthTitleMarksTheDateChipInEitherLanguage) {
    auto e = tileEvent(QStringLiteral("b1"));
    e->title = QStringLiteral(u"솔바르 출생");
    e->mon = QStringLiteral("11");
    e->day = QStringLiteral("12");
    // The title stays Korean in both rounds, so the birth mark depends on the title, while its
    // wording follows the interface.
    for (const auto& [lang, chip] : {std::pair{"ko", QStringLiteral(u"출생 1844.11.12")},
                                     std::pair{"en", QStringLiteral("Born 1844.11.12")}}) {
        ui(lang);
        std::unique_ptr<QWidget> card(_mvEventCard0(nullptr, e));
        EXPECT_EQ(tileMarkNames(card.get(), QStringLiteral("rsTileMeta")), QStringList{chip}) << lang;
    }
    e->title = QStringLiteral("Arrival");
    std::unique_ptr<QWidget> plain(_mvEventCard0(nullptr, e));
    EXPECT_EQ(tileMarkNames(plain.get(), QStringLiteral("rsTileMeta")), QStringList{QStringLiteral("1844.11.12")});
    // No year, no date chip.
    e->year.clear();
    // Month 11 and day 12 are still set here; the missing year alone removes the chip.
    std::unique_ptr<QWidget> none(_mvEventCard0(nullptr, e));
    EXPECT_TRUE(tileMarkNames(none.get(), QStringLiteral("rsTileMeta")).isEmpty());
}

TEST_F(TileCard, TheWritingsTrackShowsTheCompactCard) {
    auto e = tileEvent(QStringLiteral("w1"), QStringLiteral(u"솔바르의 저작"));
    e->places = {QStringLiteral("Akka")};
    std::unique_ptr<QWidget> card(_mvEventCard0(nullptr, e));
    EXPECT_EQ(card->objectName(), QStringLiteral("rsWritingCard"));
    // Declared before the card, whose callback holds a reference to it, so the counter outlives
    // the card.
    int taps = 0;
    std::unique_ptr<QWidget> own(rsWritingCard(e, [&taps] { ++taps; }));
    own->resize(own->sizeHint());
    own->show();
    QTest::mouseClick(own.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(taps, 1);
}

TEST_F(TileCard, ChipsShowShownNamesAndLinksOpenThroughTheOpener) {
    ui("en");
    auto e = tileEvent(QStringLiteral("c1"));
    e->people = {QStringLiteral(u"솔바르")};
    e->places = {QStringLiteral("Tabriz")};
    e->videos = {QStringLiteral("https://example.org/v.mp4")};
    e->links = {QStringLiteral("https://example.org/page")};
    std::unique_ptr<QWidget> made(_mvEventCard0(nullptr, e));
    auto* card = qobject_cast<RsTileCard*>(made.get());
    ASSERT_NE(card, nullptr);
    // Chip rectangles depend on the layout at the card's width, so the size is set before a chip
    // is looked up and clicked.
    card->resize(284, card->sizeHint().height());
    card->show();
    const QList<RsChip>& names = card->chipsOf(QStringLiteral("rsTileNames"));
    // People come before places in this row, so index 0 is the person. Its label is the name as
    // shown in English, and its tip keeps the stored one.
    ASSERT_EQ(names.size(), 2);
    EXPECT_FALSE(names[0].label.contains(QStringLiteral(u"솔"))) << names[0].label.toStdString();
    EXPECT_EQ(names[0].tip, QStringLiteral(u"솔바르"));
    const QList<RsChip>& links = card->chipsOf(QStringLiteral("rsTileLinks"));
    ASSERT_EQ(links.size(), 2);
    // Videos come before links in this row, so index 1 is the page.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->chipRect(QStringLiteral("rsTileLinks"), 1).center());
    QTRY_COMPARE_WITH_TIMEOUT(web.size(), 1, 15000);
    EXPECT_EQ(web.first(), QStringLiteral("https://example.org/page"));
    // The whole row of names and places at a Korean interface keeps the stored names.
    ui("ko");
    std::unique_ptr<QWidget> ko(_mvEventCard0(nullptr, e));
    EXPECT_EQ(qobject_cast<RsTileCard*>(ko.get())->chipsOf(QStringLiteral("rsTileNames"))[0].label, QStringLiteral(u"솔바르"));
}

TEST_F(TileCard, APaintedCardsPartsAnswerThePointerTipsAndAccessibility) {
    ui("en");
    auto e = tileEvent(QStringLiteral("p1"));
    e->note = QStringLiteral("A note under the title.");
    e->people = {QStringLiteral("Alice")};
    e->links = {QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/b")};
    e->sources = {QStringLiteral("s")};
    std::unique_ptr<QWidget> made(_mvEventCard0(nullptr, e));
    auto* card = qobject_cast<RsTileCard*>(made.get());
    ASSERT_NE(card, nullptr);
    card->resize(284, card->heightForWidth(284));
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
    EXPECT_EQ(card->partNames(), (QStringList{"rsTileTrack", "rsTileMeta", "rsTileTitle", "rsTileNote", "rsTileNames",
                                              "rsTileLinks"}));
    EXPECT_EQ(card->partText(QStringLiteral("rsTileMeta")), QStringLiteral("1 1844"));

    // Parts stack from the top inside the padding, each chip where its row lays it.
    const QString links = QStringLiteral("rsTileLinks");
    QRect above;
    for (const QString& name : {QStringLiteral("rsTileTitle"), QStringLiteral("rsTileNote"), QStringLiteral("rsTileNames"), links}) {
        const QRect r = card->partRect(name);
        // The first part has to start at or below the padding of 10. QRect::bottom() is the last
        // row inside the rectangle, so the next part may start at bottom() + 1: a part from 10
        // with a height of 20 ends at 29, and the next may start at 30.
        EXPECT_GE(r.top(), above.isNull() ? 10 : above.bottom() + 1) << name.toStdString();
        EXPECT_LE(r.bottom(), card->height() - 10) << name.toStdString();
        above = r;
    }
    // partAt() returns the part's name and the chip's index in it, with -1 for a part of plain
    // text and an empty name in the padding.
    EXPECT_EQ(card->partAt(card->partRect(QStringLiteral("rsTileTitle")).center()), std::pair(QStringLiteral("rsTileTitle"), -1));
    EXPECT_EQ(card->partAt(card->chipRect(links, 1).center()), std::pair(links, 1));
    EXPECT_EQ(card->partAt(QPoint(2, 2)).first, QString());

    // A press on one chip and a release on another opens neither; a tap on one opens it.
    QTest::mousePress(card, Qt::LeftButton, {}, card->chipRect(links, 0).center());
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->chipRect(links, 1).center());
    // Gives an opening that was merely queued the chance to arrive; without it the empty list
    // could just mean "not yet".
    QCoreApplication::processEvents();
    EXPECT_TRUE(web.isEmpty());
    QTest::mouseClick(card, Qt::LeftButton, {}, card->chipRect(links, 0).center());
    QTRY_COMPARE_WITH_TIMEOUT(web.size(), 1, 15000);
    EXPECT_EQ(web.first(), QStringLiteral("https://example.org/a"));

    // The chip's tip is the stored link.
    const QPoint at = card->chipRect(links, 1).center();
    QHelpEvent help(QEvent::ToolTip, at, card->mapToGlobal(at));
    QApplication::sendEvent(card, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("https://example.org/b"));
    // The tip is one for the whole application, so it is taken down before going on.
    QToolTip::hideText();

    // Accessibility sees the texts and each chip as a button, at its place on screen.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(access, nullptr);
    QStringList texts;
    QList<QAccessibleInterface*> buttons;
    // Looking a child up by index and then asking for its index must lead back to the same number,
    // which assistive tools rely on when they walk the card.
    for (int i = 0; i < access->childCount(); ++i) {
        QAccessibleInterface* child = access->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(access->indexOfChild(child), i);
        if (child->role() == QAccessible::Button) buttons << child;
        else texts << child->text(QAccessible::Name);
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("An event")));
    EXPECT_TRUE(texts.contains(QStringLiteral("A note under the title.")));
    // One person and two links. The buttons follow the order of the rows, so index 2 is the second
    // link, whose description carries the whole address.
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(QAccessible::Name), QStringLiteral("Alice"));
    EXPECT_EQ(buttons[2]->text(QAccessible::Description), QStringLiteral("https://example.org/b"));
    EXPECT_EQ(buttons[2]->rect(), QRect(card->mapToGlobal(card->chipRect(links, 1).topLeft()), card->chipRect(links, 1).size()));
}

TEST_F(TileCard, AThousandPeopleWrapWithinTheCard) {
    auto e = tileEvent(QStringLiteral("many"));
    for (int i = 0; i < 1000; ++i) e->people << QStringLiteral(u"사람%1").arg(i);
    // Unlike _mvEventCard0, this returns a hover wrapper, so the painted card has to be found
    // inside it by its object name.
    std::unique_ptr<QWidget> card(_mvEventCard(nullptr, e));
    card->resize(284, card->heightForWidth(284));
    card->show();
    auto* face = card->findChild<RsTileCard*>(QStringLiteral("rsEventCard"));
    ASSERT_NE(face, nullptr);
    const QString row = QStringLiteral("rsTileNames");
    EXPECT_EQ(face->chipsOf(row).size(), 1000);
    // Inside the card's padding, and the card grows to hold the last line.
    for (const int i : {0, 1, 999}) EXPECT_LE(face->chipRect(row, i).right(), face->width() - 10) << i;
    EXPECT_GT(face->chipRect(row, 999).top(), face->chipRect(row, 0).top());
    EXPECT_LE(face->chipRect(row, 999).bottom(), face->height() - 10);
}

TEST_F(TileCard, HoverToolsCopyTheCardAndItsLinkAndOpenSixWebLinks) {
    ui("en");
    auto e = tileEvent(QStringLiteral("h1"));
    e->places = {QStringLiteral(" "), QStringLiteral("Tabriz")};
    // Seven web links, p0 to p6, one more than the tools offer. The buttons are then copy at 0,
    // card link at 1, map at 2 and p0 to p5 at 3 to 8, so p6 gets none.
    for (int i = 0; i < 7; ++i) e->links << QStringLiteral("https://example.org/p%1").arg(i);
    e->links << appSettings().mapSiteBase() + QStringLiteral("/maps/@38.08,46.29,12z");
    std::unique_ptr<QWidget> tile(_mvEventCard(nullptr, e));
    auto* hover = qobject_cast<RsHoverActions*>(tile.get());
    ASSERT_NE(hover, nullptr);
    tile->resize(284, tile->heightForWidth(284));
    tile->show();
    // The buttons exist only while the card is hovered: none before the enter event, and none
    // again after the leave event below.
    EXPECT_TRUE(hover->buttons().isEmpty());
    tileEnter(hover);
    const QList<QToolButton*> buttons = hover->buttons();
    // Copy, card link, one map (the blank place has none) and six web links.
    ASSERT_EQ(buttons.size(), 9);
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("Tabriz — Map"));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(buttons[3 + i]->toolTip(), QStringLiteral("example.org · p%1").arg(i));

    buttons[0]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rsCardText(*e));
    buttons[1]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("qrvcard:h1"));
    buttons[8]->click();
    QTRY_COMPARE_WITH_TIMEOUT(web.size(), 1, 15000);
    EXPECT_EQ(web.first(), QStringLiteral("https://example.org/p5"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hover, &leave);
    EXPECT_TRUE(hover->buttons().isEmpty());
    QDir().mkpath(screenshotFolder());
    // Hovered again, since the leave event removed the buttons the picture is meant to show.
    tileEnter(hover);
    tile->grab().save(screenshotFolder() + QStringLiteral("/tile_hover_tools.png"));
}

TEST_F(TileCard, TheStoryCopyTextIsTitleYearAndBody) {
    ResearchStory s(QStringLiteral("s1"));
    s.year = QStringLiteral("1863");
    // Without title and body the year stands alone, with no empty lines around it.
    EXPECT_EQ(rsStoryCopyText(s), QStringLiteral("1863"));
    s.title = QStringLiteral("  The garden ");
    s.body = QStringLiteral("Twelve days.\n");
    // The joined text is trimmed as a whole, not line by line: the spaces before the title and the
    // break after the body go, but the space between "garden" and the first break stays.
    EXPECT_EQ(rsStoryCopyText(s), QStringLiteral("The garden \n1863\n\nTwelve days."));

    auto story = std::make_shared<ResearchStory>(s);
    std::unique_ptr<QWidget> card(_mvStoryCard(nullptr, story));
    auto* hover = qobject_cast<RsCopyHover*>(card.get());
    ASSERT_NE(hover, nullptr);
    card->resize(284, card->heightForWidth(284));
    card->show();
    tileEnter(hover);
    ASSERT_NE(hover->button(), nullptr);
    // Emptied first, so that text left from an earlier copy can't pass for the result of this
    // click.
    QGuiApplication::clipboard()->clear();
    hover->button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rsStoryCopyText(s));
}

TEST_F(TileCard, PreviewOpensBelowHighChipsAboveLowOnesAndShiftsFromTheRightEdge) {
    // Plain numbers stand in for a real screen, as placeFor() needs no widget. Below the chip, the
    // top is 100 + 20 + 6 = 126; above it, 600 - 200 - 6 = 394.
    const QRect screen(0, 0, 1000, 800);
    const QSize preview(300, 200);
    // Below: 6 under the child's bottom-left.
    EXPECT_EQ(RsHoverPeek::placeFor(QRect(100, 100, 50, 20), screen, preview, true), QPoint(100, 126));
    // Above: its bottom 6 over the child's top.
    EXPECT_EQ(RsHoverPeek::placeFor(QRect(100, 600, 50, 20), screen, preview, false), QPoint(100, 394));
    // A chip less than 300 from the right edge: the preview's left edge 310 from it.
    EXPECT_EQ(RsHoverPeek::placeFor(QRect(800, 100, 50, 20), screen, preview, true).x(), 1000 - 310);
    // Exactly 300 from the right edge is not less than 300, so the preview stays at the chip's
    // left and just fits. At 800 only 200 remain, and it moves to 690.
    EXPECT_EQ(RsHoverPeek::placeFor(QRect(700, 100, 50, 20), screen, preview, true).x(), 700);
}

TEST_F(TileCard, PreviewWaitsForTheDwellAndAPressRemovesIt) {
    // Counts the builder's runs; declared before the host so that it outlives the widgets whose
    // callback refers to it.
    int built = 0;
    QWidget host;
    auto* chip = _miniTag(QStringLiteral("person"), QStringLiteral("Name"), Qt::darkGreen);
    auto* peek = new RsHoverPeek(chip, [&built] {
        ++built;
        auto* l = new QWidget;
        l->setFixedSize(120, 40);
        return l;
    }, &host);
    peek->resize(chip->sizeHint());
    host.resize(400, 300);
    host.show();
    // Set up before the pointer enters, so the signal can't be missed.
    QSignalSpy shown(peek, &RsHoverPeek::previewShown);
    tileEnter(chip);
    EXPECT_TRUE(peek->pending());
    EXPECT_EQ(peek->preview(), nullptr);
    // Leaving before the dwell ends shows nothing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chip, &leave);
    EXPECT_FALSE(peek->pending());
    tileEnter(chip);
    ASSERT_TRUE(shown.wait(15000));
    ASSERT_NE(peek->preview(), nullptr);
    // Two enters but one build: the preview is made when the dwell ends, so the visit that was cut
    // short never ran the builder.
    EXPECT_EQ(built, 1);
    // A chip in the upper 55 % of its screen gets its preview below it. Where the window system
    // puts the host isn't fixed, so the position is checked in that case alone.
    const bool below = chip->mapToGlobal(QPoint(0, 0)).y() < chip->screen()->geometry().height() * 0.55;
    if (below) {
        EXPECT_GE(peek->preview()->y(), chip->mapToGlobal(QPoint(0, chip->height())).y());
    }
    QTest::mousePress(chip, Qt::LeftButton);
    EXPECT_EQ(peek->preview(), nullptr);
}

} // namespace
} // namespace zelvora::test
