/*
 * Drives HolyPlaceScreen inside a navigator and checks what a visitor sees and can do there: entry
 * headings, map links, moves between places, the visit stamp, the date dialog, the place list and
 * the entry cards made on scrolling. Most cases fill store() first, because the screen reads it,
 * then push a page with open() and look widgets up by object name. The dialog and the place list
 * run as tasks: the screen signals the widget it shows, the test acts on that widget, and only
 * then awaits the task. Some cases also save screenshots.
 */
#include "pil_fixture.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pilgrimage/holy_place_screen.h"
#include "ui/pilgrimage/stamp.h"

#include <QApplication>
#include <algorithm>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The entry belongs to place "a". `made` becomes its time stamp, while `when` and `period` are
// free texts; with both left empty, the heading is worked out from the time stamp.
JEntry hpEntry(const QString& id, const QDateTime& made, const QString& when = {}, const QString& period = {}) {
    JEntry e = journalEntry(QStringLiteral("a"), id);
    e.time = made.toMSecsSinceEpoch();
    e.when = when;
    e.period = period;
    return e;
}

// Supplies the id "a" only where the JSON has none, so a case can list just the keys it is about.
HolyPlace hpPlace(PilJson j) {
    if (!j.contains("id")) j["id"] = "a";
    return HolyPlace(j);
}

class HolyPlaceTest : public PilNavTest {
  protected:
    void SetUp() override {
        PilNavTest::SetUp();
        // Both texts are static and outlive a screen. If they weren't cleared, the date dialog
        // would open with what an earlier test had confirmed.
        HolyPlaceScreen::_lastWhen().clear();
        HolyPlaceScreen::_lastPeriod().clear();
    }
    // Returns the screen on the page just pushed, or nullptr if that page holds none. Leaving out
    // `order` opens the place without a given sequence.
    HolyPlaceScreen* open(const HolyPlace& place, std::optional<QList<HolyPlace>> order = std::nullopt) {
        (void)nav->push(HolyPlaceScreen::page(place, std::move(order)));
        return top();
    }
    HolyPlaceScreen* top() const { return nav->top() ? nav->top()->findChild<HolyPlaceScreen*>() : nullptr; }

};

TEST_F(HolyPlaceTest, EntryHeadingsByPilgrimageDayDateAndPeriod) {
    // Last year keeps these dates in the past on whatever day the test runs, so the expected
    // headings have to be built from y as well.
    const int y = QDate::currentDate().year() - 1;
    store().start = QDateTime(QDate(y, 5, 1), QTime(0, 0));
    const QList<JEntry> entries = {
        hpEntry("e1", QDateTime(QDate(y, 5, 3), QTime(10, 0))),
        hpEntry("e2", QDateTime(QDate(y, 7, 1), QTime(10, 0))),
        hpEntry("e3", QDateTime(QDate(y, 5, 2), QTime(10, 0)), QStringLiteral("1999")),
        hpEntry("e4", QDateTime(QDate(y, 5, 3), QTime(18, 0))),
        hpEntry("e5", QDateTime(QDate(y, 6, 1), QTime(10, 0)), QStringLiteral("Spring"), QStringLiteral("first")),
        hpEntry("e6", QDateTime(QDate(y, 8, 9), QTime(10, 0)), QStringLiteral("Spring"), QStringLiteral("first")),
    };
    // Flattens each group to "heading=id,id", so one comparison covers the headings, the order of
    // the groups and the order of entries inside them.
    const auto headings = [&] {
        QStringList out;
        for (const EntryGroup& g : holyPlaceEntryGroups(store(), entries)) {
            QStringList ids;
            for (const JEntry& e : g.entries) ids << e.id;
            out << g.heading + QStringLiteral("=") + ids.join(QLatin1Char(','));
        }
        return out;
    };
    // The start day counts as day 1, so 3 May after a start on 1 May is day 3. e1 and e4 share
    // that day and one group, although e2 and e3 stand between them; groups keep the order of
    // their first entry. e2, two months after the start, gets a plain date. e3 was made on day 2,
    // but its own text "1999" wins. e5 and e6 were made in different months and still join,
    // because both their texts match.
    EXPECT_EQ(headings(), (QStringList{QStringLiteral("순례 3일째 · 5/3=e1,e4"), QStringLiteral("%1-07-01=e2").arg(y),
                                       QStringLiteral("1999=e3"), QStringLiteral("Spring · first=e5,e6")}));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(holyPlaceEntryGroups(store(), entries).first().heading,
              QStringLiteral("Day 3 · ") + L10nService::instance().numMd(QDate(y, 5, 3)));
    // Without a start there is no day to count from, and the same entry falls back to its full
    // date.
    store().start.reset();
    EXPECT_EQ(holyPlaceEntryGroups(store(), entries).first().heading, QStringLiteral("%1-05-03").arg(y));
}

