/*
 * Drives PilgrimageJournalScreen and the helpers beside it: grouping, start line, export, folding,
 * deleting, the start picker, cards made on scrolling, and pictures. A screen case fills the
 * process-wide store, opens the screen, calls one of its actions and reads the outcome from the
 * widgets, the store or the disk. Store changes made after opening are followed by _rebuild()
 * before the widgets are read. Widgets are found by object name and by properties such as
 * "placeId" and "foldKey", so renaming one of these in the screen breaks the cases here.
 */
#include "pil_fixture.h"
#include "platform/asset_bundle.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "services/records/pilgrimage_store.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/fake_plugins.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/docs/docs_folder_screen.h"
#include "services/records/journey_data.h"
#include "ui/pilgrimage/journey_cards.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/pilgrimage/stamp.h"

#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = PilJson;

// Holds the one screen of a case together with the lookups that read its cards and headers.
class PilgrimageJournalTest : public PilNavTest {
  protected:
    void TearDown() override {
        // The screen goes while the store and the navigator still stand. A case that deleted it
        // already leaves the QPointer null, and the delete does nothing.
        delete screen;
        PilNavTest::TearDown();
    }

    // Makes a screen without a parent and runs the event loop until its loading ends, for 20
    // seconds at the longest. The pointer is simply overwritten, so a case that opens twice has to
    // delete the first screen before the second call.
    void open() {
        screen = new PilgrimageJournalScreen();
        screen->resize(420, 800);
        screen->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 20000));
    }
    // Returns the cards in the order findChildren gives them, and the cases rely on that order
    // when they index the list. isHidden() asks for the widget's own hidden state, so a card
    // scrolled out of sight still counts.
    QList<QWidget*> cards() const {
        QList<QWidget*> out;
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("pilCard")))
            if (!w->isHidden()) out << w;
        return out;
    }
    // Finds a header by its fold key, first among the area groups and then among the own-places
    // section. The key is the group's label for an area and kOthersKey for the section; null means
    // that no such header is shown.
    QWidget* header(const QString& key) const {
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("pilGroupHeader")))
            if (w->property("foldKey").toString() == key) return w;
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("pilOthersHeader")))
            if (w->property("foldKey").toString() == key) return w;
        return nullptr;
    }
    QString text(const char* name) const {
        auto* l = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }

    QPointer<PilgrimageJournalScreen> screen;
};

TEST_F(PilgrimageJournalTest, GroupsByAreaAndOwnGroups) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QList<HolyPlace> all = {
        journalPlace("a", "akka"),      journalPlace("h", "haifa"),         journalPlace("x", "nowhere"),
        journalPlace("l", "london"),    journalPlace("m", "mine"),          journalPlace("c", "cat:Iran"),
        journalPlace("h2", "haifa"),    journalPlace("my1", "cat:Trips", true), journalPlace("my2", "haifa", true),
        journalPlace("my3", "cat:Trips", true),
    };
    // Place "x" has an unknown region and joins the first area, which makes 'Akká · Bahjí count 2.
    // A region of the form "cat:Iran" makes a group named by what follows the colon.
    const PilgrimageGroups g = pilgrimageGroups(all);
    QStringList labels;
    for (const PlaceGroup& p : g.main) labels << p.label + QStringLiteral("=") + QString::number(p.places.size());
    EXPECT_EQ(labels, (QStringList{QStringLiteral("'Akká · Bahjí=2"), QStringLiteral("Haifa · Mount Carmel=2"),
                                   QStringLiteral("London=1"), QStringLiteral("My places=1"), QStringLiteral("Iran=1")}));
    // Groups of own places stand in a list apart, whatever their region. "Trips" collects my1 and
    // my3, though my2 lies between them in the input.
    labels.clear();
    for (const PlaceGroup& p : g.others) labels << p.label + QStringLiteral("=") + QString::number(p.places.size());
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Trips=2"), QStringLiteral("My places=1")}))
        << "a custom place of a built-in area falls under My places";
    // The flat order follows the groups, not the input: "x" moves up behind "a", "h2" behind "h",
    // and "my3" passes "my2".
    QStringList order;
    for (const HolyPlace& p : g.order) order << p.id;
    EXPECT_EQ(order, (QStringList{"a", "x", "h", "h2", "l", "m", "c", "my1", "my3", "my2"}));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // Labels are worked out at the call, so the same places give Korean labels as soon as the
    // locale changes.
    EXPECT_EQ(pilgrimageGroups(all).main.first().label, QStringLiteral("악카 · 바흐지"));
}

