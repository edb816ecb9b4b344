/*
 * Drives the life map page through its list of nearby centres, from the button to the chosen
 * centre's card. A test writes the centres asset, opens the page at a chosen size and clicks: a
 * wide page shows a side panel, a narrow one a sheet, and a chosen row selects the centre, moves
 * the camera and shows its card. The assets have to be written before the page opens, except the
 * photos, which are read when first needed. The last camera position, the selected centre, the web
 * map hosts, the link opener and the centres service live outside the page, so the tests set them
 * before use and several put them back.
 */
#include "records/life_map/life_map_fixture.h"

#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/records/journeys/life_map_centres.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>

namespace zelvora::test {
namespace {

// Receives tel addresses in place of the system's dialler and records them. QDesktopServices calls
// the handler by slot name, so open has to stay a slot with this name and a QUrl argument.
class Jl4TelCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

using Jl4Json = nlohmann::ordered_json;

// A centre `km` north of the test's position on the service's sphere.
Jl4Json jl4Centre(const std::string& name, double km, const std::string& type = "local") {
    // The longitude stays the same, so the distance depends on latitude alone: a km of 3 puts the
    // centre 3 * kDegPerKm degrees north.
    return Jl4Json{{"type", type}, {"name", name}, {"lat", Jl4MapTest::kMeLat + km * Jl4MapTest::kDegPerKm}, {"lng", Jl4MapTest::kMeLng}};
}

// Adds to the map fixture the writing of centres and the steps shared by the tests: opening at a
// known camera, clicking a row and finding the sheet.
class LifeMapNearestTest : public Jl4MapTest {
  protected:
    void writeCentres(const Jl4Json& list) { writeAsset(QStringLiteral("data/tavir_centers.json"), QByteArray::fromStdString(list.dump())); }
    // Centres C0 … C{n-1} at 1, 2, … km, and a house of worship across the world.
    void writeRing(int n) {
        // Names count from 0 and distances from 1, so C2 lies at 3 km. The list holds n + 1
        // centres because the far one is added after the loop.
        Jl4Json list = Jl4Json::array();
        for (int i = 0; i < n; ++i) list.push_back(jl4Centre("C" + std::to_string(i), i + 1));
        Jl4Json far = {{"type", "house_of_worship"}, {"name", "Far House"}, {"city", "Apia"}, {"country", "Samoa"}, {"lat", -13.8}, {"lng", -171.7}};
        list.push_back(far);
        writeCentres(list);
    }
    LifeMapMobileScreen* openAt(QSize size) {
        // A view remembered from before: no automatic fit selects a centre under the test.
        lifeMapLastCenter = GeoPoint{kMeLat, kMeLng};
        // Set together with the centre and before the page opens, because the page takes its first
        // camera from these two.
        lifeMapLastZoom = 11;
        return openLocated(size);
    }
    void clickRow(LifeMapNearList* list, int row) {
        // A row without a valid rectangle cannot be clicked. The assertion then records a failure
        // and leaves this helper, but the calling test goes on.
        const QRect r = list->rowRect(row);
        ASSERT_TRUE(r.isValid()) << row;
        // Item views take mouse events on their viewport, and rowRect is in the same coordinates,
        // so the click is sent there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    static QStringList names(const LifeMapNearModel* model) {
        QStringList out;
        for (const auto& [c, km] : model->entries()) out << c.name;
        return out;
    }
    // Searched from the window, since the sheet is not a child of the page. The result is null
    // when no sheet exists, which the tests use as a check.
    LifeMapNearSheet* sheet() { return nav->window()->findChild<LifeMapNearSheet*>(); }
};

TEST_F(LifeMapNearestTest, WithoutAFixOrASavedPlaceTheUserIsAskedForTheLocationFirst) {
    writeRing(3);
    LifeMapMobileScreen* page = open();
    // The search for a position has to be over first; a click while it still runs would not test
    // the case without a fix.
    QTRY_VERIFY_WITH_TIMEOUT(!page->locating() && !page->noticeText().isEmpty(), 15000);
    ASSERT_FALSE(page->me());
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    auto* bar = nav->window()->findChild<TimedSnackBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), QStringLiteral("Get your location first (◎ button)."));
    // Pending events are run first, so a panel or sheet that opened late would be caught by the
    // checks below.
    drainEvents();
    EXPECT_FALSE(page->nearOpen());
    EXPECT_TRUE(page->nearList().isEmpty());
    EXPECT_EQ(sheet(), nullptr);
    // Asking for the location must not store a place on the user's behalf.
    EXPECT_FALSE(Preferences::instance().contains(FastLocationService::kPrefKey));
}