TEST_F(HolyPlaceTest, MapAddresses) {
    // The old value is put back at the end, so the example host doesn't stay in the settings.
    const QString before = appSettings().mapSiteBase();
    appSettings().setMapSiteBase(QStringLiteral("https://maps.example.org/"));
    struct Case {
        PilJson place;
        bool route;
        QString want;
    };
    // A search with a position puts the text in the path and adds the coordinates with 17z;
    // without one it uses the query form. A route takes the coordinates alone if there are any,
    // else name and city, else an empty destination. The slash that ends the base isn't doubled,
    // whole degrees keep their ".0", commas and spaces are escaped while brackets stay, and "é" is
    // written as its two UTF-8 bytes.
    const QList<Case> cases = {
        {{{"name_en", "Shrine of the Gate"}, {"city", "Haifa, Israel"}, {"lat", 32.8144}, {"lng", 35.0}}, false,
         "https://maps.example.org/maps/search/Shrine%20of%20the%20Gate%2C%20Haifa%2C%20Israel/@32.8144,35.0,17z"},
        {{{"name_en", "Shrine (Upper)"}, {"city", "Haifa"}}, false,
         "https://maps.example.org/maps/search/?api=1&query=Shrine%20(Upper)%2C%20Haifa"},
        {{{"name_en", "Shrine"}, {"lat", -33.0}, {"lng", 151.2093}}, true,
         "https://maps.example.org/maps/dir/?api=1&destination=-33.0,151.2093"},
        {{{"name_en", "Café"}, {"city", "Akka"}}, true, "https://maps.example.org/maps/dir/?api=1&destination=Caf%C3%A9%2C%20Akka"},
        {{{"category", "garden"}}, true, "https://maps.example.org/maps/dir/?api=1&destination="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holyPlaceMapAddress(hpPlace(c.place), c.route), c.want) << c.place.dump();
    // A setting that is no web host never leads elsewhere.
    appSettings().setMapSiteBase(QStringLiteral("javascript:alert(1)"));
    EXPECT_TRUE(holyPlaceMapAddress(hpPlace({{"name_en", "X"}}), false).startsWith(QStringLiteral("https://www.google.com/maps/")));
    appSettings().setMapSiteBase(before);
}

TEST_F(HolyPlaceTest, MapButtonsFollowPositionNameAndKind) {
    struct Case {
        const char* name;
        PilJson place;
        bool map, route;
    };
    // A journey stop needs coordinates for either button. A place of another kind keeps its route
    // button even with neither name nor position, but then loses the map button, as it has nothing
    // to search for.
    const QList<Case> cases = {
        {"journey stop without position", {{"name_en", "Stop"}, {"category", "journey"}}, false, false},
        {"journey stop with position", {{"name_en", "Stop"}, {"category", "journey"}, {"lat", 1.0}, {"lng", 2.0}}, true, true},
        {"built-in without position", {{"name_en", "Shrine"}, {"category", "shrine"}}, true, true},
        {"no name, no position", {{"category", "garden"}}, false, true},
    };
    for (const Case& c : cases) {
        HolyPlaceScreen* s = open(hpPlace(c.place));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->findChild<QToolButton*>(QStringLiteral("holyPlaceMap")) != nullptr, c.map) << c.name;
        EXPECT_EQ(s->findChild<QToolButton*>(QStringLiteral("holyPlaceRoute")) != nullptr, c.route) << c.name;
        nav->popToFirst();
    }
    FakeDeskTabOpener tabs;
    QStringList opened;
    // Each opened tab adds two items, address and title, so a size of 2 below means exactly one
    // tab.
    tabs.onWebTab = [&](const QString& address, const QString& title) { opened << address << title; };
    HolyPlaceScreen* s = open(hpPlace({{"name_en", "Shrine"}, {"name_ko", "성소"}}));
    QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("holyPlaceRoute")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], holyPlaceMapAddress(s->p(), true));
    // The title follows the language: this test never leaves Korean, so name_ko is used.
    EXPECT_EQ(opened[1], QStringLiteral("성소"));
}