TEST_F(PilgrimageJournalTest, StartLine) {
    const QDate today = QDate::currentDate();
    struct Case {
        const char* lang;
        std::optional<int> daysAgo;
        std::function<QString(QDate)> want;
    };
    // The first day counts as 1, so a start 59 days ago is day 60. From 60 days on the line shows
    // the plain date instead of a count, and so does a start in the future, be it one day or
    // 400000 days ahead.
    const QList<Case> cases = {
        {"ko", std::nullopt, [](QDate) { return QStringLiteral("순례 시작일 정하기"); }},
        {"en", std::nullopt, [](QDate) { return QStringLiteral("Set start date"); }},
        {"ko", 0, [](QDate d) { return QStringLiteral("순례 1일째 · %1/%2 시작").arg(d.month()).arg(d.day()); }},
        {"en", 0, [](QDate d) { return QStringLiteral("Day 1 · from ") + L10nService::instance().numMd(d); }},
        {"en", 59, [](QDate d) { return QStringLiteral("Day 60 · from ") + L10nService::instance().numMd(d); }},
        {"en", 60, [](QDate d) { return QStringLiteral("From %1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()); }},
        {"ko", 60, [](QDate d) { return QStringLiteral("%1-%2-%3 시작").arg(d.year()).arg(d.month()).arg(d.day()); }},
        {"en", -1, [](QDate d) { return QStringLiteral("From %1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()); }},
        {"en", -400000, [](QDate d) { return QStringLiteral("From %1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()); }},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        store().start.reset();
        QDate start;
        // Without a start the date stays invalid; the two rows concerned ignore it and expect the
        // invitation to set one.
        if (c.daysAgo) {
            // A negative number of days ago gives a date after today.
            start = today.addDays(-*c.daysAgo);
            store().start = QDateTime(start, QTime(8, 0));
        }
        // The -99 only labels a row without a start in the failure message.
        EXPECT_EQ(pilgrimageStartLine(store(), today), c.want(start)) << c.lang << " " << c.daysAgo.value_or(-99);
    }
}

TEST_F(PilgrimageJournalTest, ExportNameIsOneSafeComponent) {
    EXPECT_EQ(pilgrimageExportName(), QStringLiteral("순례일지.txt"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(pilgrimageExportName(), QStringLiteral("pilgrimage_journal.txt"));
    // Hostile translations, each in a language no other test of this program loads.
    QTemporaryDir assets;
    // The file name is built from the translation of "pilgrimage_journal", so these values try a
    // parent folder, path separators, a zero character and a text-direction mark.
    const std::pair<const char*, QString> hostile[] = {
        {"mn", QStringLiteral("..")},
        {"th", QStringLiteral("../../etc/\u0000passwd")},
        {"ar", QStringLiteral("\u202E/\\")},
    };
    for (const auto& [lang, translation] : hostile) {
        Json table = {{"pilgrimage_journal", translation.toStdString()}};
        writeJournalFile(assets.path() + QStringLiteral("/assets/i18n_ui/") + QString::fromLatin1(lang) + QStringLiteral(".json"),
                         QByteArray::fromStdString(table.dump()));
    }
    // The tables must be on disk before the root is switched and a language is loaded from it. The
    // root is process-wide and is therefore put back at the end of the case.
    AssetBundle::setRootFolderForTests(assets.path());
    for (const auto& [lang, translation] : hostile) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const QString name = pilgrimageExportName();
        EXPECT_TRUE(name.endsWith(QStringLiteral(".txt"))) << lang;
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
            << lang << " " << name.toStdString();
        // Joins the name to the folder and takes the parent again. This gives the same folder only
        // if the name is a single component; a separator or ".." would end up elsewhere.
        EXPECT_EQ(QFileInfo(QDir(*store().dir).filePath(name)).absolutePath(), QDir(*store().dir).absolutePath()) << lang;
    }
    // With ".." as the translation nothing usable remains, and the name falls back to the English
    // one.
    L10nService::instance().setLocaleByCode(QStringLiteral("mn"));
    EXPECT_EQ(pilgrimageExportName(), QStringLiteral("pilgrimage_journal.txt")) << "nothing left of \"..\"";
    AssetBundle::setRootFolderForTests(QString());
}

TEST_F(PilgrimageJournalTest, SectionsCountsAndTheRing) {
    open();
    auto* ring = screen->findChild<QWidget*>(QStringLiteral("pilRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->property("visited").toInt(), 0);
    EXPECT_EQ(ring->property("total").toInt(), 0);
    // With no places the share is 0.0, not the result of dividing zero by zero.
    EXPECT_EQ(ring->property("value").toDouble(), 0.0);
    EXPECT_EQ(header(PilgrimageJournalScreen::kOthersKey), nullptr) << "no own places, no section";

    // Two built-in places and one own place make the total of 3. Of the two visits only that of
    // "a" belongs to a place, so the ring counts 1.
    store().builtIn = {journalPlace("a", "akka"), journalPlace("h", "haifa")};
    store().custom = {journalPlace("my1", "cat:Trips", true)};
    store().visited.insert(QStringLiteral("a"), QDateTime(QDate(2024, 5, 17), QTime(9, 0)).toMSecsSinceEpoch());
    store().visited.insert(QStringLiteral("j:trip:s1"), 1);
    store().entries = {journalEntry("a", "e1"), journalEntry("a", "e2")};
    screen->_rebuild();
    // The ring is looked up again because the rebuild may have replaced the widget found before.
    ring = screen->findChild<QWidget*>(QStringLiteral("pilRing"));
    EXPECT_EQ(ring->property("visited").toInt(), 1) << "journey stops are not places";
    EXPECT_EQ(ring->property("total").toInt(), 3);
    ASSERT_NE(header(PilgrimageJournalScreen::kOthersKey), nullptr);
    auto* sub = screen->findChild<QLabel*>(QStringLiteral("pilSubHeader"));
    ASSERT_NE(sub, nullptr);
    // The sub-header counts visited over all places of its group; my1 has no visit, hence 0/1.
    EXPECT_EQ(sub->text(), QStringLiteral("Trips  0/1"));
    ASSERT_EQ(cards().size(), 3);
    QWidget* first = cards().first();
    EXPECT_EQ(first->property("placeId").toString(), QStringLiteral("a"));
    // Only a visited place carries a stamp: the card of "a" has one, and the next card, "h", has
    // none.
    auto* stamp = first->findChild<Stamp*>();
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->size(), QSize(52, 52));
    // The locale is Korean here and the place has a Korean name, yet the stamp shows the English
    // one with the city.
    EXPECT_EQ(stamp->label(), QStringLiteral("Place a \u2022 Haifa"));
    // The tool tip ends in the number of entries, which is 2 for e1 and e2.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("pilCardSub"))->toolTip(), QStringLiteral("Haifa  \u00B7  기록 2"));
    EXPECT_EQ(cards()[1]->findChild<Stamp*>(), nullptr);
}

// A visit marked rebuilds the journal: its journeys stand in the same turn with the counts read
// again, not gone from the painted list until the journeys are read once more.
TEST_F(PilgrimageJournalTest, AVisitMarkedKeepsTheJourneysShownWithTheirNewCounts) {
    open();
    // Looks the section up at each use, since a rebuild puts a new one in its place.
    const auto journeys = [this] { return screen->findChild<JourneyCards*>(QStringLiteral("pilJourneys")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return journeys() && journeys()->hasLoaded() && journeys()->isVisible(); }, 20000));
    // Gives the text of the count label on the card of one journey, or an empty string if that
    // journey has no card.
    const auto countOf = [&](const QString& journeyId) {
        for (QPushButton* card : journeys()->findChildren<QPushButton*>(QStringLiteral("pilJourneyCard")))
            if (card->property("journey").toString() == journeyId)
                if (auto* count = card->findChild<QLabel*>(QStringLiteral("pilJourneyCount"))) return count->text();
        return QString();
    };
    const QPushButton* first = journeys()->findChild<QPushButton*>(QStringLiteral("pilJourneyCard"));
    ASSERT_NE(first, nullptr);
    const QString journey = first->property("journey").toString();
    const QString before = countOf(journey);
    // The store was emptied in SetUp, so no stop is visited yet and the count has to begin with
    // zero.
    ASSERT_TRUE(before.startsWith(QStringLiteral("0 / "))) << before.toStdString();
    // The journey's data is needed only for the id of a real stop; an invented id might not be
    // counted.
    const std::optional<JourneyData> data = [&]() -> std::optional<JourneyData> {
        for (const JourneyData& j : *awaitTask(JourneyData::cached(), 20000))
            if (j.id() == journey) return j;
        return std::nullopt;
    }();
    ASSERT_TRUE(data && !data->stops().isEmpty());
    // Kept for comparing addresses only; after the rebuild it must not be dereferenced.
    JourneyCards* old = journeys();
    // A visited stop is stored under "j:", the journey id, a colon and the stop id, in the same
    // map as the visited places.
    store().visited.insert(QStringLiteral("j:") + journey + QLatin1Char(':') + data->stops().first().id(), 1);
    screen->_rebuild();
    // There is deliberately no wait after _rebuild(). Running the event loop here would let a late
    // reload pass as well, and the case would no longer show that the journeys stay in place.
    ASSERT_NE(journeys(), nullptr);
    ASSERT_NE(journeys(), old) << "the rebuild made the section again";
    EXPECT_TRUE(journeys()->hasLoaded());
    EXPECT_TRUE(journeys()->isVisible());
    // Swaps the leading "0" for "1" and keeps the rest, so the total after the slash must be
    // unchanged.
    EXPECT_EQ(countOf(journey), QStringLiteral("1") + before.mid(1));
}

TEST_F(PilgrimageJournalTest, FoldsAreKeptAndLabelsBelongToTheirLanguage) {
    store().builtIn = {journalPlace("a", "akka"), journalPlace("h", "haifa")};
    store().custom = {journalPlace("my1", "mine", true)};
    open();
    ASSERT_EQ(cards().size(), 3);
    const QString akka = QStringLiteral("악카 · 바흐지");
    screen->_toggleFold(akka);
    screen->_toggleFold(PilgrimageJournalScreen::kOthersKey);
    // Of the three cards "a" goes with its area and "my1" with the own places; only "h" is left.
    EXPECT_EQ(cards().size(), 1);
    // The keys are stored in the order in which they were folded.
    EXPECT_EQ(Preferences::instance().getStringList(PilgrimageJournalScreen::kFoldKey),
              (QStringList{akka, PilgrimageJournalScreen::kOthersKey}));
    EXPECT_TRUE(header(akka)->property("folded").toBool());

    // A tap on the header opens the group again.
    QTest::mouseClick(header(akka), Qt::LeftButton);
    // The click brings "a" back beside "h"; the check is repeated for up to five seconds until the
    // cards have followed.
    QTRY_COMPARE_WITH_TIMEOUT(int(cards().size()), 2, 5000);
    // Opening took the label out of the list and folding adds it at the end, which is why it
    // stands behind kOthersKey in the check further down.
    screen->_toggleFold(akka);

    // Deleting the screen makes the next one read the folds back from the preferences, now under
    // another language.
    delete screen;
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    open();
    EXPECT_EQ(screen->folded(), (QStringList{PilgrimageJournalScreen::kOthersKey, akka}));
    // In English the Korean label folds nothing; the own places stay folded.
    EXPECT_EQ(cards().size(), 2);
    // The fold key of an area is its translated label, so the stored Korean key does not match the
    // English header. kOthersKey is the same in both languages and still applies.
    EXPECT_FALSE(header(QStringLiteral("'Akká · Bahjí"))->property("folded").toBool());
    EXPECT_TRUE(header(PilgrimageJournalScreen::kOthersKey)->property("folded").toBool());
}

TEST_F(PilgrimageJournalTest, DeletingAPlaceTouchesOnlyItsOwnFiles) {
    const QString dir = *store().dir;
    QTemporaryDir outside;
    writeJournalFile(dir + QStringLiteral("/ph_1.jpg"));
    writeJournalFile(dir + QStringLiteral("/ph_shared.jpg"));
    writeJournalFile(dir + QStringLiteral("/cover_my1.jpg"));
    writeJournalFile(outside.path() + QStringLiteral("/keep.jpg"));
    // Gives a relative name that climbs out of the documents folder to a file that really exists,
    // so only the check of the name can keep that file from being deleted.
    const QString escape = QDir(dir).relativeFilePath(outside.path() + QStringLiteral("/keep.jpg"));
    store().builtIn = {journalPlace("a", "akka")};
    store().custom = {journalPlace("my1", "mine", true, QStringLiteral("cover_my1.jpg")),
                      journalPlace("my2", "mine", true)};
    // Entries e1 to e3 go with my1, and each has a different kind of file: its own, one outside
    // the folder, and one that e4 of my2 uses too. Entry e5 of "a" must survive.
    store().entries = {journalEntry("my1", "e1", QStringLiteral("ph_1.jpg")),
                       journalEntry("my1", "e2", escape),
                       journalEntry("my1", "e3", QStringLiteral("ph_shared.jpg")),
                       journalEntry("my2", "e4", QStringLiteral("ph_shared.jpg")),
                       journalEntry("a", "e5")};
    store().visited.insert(QStringLiteral("my1"), 5);
    open();

    // A long press on a built-in place opens no menu; on an own place it does.
    QWidget* builtInCard = cards().first();
    // The event is sent straight to the card in place of a real press; it needs the position both
    // in the card and on the screen.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(10, 10), builtInCard->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(builtInCard, &press);
    EXPECT_EQ(screen->findChild<QMenu*>(QStringLiteral("pilPlaceMenu")), nullptr);
    QWidget* own = cards()[1];
    ASSERT_EQ(own->property("placeId").toString(), QStringLiteral("my1"));
    QContextMenuEvent press2(QContextMenuEvent::Mouse, QPoint(10, 10), own->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(own, &press2);
    auto* menu = screen->findChild<QMenu*>(QStringLiteral("pilPlaceMenu"));
    ASSERT_NE(menu, nullptr);
    // The menu is closed unused, and the deletion is called directly below.
    menu->close();

    awaitTask(screen->_deletePlace(store().custom.first()));
    QStringList ids;
    for (const JEntry& e : store().entries) ids << e.id;
    EXPECT_EQ(ids, (QStringList{"e4", "e5"}));
    EXPECT_EQ(store().custom.size(), 1);
    EXPECT_FALSE(store().visited.contains(QStringLiteral("my1")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/ph_1.jpg")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/cover_my1.jpg")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/ph_shared.jpg"))) << "another entry still shows it";
    EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/keep.jpg"))) << "a name that leaves the folder";
    // The journal file on disk says the same.
    QFile journal(dir + QStringLiteral("/journal.json"));
    // The file is read as soon as the task has ended, so the deletion must have saved the journal
    // by then and not left it for later.
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const Json saved = Json::parse(journal.readAll().toStdString());
    EXPECT_EQ(saved["entries"].size(), 2u);
    EXPECT_EQ(saved["custom"].size(), 1u);
    // The cards of "a" and my2 remain. The case calls no _rebuild() here, so the deletion itself
    // has to refresh the list.
    EXPECT_EQ(cards().size(), 2);
}

TEST_F(PilgrimageJournalTest, ExportWritesTheTextAndSharesTheFilesThatExist) {
    QList<ShareRequest> shared;
    PluginRegistry::instance().registerPlugin(new RecordingShareSheet(&shared));
    const QString dir = *store().dir;
    writeJournalFile(dir + QStringLiteral("/ph_a.jpg"));
    writeJournalFile(dir + QStringLiteral("/ph_c.jpg"));
    store().builtIn = {journalPlace("a", "akka"), journalPlace("b", "akka")};
    // Of these names only two may be shared: ph_missing.jpg does not exist and "../ph_a.jpg" leads
    // out of the folder. ph_a.jpg is named by e3 and again by e5, whose place is gone, and must
    // appear once.
    store().entries = {journalEntry("b", "e1", QStringLiteral("ph_c.jpg")), journalEntry("a", "e2", QStringLiteral("ph_missing.jpg")),
                       journalEntry("a", "e3", QStringLiteral("ph_a.jpg")), journalEntry("a", "e4", QStringLiteral("../ph_a.jpg")),
                       journalEntry("gone", "e5", QStringLiteral("ph_a.jpg"))};
    // An export from before holds the same name; it has to be replaced as a whole, neither kept
    // nor added to.
    writeJournalFile(dir + QStringLiteral("/순례일지.txt"), "older export");
    open();
    awaitTask(screen->_export());
    ASSERT_EQ(shared.size(), 1);
    const QString txt = dir + QStringLiteral("/순례일지.txt");
    // The text comes first, then the pictures in the order of the entries: ph_c.jpg of place "b"
    // stands before ph_a.jpg of place "a".
    EXPECT_EQ(shared[0].paths, (QStringList{txt, dir + QStringLiteral("/ph_c.jpg"), dir + QStringLiteral("/ph_a.jpg")}));
    EXPECT_EQ(shared[0].subject, QStringLiteral("나의 순례 및 방문"));
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), store().exportText());
    // The message is searched from the window down, because it need not be a child of the screen
    // itself.
    auto* snack = screen->window()->findChild<TimedSnackBar*>();
    ASSERT_NE(snack, nullptr) << "the export says where its file went";
    EXPECT_EQ(snack->message(), QStringLiteral("일지를 저장했습니다: ") + QDir::toNativeSeparators(txt));
}

TEST_F(PilgrimageJournalTest, AnExportNoFileManagerShowsSaysWhereTheFileIsAndThatNothingOpened) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    auto* sheet = new RecordingShareSheet;
    // The sheet takes the request but reports that nothing could show it. This is not an error, so
    // the message still says where the file is and adds that no file manager answered.
    sheet->status = ShareStatus::Unavailable;
    PluginRegistry::instance().registerPlugin(sheet);
    store().builtIn = {journalPlace("a", "akka")};
    open();
    awaitTask(screen->_export());
    ASSERT_EQ(sheet->requests.size(), 1);
    const QString txt = *store().dir + QStringLiteral("/pilgrimage_journal.txt");
    auto* snack = screen->window()->findChild<TimedSnackBar*>();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message(), QStringLiteral("The journal is saved in ") + QDir::toNativeSeparators(txt) +
                                    QStringLiteral(" · no file manager answered to show it"));
}

TEST_F(PilgrimageJournalTest, AFailedExportSaysWhy) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QString dir = *store().dir;
    store().builtIn = {journalPlace("a", "akka")};
    open();
    // No share sheet: the text stays written, the message names the reason.
    awaitTask(screen->_export());
    const QString txt = dir + QStringLiteral("/pilgrimage_journal.txt");
    EXPECT_TRUE(QFile::exists(txt));
    // Searches anew at each call, since every export in this case makes its own message.
    auto snack = [&] { return screen->window()->findChild<TimedSnackBar*>(); };
    ASSERT_NE(snack(), nullptr);
    EXPECT_TRUE(snack()->message().startsWith(QStringLiteral("Sharing could not start: "))) << snack()->message().toStdString();
    // The old message is removed so that the next search cannot find it and pass on the wrong
    // text.
    delete snack();

    auto* sheet = new RecordingShareSheet;
    // Now a sheet exists and breaks. Its own words, "sheet broke", must appear in the message
    // together with the path of the text, which was written before sharing began.
    sheet->fail = true;
    PluginRegistry::instance().registerPlugin(sheet);
    awaitTask(screen->_export());
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message(), QStringLiteral("Sharing could not start: sheet broke · The journal is saved in ") +
                                      QDir::toNativeSeparators(txt));
    delete snack();

    // The text cannot be written where a folder holds its name: nothing is shared.
    QFile::remove(txt);
    ASSERT_TRUE(QDir().mkpath(txt));
    // The sheet is still registered, so an attempt to share would raise this number.
    const qsizetype before = sheet->requests.size();
    awaitTask(screen->_export());
    ASSERT_NE(snack(), nullptr);
    EXPECT_TRUE(snack()->message().startsWith(QStringLiteral("The journal could not be written: ")));
    EXPECT_EQ(sheet->requests.size(), before);
    // The documents folder is shared by the cases of this process; a folder left under this name
    // would block later exports in English.
    QDir(txt).removeRecursively();
}

TEST_F(PilgrimageJournalTest, StartPickerStaysInItsRangeAndStoresThePick) {
    const int year = QDate::currentDate().year();
    // The year 1200 lies far before the range of the picker, which begins five years back. The
    // calendar then opens on its first day, and the stored date stays as it is until a pick is
    // accepted.
    store().start = QDateTime(QDate(1200, 3, 1), QTime(0, 0)); // from another device
    open();
    QPointer<QDialog> picker;
    // The dialog is reached through this signal, which has to be connected before _pickStart() is
    // called.
    QObject::connect(screen, &PilgrimageJournalScreen::startPickerShown, screen, [&](QDialog* d) { picker = d; });
    // The task is kept and not awaited yet: it ends only when the dialog is closed, which the case
    // does itself a few lines on.
    auto task = screen->_pickStart();
    ASSERT_NE(picker, nullptr);
    auto* calendar = picker->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->minimumDate(), QDate(year - 5, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(year + 3, 1, 1));
    EXPECT_EQ(calendar->selectedDate(), QDate(year - 5, 1, 1));
    picker->grab().save(screenshotFolder() + QStringLiteral("/hp1_start_picker_ko.png"));
    picker->reject();
    awaitTask(std::move(task));
    EXPECT_EQ(store().start->date(), QDate(1200, 3, 1)) << "cancelling changes nothing";

    auto again = screen->_pickStart();
    ASSERT_NE(picker, nullptr);
    // Two days ago is inside the range at any time of the year, and counts as day 3 in the line
    // checked at the end.
    const QDate pick = QDate::currentDate().addDays(-2);
    picker->findChild<QCalendarWidget*>()->setSelectedDate(pick);
    picker->accept();
    awaitTask(std::move(again));
    EXPECT_EQ(store().start->date(), pick);
    auto* line = screen->findChild<QPushButton*>(QStringLiteral("pilStart"));
    EXPECT_EQ(line->text(), QStringLiteral("순례 3일째 · %1/%2 시작").arg(pick.month()).arg(pick.day()));
}

TEST_F(PilgrimageJournalTest, CardsAreBuiltAsTheyScrollIn) {
    for (int i = 0; i < 300; ++i) store().builtIn << journalPlace(QStringLiteral("p%1").arg(i), "akka");
    open();
    // Lets events that are already waiting run, so that the first cards are counted after the
    // initial layout.
    QTest::qWait(0);
    const int first = screen->cardsBuilt();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100);
    auto* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
    // Jumps to the end in one step. The cards there are made, those passed over are not, so the
    // count grows but stays below 300.
    bar->setValue(bar->maximum());
    EXPECT_GT(screen->cardsBuilt(), first);
    EXPECT_LT(screen->cardsBuilt(), 300);
}

TEST_F(PilgrimageJournalTest, PicturesFallBackToTheCategoryBox) {
    const QString dir = *store().dir;
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(QColor(0x33, 0x66, 0x99));
    ASSERT_TRUE(img.save(dir + QStringLiteral("/cover_ok.jpg"), "JPEG"));
    // This file exists and has the right ending, but cannot be decoded as a picture.
    writeJournalFile(dir + QStringLiteral("/cover_text.jpg"), "not a picture");
    struct Case {
        HolyPlace place;
        bool image, plain;
    };
    // There are three outcomes. A readable cover gives an image. A cover that is named but cannot
    // be used, be it undecodable or outside the folder, gives the plain box. A place without a
    // cover gives neither.
    const QList<Case> cases = {
        {journalPlace("c1", "mine", true, QStringLiteral("cover_ok.jpg")), true, false},
        {journalPlace("c2", "mine", true, QStringLiteral("cover_text.jpg")), false, true},
        {journalPlace("c3", "mine", true, QStringLiteral("../cover_ok.jpg")), false, true},
        {journalPlace("c4", "mine", true), false, false},
    };
    for (const Case& c : cases) {
        PlacePhoto photo(c.place, 80);
        EXPECT_EQ(!photo.image().isNull(), c.image) << c.place.id.toStdString();
        EXPECT_EQ(photo.plainBox(), c.plain) << c.place.id.toStdString();
    }
    // A built-in place made by journalPlace has the category "shrine", whose icon is the star.
    EXPECT_EQ(PlacePhoto(journalPlace("b", "akka"), 80).iconName(), QStringLiteral("star"));

    // The photo entries whose files are there, in the place's order.
    store().entries = {journalEntry("c1", "p2", QStringLiteral("cover_ok.jpg")), journalEntry("c1", "n1"),
                       journalEntry("c1", "p1", QStringLiteral("missing.jpg")), journalEntry("c1", "p3", QStringLiteral("../cover_ok.jpg")),
                       journalEntry("c2", "p4", QStringLiteral("cover_ok.jpg"))};
    store().entries[0].when = QStringLiteral("2025");
    QStringList ids;
    // Only p2 passes: n1 is a note, the file of p1 is missing, p3 points out of the folder and p4
    // belongs to another place.
    for (const JEntry& e : _placePhotos(QStringLiteral("c1"))) ids << e.id;
    EXPECT_EQ(ids, QStringList{QStringLiteral("p2")});
}

TEST_F(PilgrimageJournalTest, TravelDocumentsOpenOnPilgrim) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    auto* journal = new PilgrimageJournalScreen();
    (void)nav->push(journal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journal->loading(); }, 20000));
    (void)journal->_openPilgrimFolder();
    auto* folder = qobject_cast<DocsFolderScreen*>(nav->top());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->config().folderName, QStringLiteral("Pilgrim"));
    EXPECT_EQ(folder->config().heading, QStringLiteral("Travel documents"));
    EXPECT_FALSE(folder->config().photoAlbum);
    EXPECT_EQ(folder->config().seedFolders, (QStringList{"Letters", "Registration", "Flight tickets"}));
    const QString pilgrim = QDir(docs).filePath(QStringLiteral("Pilgrim"));
    // The folder and its first subfolders are made on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(pilgrim + QStringLiteral("/Flight tickets")).exists(); }, 20000));
    // Waits until no refresh of the listing is pending, so that none is still under way when the
    // page is popped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder->state()->refreshesPending() == 0; }, 20000));
    nav->pop();

    // A "Pilgrim" that is a file: the folder screen opens and the file stays as it was.
    QDir(pilgrim).removeRecursively();
    writeJournalFile(pilgrim, "mine");
    (void)journal->_openPilgrimFolder();
    ASSERT_NE(qobject_cast<DocsFolderScreen*>(nav->top()), nullptr);
    QFile f(pilgrim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes must be unchanged: the screen may not replace the user's file by a folder.
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    f.close();
    // Removed because later cases use the same documents folder and need the name free for a real
    // folder.
    QFile::remove(pilgrim);
}

TEST_F(PilgrimageJournalTest, Shots) {
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // The first pass leaves places, visits and entries behind, so the second language would
        // have no empty journal to show without this.
        clear();
        open();
        EXPECT_TRUE(screen->grab().save(screenshotFolder() + QStringLiteral("/hp1_journal_empty_") + QString::fromLatin1(lang) +
                                        QStringLiteral(".png")));
        // Uses the copy that SetUp kept, because clear() has emptied the shipped places out of the
        // store.
        store().builtIn = shipped;
        store().custom = {journalPlace("my1", "cat:Trips", true), journalPlace("my2", "mine", true)};
        for (int i = 0; i < shipped.size(); i += 2)
            store().visited.insert(shipped[i].id, QDateTime(QDate(2024, 5 + i, 17), QTime(9, 0)).toMSecsSinceEpoch());
        store().entries = {journalEntry(shipped.first().id, "e1"), journalEntry("my1", "e2")};
        // A start four days ago puts a day count, day 5, into the picture instead of a plain date.
        store().start = QDateTime(QDate::currentDate().addDays(-4), QTime(0, 0));
        screen->_rebuild();
        // Runs the waiting events once, so that the rebuilt widgets are laid out before the
        // picture is taken.
        QTest::qWait(0);
        EXPECT_TRUE(screen->grab().save(screenshotFolder() + QStringLiteral("/hp1_journal_") + QString::fromLatin1(lang) +
                                        QStringLiteral(".png")));
        // Ends this pass's screen, since open() overwrites the pointer in the next one.
        delete screen;
    }
}

} // namespace
} // namespace zelvora::test
