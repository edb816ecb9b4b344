/*
 * Plays a user on the prayer and meditation screen and compares what it shows with what
 * agendaDocRepository holds. Most tests store documents, open a tab, act through buttons or the
 * search field, and read the cards, tab labels and snack bars back. Loading, creating and trashing
 * finish later than the click that starts them, so their results are waited for. Failures are
 * brought about by taking the session database away once the screen has loaded. A few tests call
 * the title, date and id functions directly.
 */
#include "records/prayer/prayer_screen_fixture.h"
#include "services/sync/sync_service.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "util/iso_time.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class PrayerScreen : public PrayerScreenFixture {};

TEST_F(PrayerScreen, TheFirstTabIsClampedToTheFive) {
    const struct {
        int asked;
        int shown;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {99, 4}};
    for (const auto& c : cases) {
        open(c.asked);
        EXPECT_EQ(screen->currentTab(), c.shown) << c.asked;
        // open would overwrite the pointer and leak this screen. It is set to null afterwards
        // because TearDown deletes whatever it still points to.
        delete screen;
        screen = nullptr;
    }
}

TEST_F(PrayerScreen, NewDocumentTitlesFollowTheLanguage) {
    const QString today = ymd(QDate::currentDate());
    // The kind "other" gets the meditation wording: prayer is the special case, and meditation is
    // what remains.
    const struct {
        const char* lang;
        const char* kind;
        QString title;
    } cases[] = {{"ko", "prayer", QStringLiteral("기도 · ") + today},
                 {"ko", "meditation", QStringLiteral("명상 · ") + today},
                 {"ko", "other", QStringLiteral("명상 · ") + today},
                 {"en", "prayer", QStringLiteral("Prayer · ") + today},
                 {"en", "meditation", QStringLiteral("Meditation · ") + today}};
    for (const auto& c : cases) {
        setLang(c.lang);
        EXPECT_EQ(prayerDocTitleUi(QString::fromLatin1(c.kind)), c.title) << c.lang << c.kind;
    }
}