TEST_F(HolyPlaceTest, ChipsAndSwipesMoveAlongTheOrder) {
    const QList<HolyPlace> order = {journalPlace("a", "akka"), journalPlace("b", "akka"), journalPlace("c", "haifa")};
    HolyPlaceScreen* s = open(order[0], order);
    EXPECT_FALSE(s->chipActive(-1));
    EXPECT_TRUE(s->chipActive(+1));
    EXPECT_FALSE(s->findChild<QToolButton*>(QStringLiteral("holyPlacePrev"))->property("active").toBool());
    QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("holyPlaceNext")), Qt::LeftButton);
    // top() is asked again after each move, because the move replaces the page and `s` may be gone
    // by then.
    QTRY_VERIFY_WITH_TIMEOUT(top() && top()->p().id == QStringLiteral("b"), 5000);
    EXPECT_EQ(nav->depth(), 1) << "the page is swapped, not stacked";
    top()->_goPlace(+1);
    QTRY_VERIFY_WITH_TIMEOUT(top() && top()->p().id == QStringLiteral("c"), 5000);
    EXPECT_FALSE(top()->chipActive(+1));
    HolyPlaceScreen* last = top();
    last->_goPlace(+1);
    EXPECT_EQ(top(), last) << "nothing after the last place";
    EXPECT_TRUE(top()->orderGiven());

    nav->popToFirst();
    // "z" isn't in the given order, so it has no neighbour on either side and both chips stay
    // inactive.
    HolyPlaceScreen* stray = open(journalPlace("z", "akka"), order);
    EXPECT_FALSE(stray->chipActive(-1));
    EXPECT_FALSE(stray->chipActive(+1));
}

TEST_F(HolyPlaceTest, VisitIsMarkedAndClearedWithTheStamp) {
    store().builtIn = {journalPlace("a", "akka")};
    HolyPlaceScreen* s = open(store().builtIn.first());
    auto* visit = s->findChild<QPushButton*>(QStringLiteral("holyPlaceVisit"));
    EXPECT_EQ(visit->text(), QStringLiteral("방문 기록"));
    EXPECT_EQ(s->findChild<Stamp*>(), nullptr);
    // Taken before the toggle, as the stored visit is a time in milliseconds and must not lie
    // earlier than this.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    awaitTask(s->_toggleVisited());
    ASSERT_TRUE(store().visited.contains(QStringLiteral("a")));
    EXPECT_GE(store().visited.value(QStringLiteral("a")), before);
    // The button is looked up anew, so the check also holds if the toggle rebuilt it; `visit`
    // isn't used past this point.
    EXPECT_EQ(s->findChild<QPushButton*>(QStringLiteral("holyPlaceVisit"))->text(), QStringLiteral("방문 기록 지우기"));
    auto* stamp = s->findChild<Stamp*>();
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->size(), QSize(58, 58));
    awaitTask(s->_toggleVisited());
    EXPECT_FALSE(store().visited.contains(QStringLiteral("a")));
    EXPECT_EQ(s->findChild<Stamp*>(), nullptr);
}