TEST_F(LifeMapNearestTest, AWideScreenListsThe40NearestInTheSidePanelAndSearchesEverywhere) {
    writeRing(45);
    LifeMapMobileScreen* page = openAt(QSize(1000, 760));
    EXPECT_EQ(child(page, QStringLiteral("lifeMapNearby"))->toolTip(), QStringLiteral("Nearby Tavir centres"));
    auto* buttons = page->findChild<QWidget*>(QStringLiteral("lifeMapButtons"));
    // QRect::right() is left + width - 1, so the extra 1 is taken off to get the true gap to the
    // page's edge.
    const int rightBefore = page->width() - buttons->geometry().right() - 1;
    EXPECT_EQ(rightBefore, 12);
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->nearOpen(), 15000);
    ASSERT_EQ(page->sidePanel(), page->findChild<QWidget*>(QStringLiteral("lifeMapSide")));
    EXPECT_TRUE(page->sidePanel()->isVisible());
    EXPECT_EQ(page->sidePanel()->width(), 420);
    EXPECT_EQ(page->width() - buttons->geometry().right() - 1, 420 + 12) << "the buttons move left of the panel";
    ASSERT_TRUE(page->nearOrigin());
    // The list is measured from the device's fix, which openAt supplies.
    EXPECT_EQ(*page->nearOrigin(), (GeoPoint{kMeLat, kMeLng}));
    LifeMapNearPanel* panel = page->nearPanel();
    EXPECT_EQ(panel->countText(), QStringLiteral("40 nearest"));
    const LifeMapNearModel* model = panel->list()->nearModel();
    ASSERT_EQ(model->rowCount(), 40);
    EXPECT_EQ(model->data(model->index(0), LifeMapNearModel::TitleRole).toString(), QStringLiteral("C0"));
    EXPECT_EQ(model->data(model->index(0), LifeMapNearModel::DistanceRole).toString(), QStringLiteral("1.0 km"));
    // Distances from 10 km up are written without a decimal: C0 reads "1.0 km", while C39 at 40 km
    // reads "40 km".
    EXPECT_EQ(model->data(model->index(39), LifeMapNearModel::DistanceRole).toString(), QStringLiteral("40 km"));
    // Of the 46 centres the 40 nearest are listed, C0 to C39; C40 to C44 and the far house fall
    // outside.
    EXPECT_FALSE(names(model).contains(QStringLiteral("Far House")));
    shoot(QStringLiteral("nearby_panel_en"));

    // The search reaches the centre across the world, by its type label.
    QTest::keyClicks(panel->search(), QStringLiteral("house of WORSHIP"));
    // The query is kept as typed; upper and lower case are ignored only when matching.
    EXPECT_EQ(page->nearQuery(), QStringLiteral("house of WORSHIP"));
    EXPECT_EQ(panel->countText(), QStringLiteral("1 found"));
    ASSERT_EQ(names(model), QStringList{QStringLiteral("Far House")});
    shoot(QStringLiteral("nearby_search_en"));
    // Every keystroke searched, but the centres' texts were made once for the screen.
    EXPECT_EQ(page->centreSearch().builds(), 1);
    // The search holds the 45 ring centres and the far house, not just the 40 rows listed. That is
    // how a distant centre can be found.
    EXPECT_EQ(page->centreSearch().size(), 46);
    // A query of blanks counts as no query, so the nearest list returns in place of a search
    // without hits.
    panel->search()->setText(QStringLiteral("   "));
    EXPECT_EQ(panel->countText(), QStringLiteral("40 nearest"));
    EXPECT_EQ(model->rowCount(), 40);

    // A row selects its centre, marks the row and takes the camera there at zoom 15.
    clickRow(panel->list(), 2);
    ASSERT_TRUE(page->selCentre());
    EXPECT_EQ(page->selCentre()->name, QStringLiteral("C2"));
    // The selection is also kept outside the page, so that a later map can start with it.
    ASSERT_TRUE(lifeMapSelCentre);
    EXPECT_EQ(lifeMapSelCentre->name, QStringLiteral("C2"));
    EXPECT_DOUBLE_EQ(page->mapView()->zoom(), 15);
    // Row 2 is C2 at 3 km, hence three times kDegPerKm north of the position.
    EXPECT_NEAR(page->mapView()->centerLat(), kMeLat + 3 * kDegPerKm, 1e-6);
    EXPECT_TRUE(model->data(model->index(2), LifeMapNearModel::OnRole).toBool());
    EXPECT_FALSE(model->data(model->index(1), LifeMapNearModel::OnRole).toBool());
    ASSERT_NE(page->centreCard(), nullptr);
    EXPECT_EQ(page->centreCard()->centre().name, QStringLiteral("C2"));

    // The close button shuts the panel; the buttons come back to the edge.
    QTest::mouseClick(child<QAbstractButton>(panel, QStringLiteral("nearClose")), Qt::LeftButton);
    EXPECT_FALSE(page->nearOpen());
    EXPECT_EQ(page->sidePanel(), nullptr);
    EXPECT_EQ(page->width() - buttons->geometry().right() - 1, 12);
}