TEST_F(PrayerScreen, DatesShowWithDotsAndNothingForAnUnreadableTime) {
    // A time may come with or without milliseconds; only its date part is shown.
    const std::pair<const char*, const char*> cases[] = {{"2024-03-07T08:09:10.000", "2024.03.07"},
                                                         {"2023-12-31T23:59:59", "2023.12.31"},
                                                         {"yesterday", ""},
                                                         {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PrayerMeditationScreen::_date(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(PrayerScreen, DocumentsListWithPreviewsAndUntitledLabels) {
    // One prayer without a title, one without a text, and an untitled note: each gap has its own
    // way of showing on the card.
    addDoc(QStringLiteral("prayer"), QString(), QStringLiteral("Lord, keep my Family"));
    addDoc(QStringLiteral("prayer"), QStringLiteral("Evening <b>thanks</b>"), QString());
    addDoc(QStringLiteral("meditation"), QString(), QStringLiteral("Stillness"));
    open(PrayerMeditationScreen::prayersTab);
    EXPECT_EQ(tabText(3), QStringLiteral("My prayers 2"));
    EXPECT_EQ(tabText(4), QStringLiteral("Meditation notes 1"));
    // Newest first; a title from elsewhere shows as written, an empty one as the kind's label.
    EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")), (QStringList{QStringLiteral("Evening <b>thanks</b>"), QStringLiteral("My prayer")}));
    // Left to detect the format itself, a QLabel would render <b>thanks</b> in bold instead of
    // showing the tags.
    for (QLabel* l : shown<QLabel>(QStringLiteral("prayerDocTitle")))
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // Two cards but one preview: a document without text gets no preview label.
    EXPECT_EQ(texts(QStringLiteral("prayerDocPreview")), QStringList{QStringLiteral("Lord, keep my Family")});
    // The documents were stored a moment ago, so the card shows today. value(0) gives an empty
    // string when no date is shown, which fails the comparison instead of crashing.
    EXPECT_EQ(texts(QStringLiteral("prayerDocDate")).value(0), PrayerMeditationScreen::_date(isoLocalNow()));
    screen->setCurrentTab(PrayerMeditationScreen::meditationTab);
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")), QStringList{QStringLiteral("Meditation note")});
}

TEST_F(PrayerScreen, TheQueryIsTrimmedAndLowerCasedAndKeepsFullCounts) {
    addDoc(QStringLiteral("prayer"), QStringLiteral("Morning"), QStringLiteral("keep my family safe"));
    addDoc(QStringLiteral("prayer"), QStringLiteral("Night"), QStringLiteral("rest"));
    open(PrayerMeditationScreen::prayersTab);
    type(QStringLiteral("FAMILY "));
    // "FAMILY " turns into "family", which is found in the body "keep my family safe" of the
    // document titled Morning.
    EXPECT_EQ(screen->_query, QStringLiteral("family"));
    EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")), QStringList{QStringLiteral("Morning")});
    // One card is left, yet the label still says 2: it counts the documents of the kind, not the
    // matches.
    EXPECT_EQ(tabText(3), QStringLiteral("My prayers 2"));
    type(QStringLiteral("night")); // the title counts too
    EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")), QStringList{QStringLiteral("Night")});
    type(QStringLiteral("nowhere"));
    EXPECT_TRUE(texts(QStringLiteral("prayerDocTitle")).isEmpty());
    EXPECT_EQ(shown<QLabel>(QStringLiteral("prayerDocsEmpty")).size(), 1);
    // Blanks trim down to an empty query, which means no search, so both cards return.
    type(QStringLiteral("   "));
    EXPECT_TRUE(screen->_query.isEmpty());
    EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")).size(), 2);
    // A search of 10,000 characters finds nothing and breaks nothing.
    type(QString(10000, QLatin1Char('x')));
    EXPECT_TRUE(texts(QStringLiteral("prayerDocTitle")).isEmpty());
}

TEST_F(PrayerScreen, NewOpensATitledDocumentAsAPanel) {
    setLang("ko");
    open(PrayerMeditationScreen::meditationTab);
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerDocNew")).value(0), Qt::LeftButton);
    // The document is made and opened after the click has returned, so the opener's record has to
    // be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    EXPECT_EQ(opened[0].kind, QStringLiteral("meditation"));
    EXPECT_EQ(opened[0].title, QStringLiteral("명상 · ") + ymd(QDate::currentDate()));
    EXPECT_TRUE(opened[0].id.startsWith(QStringLiteral("ag-")));
    EXPECT_TRUE(opened[0].deltaKo.isEmpty() && opened[0].deltaEn.isEmpty());
    EXPECT_TRUE(panels[0]);
    // Stored, and listed once the editor closed.
    QTRY_COMPARE_WITH_TIMEOUT(screen->_medDocs.size(), 1, 10000);
    // The listed document is the very one the editor was given, not a second one made on reload.
    EXPECT_EQ(screen->_medDocs[0].id, opened[0].id);
}

TEST_F(PrayerScreen, ANewIdNeverReplacesADocument) {
    const AgendaDoc older = addDoc(QStringLiteral("prayer"), QStringLiteral("Kept"), QStringLiteral("old words"));
    // An id is "ag-" followed by a number of microseconds; mid(3) cuts the prefix off, so
    // "ag-1700" would give 1700.
    const qint64 micros = older.id.mid(3).toLongLong();
    // Asks for an id starting at exactly the number already taken, the case in which an upsert
    // would overwrite the older document.
    const QString next = newAgendaDocId(micros);
    EXPECT_NE(next, older.id);
    EXPECT_GT(next.mid(3).toLongLong(), micros);
}

TEST_F(PrayerScreen, AFailedCreationSaysSoAndOpensNothing) {
    addDoc(QStringLiteral("prayer"), QStringLiteral("Kept"), QString());
    open(PrayerMeditationScreen::prayersTab);
    // Taken away only after open has loaded the list, so that the creation fails and not the
    // loading.
    setSessionDatabase(nullptr);
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerDocNew")).value(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(snackTexts().contains(QStringLiteral("The new document could not be made")), 10000);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")), QStringList{QStringLiteral("Kept")});
    // Given back by hand, since nothing in PrayerScreenFixture restores it.
    setSessionDatabase(db);
}

TEST_F(PrayerScreen, MovingToTheTrashAsksFirst) {
    const AgendaDoc d = addDoc(QStringLiteral("prayer"), QString(), QStringLiteral("words"));
    open(PrayerMeditationScreen::prayersTab);
    // First no, then yes, on the same document: the second round also shows that a refusal left
    // the card and its button usable.
    for (bool yes : {false, true}) {
        QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerDocTrash")).value(0), Qt::LeftButton);
        // The confirmation names the stored title, which is empty.
        EXPECT_TRUE(sureSays(QStringLiteral("Delete “”?")));
        answerSure(yes);
        if (!yes) {
            EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("prayer")).size(), 1);
            EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")).size(), 1);
        }
    }
    // The move runs on after the dialog has closed, so the empty list is waited for before the
    // repository is read.
    QTRY_VERIFY_WITH_TIMEOUT(texts(QStringLiteral("prayerDocTitle")).isEmpty(), 10000);
    EXPECT_TRUE(agendaDocRepository().byKind(QStringLiteral("prayer")).isEmpty());
    const QList<AgendaDoc> trash = agendaDocRepository().trashByKind(QStringLiteral("prayer"));
    ASSERT_EQ(trash.size(), 1);
    // The trash holds the same document under its old id, so it was moved and not copied.
    EXPECT_EQ(trash[0].id, d.id);
    EXPECT_EQ(tabText(3), QStringLiteral("My prayers 0"));
}