TEST_F(HolyPlaceTest, DialogShotsInKorean) {
    QList<HolyPlace> order = {journalPlace("a", "akka"), journalPlace("h", "haifa"), journalPlace("my", "mine", true)};
    store().visited.insert(QStringLiteral("h"), 1);
    HolyPlaceScreen* s = open(order[1], order);
    QPointer<QDialog> dialog;
    QPointer<PlaceListPanel> panel;
    // Both connections must exist before the tasks start: the signals arrive during the calls to
    // _askWhen() and _showPlaceList(), and the pointers are checked straight after those calls
    // return.
    QObject::connect(s, &HolyPlaceScreen::whenDialogShown, s, [&](QDialog* d) { dialog = d; });
    QObject::connect(s, &HolyPlaceScreen::placeListShown, s, [&](PlaceListPanel* p) { panel = p; });
    auto when = s->_askWhen();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("언제의 기록인가요?"));
    EXPECT_TRUE(dialog->grab().save(screenshotFolder() + QStringLiteral("/hp1_when_dialog_ko.png")));
    // Rejecting ends the task with an empty optional, which is how a caller tells "cancelled" from
    // texts that were confirmed.
    dialog->reject();
    EXPECT_FALSE(awaitTask(std::move(when)));
    auto list = s->_showPlaceList();
    ASSERT_NE(panel, nullptr);
    QWidget* sheet = panel->findChild<QWidget*>(QStringLiteral("placeListSheet"));
    // The sheet slides in from the side. The wait ends when its right edge meets the edge of the
    // panel, so the screenshot shows it at rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->x() + sheet->width() == panel->width(); }, 5000));
    EXPECT_TRUE(panel->grab().save(screenshotFolder() + QStringLiteral("/hp1_place_list_ko.png")));
    QTest::keyClick(panel, Qt::Key_Escape);
    awaitTask(std::move(list));
    EXPECT_EQ(top(), s);
}

TEST_F(HolyPlaceTest, WhenDialogRemembersTheLastConfirmedTexts) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    HolyPlaceScreen* s = open(journalPlace("a", "akka"));
    QPointer<QDialog> dialog;
    QObject::connect(s, &HolyPlaceScreen::whenDialogShown, s, [&](QDialog* d) { dialog = d; });
    // Searches whichever dialog was signalled last, so the same helper serves the three dialogs
    // opened one after the other.
    const auto field = [&](const char* name) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    const QDate today = QDate::currentDate();

    auto first = s->_askWhen();
    ASSERT_NE(dialog, nullptr);
    // With no arguments and nothing remembered, the date starts as today and the period stays
    // empty.
    EXPECT_EQ(field("whenDate")->text(), today.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(field("whenPeriod")->text(), QString());
    dialog->grab().save(screenshotFolder() + QStringLiteral("/hp1_when_dialog_en.png"));
    // The date is free text, so a month alone will do. The spaces around both texts are cut before
    // they are returned and remembered: "  2019-10 " comes back as "2019-10".
    field("whenDate")->setText(QStringLiteral("  2019-10 "));
    field("whenPeriod")->setText(QStringLiteral("first pilgrimage "));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("whenOk")), Qt::LeftButton);
    const auto got = awaitTask(std::move(first));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::pair<QString, QString>{QStringLiteral("2019-10"), QStringLiteral("first pilgrimage")}));

    auto second = s->_askWhen();
    EXPECT_EQ(field("whenDate")->text(), QStringLiteral("2019-10"));
    EXPECT_EQ(field("whenPeriod")->text(), QStringLiteral("first pilgrimage"));
    field("whenDate")->setText(QStringLiteral("1950"));
    // This button returns the same empty result as a rejected dialog. The "1950" typed just before
    // is dropped and "2019-10" stays remembered.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("whenToday")), Qt::LeftButton);
    EXPECT_FALSE(awaitTask(std::move(second)));
    EXPECT_EQ(HolyPlaceScreen::_lastWhen(), QStringLiteral("2019-10")) << "Use today leaves the memory";

    // Texts passed in take precedence over the remembered ones, which lets an existing entry be
    // edited with its own values.
    auto given = s->_askWhen(QStringLiteral("1844"), QStringLiteral("p"));
    EXPECT_EQ(field("whenDate")->text(), QStringLiteral("1844"));
    EXPECT_EQ(field("whenPeriod")->text(), QStringLiteral("p"));
    dialog->reject();
    EXPECT_FALSE(awaitTask(std::move(given)));
}