TEST_F(LifeMapNearestTest, ThePanelsWidthIsDraggedBetween260And80PercentOfTheScreen) {
    writeRing(5);
    LifeMapMobileScreen* page = openAt(QSize(1000, 760));
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->sidePanel() != nullptr, 15000);
    auto* handle = page->findChild<QWidget*>(QStringLiteral("lifeMapPanelHandle"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(handle->width(), 10);
    // The handle is 10 wide and lies over the edge, half on the map and half on the panel.
    EXPECT_EQ(handle->geometry().center().x(), page->sidePanel()->geometry().left() - 1) << "centred on the panel's edge";
    // A drag to the left widens the panel by as much, one to the right narrows it.
    auto drag = [&](int dx) {
        const QPoint from = handle->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        const QPoint to = from + QPoint(dx, 0);
        // A move carries no button of its own; the held left button goes in the buttons argument,
        // which tells a drag from plain hovering.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(handle, &release);
    };
    // The drags build on each other, so their order matters. From 420 wide, -100 gives 520 and 50
    // gives 470. Then -1000 would give 1470 and stops at 800, which is 80 percent of 1000, and
    // 3000 stops at 260. The last drag gives 300, so it counts from the limited width and not from
    // where the pointer would have led.
    struct Case {
        int dx;
        double width;
    } cases[] = {{-100, 520}, {50, 470}, {-1000, 800}, {3000, 260}, {-40, 300}};
    for (const Case& c : cases) {
        drag(c.dx);
        EXPECT_DOUBLE_EQ(page->panelW(), c.width) << c.dx;
        EXPECT_EQ(page->sidePanel()->width(), int(c.width)) << c.dx;
        // The right edge stays on the page's edge, so a drag moves just the left side of the
        // panel.
        EXPECT_EQ(page->sidePanel()->geometry().right(), page->width() - 1);
    }
    drag(-300);
    shoot(QStringLiteral("nearby_panel_wide_en"));
    // A screen too narrow for 260 at 80 % keeps the panel at 260.
    page->dragPanel(0);
    // 80 percent of 300 is 240, which is below the lower limit of 260. The two limits cross here
    // and the lower one has to win.
    nav->resize(300, 700);
    drainEvents();
    page->dragPanel(-50);
    EXPECT_DOUBLE_EQ(page->panelW(), 260);
}

TEST_F(LifeMapNearestTest, ANarrowScreenOpensASheetWithItsOwnSearch) {
    writeRing(45);
    LifeMapMobileScreen* page = openAt(QSize(420, 800));
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheet() != nullptr && sheet()->isVisible(), 15000);
    EXPECT_FALSE(page->nearOpen()) << "no side panel on a narrow screen";
    // The sheet takes 70 percent of the page's height, cut to whole pixels.
    EXPECT_EQ(sheet()->height(), int(page->height() * 0.7));
    const LifeMapNearModel* model = sheet()->list()->nearModel();
    EXPECT_EQ(model->rowCount(), 40);
    shoot(QStringLiteral("nearby_sheet_en"));
    QTest::keyClicks(sheet()->search(), QStringLiteral("c1"));
    // C1 and C10 … C19, nearest first; the panel's own query is not touched.
    EXPECT_EQ(model->rowCount(), 11);
    EXPECT_EQ(names(model).first(), QStringLiteral("C1"));
    EXPECT_EQ(page->nearQuery(), QString());
    clickRow(sheet()->list(), 1);
    // Closing may hide the sheet or already have deleted it, so either state ends the wait.
    QTRY_VERIFY_WITH_TIMEOUT(sheet() == nullptr || !sheet()->isVisible(), 15000);
    // The selection follows the closing of the sheet and may come later, so it gets a wait of its
    // own.
    QTRY_VERIFY_WITH_TIMEOUT(page->selCentre().has_value(), 15000);
    EXPECT_EQ(page->selCentre()->name, QStringLiteral("C10"));
    // Choosing a centre is not a pick on the map, so no picked point may be left behind.
    EXPECT_FALSE(page->picked());
    EXPECT_DOUBLE_EQ(page->mapView()->zoom(), 15);
    // Row 1 of the search is C10, which lies at 11 km.
    EXPECT_NEAR(page->mapView()->centerLat(), kMeLat + 11 * kDegPerKm, 1e-6);
}

TEST_F(LifeMapNearestTest, ASavedPlaceWithoutAFixIsTheOriginAndTheCardShowsNoDistance) {
    // A city from the built-in table serves as the saved place, so its coordinates are read from
    // there and not written out here.
    const FastPlace saved = FastCity::all().first().toPlace(false);
    Jl4Json list = Jl4Json::array();
    list.push_back({{"name", "Near saved"}, {"lat", saved.lat + 0.01}, {"lng", saved.lon}});
    // One centre lies by the saved place and one exactly at the position the other tests use as
    // the fix. The first row therefore shows which origin was used.
    list.push_back({{"name", "Near fix"}, {"lat", kMeLat}, {"lng", kMeLng}});
    writeCentres(list);
    awaitTask(fastLocationService().set(saved));
    // Kept to compare at the end: looking for centres nearby must leave the saved place as it was.
    const QByteArray stored = Preferences::instance().getString(FastLocationService::kPrefKey).value_or(QString()).toUtf8();
    LifeMapMobileScreen* page = open(QSize(1000, 760));
    QTRY_VERIFY_WITH_TIMEOUT(!page->locating() && !page->data().centres.isEmpty(), 15000);
    ASSERT_FALSE(page->me());
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->nearOpen(), 15000);
    ASSERT_TRUE(page->nearOrigin());
    // Without a fix the saved place becomes the origin of the list, while me() stays empty.
    EXPECT_EQ(*page->nearOrigin(), (GeoPoint{saved.lat, saved.lon}));
    ASSERT_EQ(page->nearList().size(), 2);
    EXPECT_EQ(page->nearList().first().first.name, QStringLiteral("Near saved"));
    clickRow(page->nearPanel()->list(), 0);
    ASSERT_NE(page->centreCard(), nullptr);
    // The list is sorted from the saved place, but the card gives a distance only from a real fix.
    // The entry has no type and reads as a local centre, and no verified flag, so its location is
    // called approximate.
    EXPECT_EQ(page->centreCard()->line(), QStringLiteral("Local Centre · approx. location")) << "no distance without a fix";
    EXPECT_EQ(Preferences::instance().getString(FastLocationService::kPrefKey).value_or(QString()).toUtf8(), stored);
}

