/*
 * Exercises the stop editor and the full-screen detail boxes, checking both what the screen shows
 * and which JSON the edit store ends up holding. The first tests skip the UI: they pass
 * jrnEditorCopyOf through jrnEditorValues and, where storage matters, into JourneyEdits::save. The
 * later ones open a screen on a fixture journey, click widgets found by object name and poll with
 * the QTRY macros, because editors open, close and save through the event loop. Positions handed
 * to the screen count from 0 while stored stop ids count from 1, so _editStop(1) ends up in
 * storedStop(2).
 */
#include "records/journeys/journey_screen_fixture.h"

#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/records/journeys/journey_stop_editor.h"
#include "ui/records/journeys/journey_stop_refs.h"
#include "util/json_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Adds lookups to the screen fixture that return null instead of failing. Tests therefore use them
// both to wait for something to appear and to assert that it is absent.
class JourneyStopDetailTest : public JourneyScreenTest {
  protected:
    // The stored edits of journey "dannor", stop "dannor-<n>"; null when none.
    static JrnJson storedStop(int n) {
        // The stored text is parsed again on every call, so a QTRY loop polling this function
        // notices a save or a restore once it has landed.
        const JrnJson all = JsonText::parse(storedEdits());
        const std::string sid = "dannor-" + std::to_string(n);
        // The checks run from the outside in because indexing a const JSON object with a missing
        // key is not allowed. The nullptr becomes a JSON null, so callers ask is_object() to learn
        // whether the stop has edits.
        if (!all.is_object() || !all.contains("dannor") || !all["dannor"].contains(sid)) return nullptr;
        return all["dannor"][sid];
    }
    // Values written back for a stop whose editor copy is left as it opened.
    static JrnJson unchangedValues(const JourneyStop& stop, bool korean) { return jrnEditorValues(jrnEditorCopyOf(stop), korean); }
    static JourneyStopEditor* editorOf(JourneyScreen* s) {
        // Only a visible editor counts. One that is hidden but not yet destroyed reads as closed,
        // which is what the waits for a null result rely on.
        for (JourneyStopEditor* e : s->findChildren<JourneyStopEditor*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // The stop card over the full-screen map.
    static QWidget* fullCard(JourneyScreen* s) {
        // The card is searched for inside the full-screen box, so a card elsewhere on the screen
        // can't satisfy the lookup. The result is null while no such box exists.
        QWidget* box = s->findChild<QWidget*>(QStringLiteral("journeyFullBox"));
        return box ? box->findChild<QWidget*>(QStringLiteral("journeyStopCard")) : nullptr;
    }
    // Searching by the base class QAbstractButton finds push buttons and tool buttons alike. Null
    // means no button of that name exists, and several tests assert exactly that.
    static QAbstractButton* button(QWidget* in, const char* name) { return in->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
};

// An unchanged save should store a key only where the editor's value differs from the stop's own
// value for that key. Each case shapes the first stop, saves it untouched and compares the stored
// keys with the expected list, which has at most one entry, so key order plays no part.
TEST_F(JourneyStopDetailTest, SavingTheEditorUnchangedStoresOnlyWhatItWritesDifferently) {
    struct Case {
        const char* name;
        bool korean;
        std::function<void(JrnJson&)> stop;
        // The keys the unchanged save stores as edits.
        QStringList stored;
    } cases[] = {
        {"a plain stop stays unedited", false, [](JrnJson&) {}, {}},
        {"a reference without a locator gains one", false,
         [](JrnJson& s) { s["refs"] = JrnJson::array({{{"title", "Chronicle"}, {"url", "https://tavir.org/c"}}}); },
         {QStringLiteral("refs")}},
        {"source addresses become references", false,
         [](JrnJson& s) { s["source_urls"] = JrnJson::array({"https://tavir.org/history/one.html"}); }, {QStringLiteral("refs")}},
        {"the Korean UI stores the city as the Korean place", true, [](JrnJson& s) { s["city_ko"] = "도시"; },
         {QStringLiteral("place_ko")}},
        {"an empty Korean name takes the English one", true,
         [](JrnJson& s) {
             s["name_ko"] = "";
             // The place is supplied under its Korean key so that the empty name is the only
             // difference left for the save to store.
             s["place_ko"] = "도시";
         },
         {QStringLiteral("name_ko")}},
        {"a city without a place is stored as the place", false, [](JrnJson& s) { s.erase("place"); }, {QStringLiteral("place")}},
    };
    for (const Case& c : cases) {
        // The edits live in a singleton, so the previous case's entries must be forgotten and a
        // new store bound before the next stop is built. Otherwise an old key could show up in
        // this case's list.
        JourneyEdits::instance().forgetForTests();
        bindFreshStore();
        l10n().setLocaleByCode(c.korean ? QStringLiteral("ko") : QStringLiteral("en"));
        // A stop whose display values are all stored under the keys the editor writes.
        const JourneyData j = journey(2, [&c](JrnJson& journey) {
            // These defaults have to be set before c.stop runs, because a case may undo them: the
            // last one erases "place" so that the city has to stand in for it.
            journey["stops"][0]["place"] = "City 1";
            journey["stops"][0]["event_ko"] = "사건 1";
            c.stop(journey["stops"][0]);
        });
        const JourneyStop stop = j.stops()[0];
        JourneyEdits::instance().save(j.id(), stop, unchangedValues(stop, c.korean));
        const JrnJson stored = storedStop(1);
        // The list stays empty when nothing is stored for the stop, which lets the plain case
        // compare equal to its empty expectation.
        QStringList keys;
        if (stored.is_object())
            for (const auto& [key, value] : stored.items()) keys << QString::fromStdString(key);
        EXPECT_EQ(keys, c.stored) << c.name;
        // The stop object was taken before the save, so this also checks that an existing object
        // reports edits made after it was created.
        EXPECT_EQ(stop.edited(), !c.stored.isEmpty()) << c.name;
    }
    // The fallback is checked without saving: the Korean editor copy already carries "Stop 1" for
    // the empty name_ko, and the values then write that text under name_ko.
    l10n().setLocaleByCode(QStringLiteral("ko"));
    const JourneyData j = journey(1, [](JrnJson& journey) { journey["stops"][0]["name_ko"] = ""; });
    EXPECT_EQ(jrnEditorCopyOf(j.stops()[0]).name, QStringLiteral("Stop 1"));
    EXPECT_EQ(unchangedValues(j.stops()[0], true)["name_ko"], "Stop 1");
}

// Covers how rows become stored references: text is trimmed, a row with neither title nor address
// is dropped, a missing title is taken from the address, and an address that is not a web address
// is kept as text but never as a link.
TEST_F(JourneyStopDetailTest, ReferenceRowsAreTrimmedDroppedOrTitledByTheirAddress) {
    const JourneyData j = journey(1, [](JrnJson& journey) {
        journey["stops"][0]["refs"] = JrnJson::array({{{"title", "First"}, {"author", "A"}, {"url", "https://a.org"}},
                                                     {{"title", "Second"}, {"author", "Nabil"}, {"year", 1932}, {"supports", "날짜"},
                                                      {"lib", {{"para_uid", "p-1"}}}, {"locator", "p. 3"}}});
    });
    JrnEditorCopy copy = jrnEditorCopyOf(j.stops()[0]);
    ASSERT_EQ(copy.rows.size(), 2);
    // Removing the first row moves the second to index 0. Its author, year, supports and lib must
    // travel with the row; matching them by position would give it the keys of "First".
    copy.rows.removeFirst();
    // These rows pass std::nullopt as their last member and come out with title, locator and url
    // alone, unlike the row that was opened from a stored reference.
    copy.rows << JrnEditorRow{QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("  https://only.example/x "), std::nullopt}
              << JrnEditorRow{QStringLiteral(" "), QStringLiteral("p. 9"), QString(), std::nullopt}
              << JrnEditorRow{QStringLiteral("Script"), QString(), QStringLiteral("javascript:alert(1)"), std::nullopt}
              << JrnEditorRow{QString(), QString(), QStringLiteral("file:///etc/passwd"), std::nullopt};
    const JrnJson refs = jrnEditorValues(copy, false)["refs"];
    // One kept row plus four added ones makes five. The row holding just the locator "p. 9" is
    // dropped, which leaves four. The assertion stops the test before the indexing below could run
    // past the end.
    ASSERT_EQ(refs.size(), 4u) << refs.dump();
    EXPECT_EQ(refs[0], JrnJson({{"title", "Second"}, {"author", "Nabil"}, {"year", 1932}, {"supports", "날짜"},
                                {"lib", {{"para_uid", "p-1"}}}, {"locator", "p. 3"}, {"url", ""}}))
        << "the remaining row keeps its own keys";
    // The blank title is replaced by the trimmed address, and the blank locator is stored as an
    // empty string.
    EXPECT_EQ(refs[1], JrnJson({{"title", "https://only.example/x"}, {"locator", ""}, {"url", "https://only.example/x"}}));
    // An address that can't be linked is appended to the title after " · " and url is emptied, so
    // the typed text survives. With no title, as in the next row, the address alone becomes the
    // title.
    EXPECT_EQ(refs[2], JrnJson({{"title", "Script · javascript:alert(1)"}, {"locator", ""}, {"url", ""}}));
    EXPECT_EQ(refs[3], JrnJson({{"title", "file:///etc/passwd"}, {"locator", ""}, {"url", ""}}));
}

// Having no rows is an edit in its own right. It must be stored as an empty array, since leaving
// the key out would bring back the original reference "Own".
TEST_F(JourneyStopDetailTest, DeletingEveryRowStoresNoReferencesAndSourcesShowAgain) {
    const JourneyData j = journey(1, [](JrnJson& journey) {
        journey["stops"][0]["refs"] = JrnJson::array({{{"title", "Own"}}});
        journey["stops"][0]["source_urls"] = JrnJson::array({"https://tavir.org/history/one.html"});
    });
    const JourneyStop stop = j.stops()[0];
    JrnEditorCopy copy = jrnEditorCopyOf(stop);
    copy.rows.clear();
    JourneyEdits::instance().save(j.id(), stop, jrnEditorValues(copy, false));
    EXPECT_EQ(storedStop(1)["refs"], JrnJson::array());
    // With refs overridden by an empty list, refs() falls back to the single source address, so
    // the count is 1 and the entry is not "Own".
    ASSERT_EQ(stop.refs().size(), 1);
    EXPECT_EQ(JsonText::field(stop.refs()[0], "url"), QStringLiteral("https://tavir.org/history/one.html"));
}

// Follows one stop through the whole cycle: open, change fields and rows, save, see the list row
// change, reopen, restore. It works on index 1, which is stored as "dannor-2".
TEST_F(JourneyStopDetailTest, TheEditorSavesItsFieldsAndRowsAndRestoresTheOriginal) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(3, [](JrnJson& journey) {
        journey["stops"][1]["refs"] = JrnJson::array({{{"title", "Old"}, {"locator", "1"}, {"url", "https://a.org"}}, {{"title", "Keep"}, {"author", "B"}}});
    }));
    ASSERT_NE(s, nullptr);
    (void)s->_editStop(1);
    JourneyStopEditor* e = nullptr;
    // The assignment sits inside the polled condition, so e is looked up again on each try and
    // holds the visible editor once the wait succeeds.
    QTRY_VERIFY_WITH_TIMEOUT((e = editorOf(s)) != nullptr, 10000);
    EXPECT_EQ(e->findChild<QAbstractButton*>(QStringLiteral("jrnEditRestore")), nullptr) << "only an edited stop offers it";
    EXPECT_LE(e->maximumWidth(), 680);
    e->findChild<QLineEdit*>(QStringLiteral("jrnEditName"))->setText(QStringLiteral("  Renamed  "));
    e->findChild<QPlainTextEdit*>(QStringLiteral("jrnEditEvent"))->setPlainText(QStringLiteral("New event"));
    QTest::mouseClick(e->findChildren<QAbstractButton*>(QStringLiteral("jrnEditRowDelete")).first(), Qt::LeftButton);
    // The deletion has to be finished before rows are added, because the address fields below are
    // picked by index.
    QTRY_COMPARE_WITH_TIMEOUT(e->findChildren<QLineEdit*>(QStringLiteral("jrnEditRowTitle")).size(), 1, 10000);
    QTest::mouseClick(button(e, "jrnEditAdd"), Qt::LeftButton);
    QTest::mouseClick(button(e, "jrnEditAdd"), Qt::LeftButton);
    QList<QLineEdit*> urls = e->findChildren<QLineEdit*>(QStringLiteral("jrnEditRowUrl"));
    // One row remains after the deletion and two were added, which gives three address fields.
    // Only urls[1] gets text; the third row stays blank to show that saving drops it.
    ASSERT_EQ(urls.size(), 3);
    urls[1]->setText(QStringLiteral("https://new.example/p"));
    QTest::mouseClick(button(e, "jrnEditSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(storedStop(2).is_object(), 10000);
    const JrnJson stored = storedStop(2);
    EXPECT_EQ(stored["name_en"], "Renamed");
    EXPECT_EQ(stored["event_en"], "New event");
    // "Keep" retains its author and gains empty locator and url keys. The new row is titled by its
    // address, and the blank third row leaves no entry.
    EXPECT_EQ(stored["refs"], JrnJson::array({{{"title", "Keep"}, {"author", "B"}, {"locator", ""}, {"url", ""}},
                                              {{"title", "https://new.example/p"}, {"locator", ""}, {"url", "https://new.example/p"}}}));
    QTRY_VERIFY_WITH_TIMEOUT(s->stopList()->model()->index(1, 0).data(JourneyStopModel::EditedRole).toBool(), 10000);
    EXPECT_EQ(s->stopList()->model()->index(1, 0).data(Qt::DisplayRole).toString(), QStringLiteral("Renamed"));

    (void)s->_editStop(1);
    QTRY_VERIFY_WITH_TIMEOUT((e = editorOf(s)) != nullptr, 10000);
    ASSERT_NE(button(e, "jrnEditRestore"), nullptr);
    QTest::mouseClick(button(e, "jrnEditRestore"), Qt::LeftButton);
    // Restoring removes the stop's stored entry altogether rather than writing the original values
    // back, so the lookup turns null.
    QTRY_VERIFY_WITH_TIMEOUT(!storedStop(2).is_object(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(s->journey().stops()[1].name(), QStringLiteral("Stop 2"), 10000);
    EXPECT_FALSE(s->journey().stops()[1].edited());
    // Both references are back, including the one whose row was deleted before the save.
    EXPECT_EQ(s->journey().stops()[1].refs().size(), 2);
}

// Pins the length limits at their edges: 2000 characters pass and 2001 fail in the name, while the
// event accepts 20000 and refuses 20001. A refused save keeps the editor open with a message and
// writes nothing.
TEST_F(JourneyStopDetailTest, HugeTextsAreRefusedWithAMessageAndNothingIsStored) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(2));
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* field;
        int length;
        bool refused;
    } cases[] = {
        {"jrnEditName", 2000, false}, {"jrnEditName", 2001, true}, {"jrnEditPlace", 2001, true},
        {"jrnEditFrom", 2001, true},  {"jrnEditTo", 2001, true},   {"jrnEditEvent", 20000, false},
        {"jrnEditEvent", 20001, true}, {"jrnEditRowTitle", 2001, true},
    };
    for (const Case& c : cases) {
        // All cases share one screen and one stop. Without this reset, the edit stored by an
        // accepted case would still be there, failing the next refusal check or letting the next
        // accepted case pass without a save.
        JourneyEdits::instance().reset(QStringLiteral("dannor"), s->journey().stops()[0]);
        (void)s->_editStop(0);
        JourneyStopEditor* e = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((e = editorOf(s)) != nullptr, 10000);
        const QString text(c.length, QLatin1Char('x'));
        if (QString::fromLatin1(c.field) == QLatin1String("jrnEditEvent")) {
            e->findChild<QPlainTextEdit*>(QStringLiteral("jrnEditEvent"))->setPlainText(text);
        } else if (QString::fromLatin1(c.field) == QLatin1String("jrnEditRowTitle")) {
            // A row is added first so that there is a title field to fill.
            QTest::mouseClick(button(e, "jrnEditAdd"), Qt::LeftButton);
            e->findChild<QLineEdit*>(QStringLiteral("jrnEditRowTitle"))->setText(text);
        } else {
            e->findChild<QLineEdit*>(QString::fromLatin1(c.field))->setText(text);
        }
        QTest::mouseClick(button(e, "jrnEditSave"), Qt::LeftButton);
        if (c.refused) {
            auto* error = e->findChild<QLabel*>(QStringLiteral("jrnEditError"));
            EXPECT_TRUE(e->isVisible()) << c.field << c.length;
            EXPECT_TRUE(error->isVisible()) << c.field;
            // The message names the 2,000 limit even when the event text is the one that is too
            // long. "20,000" doesn't contain "2,000", so the larger limit alone would not satisfy
            // this check.
            EXPECT_TRUE(error->text().contains(QStringLiteral("2,000"))) << error->text().toStdString();
            EXPECT_FALSE(storedStop(1).is_object()) << c.field;
            QTest::mouseClick(button(e, "jrnEditCancel"), Qt::LeftButton);
            // The refused editor must be gone before the next case starts, or editorOf could
            // return it in place of the newly opened one.
            QTRY_VERIFY_WITH_TIMEOUT(editorOf(s) == nullptr, 10000);
            EXPECT_FALSE(storedStop(1).is_object()) << "cancel stores nothing";
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(storedStop(1).is_object(), 10000);
        }
    }
    // The rule itself, for the Korean message too.
    l10n().setLocaleByCode(QStringLiteral("ko"));
    JrnEditorCopy copy = jrnEditorCopyOf(s->journey().stops()[0]);
    // The table above has no case for a row's address, so an address of 2001 characters is checked
    // here directly on the copy, without the screen.
    copy.rows << JrnEditorRow{QString(), QString(), QString(2001, QLatin1Char('u')), std::nullopt};
    // The refusal is empty when the copy is acceptable, so it has to be tested before the next
    // line dereferences it.
    ASSERT_TRUE(jrnEditorRefusal(copy));
    EXPECT_TRUE(jrnEditorRefusal(copy)->contains(QStringLiteral("20,000자")));
}

// Closing the screen under an open editor must act like a cancel: the typed name is discarded, not
// saved on the way out.
TEST_F(JourneyStopDetailTest, AnEditorLeftOpenWhenTheScreenClosesStoresNothing) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(2));
    ASSERT_NE(s, nullptr);
    (void)s->_editStop(0);
    JourneyStopEditor* e = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((e = editorOf(s)) != nullptr, 10000);
    e->findChild<QLineEdit*>(QStringLiteral("jrnEditName"))->setText(QStringLiteral("Gone"));
    // QPointer becomes null when the editor is destroyed, which the plain pointer e can't show.
    // Waiting for that puts the storage check after the teardown.
    QPointer<JourneyStopEditor> editor(e);
    (void)w.nav->maybePop();
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 10000);
    EXPECT_FALSE(storedStop(1).is_object());
}