TEST_F(HolyPlaceTest, SetWhenChangesTheEntryAndAnEmptyDateShowsItsOwn) {
    const QDateTime made(QDate(2023, 4, 9), QTime(10, 0));
    store().builtIn = {journalPlace("a", "akka")};
    store().entries = {hpEntry("e1", made, QStringLiteral("1999"))};
    HolyPlaceScreen* s = open(store().builtIn.first());
    QPointer<QDialog> dialog;
    QObject::connect(s, &HolyPlaceScreen::whenDialogShown, s, [&](QDialog* d) { dialog = d; });
    // The dialog must open with the entry's own "1999" and not with today.
    auto task = s->_setWhen(store().entries.first());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("whenDate"))->text(), QStringLiteral("1999"));
    // An empty date is a valid answer here, not a cancel: it clears `when`, and the heading
    // returns to the day the entry was made, 9 April 2023, followed by the new period.
    dialog->findChild<QLineEdit*>(QStringLiteral("whenDate"))->setText(QString());
    dialog->findChild<QLineEdit*>(QStringLiteral("whenPeriod"))->setText(QStringLiteral("visit"));
    dialog->accept();
    awaitTask(std::move(task));
    EXPECT_EQ(store().entries.first().when, QString());
    EXPECT_EQ(store().entries.first().period, QStringLiteral("visit"));
    // Found again through the open screen, which shows that the page was brought up to date
    // without being reopened.
    auto* heading = s->findChild<QLabel*>(QStringLiteral("holyPlaceDay"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("2023-04-09 · visit"));
}