TEST_F(LifeMapNearestTest, TheCentreCardsButtonsOpenTheirAddressesAndOnlyTrueContactLinksLaunch) {
    Jl4Json list = Jl4Json::array();
    // 9.96 and 10.4 km lie on either side of the point where the decimal is dropped.
    Jl4Json worship = jl4Centre("Seoul House", 9.96, "house_of_worship");
    worship["address"] = "12 Sejong-daero, Seoul";
    worship["phone"] = "+82 (2) 123-4567";
    worship["email"] = "office@tavir.example.org";
    worship["website"] = "tavir.example.org/seoul";
    list.push_back(worship);
    Jl4Json local = jl4Centre("Hill Centre", 10.4);
    local["verified"] = true;
    local["city"] = "Suwon";
    // From here on the contacts hold text that makes no link of its kind: words for a phone
    // number, two addresses in one mail field and a script as a website.
    local["phone"] = "call the office";
    local["email"] = "a@b.org, c@d.org";
    local["website"] = "javascript:alert(1)";
    list.push_back(local);
    Jl4Json file = jl4Centre("File Centre", 3);
    // A file address has a scheme, but not one that may open as a website.
    file["website"] = "file:///etc/passwd";
    list.push_back(file);
    writeCentres(list);
    LifeMapMobileScreen* page = openAt(QSize(420, 800));
    const QList<TavirCenter> centres = page->data().centres;
    ASSERT_EQ(centres.size(), 3);

    FakeDeskTabOpener desk;
    QList<std::pair<QString, QString>> tabs;
    desk.onWebTab = [&](const QString& a, const QString& t) { tabs.append({a, t}); };
    QList<QUrl> launched;
    // Addresses are recorded and reported as opened, so no real program starts. The function
    // refers to locals of this test and has to be taken out again at the end.
    ExternalLinkOpener::instance().setOpener([&](const QUrl& url) {
        launched << url;
        return true;
    });
    QList<QString> asked;
    // Records links the opener would ask the user about; the list has to stay empty to the end.
    ExternalLinkOpener::instance().setAsker([&](QWidget*, const QString& link) { asked << link; });
    Jl4TelCatcher dialler;
    QDesktopServices::setUrlHandler(QStringLiteral("tel"), &dialler, "open");
    // The hosts are replaced so that the expected addresses depend on this test alone; they are
    // reset at the end.
    lifeMapWebMapHosts().search = QStringLiteral("https://maps.example.org");
    lifeMapWebMapHosts().streetView = QStringLiteral("https://street.example.org");

    page->selectCentre(centres[0]);
    LifeMapCentreCard* card = page->centreCard();
    ASSERT_NE(card, nullptr);
    // 9.96 is below 10, so it keeps one decimal and rounds to "10.0 km". The choice of format
    // comes before the rounding.
    EXPECT_EQ(card->line(), QStringLiteral("House of Worship · 10.0 km · approx. location"));
    EXPECT_EQ(child<QLabel>(card, QStringLiteral("ctrAddress"))->text(), QStringLiteral("12 Sejong-daero, Seoul"));
    auto* box = page->findChild<QScrollArea*>(QStringLiteral("lifeMapCentreBox"));
    EXPECT_EQ(box->geometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(box->width(), 400);
    EXPECT_LE(box->height(), int(page->height() * 0.7));
    shoot(QStringLiteral("centre_card_en"));
    // The shortest text that reads back as the same double. Street view and photos carry the
    // latitude in this form, while the search and the directions use six decimals.
    const QString lat = QString::number(centres[0].lat, 'g', QLocale::FloatingPointShortest);
    // A button of the card with the address and the title of the tab it has to open. The search
    // text is name, comma and address, percent-encoded; photos use zoom 18 and the plain search
    // 17.
    struct Press {
        const char* button;
        QString tab;
        QString title;
    } presses[] = {
        {"ctrStreetView", QStringLiteral("https://street.example.org/maps?layer=c&cbll=") + lat + QStringLiteral(",127"), QStringLiteral("Seoul House")},
        {"ctrPhotos", QStringLiteral("https://maps.example.org/maps/search/Seoul%20House%2C%2012%20Sejong-daero%2C%20Seoul/@") + lat + QStringLiteral(",127,18z"),
         QStringLiteral("Seoul House")},
        {"ctrGoogle",
         QStringLiteral("https://maps.example.org/maps/search/Seoul%20House%2C%2012%20Sejong-daero%2C%20Seoul/@") + QString::number(centres[0].lat, 'f', 6) +
             QStringLiteral(",127.000000,17z"),
         QStringLiteral("Seoul House")},
        {"ctrDirections", QStringLiteral("https://maps.example.org/maps/dir/?api=1&destination=") + QString::number(centres[0].lat, 'f', 6) + QStringLiteral(",127.000000"),
         QStringLiteral("Seoul House")},
    };
    for (const Press& p : presses) {
        // Emptied before the click, so that a size of 1 means this button opened exactly one tab.
        tabs.clear();
        QTest::mouseClick(child(card, QString::fromLatin1(p.button)), Qt::LeftButton);
        ASSERT_EQ(tabs.size(), 1) << p.button;
        EXPECT_EQ(tabs[0].first, p.tab) << p.button;
        EXPECT_EQ(tabs[0].second, p.title) << p.button;
    }
    EXPECT_EQ(child(card, QStringLiteral("ctrPhone"))->text(), QStringLiteral("+82 (2) 123-4567")) << "shown as written";
    QTest::mouseClick(child(card, QStringLiteral("ctrPhone")), Qt::LeftButton);
    ASSERT_EQ(dialler.opened.size(), 1);
    // Spaces, brackets and the hyphen are dropped and the leading plus is kept: "+82 (2) 123-4567"
    // dials +8221234567.
    EXPECT_EQ(dialler.opened[0].toString(), QStringLiteral("tel:+8221234567"));
    QTest::mouseClick(child(card, QStringLiteral("ctrEmail")), Qt::LeftButton);
    QTest::mouseClick(child(card, QStringLiteral("ctrWebsite")), Qt::LeftButton);
    ASSERT_EQ(launched.size(), 2);
    EXPECT_EQ(launched[0].toString(), QStringLiteral("mailto:office@tavir.example.org"));
    // A website written without a scheme gets https in front.
    EXPECT_EQ(launched[1].toString(), QStringLiteral("https://tavir.example.org/seoul"));
    EXPECT_EQ(child(card, QStringLiteral("ctrWebsite"))->text(), QStringLiteral("Website"));

    // Contacts that give no link of their kind are text without a button.
    for (const TavirCenter& c : {centres[1], centres[2]}) {
        page->selectCentre(c);
        // Fetched anew after the selection, because the card of the centre before may no longer
        // exist.
        card = page->centreCard();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(child(card, QStringLiteral("ctrWebsite")), nullptr) << c.name.toStdString();
        ASSERT_NE(child<QLabel>(card, QStringLiteral("ctrWebsiteText")), nullptr);
        EXPECT_EQ(child<QLabel>(card, QStringLiteral("ctrWebsiteText"))->text(), c.website);
    }
    page->selectCentre(centres[1]);
    card = page->centreCard();
    // 10.4 km is written without a decimal, and a verified centre has no note about an approximate
    // location.
    EXPECT_EQ(card->line(), QStringLiteral("Local Centre · 10 km"));
    EXPECT_EQ(child(card, QStringLiteral("ctrPhone")), nullptr);
    EXPECT_EQ(child<QLabel>(card, QStringLiteral("ctrPhoneText"))->text(), QStringLiteral("call the office"));
    EXPECT_EQ(child(card, QStringLiteral("ctrEmail")), nullptr);
    // Two addresses in one field are shown as they stand and not turned into a mail link.
    EXPECT_EQ(child<QLabel>(card, QStringLiteral("ctrEmailText"))->text(), QStringLiteral("a@b.org, c@d.org"));
    // The remaining buttons are pressed to show that none of them leads to the odd contacts. The
    // close button is left out, as it would take the card away during the loop.
    for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
        if (b->objectName() != QLatin1String("ctrClose")) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(launched.size(), 2) << "nothing more launched";
    EXPECT_EQ(dialler.opened.size(), 1);
    EXPECT_TRUE(asked.isEmpty());
    shoot(QStringLiteral("centre_card_text_contacts_en"));
    // Its close button clears the selection for this map and the next.
    QTest::mouseClick(child(card, QStringLiteral("ctrClose")), Qt::LeftButton);
    EXPECT_FALSE(page->selCentre());
    // The copy outside the page has to be cleared too, or the next map would open with this centre
    // selected.
    EXPECT_FALSE(lifeMapSelCentre);
    EXPECT_EQ(page->centreCard(), nullptr);

    // The handler, the opener, the asker and the hosts outlive the test, and the first three refer
    // to its locals, so they are detached before it returns.
    QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
    ExternalLinkOpener::instance().setOpener({});
    ExternalLinkOpener::instance().setAsker({});
    lifeMapWebMapHosts() = LifeMapWebMapHosts{};
}

TEST_F(LifeMapNearestTest, PhotosAreReadOnceAndShownInTheCardAndTheHoverCard) {
    Jl4Json list = Jl4Json::array();
    Jl4Json a = jl4Centre("Photo Centre", 0.5, "national_centre");
    a["city"] = "Seoul";
    a["country"] = "Korea";
    a["phone"] = "02-1234";
    a["address"] = "1 Jong-ro";
    list.push_back(a);
    list.push_back(jl4Centre("Plain Centre", 4));
    writeCentres(list);
    writePhoto(QStringLiteral("assets/centres/a.png"), QColor(0x33, 0x99, 0x66));
    LifeMapMobileScreen* page = openAt(QSize(420, 800));
    // Taken from the loaded page because the photos asset is keyed by photoKey(), which belongs to
    // the parsed centre. So the asset is written after opening; nothing has read it yet, as the
    // check below confirms.
    const TavirCenter photoCentre = page->data().centres[0];
    writeAsset(QStringLiteral("data/tavir_center_photos.json"),
               QByteArray::fromStdString(Jl4Json{{photoCentre.photoKey().toStdString(),
                                                  {{"asset", "assets/centres/a.png"}, {"author", "Kim"}, {"license", "CC BY 4.0"}}}}
                                             .dump()));
    EXPECT_FALSE(page->ctrPhotosLoaded());
    // The hover over its marker asks for the photos and shows the small card.
    page->mapView()->moveTo({photoCentre.lat, photoCentre.lng}, 14);
    drainEvents();
    const QPoint at = page->mapView()->toScreen(photoCentre.lat, photoCentre.lng).toPoint();
    // No button is held, which makes this a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, at, page->mapView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(page->mapView(), &move);
    ASSERT_TRUE(page->hoverCentre());
    // The flag is up as soon as the hover has asked for the photos; the photos themselves arrive
    // later, hence the wait.
    EXPECT_TRUE(page->ctrPhotosLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(!page->ctrPhotos().isEmpty(), 15000);
    LifeMapCentreCard* hover = page->centreHover();
    ASSERT_NE(hover, nullptr);
    EXPECT_TRUE(hover->hasPhoto());
    // The hover card names type, city and country and gives no distance, although the page has a
    // fix.
    EXPECT_EQ(hover->line(), QStringLiteral("National Centre · Seoul · Korea"));
    EXPECT_EQ(child<QLabel>(hover, QStringLiteral("ctrCredit"))->text(), QStringLiteral("📷 Kim · CC BY 4.0"));
    // The hover card must let the mouse through; otherwise it would take the pointer from the map
    // beneath it.
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("lifeMapHoverBox"))->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("lifeMapHoverBox"))->width(), 320);
    shoot(QStringLiteral("centre_hover_en"));
    page->selectCentre(photoCentre);
    EXPECT_EQ(page->centreHover(), nullptr) << "no hover card while a centre is selected";
    ASSERT_NE(page->centreCard(), nullptr);
    EXPECT_TRUE(page->centreCard()->hasPhoto());
    // The photo is drawn: its colour shows inside the box.
    drainEvents();
    auto* box = page->centreCard()->findChild<QWidget*>(QStringLiteral("lifeMapPhoto"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->height(), 150);
    const QImage shot = box->grab().toImage();
    // The photo is one flat colour stored without loss, so scaling or cropping leaves the middle
    // pixel exactly this colour.
    EXPECT_EQ(shot.pixelColor(shot.rect().center()), QColor(0x33, 0x99, 0x66));
    shoot(QStringLiteral("centre_card_photo_en"));
    page->selectCentre(page->data().centres[1]);
    EXPECT_FALSE(page->centreCard()->hasPhoto());
    // Without a photo the photo box is missing altogether, so no empty space is left in the card.
    EXPECT_EQ(page->centreCard()->findChild<QWidget*>(QStringLiteral("lifeMapPhoto")), nullptr);
}