// Walks the detail boxes through their life over the full-screen map: opening by marker,
// reordering, the buttons of a box, closing one and closing all. Index 2 has sources and
// references while index 4 has neither, so the two boxes can be compared.
TEST_F(JourneyStopDetailTest, FullScreenDetailBoxesOpenByMarkerComeFirstAgainAndClose) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(5, [](JrnJson& journey) {
        journey["stops"][2]["source_urls"] = JrnJson::array({"https://tavir.org/s.html"});
        journey["stops"][2]["refs"] = JrnJson::array({{{"title", "Chronicle"}, {"url", "https://tavir.org/c"}}});
    }));
    ASSERT_NE(s, nullptr);
    s->_toggleFull();
    ASSERT_TRUE(s->full());
    EXPECT_NE(fullCard(s), nullptr);
    auto* backToList = s->findChild<QPushButton*>(QStringLiteral("journeyBackToList"));
    ASSERT_NE(backToList, nullptr);
    EXPECT_TRUE(backToList->isVisible()) << "the way back shows over the map";
    s->_tapMarker(2);
    s->_tapMarker(4);
    // The list runs from the newest box to the oldest. Tapping 2 and then 4 gives {4, 2}; tapping
    // 2 again moves it to the front as {2, 4} without adding a second entry.
    EXPECT_EQ(s->openBoxes(), (QList<int>{4, 2}));
    s->_tapMarker(2);
    EXPECT_EQ(s->openBoxes(), (QList<int>{2, 4})) << "an open box comes to the top";
    EXPECT_EQ(s->sel(), 2);
    QWidget* box = s->boxOf(2);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->styleSheet().contains(QStringLiteral("#B99A5B"))) << "the selected stop's box has the gold border";
    EXPECT_TRUE(s->boxOf(4)->styleSheet().contains(QStringLiteral("#E4E0D6")));
    EXPECT_NE(button(box, "journeyBoxSource"), nullptr);
    EXPECT_EQ(button(s->boxOf(4), "journeyBoxSource"), nullptr);
    EXPECT_EQ(button(box, "journeyBoxPhotoSource"), nullptr) << "no credit, no photo source";
    EXPECT_NE(box->findChild<QWidget*>(QStringLiteral("jrnRefsBox")), nullptr);
    EXPECT_EQ(s->boxOf(4)->findChild<QWidget*>(QStringLiteral("jrnRefsBox")), nullptr);
    EXPECT_FALSE(fullCard(s)->isVisible()) << "no stop card over the map with a box open";
    // The newest box is scrolled up to the bottom of the view.
    QScrollBar* bar = s->boxScroll()->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);

    FakeDeskTabOpener desk;
    QList<std::pair<QString, QString>> tabs;
    // The fake opener records the address and title of a requested web tab, so the test can
    // compare them.
    desk.onWebTab = [&tabs](const QString& address, const QString& title) { tabs.push_back({address, title}); };
    QTest::mouseClick(button(s->boxOf(4), "journeyBoxGoogle"), Qt::LeftButton);
    ASSERT_EQ(tabs.size(), 1u);
    // Stop 2 is still the selected one here, so this shows that the button uses the stop of its
    // own box and not the selection.
    EXPECT_EQ(tabs[0].first, jrnGoogleUrl(s->journey().stops()[4]));
    EXPECT_EQ(tabs[0].second, QStringLiteral("Stop 5"));

    QTest::mouseClick(button(s->boxOf(4), "journeyBoxShow"), Qt::LeftButton);
    EXPECT_EQ(s->sel(), 4);
    // The bar was above 0 before the click, so reaching 0 proves that showing a stop on the map
    // also scrolls the view back to the top.
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 10000);

    QTest::mouseClick(button(s->boxOf(4), "journeyBoxVisit"), Qt::LeftButton);
    // The visited key joins "j", the journey id and the stop id with colons, and index 4 has the
    // id "dannor-5".
    QTRY_VERIFY_WITH_TIMEOUT(PilgrimageStore::instance().visited.contains(QStringLiteral("j:dannor:dannor-5")), 10000);
    // The box is fetched again on each poll and checked for null, so the test doesn't depend on
    // the old box surviving the update.
    QTRY_VERIFY_WITH_TIMEOUT(s->boxOf(4) && s->boxOf(4)->findChild<QLabel*>(QStringLiteral("journeyBoxBadge"))->styleSheet().contains(QStringLiteral("#3e8e5e")), 10000);

    QTest::mouseClick(button(s->boxOf(2), "journeyBoxClose"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s->openBoxes(), QList<int>{4}, 10000);
    auto* closeAll = s->findChild<QPushButton*>(QStringLiteral("journeyCloseDetails"));
    ASSERT_NE(closeAll, nullptr);
    EXPECT_TRUE(closeAll->isVisible());
    QTest::mouseClick(closeAll, Qt::LeftButton);
    // Closing all boxes also hides the button itself and brings back the stop card, which stays
    // hidden as long as a box is open.
    EXPECT_TRUE(s->openBoxes().isEmpty());
    EXPECT_FALSE(closeAll->isVisible());
    EXPECT_TRUE(fullCard(s)->isVisible());
}