TEST_F(HolyPlaceTest, PlaceListGroupsRowsAndChoosing) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // Twelve places of five kinds: indices 0 to 7 in Akka, 8 in Haifa, 9 and 10 the user's own,
    // and 11 a journey stop, which brings no heading of its own to the list.
    QList<HolyPlace> order;
    for (int i = 0; i < 8; ++i) order << journalPlace(QStringLiteral("a%1").arg(i), "akka");
    order << journalPlace("h", "haifa") << journalPlace("my", "mine", true) << journalPlace("cat", "cat:Trips", true);
    order << hpPlace({{"id", "j:t:1"}, {"name_en", "Stop"}, {"category", "journey"}});
    store().visited.insert(QStringLiteral("h"), 1);
    HolyPlaceScreen* s = open(order[8], order);
    QPointer<PlaceListPanel> panel;
    QObject::connect(s, &HolyPlaceScreen::placeListShown, s, [&](PlaceListPanel* p) { panel = p; });
    auto task = s->_showPlaceList();
    ASSERT_NE(panel, nullptr);
    QStringList headings;
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("placeListHeading"))) headings << l->text();
    EXPECT_EQ(headings, (QStringList{QStringLiteral("'Akká · Bahjí"), QStringLiteral("Haifa · Mount Carmel"),
                                     QStringLiteral("Other places · My places"), QStringLiteral("Other places · Trips")}));
    // "h" is row 10 (heading, eight places, heading): scrolled to row 8.
    EXPECT_EQ(panel->initialScroll(), 8 * PlaceListPanel::kRowHeight);
    int current = 0;
    for (QWidget* r : panel->findChildren<QWidget*>(QStringLiteral("placeListRow")))
        if (r->property("current").toBool()) ++current;
    EXPECT_EQ(current, 1);
    // Just "h" has a visit in the store, so a single row may carry the mark.
    EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("placeListVisited")).size(), 1);
    QWidget* sheet = panel->findChild<QWidget*>(QStringLiteral("placeListSheet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->x() + sheet->width() == panel->width(); }, 5000)) << "slid in";
    panel->grab().save(screenshotFolder() + QStringLiteral("/hp1_place_list_en.png"));
    // choose() takes an index into `order`, headings not counted: 8 is "h", although two headings
    // stand above its row.
    panel->choose(8); // the current place
    awaitTask(std::move(task));
    EXPECT_EQ(top(), s) << "choosing the current place changes nothing";

    // The connection made above is still in force and points `panel` at the new list.
    auto again = s->_showPlaceList();
    panel->choose(0);
    awaitTask(std::move(again));
    QTRY_VERIFY_WITH_TIMEOUT(top() && top()->p().id == QStringLiteral("a0"), 5000);

    nav->popToFirst();
    HolyPlaceScreen* stray = open(journalPlace("zz", "akka"), order);
    // `stray` is another screen and needs its own connection, otherwise `panel` would still refer
    // to the earlier list.
    QObject::connect(stray, &HolyPlaceScreen::placeListShown, stray, [&](PlaceListPanel* p) { panel = p; });
    auto none = stray->_showPlaceList();
    // A place outside the order has no row to scroll to, so the list opens at its top.
    EXPECT_EQ(panel->initialScroll(), 0);
    panel->dismiss();
    awaitTask(std::move(none));
}

TEST_F(HolyPlaceTest, HeaderAndCredit) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    HolyPlaceScreen* light = open(journalPlace("a", "akka"));
    EXPECT_FALSE(light->hasPicture());
    EXPECT_EQ(light->findChild<QWidget*>(QStringLiteral("holyPlaceHeader"))->height(), 150);
    EXPECT_TRUE(light->findChild<QWidget*>(QStringLiteral("holyPlaceHeader"))->property("light").toBool());
    EXPECT_EQ(light->findChild<QWidget*>(QStringLiteral("holyPlaceCredit")), nullptr);
    nav->popToFirst();

    struct Case {
        PilJson credit;
        bool opens;
        QString line;
    };
    // The row opens a page only for a web address, so the javascript: link leaves it closed. A
    // missing licence, or a value that isn't a string (the 7 and the array), counts as empty and
    // leaves its separators standing. Having `changes` adds the fixed word "resized" rather than
    // the text "crop", and `ref` puts "Reference photo" in front.
    const QList<Case> cases = {
        {{{"author", "A. B."}, {"license", "CC BY-SA 4.0"}, {"source_url", "https://commons.example.org/x"}}, true,
         "\U0001F4F7 A. B. · CC BY-SA 4.0 (Wikimedia Commons)"},
        {{{"author", "A"}, {"source_url", "javascript:alert(1)"}, {"changes", "crop"}}, false,
         "\U0001F4F7 A ·  (Wikimedia Commons) · resized"},
        {{{"author", 7}, {"license", PilJson::array()}, {"ref", true}, {"note", "Same era"}}, false,
         "Reference photo · \U0001F4F7  ·  (Wikimedia Commons)"},
    };
    for (const Case& c : cases) {
        HolyPlaceScreen* s = open(hpPlace({{"name_en", "P"}, {"photo_asset", "assets/none.jpg"}, {"credit", c.credit}}));
        EXPECT_TRUE(s->hasPicture());
        auto* row = s->findChild<QWidget*>(QStringLiteral("holyPlaceCredit"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("opens").toBool(), c.opens) << c.credit.dump();
        EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("holyPlaceCreditText"))->property("plain").toString(), c.line);
        auto* note = s->findChild<QLabel*>(QStringLiteral("holyPlaceRefNote"));
        // The note label hangs on `ref`: without that key the label isn't made at all, hence the
        // guard before its text is read.
        EXPECT_EQ(note != nullptr, c.credit.contains("ref"));
        if (note) {
            EXPECT_EQ(note->text(), QStringLiteral("Same era"));
        }
        nav->popToFirst();
    }
}