TEST_F(LifeMapNearestTest, ABrokenPhotosAssetLeavesNoPhotosAndIsNotReadAgain) {
    writeCentres(Jl4Json::array({jl4Centre("A", 1)}));
    LifeMapMobileScreen* page = openAt(QSize(420, 800));
    const TavirCenter c = page->data().centres[0];
    // The picture itself exists and is good, so a missing photo can only come from the asset that
    // lists it.
    writePhoto(QStringLiteral("assets/centres/a.png"), Qt::red);
    // One value of the wrong shape spoils the whole asset.
    writeAsset(QStringLiteral("data/tavir_center_photos.json"),
               QByteArray::fromStdString(Jl4Json{{c.photoKey().toStdString(), {{"asset", "assets/centres/a.png"}}}, {"other", "text"}}.dump()));
    page->selectCentre(c);
    QTRY_VERIFY_WITH_TIMEOUT(page->ctrPhotosLoaded(), 15000);
    // The flag goes up as the read starts: the read itself ends before the asset is rewritten, or
    // it could read the good one.
    QThreadPool::globalInstance()->waitForDone();
    // The reader's result comes back to the page as an event, so events are run after the pool is
    // idle and before the result is checked.
    drainEvents();
    EXPECT_TRUE(page->ctrPhotos().isEmpty());
    ASSERT_NE(page->centreCard(), nullptr);
    EXPECT_FALSE(page->centreCard()->hasPhoto());
    // A good asset now is not read by this screen.
    writeAsset(QStringLiteral("data/tavir_center_photos.json"),
               QByteArray::fromStdString(Jl4Json{{c.photoKey().toStdString(), {{"asset", "assets/centres/a.png"}}}}.dump()));
    // Selecting a centre is what asked for the photos the first time; doing it again must not
    // start a second read.
    page->selectCentre(c);
    drainEvents();
    EXPECT_TRUE(page->ctrPhotos().isEmpty());
    shoot(QStringLiteral("centre_card_no_photo_en"));
}