// Clicks the action areas of the list rows at the rectangles the screen reports, then checks which
// address opens or which stop the editor shows.
TEST_F(JourneyStopDetailTest, RowActionsSearchTheMapEditAndFollowReferenceLines) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(2, [](JrnJson& journey) {
        journey["stops"][0]["refs"] = JrnJson::array({{{"title", "Linked"}, {"url", "https://tavir.org/c"}}, {{"title", "Plain"}},
                                                     {{"title", "Book"}, {"lib", {{"para_uid", "p-missing"}}}, {"url", "https://tavir.org/w"}}});
    }));
    ASSERT_NE(s, nullptr);
    FakeDeskTabOpener desk;
    QStringList opened;
    desk.onWebTab = [&opened](const QString& address, const QString&) { opened << address; };
    QWidget* vp = s->stopList()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->googleRectOf(0).center());
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{jrnGoogleUrl(s->journey().stops()[0])}, 10000);
    opened.clear();
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->refLineRectOf(0, 1).center());
    // The list is not cleared before the next click, so a tab opened late by this plain line would
    // still break the exact comparison that follows.
    EXPECT_TRUE(opened.isEmpty()) << "a line without an address does nothing";
    EXPECT_EQ(w.nav->depth(), 1) << "and opens no journal";
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->refLineRectOf(0, 0).center());
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{QStringLiteral("https://tavir.org/c")}, 10000);
    opened.clear();
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->refLineRectOf(0, 3).center());
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{QStringLiteral("https://tavir.org/w")}, 10000);
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->editRectOf(1).center());
    QTRY_VERIFY_WITH_TIMEOUT(editorOf(s) != nullptr, 10000);
    EXPECT_EQ(editorOf(s)->findChild<QLineEdit*>(QStringLiteral("jrnEditName"))->text(), QStringLiteral("Stop 2"));
    QTest::mouseClick(button(editorOf(s), "jrnEditClose"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(editorOf(s) == nullptr, 10000);
    // Closing the editor by its close button leaves nothing stored, just as cancelling does.
    EXPECT_FALSE(storedStop(2).is_object());
}

} // namespace
} // namespace zelvora::test