TEST_F(HolyPlaceTest, EntryCardsComeAsTheListScrolls) {
    store().builtIn = {journalPlace("a", "akka")};
    // Each entry gets a day of its own and so its own heading: 200 cards and 200 headings make the
    // 400 items counted at the end.
    for (int i = 0; i < 200; ++i) store().entries << hpEntry(QStringLiteral("e%1").arg(i), QDateTime(QDate(2020, 1, 1).addDays(i), QTime(9, 0)));
    HolyPlaceScreen* s = open(store().builtIn.first());
    const int waiting = s->pendingItems();
    EXPECT_GT(waiting, 300) << "200 cards and their headings, most not made yet";
    QScrollBar* bar = s->findChild<QScrollArea*>()->verticalScrollBar();
    for (int i = 0; i < 5; ++i) {
        // The maximum is read again on every pass, because newly made cards lengthen the column.
        // The event loop needs a turn after each jump so that the next batch can be made.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_LT(s->pendingItems(), waiting);
    auto* header = s->findChild<QWidget*>(QStringLiteral("holyPlaceHeader"));
    EXPECT_EQ(header->height(), 56) << "scrolled, the header is a bar";
    bar->setValue(40);
    // The header gives up one pixel for each pixel scrolled, 150 - 40 = 110, and far down it stops
    // at 56.
    EXPECT_EQ(header->height(), 110);
    bar->setValue(0);
    EXPECT_EQ(header->height(), 150);
    // Items made and items still waiting must add up to 400, so none is lost or made twice on the
    // way.
    EXPECT_EQ(s->findChildren<QWidget*>(QStringLiteral("holyPlaceEntry")).size() +
                  s->findChildren<QLabel*>(QStringLiteral("holyPlaceDay")).size() + s->pendingItems(),
              400);
}

// The cards of each page that the scroll brings in are laid out with the rest: every card and
// heading in view of the column has its place below the one before, none left unplaced on top
// of another, page after page.
TEST_F(HolyPlaceTest, CardsBroughtInByTheScrollAreStackedInOrder) {
    store().builtIn = {journalPlace("a", "akka")};
    // 60 days give 120 items, enough that some are still waiting after the four scrolls below; the
    // last part of the test depends on that.
    for (int i = 0; i < 60; ++i) store().entries << hpEntry(QStringLiteral("e%1").arg(i), QDateTime(QDate(2020, 1, 1).addDays(i), QTime(9, 0)));
    HolyPlaceScreen* s = open(store().builtIn.first());
    QScrollBar* bar = s->findChild<QScrollArea*>()->verticalScrollBar();
    const int waiting = s->pendingItems();
    for (int page = 0; page < 4; ++page) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    ASSERT_LT(s->pendingItems(), waiting);
    QList<QWidget*> stacked;
    // Cards and headings are gathered together, since a heading can overlap a card as well as
    // another heading.
    for (QWidget* w : s->findChildren<QWidget*>())
        if (w->objectName() == QLatin1String("holyPlaceEntry") || w->objectName() == QLatin1String("holyPlaceDay")) stacked << w;
    ASSERT_GT(stacked.size(), 8);
    // y() counts from the parent's top, so sorting by it gives the order from top to bottom within
    // the column. A widget that was never placed would move to the front and collide with its
    // neighbour in the loop below.
    std::sort(stacked.begin(), stacked.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (qsizetype i = 0; i < stacked.size(); ++i) {
        EXPECT_TRUE(stacked[i]->isVisible()) << i;
        EXPECT_GT(stacked[i]->height(), 0) << i;
        if (i > 0) {
            // QRect::bottom() is the last row inside the widget, hence the + 1: a card at y 100
            // with height 50 has bottom 149, and the next may start at 150.
            EXPECT_GE(stacked[i]->y(), stacked[i - 1]->geometry().bottom() + 1) << i;
        }
    }
    // The last card lies at the end of the column, which a later card still lengthens.
    const int end = stacked.last()->geometry().bottom();
    // If nothing were waiting, one more scroll couldn't lengthen the column, and the final
    // comparison would have nothing to show.
    ASSERT_GT(s->pendingItems(), 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    int last = 0;
    // Takes the lowest edge of all cards instead of the last one found, so it doesn't depend on
    // the order in which children are listed.
    for (QWidget* w : s->findChildren<QWidget*>(QStringLiteral("holyPlaceEntry"))) last = std::max(last, w->geometry().bottom());
    EXPECT_GT(last, end);
}

TEST_F(HolyPlaceTest, Shots) {
    // The picture has to lie in the store's own directory, because the place below names its cover
    // by file name alone.
    const QString dir = *store().dir;
    QImage img(900, 600, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, QColor(0x7F, 0xB3, 0xD5));
    g.setColorAt(1, QColor(0xE8, 0xC5, 0x7A));
    p.fillRect(img.rect(), g);
    // Painting must be finished before the image is saved.
    p.end();
    ASSERT_TRUE(img.save(dir + QStringLiteral("/cover_shot.jpg"), "JPEG"));
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const HolyPlace photo = hpPlace({{"id", "my_shot"}, {"name_en", "Garden of Ridvan"}, {"name_ko", "리드반 정원"},
                                         {"city", "Akka"}, {"custom", true}, {"cover", "cover_shot.jpg"},
                                         {"description_en", "A quiet garden. See https://example.org"},
                                         {"description_ko", "조용한 정원. https://example.org"}, {"lat", 32.9}, {"lng", 35.1}});
        // Place, visit and entries are put in the store before open(), so that the page has its
        // stamp and cards from the start. Assigning `custom` and `entries` replaces what the round
        // before left there.
        store().custom = {photo};
        store().visited.insert(photo.id, QDateTime(QDate(2024, 5, 17), QTime(9, 0)).toMSecsSinceEpoch());
        store().entries = {hpEntry("e1", QDateTime(QDate(2024, 5, 17), QTime(9, 0))),
                           hpEntry("e2", QDateTime(QDate(2024, 5, 18), QTime(9, 0)), QStringLiteral("2024-05-18"),
                                   QStringLiteral("morning"))};
        // hpEntry() ties its entries to "a"; without the new id they wouldn't belong to this
        // place.
        for (JEntry& e : store().entries) e.placeId = photo.id;
        ASSERT_NE(open(photo)->findChild<Stamp*>(), nullptr);
        // Lets events that are already queued run first, so that the picture is taken of a page
        // that has been laid out.
        QTest::qWait(0);
        EXPECT_TRUE(nav->grab().save(screenshotFolder() + QStringLiteral("/hp1_place_photo_") + QString::fromLatin1(lang) +
                                     QStringLiteral(".png")));
        nav->popToFirst();
        // The second picture needs a place without a cover, which gets the light header.
        ASSERT_FALSE(open(journalPlace("a", "akka"))->hasPicture());
        QTest::qWait(0);
        EXPECT_TRUE(nav->grab().save(screenshotFolder() + QStringLiteral("/hp1_place_light_") + QString::fromLatin1(lang) +
                                     QStringLiteral(".png")));
        nav->popToFirst();
    }
}

} // namespace
} // namespace zelvora::test