TEST_F(LifeMapNearestTest, CentresAssetsOfTheWrongShapeGiveEmptyListsAndOddCentresShowSafely) {
    // Four assets without a usable centre: an object in place of a list, an entry without a
    // latitude, numbers in place of entries, and text that is not JSON. The panel still has to
    // open, with nothing in it.
    struct Case {
        const char* asset;
        int centres;
    } cases[] = {{R"({"name":"not a list"})", 0}, {R"([{"name":"no lat","lng":1}])", 0}, {R"([1,2])", 0}, {"not json", 0}};
    for (const Case& c : cases) {
        // The service keeps its list between pages, so it has to forget before the next asset is
        // written and read.
        TavirCentersService::instance().forgetForTests();
        writeAsset(QStringLiteral("data/tavir_centers.json"), QByteArray(c.asset));
        lifeMapLastCenter = GeoPoint{kMeLat, kMeLng};
        // This loop uses open() and not openAt(), so it supplies the fix and the camera position
        // itself.
        geo->fix = GeoPosition{kMeLat, kMeLng};
        LifeMapMobileScreen* page = open(QSize(1000, 760));
        QTRY_VERIFY_WITH_TIMEOUT(page->me() && !page->locating(), 15000);
        QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->nearOpen(), 15000);
        EXPECT_EQ(page->nearPanel()->countText(), QStringLiteral("0 nearest")) << c.asset;
        QTest::keyClicks(page->nearPanel()->search(), QStringLiteral("a"));
        // The wording changes from "nearest" to "found" as soon as there is a query, even with
        // nothing to search.
        EXPECT_EQ(page->nearPanel()->countText(), QStringLiteral("0 found")) << c.asset;
        // The page is closed before the next case, so that the page and panel looked up there are
        // the new ones.
        nav->pop();
        drainEvents();
    }
    // A nameless centre, an address of 100,000 characters and a search of 1,000 characters.
    TavirCentersService::instance().forgetForTests();
    Jl4Json nameless = jl4Centre("", 2);
    // The text ends in " end" after 100,000 letters, which lets a search show whether the whole
    // address is covered.
    nameless["address"] = std::string(100000, 'x') + " end";
    nameless["phone"] = "ABC-DEFG";
    writeCentres(Jl4Json::array({nameless, jl4Centre("B", 3)}));
    LifeMapMobileScreen* page = openAt(QSize(1000, 760));
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->nearOpen(), 15000);
    EXPECT_EQ(page->nearPanel()->countText(), QStringLiteral("2 nearest"));
    // "x end" occurs just at the very end of the long address. One hit proves that the search uses
    // the full text, although the card shortens it.
    QTest::keyClicks(page->nearPanel()->search(), QStringLiteral("x end"));
    EXPECT_EQ(page->nearPanel()->countText(), QStringLiteral("1 found"));
    page->nearPanel()->search()->setText(QString(1000, QLatin1Char('z')));
    EXPECT_EQ(page->nearPanel()->countText(), QStringLiteral("0 found"));
    page->selectCentre(page->data().centres[0]);
    ASSERT_NE(page->centreCard(), nullptr);
    // The card cuts the address to at most 1001 characters, so a huge text cannot blow up the
    // layout.
    EXPECT_LE(child<QLabel>(page->centreCard(), QStringLiteral("ctrAddress"))->text().size(), 1001);
    EXPECT_EQ(child(page->centreCard(), QStringLiteral("ctrPhone")), nullptr) << "letters dial nothing";
    EXPECT_LE(page->findChild<QScrollArea*>(QStringLiteral("lifeMapCentreBox"))->height(), int(page->height() * 0.7));
    EXPECT_FALSE(Preferences::instance().contains(FastLocationService::kPrefKey));
}