TEST_F(PrayerScreen, AFailedMoveToTheTrashSaysSoAndKeepsTheList) {
    addDoc(QStringLiteral("meditation"), QStringLiteral("Kept"), QString());
    open(PrayerMeditationScreen::meditationTab);
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerDocTrash")).value(0), Qt::LeftButton);
    // The confirmation is already open when the database goes, so it is the move after the yes
    // that fails.
    setSessionDatabase(nullptr);
    answerSure(true);
    QTRY_VERIFY_WITH_TIMEOUT(snackTexts().contains(QStringLiteral("It could not be moved to the trash")), 10000);
    EXPECT_EQ(texts(QStringLiteral("prayerDocTitle")), QStringList{QStringLiteral("Kept")});
    setSessionDatabase(db);
    // Read once the database is back: the failed move left the stored document in its kind, not
    // only its card on the screen.
    EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("meditation")).size(), 1);
}

TEST_F(PrayerScreen, ADocumentFromAnotherDeviceShowsAfterTheSyncApplies) {
    open(PrayerMeditationScreen::meditationTab);
    // As the sync writes it: an empty title and a body that is no JSON.
    db->sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?,?,?,?,?,?)"),
                   {QStringLiteral("ag-remote"), QStringLiteral("meditation"), QString(), QStringLiteral("plain {not json"),
                    QString(), isoLocalNow()});
    // The row was written past the repository, so the screen knows nothing of it until the sync
    // signal below makes it load again.
    EXPECT_TRUE(texts(QStringLiteral("prayerDocTitle")).isEmpty());
    SyncService::instance().bumpCalendarSync();
    QTRY_COMPARE_WITH_TIMEOUT(texts(QStringLiteral("prayerDocTitle")), QStringList{QStringLiteral("Meditation note")}, 10000);
    // A body that does not parse is shown as it stands, so the words are not lost from the card.
    EXPECT_EQ(texts(QStringLiteral("prayerDocPreview")), QStringList{QStringLiteral("plain {not json")});
}

TEST_F(PrayerScreen, DocumentCardsShowTheirTopicsAndTagsOpensThePicker) {
    const AgendaDoc d = addDoc(QStringLiteral("meditation"), QStringLiteral("Dawn"), QStringLiteral("quiet"));
    const QString topic = reflectTags().add(QStringLiteral("Patience")).id;
    // Topics hang on the kind's prefix plus the document's id, "med:" for a meditation note. Under
    // any other key the card would show no chip.
    reflectTags().setTags(QStringLiteral("med:") + d.id, {topic});
    open(PrayerMeditationScreen::meditationTab);
    const QList<ReflectTagChip*> chips = screen->tabContent()->findChildren<ReflectTagChip*>();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->tagId(), topic);
    QTest::mouseClick(shown<QPushButton>(QStringLiteral("prayerDocTags")).value(0), Qt::LeftButton);
    ReflectTagPicker* picker = nullptr;
    // The picker is looked for under the window, since it is not part of the tab's content.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = screen->window()->findChild<ReflectTagPicker*>()) != nullptr; }, 10000));
    // Giving the document a second topic there shows it on the card at once.
    const QString second = reflectTags().add(QStringLiteral("Joy")).id;
    reflectTags().setTags(QStringLiteral("med:") + d.id, {topic, second});
    // The topic is set in the store and not by a click in the picker, so the card has to follow
    // the change in the tags themselves.
    QTRY_COMPARE_WITH_TIMEOUT(screen->tabContent()->findChildren<ReflectTagChip*>().size(), 2, 10000);
}

TEST_F(PrayerScreen, TheHeaderNamesTheScreenAndOffersTheRecordsBackup) {
    open(PrayerMeditationScreen::prayersTab);
    auto* backup = screen->findChild<QToolButton*>(QStringLiteral("prayerBackup"));
    ASSERT_TRUE(backup);
    // The English wording rests on setLang("en") in the fixture's SetUp.
    EXPECT_EQ(backup->toolTip(), QStringLiteral("My Records backup · restore"));
    EXPECT_TRUE(screen->findChild<QToolButton*>(QStringLiteral("prayerBack")));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("prayerTitle"))->text(), QStringLiteral("My Prayers & Meditation"));
}

} // namespace
} // namespace zelvora::test