TEST_F(LifeMapNearestTest, ThePlaceCardOpensTheWebMapSearchOfThePlace) {
    writeRing(1);
    LifeMapMobileScreen* page = openAt(QSize(420, 800));
    // The place layers load on their own after the page has opened, so the test waits for them
    // before selecting a place.
    QTRY_VERIFY_WITH_TIMEOUT(page->data().layers.contains(QStringLiteral("holy")), 15000);
    LifeMapPoi place;
    // Built by hand, with a comma in the title to test both the encoding of the search and the
    // shortening of the tab's title.
    place.kind = QStringLiteral("holy");
    place.title = QStringLiteral("Shrine, Haifa");
    place.pos = {32.8144, 34.9871};
    page->selectPoi(place);
    auto* google = child(page, QStringLiteral("lifeMapPoiGoogle"));
    ASSERT_NE(google, nullptr);
    ASSERT_TRUE(google->isVisibleTo(page));
    EXPECT_EQ(google->text(), QStringLiteral("Open in Google Maps"));
    // In the accent of the card's other button, not the plain button text.
    const QColor accent = child(page, QStringLiteral("lifeMapUse"))->palette().color(QPalette::ButtonText);
    EXPECT_EQ(google->palette().color(QPalette::ButtonText), accent);
    // Makes the comparison above meaningful: if the accent equalled the standard button text, a
    // button without any accent would pass too.
    EXPECT_NE(accent, QApplication::palette().color(QPalette::ButtonText));
    FakeDeskTabOpener desk;
    QList<std::pair<QString, QString>> tabs;
    desk.onWebTab = [&](const QString& a, const QString& t) { tabs.append({a, t}); };
    lifeMapWebMapHosts().search = QStringLiteral("https://maps.example.org");
    QTest::mouseClick(google, Qt::LeftButton);
    // Put back right after the click, before the assertions, so a failed one cannot leave the test
    // host behind.
    lifeMapWebMapHosts() = LifeMapWebMapHosts{};
    ASSERT_EQ(tabs.size(), 1);
    // The comma and the space of the title are percent-encoded, and 32.8144 is padded to six
    // decimals.
    EXPECT_EQ(tabs[0].first, QStringLiteral("https://maps.example.org/maps/search/Shrine%2C%20Haifa/@32.814400,34.987100,17z"));
    // The tab's title is the part before the comma: "Shrine, Haifa" becomes "Shrine".
    EXPECT_EQ(tabs[0].second, QStringLiteral("Shrine"));
    // The sun card that follows a tap on the map has no such button.
    page->pickAt(32.0, 35.0);
    // The button is hidden and not deleted, so the pointer fetched earlier can still be asked.
    EXPECT_FALSE(google->isVisibleTo(page));
}

TEST_F(LifeMapNearestTest, KoreanTextsOfThePanelTheSheetAndTheCard) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    writeRing(45);
    Jl4Json list = Jl4Json::array();
    // Only the first centre is a house of worship, so the search for that type's Korean label
    // below must find exactly one.
    for (int i = 0; i < 45; ++i) list.push_back(jl4Centre("센터 " + std::to_string(i), i + 1, i == 0 ? "house_of_worship" : "local"));
    writeCentres(list);
    writePhoto(QStringLiteral("assets/centres/k.png"), QColor(0x44, 0x66, 0xAA));
    LifeMapMobileScreen* page = openAt(QSize(1000, 760));
    writeAsset(QStringLiteral("data/tavir_center_photos.json"),
               QByteArray::fromStdString(Jl4Json{{page->data().centres[0].photoKey().toStdString(),
                                                  {{"asset", "assets/centres/k.png"}, {"author", "박"}, {"license", "CC BY"}}}}
                                             .dump()));
    EXPECT_EQ(child(page, QStringLiteral("lifeMapNearby"))->toolTip(), QStringLiteral("가까운 타비르 센터"));
    QTest::mouseClick(child(page, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->nearOpen(), 15000);
    EXPECT_EQ(page->nearPanel()->countText(), QStringLiteral("가까운 40곳"));
    EXPECT_EQ(page->nearPanel()->search()->placeholderText(), QStringLiteral("센터 찾기 — 이름·도시·나라"));
    shoot(QStringLiteral("nearby_panel_ko"));
    // Inserted as text, because keyClicks simulates Latin keys and has none for a Hangul syllable.
    page->nearPanel()->search()->insert(QStringLiteral("예배당"));
    EXPECT_EQ(page->nearPanel()->countText(), QStringLiteral("찾은 곳 1"));
    shoot(QStringLiteral("nearby_search_ko"));
    clickRow(page->nearPanel()->list(), 0);
    ASSERT_NE(page->centreCard(), nullptr);
    // The type, the distance and the note on the location are joined as in English, with the words
    // in Korean.
    EXPECT_EQ(page->centreCard()->line(), QStringLiteral("예배당 · 1.0 km · 대략 위치"));
    EXPECT_EQ(child(page->centreCard(), QStringLiteral("ctrStreetView"))->text(), QStringLiteral("스트리트 뷰"));
    EXPECT_EQ(child(page->centreCard(), QStringLiteral("ctrDirections"))->text(), QStringLiteral("길찾기"));
    // The card is fetched again on each try, since it may be rebuilt when the photos arrive.
    QTRY_VERIFY_WITH_TIMEOUT(page->centreCard() && page->centreCard()->hasPhoto(), 15000);
    shoot(QStringLiteral("centre_card_photo_ko"));
    page->selectCentre(page->data().centres[1]);
    ASSERT_NE(page->centreCard(), nullptr);
    EXPECT_FALSE(page->centreCard()->hasPhoto());
    shoot(QStringLiteral("centre_card_ko"));
    // The wide page is closed first, so that the sheet opens over the narrow page alone.
    nav->pop();
    drainEvents();
    LifeMapMobileScreen* narrow = openAt(QSize(420, 800));
    QTest::mouseClick(child(narrow, QStringLiteral("lifeMapNearby")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheet() != nullptr && sheet()->isVisible(), 15000);
    EXPECT_EQ(sheet()->findChild<QLabel*>(QStringLiteral("nearHeading"))->text(), QStringLiteral("가까운 타비르 센터"));
    shoot(QStringLiteral("nearby_sheet_ko"));
    // Ends the sheet with an empty result and runs the pending events, so that no open overlay is
    // left when the fixture is taken down.
    ModalOverlay::finishFrom(sheet(), {});
    drainEvents();
}

} // namespace
} // namespace zelvora::test

#include "life_map_nearest_test.moc"
