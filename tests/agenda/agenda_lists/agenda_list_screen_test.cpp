/*
 * Drives AgendaListScreen inside the fixture's window and checks what its rows show and what is
 * stored. A test writes documents with put or plain SQL and minutes details through ms(), opens
 * the list for one kind, then acts by mouse, by key or by calling the screen directly. It compares
 * the ids shown, the screen's own state and the repository. Changes made behind the screen's back
 * need a reload through _load to show, while a changed minutes detail shows without one. Row
 * widgets appear and go through the event loop, so settle must run before shownRows is trusted to
 * match the list.
 */
#include "agenda_list_fixture.h"

#include "platform/preferences.h"
#include "services/backup/minutes_backup.h"
#include "ui/agenda/minutes_kit/new_minutes_dialog.h"
#include "ui/common/swipe_action_row.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace zelvora::test {
namespace {

class AgendaList : public AgendaListFixture {};

TEST_F(AgendaList, AnEmptyKindSaysSoAndAFolderOfFoldersShowsOnlyThem) {
    openList(u8("memo"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("agendaListEmpty"))->text(), l10n().tr(u8("wqmNoDocs")));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("agendaListEmpty"))->isVisible());
    nav->pop();

    // The fourth argument is the document id. A folder is itself a document whose id is "mwd:" and
    // its path, while put without an id gives "d-" and the title, as in "d-a".
    put(u8("writing_dir"), u8("Notes"), u8("2026-01-01T10:00:00.000"), u8("mwd:Notes"));
    openList(u8("writing"));
    EXPECT_TRUE(list->docs().isEmpty());
    EXPECT_EQ(list->_subDirs(), QStringList{u8("Notes")});
    EXPECT_NE(window->findChild<QWidget*>(u8("agendaFolderRow:Notes")), nullptr);
    EXPECT_FALSE(child<QWidget>(QStringLiteral("agendaListSelectAll"))->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("agendaListEmpty"))->isVisible());
}

// Open meetings come before completed ones, and within each group the latest time comes first.
// Last year's 15:00, 12:00 and 09:00 therefore stand above today's 09:00, which is completed.
TEST_F(AgendaList, MinutesAreOpenFirstThenByMeetingTimeAndReSortWithoutAReload) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString lastYear = QDate::currentDate().addYears(-1).toString(Qt::ISODate);
    put(u8("minutes"), u8("doneToday"), u8("2026-01-01T00:00:00.000"));
    put(u8("minutes"), u8("openLastYear"), u8("2026-01-02T00:00:00.000"));
    put(u8("minutes"), u8("openLater"), u8("2026-01-03T00:00:00.000"));
    // No meeting time: placed by its last save, which lies between the two open meetings.
    put(u8("minutes"), u8("noTime"), lastYear + u8("T12:00:00.000"));
    ms().set(u8("d-doneToday"), Json{{"at", (today + u8("T09:00:00")).toStdString()}, {"done", true}});
    ms().set(u8("d-openLastYear"), Json{{"at", (lastYear + u8("T09:00:00")).toStdString()}});
    ms().set(u8("d-openLater"), Json{{"at", (lastYear + u8("T15:00:00")).toStdString()}, {"done", "yes"}});
    openList(u8("minutes"));
    EXPECT_EQ(shownIds(), (QStringList{u8("d-openLater"), u8("d-noTime"), u8("d-openLastYear"), u8("d-doneToday")}))
        << "a \"done\" that is no boolean counts as open";

    // The spy is attached after the list has opened, so it counts only loads caused by the change
    // below.
    QSignalSpy reloads(list, &AgendaListScreen::loaded);
    Json entry = ms().of(u8("d-openLater"));
    entry["done"] = true;
    ms().set(u8("d-openLater"), entry);
    // Now completed, the 15:00 meeting of last year joins the completed group and falls below
    // today's 09:00, since that group too is ordered latest first.
    EXPECT_EQ(shownIds(), (QStringList{u8("d-noTime"), u8("d-openLastYear"), u8("d-doneToday"), u8("d-openLater")}));
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(AgendaList, TheMinutesLineShowsTheMeetingNumberAndTheCompletedBadge) {
    put(u8("minutes"), u8("a"), u8("2026-03-04T08:00:00.000"));
    put(u8("minutes"), u8("b"), u8("2026-03-05T08:00:00.000"));
    ms().set(u8("d-a"), Json{{"at", "2026-03-01T19:30:00"}, {"no", "T.E._182-LSA_03-2026-03-01"}, {"done", true}});
    // Neither value has the usual form: the time cannot be parsed and the number is an integer.
    // The line falls back to the day of the last save, without a clock time, and prints the 7 as
    // text.
    ms().set(u8("d-b"), Json{{"at", "not a time"}, {"no", 7}});
    openList(u8("minutes"));
    // Document a stands at index 1 because it is completed, and b, still open, at index 0.
    EXPECT_EQ(list->_minutesLine(list->all()[1]), u8("2026-03-01 19:30  \u00B7  T.E._182-LSA_03-2026-03-01"));
    EXPECT_EQ(list->_minutesLine(list->all()[0]), u8("2026-03-05  \u00B7  7"));
    auto* row = window->findChild<QWidget*>(u8("agendaDocRow:d-a"));
    ASSERT_NE(row, nullptr);
    auto* badge = row->findChild<QLabel*>(QStringLiteral("agendaRowDone"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), u8("Completed"));
    EXPECT_EQ(window->findChild<QWidget*>(u8("agendaDocRow:d-b"))->findChild<QLabel*>(QStringLiteral("agendaRowDone")), nullptr);
}

// The rows shown, top to bottom, by document id; rows put aside for deletion are not counted.
QList<SwipeActionRow*> shownRows(QWidget* window) {
    QList<SwipeActionRow*> out;
    // findChildren returns rows in child order, which need not be the order on screen. isHidden
    // looks at the row's own flag, so a row scrolled out of view still counts, while a new row
    // that has not been shown yet does not.
    for (SwipeActionRow* r : window->findChildren<SwipeActionRow*>())
        if (!r->isHidden() && r->objectName().startsWith(QStringLiteral("agendaSwipe:"))) out << r;
    // The sort reads y, which is only right once the layout has placed the rows, so a pending
    // layout is carried out first.
    if (!out.isEmpty()) out.first()->parentWidget()->layout()->activate();
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

// New rows show at the next turn of the event loop; rows put aside go at their deferred delete.
void settle() {
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletes waiting when called outside a running event loop, so
    // they are sent by hand. Without this a QPointer to a dropped row would still look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The prefix "agendaSwipe:" is 12 characters long, so "agendaSwipe:d-b" gives "d-b". Callers pass
// the result of shownRows, whose rows all carry that prefix.
QStringList rowIds(const QList<SwipeActionRow*>& rows) {
    QStringList out;
    for (SwipeActionRow* r : rows) out << r->objectName().mid(12);
    return out;
}

QString rowText(SwipeActionRow* row, const char* name) {
    const QLabel* l = row->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

TEST_F(AgendaList, AReloadRefillsOnlyTheRowsWhoseDocumentOrStateChanged) {
    // The letter sets the day: a is saved on 1 January and d on 4 January, so the list, newest
    // first, reads d, c, b, a.
    for (const char* t : {"a", "b", "c", "d"}) put(u8("memo"), u8(t), u8("2026-01-0") + QString::number(t[0] - 'a' + 1) + u8("T10:00:00.000"));
    openList(u8("memo"));
    ASSERT_EQ(rowIds(shownRows(window.get())), (QStringList{u8("d-d"), u8("d-c"), u8("d-b"), u8("d-a")}));
    // A QPointer turns null when its row is deleted. With plain pointers a new row made at a freed
    // address could pass for the old one.
    QHash<QString, QPointer<SwipeActionRow>> before;
    for (SwipeActionRow* r : shownRows(window.get())) before.insert(r->objectName().mid(12), r);

    // b saved (renamed) and d gone: b's row comes to the top showing its new title, a and c keep theirs.
    sql().exec(u8("UPDATE agenda_docs SET title = 'b2', updated_at = '2026-01-09T10:00:00.000' WHERE id = 'd-b'"));
    sql().exec(u8("DELETE FROM agenda_docs WHERE id = 'd-d'"));
    list->_load();
    settle();
    const QList<SwipeActionRow*> rows = shownRows(window.get());
    ASSERT_EQ(rowIds(rows), (QStringList{u8("d-b"), u8("d-c"), u8("d-a")}));
    // Same widget, new place: b's row is moved to the top and refilled, not replaced by another.
    EXPECT_EQ(rows[0], before.value(u8("d-b")).data()) << "the changed row is refilled";
    EXPECT_TRUE(before.value(u8("d-d")).isNull()) << "the gone row is deleted";
    EXPECT_EQ(rows[1], before.value(u8("d-c")).data());
    EXPECT_EQ(rows[2], before.value(u8("d-a")).data());
    EXPECT_EQ(rowText(rows[0], "agendaRowTitle"), u8("b2"));
    EXPECT_EQ(list->builtRows(), 3);

    // Selection mode changes what every row shows: all are remade, with the mark of the selected.
    list->longPressDoc(u8("d-a"));
    settle();
    const QList<SwipeActionRow*> selecting = shownRows(window.get());
    ASSERT_EQ(rowIds(selecting), (QStringList{u8("d-b"), u8("d-c"), u8("d-a")}));
    // Unlike the reload above, entering selection mode replaces the widgets, so pointers taken
    // before it are null by now.
    EXPECT_TRUE(before.value(u8("d-c")).isNull());
    EXPECT_EQ(rowText(selecting[2], "agendaRowLead"), u8("\u25C9"));
    EXPECT_EQ(rowText(selecting[0], "agendaRowLead"), u8("\u25CB"));
}

// What a row shows, part by part: every label and button with its text, tip, look and place.
QStringList rowParts(SwipeActionRow* row) {
    // Places and sizes go into the result, so the row's inner layout must be up to date before
    // they are read.
    if (QLayout* l = row->content()->layout()) l->activate();
    QStringList out;
    for (QWidget* w : row->findChildren<QWidget*>()) {
        QString part = QString::fromLatin1(w->metaObject()->className()) + u'|' + w->objectName();
        if (auto* l = qobject_cast<QLabel*>(w)) part += u'|' + l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) part += u'|' + b->text();
        // Measured from the row's own corner, so two rows at different heights in their lists can
        // still compare equal.
        const QRect at(w->mapTo(row, QPoint()), w->size());
        // isVisibleTo(row) asks whether the part would show if the row did, so the answer does not
        // depend on whether the list is covered by another screen.
        part += QStringLiteral("|%1|%2|%3|%4|%5|%6,%7 %8x%9")
                    .arg(w->toolTip(), w->styleSheet(), w->font().toString(), w->palette().color(QPalette::WindowText).name())
                    .arg(w->isVisibleTo(row) ? u8("shown") : u8("hidden"))
                    .arg(w->testAttribute(Qt::WA_TransparentForMouseEvents) ? u8("through") : u8("hit"))
                    .arg(at.x())
                    .arg(at.y())
                    .arg(at.width())
                    .arg(at.height());
        out << part;
    }
    // Sorted because a refilled row may have gained its parts in another order than a new one.
    // Only the set of parts counts here, and the place of each is already in its text.
    out.sort();
    return out;
}

// A reload whose saved document comes in at the top while the last shown row goes: that row is
// given the saved document and must show and act on it exactly as a row built new for it.
TEST_F(AgendaList, ARowRefilledForTheSavedDocumentShowsAndActsAsANewRow) {
    // What one test document holds: its title, its Korean and English bodies, and for minutes also
    // the completed flag and the number. An empty string stands for a part left out.
    struct Shape {
        const char* title;
        const char* ko;
        const char* en;
        bool done = false;
        const char* no = "";
    };
    // Which document is long-pressed before the reload: none, the one whose row is pushed out, or
    // the one that takes that row over.
    enum Select { none, leaving, incoming };
    struct Case {
        const char* what;
        const char* kind;
        const char* ui;
        Shape leaves;
        Shape comes;
        Select select = none;
    };
    const QString longKo = QString(u8("긴 본문의 한 줄이 이어집니다 ")).repeated(30);
    const QString longTitle = QString(u8("A long title that runs on ")).repeated(12);
    // The cases hold plain char pointers into these two strings, so the strings must be named
    // variables that live as long as the cases do.
    const std::string ko = longKo.toStdString(), title = longTitle.toStdString();
    const Case cases[] = {
        {"Korean with a preview, for an empty title without a body", "memo", "ko", {"회의 준비", ko.c_str(), ""}, {"", "", ""}},
        {"no body, for a long title with an English body", "memo", "en", {"", "", ""}, {title.c_str(), "", "english body"}},
        {"selected with a long preview, for one not selected with a short one", "memo", "en", {"a", ko.c_str(), ""}, {"b", "", "body"}, leaving},
        {"not selected, for one selected", "agenda", "en", {"a", "", ""}, {"b", "본문", ""}, incoming},
        {"a writing, for another", "writing", "ko", {"w", "본문", ""}, {"v", "", ""}},
        {"completed minutes, for open ones", "minutes", "en", {"m", "", "", true, "N-1"}, {"n", "본문", "", false, ""}},
        {"completed minutes, for other completed ones", "minutes", "ko", {"m", "", "", true, "N-1"}, {"n", "", "", true, "N-22"}},
    };
    // Wraps a text as a document body with one insert, or gives a null string for an empty text.
    // The text goes into the JSON unescaped, so it must hold no quote or backslash.
    const auto body = [](const char* text) { return *text ? u8("[{\"insert\":\"") + u8(text) + u8("\\n\"}]") : QString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        l10n().setLocaleByCode(u8(c.ui));
        // The cases reuse the same numbers for their ids, so what the previous case left behind is
        // removed first.
        sql().exec(u8("DELETE FROM agenda_docs"));
        const QString kind = u8(c.kind);
        // Number 7 becomes "mw:w07.qdelta" for a writing and "d-07" for other kinds. Two digits
        // are enough for the 30 documents.
        const auto idOf = [&](int i) {
            return kind == u8("writing") ? QStringLiteral("mw:w%1.qdelta").arg(i, 2, 10, QLatin1Char('0'))
                                         : QStringLiteral("d-%1").arg(i, 2, 10, QLatin1Char('0'));
        };
        // All have the shape of the row that goes; the oldest is saved with the shape of the one that comes.
        const auto write = [&](int i, const Shape& s, const QString& at) {
            // OR REPLACE lets the same lambda create the 30 documents and later save number 0
            // again under its old id.
            sql().exec(u8("INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                       {idOf(i), kind, u8(s.title), body(s.ko), body(s.en), at});
            if (kind == u8("minutes")) {
                // The meeting time follows the save time, cut to 19 characters to drop the
                // milliseconds: "2026-01-01T10:07:00.000" becomes "2026-01-01T10:07:00". Minutes
                // are ordered by it, so a later save also moves them up.
                Json entry{{"at", at.left(19).toStdString()}, {"done", s.done}};
                if (*s.no) entry["no"] = s.no;
                ms().set(idOf(i), entry);
            }
        };
        sql().transaction([&] {
            // The number is also the minute of the save, so number 29 is the newest and number 0
            // the oldest.
            for (int i = 0; i < 30; ++i)
                write(i, c.leaves, QStringLiteral("2026-01-01T10:%1:00.000").arg(i, 2, 10, QLatin1Char('0')));
        });
        openList(kind);
        settle();
        // The view has its height now: a reload builds as many rows as the next one will.
        list->_load();
        settle();
        const int built = list->builtRows();
        // The case needs the oldest document to have no row yet. If all 30 were built, it would
        // have a row of its own and would not need the one that goes.
        ASSERT_LT(built, 30);
        // Newest first, index n holds number 29 - n, so the last built row, at index built - 1,
        // holds number 30 - built. With 20 rows built, that is number 10 at index 19.
        const QString goes = idOf(30 - built);
        const QString comes = idOf(0);
        ASSERT_EQ(list->docs()[built - 1].id, goes);
        if (c.select == leaving) list->longPressDoc(goes);
        if (c.select == incoming) list->longPressDoc(comes);
        settle();
        // Taken only after the selection has settled, since entering selection mode remakes the
        // rows and an earlier pointer would be null.
        const QPointer<SwipeActionRow> going = list->findChild<SwipeActionRow*>(u8("agendaSwipe:") + goes);
        ASSERT_FALSE(going.isNull());

        // The new save time is a day after the others, so number 0 moves from the end of the list
        // to the top and the last built row falls out of the built range.
        write(0, c.comes, u8("2026-01-02T10:00:00.000"));
        list->_load();
        settle();
        const QList<SwipeActionRow*> rows = shownRows(list);
        ASSERT_EQ(rowIds(rows).value(0), comes);
        EXPECT_FALSE(rowIds(rows).contains(goes));
        ASSERT_EQ(rows[0], going.data()) << "the row that went shows the saved document";

        // The same list opened anew builds every row.
        const QStringList refilled = rowParts(rows[0]);
        const QImage refilledLook = rows[0]->grab().toImage();
        // openList points the fixture's list at the newly opened screen, so the first one is kept
        // here and put back after the comparison.
        AgendaListScreen* const first = list;
        openList(kind);
        // The second list starts with nothing selected. It needs the same long press, or its rows
        // would differ from the refilled one for that reason alone.
        if (c.select == leaving) list->longPressDoc(goes);
        if (c.select == incoming) list->longPressDoc(comes);
        settle();
        SwipeActionRow* fresh = shownRows(list).value(0);
        ASSERT_NE(fresh, nullptr);
        // Guards the comparison: with both pointers on one widget, the checks below would compare
        // a row with itself.
        ASSERT_NE(fresh, going.data());
        EXPECT_EQ(refilled, rowParts(fresh));
        // The picture also catches differences that rowParts does not list, such as something the
        // row paints itself.
        EXPECT_TRUE(refilledLook == fresh->grab().toImage()) << "drawn alike";
        nav->pop();
        settle();
        list = first;

        // Its tap and its actions are the saved document's.
        QTest::mouseClick(going->content(), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Outside selection mode a tap opens the document. The editor's id shows whether the click
        // handler was moved over to the saved document or still points at the one that went.
        if (c.select == none) {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AgendaEditorScreen*>(nav->top()) != nullptr, 5000);
            EXPECT_EQ(qobject_cast<AgendaEditorScreen*>(nav->top())->doc().id, comes);
            QTest::keyClick(nav->top(), Qt::Key_Escape);
            QTRY_COMPARE_WITH_TIMEOUT(nav->top(), static_cast<QWidget*>(list), 5000);
        } else {
            // With leaving, the incoming document was not selected, so the tap adds it. With
            // incoming, it was selected, so the tap takes it out.
            EXPECT_EQ(list->selected().contains(comes), c.select == leaving) << "the tap toggles the saved document";
        }
        nav->pop();
        settle();
    }
    // The cases end in Korean, while the texts other tests expect, such as "Completed", are
    // English.
    l10n().setLocaleByCode(u8("en"));
}

// A row held down when a save pushes it out is not given the saved document: its release would
// open that one.
TEST_F(AgendaList, ARowHeldDownIsNotGivenTheSavedDocument) {
    sql().transaction([&] {
        for (int i = 0; i < 30; ++i)
            put(u8("memo"), QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("2026-01-01T10:%1:00.000").arg(i, 2, 10, QLatin1Char('0')));
    });
    openList(u8("memo"));
    settle();
    list->_load();
    settle();
    const int built = list->builtRows();
    ASSERT_LT(built, 30);
    // The last built row is the one that a new document at the top pushes out, which makes it the
    // candidate for reuse.
    const QPointer<SwipeActionRow> held = list->findChild<SwipeActionRow*>(u8("agendaSwipe:") + list->docs()[built - 1].id);
    ASSERT_FALSE(held.isNull());
    // Pressed without a release, so the row is in the middle of a click when the reload comes.
    QTest::mousePress(held->content(), Qt::LeftButton);
    sql().exec(u8("UPDATE agenda_docs SET updated_at = '2026-01-02T10:00:00.000' WHERE id = 'd-m00'"));
    list->_load();
    ASSERT_EQ(list->docs()[0].id, u8("d-m00"));
    // Checked before settle, so the row may still exist. Being deleted or keeping another id are
    // both fine; only carrying the id of the saved document is not.
    EXPECT_TRUE(held.isNull() || held->objectName() != u8("agendaSwipe:d-m00"));
    // The release goes only to a row that still lives, as the reload may have deleted the held
    // one. Were it now the saved document's row, this would finish a click on it and open the
    // editor.
    if (held) QTest::mouseRelease(held->content(), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->top(), static_cast<QWidget*>(list));
}

// A reload reads the rows again with the texts of the list in hand; a reload that fails keeps
// that list, and the next one that reads shows the changes.
TEST_F(AgendaList, AFailedReloadKeepsTheListInHandAndTheNextReloadShowsTheChanges) {
    for (const char* t : {"a", "b", "c"}) put(u8("memo"), u8(t), u8("2026-01-0") + QString::number(t[0] - 'a' + 1) + u8("T10:00:00.000"));
    openList(u8("memo"));
    ASSERT_EQ(ids(list->docs()), (QStringList{u8("d-c"), u8("d-b"), u8("d-a")}));

    // A table of the same name without titles, in front of the documents.
    sql().exec(u8("CREATE TEMP TABLE agenda_docs (id TEXT, kind TEXT, updated_at TEXT)"));
    testing::internal::CaptureStdout(); // the failed load's log
    // SQLite looks up an unqualified table name among the temporary tables first. The load
    // therefore meets the table without a title column, and its query fails.
    list->_load();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ids(list->docs()), (QStringList{u8("d-c"), u8("d-b"), u8("d-a")}));
    EXPECT_EQ(ids(list->all()), ids(list->docs()));
    // put gave each document an id of "d-" and its title, so "d-c" must still carry the title "c".
    // This shows that the texts survived and not just the ids.
    for (const AgendaDocHead& d : list->docs()) EXPECT_EQ(d.title, d.id.mid(2)) << d.id.toStdString();

    // The temp prefix names the covering table, so the stored documents stay and are found again
    // under the plain name.
    sql().exec(u8("DROP TABLE temp.agenda_docs"));
    sql().exec(u8("UPDATE agenda_docs SET title = 'a2', updated_at = '2026-01-09T10:00:00.000' WHERE id = 'd-a'"));
    list->_load();
    settle();
    ASSERT_EQ(ids(list->docs()), (QStringList{u8("d-a"), u8("d-c"), u8("d-b")}));
    EXPECT_EQ(list->docs()[0].title, u8("a2"));
    // Only a was changed; c and b must come out of this reload with their title and save time
    // whole, although the load before it failed.
    EXPECT_EQ(list->docs()[1].title, u8("c"));
    EXPECT_EQ(list->docs()[2].updatedAtText, u8("2026-01-02T10:00:00.000"));
    EXPECT_EQ(rowText(shownRows(window.get())[0], "agendaRowTitle"), u8("a2"));
}

TEST_F(AgendaList, AMinutesDetailChangeRemakesItsRowWithoutAReload) {
    put(u8("minutes"), u8("a"), u8("2026-03-04T08:00:00.000"));
    put(u8("minutes"), u8("b"), u8("2026-03-05T08:00:00.000"));
    ms().set(u8("d-a"), Json{{"at", "2026-03-01T19:30:00"}, {"no", "N-1"}});
    openList(u8("minutes"));
    const QPointer<SwipeActionRow> b = window->findChild<SwipeActionRow*>(u8("agendaSwipe:d-b"));
    ASSERT_FALSE(b.isNull());
    // Both the number and the completed flag change, so the line gets another text and the row
    // needs a badge it did not have.
    ms().set(u8("d-a"), Json{{"at", "2026-03-01T19:30:00"}, {"no", "N-2"}, {"done", true}});
    settle();
    const QList<SwipeActionRow*> rows = shownRows(window.get());
    // The order is the same before and after: b has no meeting time and is placed by its save on 5
    // March, later than a's meeting on 1 March, and a is now completed as well.
    ASSERT_EQ(rowIds(rows), (QStringList{u8("d-b"), u8("d-a")}));
    EXPECT_EQ(rows[0], b.data()) << "an unchanged row is kept";
    EXPECT_EQ(rowText(rows[1], "agendaRowLine"), u8("2026-03-01 19:30  \u00B7  N-2"));
    EXPECT_EQ(rowText(rows[1], "agendaRowDone"), u8("Completed"));
    // In Qt a child added to a parent that is already visible stays hidden until it is shown, so
    // finding the badge and its text is not enough.
    EXPECT_TRUE(rows[1]->findChild<QLabel*>(QStringLiteral("agendaRowDone"))->isVisible()) << "the badge added to a shown row shows";
}

// A page of rows added at the end leaves the rows above where they are: laid out before the list
// had grown, they were squeezed and moved back for every new row shown.
TEST_F(AgendaList, RowsAlreadyShownStayPutWhileTheNextPageIsAdded) {
    sql().transaction([&] {
        for (int i = 0; i < 80; ++i)
            put(u8("memo"), QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("2026-01-01T10:00:00.000"));
    });
    window->resize(700, 640);
    openList(u8("memo"));
    settle();
    const QList<SwipeActionRow*> rows = shownRows(window.get());
    ASSERT_FALSE(rows.isEmpty());
    // Counts moves and resizes of the rows it watches and returns false, so the events still reach
    // them. When it goes out of scope Qt takes it off the rows, so it may die before they do.
    struct Moves : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Move || e->type() == QEvent::Resize) ++count;
            return false;
        }
    } moves;
    for (SwipeActionRow* r : rows) r->installEventFilter(&moves);
    // Read before scrolling; the pages added below are counted from here.
    const int built = list->builtRows();
    auto* bar = child<QScrollArea>(QStringLiteral("agendaListScroll"))->verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        // The maximum grows as rows are added, so each round reads it again and jumps to the new
        // end.
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_GE(list->builtRows(), built + 3 * AgendaListScreen::kRowPage);
    // Scrolling moves the widget that holds the rows. A row's own Move event concerns its place
    // inside that widget, so the expected count is zero even though the view has moved.
    EXPECT_EQ(moves.count, 0);
}

TEST_F(AgendaList, NewDocumentsAreTitledByKindAndDateAndWritingsGetAFreeIdInTheirFolder) {
    // Month and day in two digits each, so 7 April gives "0407".
    const QString mmdd = QDate::currentDate().toString(u8("MMdd"));
    openList(u8("memo"));
    click(QStringLiteral("agendaListAdd"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AgendaEditorScreen*>(nav->top()) != nullptr, 5000);
    EXPECT_EQ(qobject_cast<AgendaEditorScreen*>(nav->top())->doc().title, u8("Memo_") + mmdd);
    EXPECT_TRUE(qobject_cast<AgendaEditorScreen*>(nav->top())->doc().id.startsWith(u8("ag-")));
    nav->pop();
    QTRY_COMPARE_WITH_TIMEOUT(list->docs().size(), 1, 5000);
    nav->pop();

    put(u8("writing_dir"), u8("Notes"), u8("2026-01-01T10:00:00.000"), u8("mwd:Notes"));
    openList(u8("writing"));
    list->_goDir(u8("Notes"));
    // Both writings are made on the same day in the same folder. The first takes
    // "mw:Notes/0407.qdelta" on 7 April; that id is then in use, so the second becomes
    // "mw:Notes/0407 (2).qdelta". The title stays "0407" for both.
    for (const QString& expected : {u8("mw:Notes/") + mmdd + u8(".qdelta"), u8("mw:Notes/") + mmdd + u8(" (2).qdelta")}) {
        click(QStringLiteral("agendaListAdd"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AgendaEditorScreen*>(nav->top()) != nullptr, 5000);
        EXPECT_EQ(qobject_cast<AgendaEditorScreen*>(nav->top())->doc().id, expected);
        EXPECT_EQ(qobject_cast<AgendaEditorScreen*>(nav->top())->doc().title, mmdd);
        nav->pop();
        // The second round counts on the first writing being there, so the loop waits until the
        // list has it.
        QTRY_VERIFY_WITH_TIMEOUT(ids(list->docs()).contains(expected), 5000);
    }
}

TEST_F(AgendaList, NewMinutesStoreTheDialogsDetailsAndTheAuthor) {
    put(u8("minutes"), u8("old"), u8("2026-01-01T10:00:00.000"));
    openList(u8("minutes"));
    click(QStringLiteral("agendaListAdd"));
    NewMinutesDialog* d = nullptr;
    // The dialog appears some time after the click. The condition stores the pointer it finds, so
    // d is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (d = window->findChild<NewMinutesDialog*>()) != nullptr; }, 5000));
    window->findChild<QLineEdit*>(QStringLiteral("newMinutesAuthor"))->setText(u8("Kim"));
    d->setWhen(QDateTime(QDate(2026, 4, 2), QTime(19, 0)));
    // Read after the time is set, so it is the title the dialog holds at the moment it is
    // confirmed.
    const QString proposed = window->findChild<QLineEdit*>(QStringLiteral("newMinutesTitle"))->text();
    click(QStringLiteral("newMinutesConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AgendaEditorScreen*>(nav->top()) != nullptr, 5000);
    const AgendaDoc made = qobject_cast<AgendaEditorScreen*>(nav->top())->doc();
    EXPECT_EQ(made.title, u8("Minutes_") + proposed);
    const Json entry = ms().of(made.id);
    EXPECT_EQ(entry.value("author", ""), "Kim");
    // The first 16 characters reach to the minute; seconds and anything after them are left open.
    EXPECT_EQ(entry.value("at", "").substr(0, 16), "2026-04-02T19:00");
    // Only the presence of these keys is required; their values are not compared.
    for (const char* k : {"titleEn", "no", "inst"}) EXPECT_TRUE(entry.contains(k)) << k;
    // The author is also kept in the preferences, apart from the entry of this document.
    EXPECT_EQ(Preferences::instance().getString(u8("minutes_author")).value_or(QString()), u8("Kim"));
}

TEST_F(AgendaList, TheDailyMinutesBackupStartsWithTheMinutesList) {
    put(u8("minutes"), u8("m"), u8("2026-01-01T10:00:00.000"));
    // Two seconds of slack, so that a backup whose file time is kept more coarsely than the clock
    // still counts as made after the start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-2);
    // Reads the preference anew at each call, so it can be used in the waiting check below.
    const auto last = [] { return Preferences::instance().getString(MinutesBackup::kLastAutoKey); };
    openList(u8("memo"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(last()) << "only the minutes list backs up";
    nav->pop();
    openList(u8("minutes"));
    QTRY_VERIFY_WITH_TIMEOUT(last().has_value(), 10000);
    ASSERT_FALSE(MinutesBackup::list().isEmpty());
    // The newest entry must date from this test, so a backup left from before does not satisfy it.
    EXPECT_GE(MinutesBackup::list().first().modified, start);
}

TEST_F(AgendaList, RenameAddsTheKindPrefixAndABlankNameChangesNothing) {
    const AgendaDoc memo = put(u8("memo"), u8("Memo_Plan"), u8("2026-01-01T10:00:00.000"));
    openList(u8("memo"));
    // The cases run in order on one document, each starting from the title the last one left.
    // "Shopping" gets the prefix, "Memo_Trip" has it already and is not given a second one, the
    // blank keeps "Memo_Trip", and "  a/b  " is trimmed while its slash stays.
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {{"Shopping", "Memo_Shopping"}, {"Memo_Trip", "Memo_Trip"}, {"   ", "Memo_Trip"}, {"  a/b  ", "Memo_a/b"}};
    for (const Case& c : cases) {
        (void)list->_renameDoc(list->docs().first());
        answer(u8("agendaListRename"), u8(c.typed));
        QTRY_COMPARE_WITH_TIMEOUT(list->docs().first().title, u8(c.stored), 5000);
        EXPECT_EQ(list->docs().first().id, memo.id) << c.typed;
    }
    // The field starts with the stored title, not the shown one.
    (void)list->_renameDoc(list->docs().first());
    // The last case left "Memo_a/b", and the field must hold it with the prefix, so that
    // confirming it untouched would not alter the title.
    QDialog* d = dialog(u8("agendaListRename"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("agendaAskField"))->text(), u8("Memo_a/b"));
    d->reject();
}

TEST_F(AgendaList, SwipeDeleteOffersUndoThatPutsTheDocumentBackInItsPlace) {
    put(u8("agenda"), u8("a"), u8("2026-01-01T10:00:00.000"));
    put(u8("agenda"), u8("b"), u8("2026-01-02T10:00:00.000"));
    put(u8("agenda"), u8("c"), u8("2026-01-03T10:00:00.000"));
    openList(u8("agenda"));
    auto* row = window->findChild<SwipeActionRow*>(u8("agendaSwipe:d-b"));
    ASSERT_NE(row, nullptr);
    // One past the full-swipe limit, negative for the direction that deletes. This ends the swipe
    // as a strong fling would, without having to imitate the mouse moves.
    row->settle(-SwipeRowConstants::kFullSwipeFling - 1);
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), (QStringList{u8("d-c"), u8("d-a")}), 5000);
    ASSERT_NE(list->undoBar(), nullptr);
    EXPECT_EQ(list->undoBar()->message(), l10n().tr(u8("trashMovedToTrash")));
    EXPECT_EQ(list->undoBar()->duration(), std::chrono::microseconds(std::chrono::seconds(6)));
    pressUndo();
    // Document b returns between c and a because its save time of 2 January came back unchanged; a
    // restore that counted as a new save would put it on top.
    EXPECT_EQ(shownIds(), (QStringList{u8("d-c"), u8("d-b"), u8("d-a")}));
    EXPECT_TRUE(repo().trashByKind(u8("agenda")).isEmpty());
}

TEST_F(AgendaList, DeletingThreeSelectedAndUndoRestoresAllThree) {
    for (const char* t : {"a", "b", "c", "d"}) put(u8("memo"), u8(t), u8("2026-01-0") + QString::number(t[0] - 'a' + 1) + u8("T10:00:00.000"));
    openList(u8("memo"));
    list->longPressDoc(u8("d-c"));
    // After the long press the list is in selection mode, so this call adds the document instead
    // of opening it.
    list->tapDoc(u8("d-a"));
    list->tapDoc(u8("d-b"));
    // The selection keeps the order of the taps, which is not the order of the rows.
    EXPECT_EQ(list->selected(), (QStringList{u8("d-c"), u8("d-a"), u8("d-b")}));
    EXPECT_TRUE(child<QWidget>(QStringLiteral("agendaListDeleteSelected"))->isEnabled());
    click(QStringLiteral("agendaListDeleteSelected"));
    QDialog* d = dialog(u8("agendaListDeleteSelected"));
    ASSERT_NE(d, nullptr);
    bool saysThree = false;
    for (QLabel* l : d->findChildren<QLabel*>()) saysThree |= l->text() == u8("Move 3 documents to the trash?");
    EXPECT_TRUE(saysThree);
    // No text is passed, as this dialog has nothing to type; it is simply confirmed.
    answer(u8("agendaListDeleteSelected"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), QStringList{u8("d-d")}, 5000);
    EXPECT_FALSE(list->selecting());
    EXPECT_TRUE(list->selected().isEmpty());
    // All three are in the trash before the undo, so the empty trash at the end shows that they
    // were taken back out.
    EXPECT_EQ(ids(repo().trashByKind(u8("memo"))).size(), 3);
    pressUndo();
    EXPECT_EQ(shownIds(), (QStringList{u8("d-d"), u8("d-c"), u8("d-b"), u8("d-a")}));
    EXPECT_TRUE(repo().trashByKind(u8("memo")).isEmpty());
}

TEST_F(AgendaList, DeleteOneAsksFirstAndCancelKeepsTheDocument) {
    put(u8("memo"), u8("Memo_x"), u8("2026-01-01T10:00:00.000"));
    openList(u8("memo"));
    (void)list->_delete(list->docs().first());
    // The first round ends in a refusal, which must leave the document in the list. The second
    // round asks again and is confirmed.
    dialog(u8("agendaListDelete"))->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->docs().size(), 1);
    (void)list->_delete(list->docs().first());
    answer(u8("agendaListDelete"), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(list->docs().isEmpty(), 5000);
    EXPECT_EQ(repo().trashByKind(u8("memo")).size(), 1);
    EXPECT_NE(list->undoBar(), nullptr);
}

TEST_F(AgendaList, SelectAllTogglesAndTheLastDeselectionEndsSelectionMode) {
    for (const char* t : {"a", "b"}) put(u8("agenda"), u8(t), u8("2026-01-01T10:00:00.000"));
    openList(u8("agenda"));
    // One by one, then the toggle: everything is selected, so it ends the mode.
    list->longPressDoc(u8("d-a"));
    list->tapDoc(u8("d-b"));
    EXPECT_TRUE(window->findChild<SwipeActionRow*>(u8("agendaSwipe:d-a")) != nullptr);
    click(QStringLiteral("agendaListSelectAll"));
    EXPECT_FALSE(list->selecting());
    EXPECT_TRUE(list->selected().isEmpty());
    // The same button now starts from no selection, so it turns the mode on and takes in both
    // documents. Above, with both already selected, it turned the mode off.
    click(QStringLiteral("agendaListSelectAll"));
    EXPECT_TRUE(list->selecting());
    EXPECT_EQ(list->selected().size(), 2);
    list->tapDoc(u8("d-a"));
    // One document is still selected, so the mode goes on; it ends only with the tap that empties
    // the selection.
    EXPECT_TRUE(list->selecting());
    list->tapDoc(u8("d-b"));
    EXPECT_FALSE(list->selecting());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("agendaListDeleteSelected"))->isVisible());
}

TEST_F(AgendaList, SwipingIsOffInSelectionModeAndATapThereSelectsInsteadOfOpening) {
    put(u8("agenda"), u8("a"), u8("2026-01-01T10:00:00.000"));
    openList(u8("agenda"));
    list->longPressDoc(u8("d-a"));
    auto* row = window->findChild<SwipeActionRow*>(u8("agendaSwipe:d-a"));
    ASSERT_NE(row, nullptr);
    // The same fling that deletes a row in the swipe test. Here it must have no effect, because
    // the list is in selection mode.
    row->settle(-SwipeRowConstants::kFullSwipeFling - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->docs().size(), 1) << "no swipe delete while selecting";
    // Clicks the content widget of the row, so the row's own tap handling is tested and not just
    // tapDoc.
    QTest::mouseClick(row->content(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->top(), list);
    EXPECT_FALSE(list->selecting()) << "the tap took the only selected row out";
}

TEST_F(AgendaList, TheMoveSheetDisablesTheCurrentFolderAndMovesToTheTop) {
    put(u8("writing_dir"), u8("B"), u8("2026-01-01T10:00:00.000"), u8("mwd:B"));
    put(u8("writing_dir"), u8("a"), u8("2026-01-01T10:00:00.000"), u8("mwd:a"));
    put(u8("writing_dir"), u8("x"), u8("2026-01-01T10:00:00.000"), u8("mwd:B/x"));
    put(u8("writing"), u8("Essay"), u8("2026-01-02T10:00:00.000"), u8("mw:B/Essay.qdelta"));
    openList(u8("writing"));
    list->_goDir(u8("B"));
    ASSERT_EQ(shownIds(), QStringList{u8("mw:B/Essay.qdelta")});
    (void)list->_moveToFolder(list->docs().first());
    QTRY_VERIFY_WITH_TIMEOUT(sheet() != nullptr, 5000);
    QStringList order;
    // "agendaMoveTo:" has 13 characters, and the rest is the folder's path. The top level has an
    // empty path, which is why the expected order starts with an empty string.
    for (QPushButton* b : sheet()->findChildren<QPushButton*>())
        if (b->objectName().startsWith(u8("agendaMoveTo:"))) order << b->objectName().mid(13);
    EXPECT_EQ(order, (QStringList{QString(), u8("B"), u8("B/x"), u8("a")})) << "plain text order, case first";
    EXPECT_TRUE(inSheet<QPushButton>(u8("agendaMoveTo:"))->isEnabled());
    // Only the folder the document is in is disabled. Its subfolder B/x and the top remain
    // possible targets.
    EXPECT_FALSE(inSheet<QPushButton>(u8("agendaMoveTo:B"))->isEnabled());
    EXPECT_TRUE(inSheet<QPushButton>(u8("agendaMoveTo:B/x"))->isEnabled());
    QTest::mouseClick(inSheet<QPushButton>(u8("agendaMoveTo:")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(list->docs().isEmpty(), 5000);
    // A writing's folder is part of its id, so moving it to the top turns "mw:B/Essay.qdelta" into
    // "mw:Essay.qdelta". all() covers every folder, while docs() holds just the current one.
    EXPECT_TRUE(ids(list->all()).contains(u8("mw:Essay.qdelta")));
}

TEST_F(AgendaList, AFolderCountsWritingsAtAnyDepthAndBackGoesUpOneLevel) {
    put(u8("writing_dir"), u8("A"), u8("2026-01-01T10:00:00.000"), u8("mwd:A"));
    put(u8("writing_dir"), u8("b"), u8("2026-01-01T10:00:00.000"), u8("mwd:A/b"));
    put(u8("writing"), u8("one"), u8("2026-01-02T10:00:00.000"), u8("mw:A/one.qdelta"));
    put(u8("writing"), u8("two"), u8("2026-01-02T10:00:00.000"), u8("mw:A/b/two.qdelta"));
    // Its path starts with the letter A but lies in another folder, so a comparison without the
    // slash would count it and give 3 instead of 2.
    put(u8("writing"), u8("AB"), u8("2026-01-02T10:00:00.000"), u8("mw:AB/three.qdelta"));
    put(u8("writing"), u8("loose"), u8("2026-01-02T10:00:00.000"), u8("ag-1"));
    openList(u8("writing"));
    EXPECT_EQ(list->_countIn(u8("A")), 2) << "A/ only, not AB";
    // AB is not listed although a writing lies in it: it has no folder document of its own.
    EXPECT_EQ(list->_subDirs(), QStringList{u8("A")});
    EXPECT_EQ(shownIds(), QStringList{u8("ag-1")}) << "a writing without an mw: id is at the top";
    QTest::mouseClick(child<QAbstractButton>(u8("agendaFolderRow:A")), Qt::LeftButton);
    QCoreApplication::processEvents();
    list->_goDir(u8("A/b"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("agendaListTitle"))->text(), u8("b"));
    EXPECT_EQ(shownIds(), QStringList{u8("mw:A/b/two.qdelta")});
    // Escape and the back button do the same: from A/b to A, then to the top. Only at the top does
    // back leave the list, which takes the navigation depth from 1 to 0.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(list->dir(), u8("A"));
    click(QStringLiteral("agendaListBack"));
    EXPECT_EQ(list->dir(), QString());
    EXPECT_EQ(nav->depth(), 1);
    click(QStringLiteral("agendaListBack"));
    EXPECT_EQ(nav->depth(), 0);
}

TEST_F(AgendaList, NewFolderIsMadeInTheCurrentFolderAndABlankNameMakesNone) {
    openList(u8("writing"));
    // The folders expected after each name, building on the cases before. A slash would part the
    // path into two levels, so "a/b" becomes "a_b", and the second time, with that name taken,
    // "a_b (2)".
    struct Case {
        const char* typed;
        QStringList folders;
    } cases[] = {{"  ", {}}, {"a/b", {u8("a_b")}}, {"a/b", {u8("a_b"), u8("a_b (2)")}}};
    for (const Case& c : cases) {
        click(QStringLiteral("mw-newfolder"));
        answer(u8("agendaListNewFolder"), u8(c.typed));
        QTRY_COMPARE_WITH_TIMEOUT(list->_subDirs(), c.folders, 5000);
    }
    const QString longName(300, QLatin1Char('w'));
    click(QStringLiteral("mw-newfolder"));
    answer(u8("agendaListNewFolder"), longName);
    QTRY_COMPARE_WITH_TIMEOUT(list->_subDirs().size(), 3, 5000);
    // The long name sorts last because w comes after a, so last() is the new folder, and its 300
    // characters must have been cut to 80 at most.
    EXPECT_LE(list->_subDirs().last().size(), 80);
}

TEST_F(AgendaList, TheTrashDeletesForGoodAtOnceAndRestoresIntoTheListBehind) {
    put(u8("agenda"), u8("a"), u8("2026-01-01T10:00:00.000"));
    put(u8("agenda"), u8("b"), u8("2026-01-02T10:00:00.000"));
    // Removing through the repository puts a document in the trash, so the list opens empty while
    // the trash holds both.
    repo().remove(u8("d-a"));
    repo().remove(u8("d-b"));
    openList(u8("agenda"));
    EXPECT_TRUE(list->docs().isEmpty());
    click(QStringLiteral("agendaListTrash"));
    QTRY_VERIFY_WITH_TIMEOUT(inSheet(u8("agendaTrashRow:d-a")) != nullptr, 5000);
    QTest::mouseClick(inSheet(u8("agendaTrashRow:d-b"))->findChild<QAbstractButton*>(u8("agendaTrashPurge")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(inSheet(u8("agendaTrashRow:d-b")) == nullptr, 5000);
    // The purged document is gone from the trash as stored, not just from the sheet, and the other
    // one is untouched.
    EXPECT_EQ(ids(repo().trashByKind(u8("agenda"))), QStringList{u8("d-a")});
    QTest::mouseClick(inSheet(u8("agendaTrashRow:d-a"))->findChild<QAbstractButton*>(u8("agendaTrashRestore")), Qt::LeftButton);
    // Restoring the last document empties the trash, so the empty label tells that the sheet has
    // refreshed itself.
    QTRY_VERIFY_WITH_TIMEOUT(inSheet<QLabel>(u8("agendaTrashEmpty")) != nullptr, 5000);
    EXPECT_EQ(shownIds(), QStringList{u8("d-a")}) << "the list behind the sheet reloaded";
    EXPECT_NE(sheet(), nullptr) << "the sheet stays open";
    QTest::mouseClick(inSheet<QAbstractButton>(u8("agendaTrashSheetClose")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheet() == nullptr, 5000);
}

TEST_F(AgendaList, OpeningADocumentPushesTheEditorAndTheListReloadsWhenItCloses) {
    put(u8("memo"), u8("Memo_a"), u8("2026-01-01T10:00:00.000"));
    openList(u8("memo"));
    list->tapDoc(u8("d-Memo_a"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AgendaEditorScreen*>(nav->top()) != nullptr, 5000);
    // Written to the store while the editor covers the list, so the list can only come to hold two
    // documents by reading again.
    repo().upsert(AgendaDoc::make(u8("memo"), u8("Memo_b"), u8("d-b")));
    QSignalSpy reloads(list, &AgendaListScreen::loaded);
    QTest::keyClick(nav->top(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(reloads.count() >= 1, 5000);
    EXPECT_EQ(nav->top(), list);
    EXPECT_EQ(list->docs().size(), 2);
}

// The list holds no bodies: each row's document is read when the row is built, a page at a time.
TEST_F(AgendaList, RowsShowTheirBodysPreviewAlsoWhenBuiltOnScrollAndABodyChangedInPlaceRefillsItsRow) {
    const auto body = [](const QString& text) { return u8("[{\"insert\":\"") + text + u8("\\n\"}]"); };
    sql().transaction([&] {
        for (int i = 0; i < 60; ++i)
            sql().exec(u8("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'memo', ?, ?, ?, ?)"),
                       {QStringLiteral("d-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("t%1").arg(i),
                        i % 3 == 0 ? QString() : body(QStringLiteral("본문 %1").arg(i)), body(QStringLiteral("english %1").arg(i)),
                        QStringLiteral("2026-01-01T10:%1:00.000").arg(i, 2, 10, QLatin1Char('0'))});
    });
    window->resize(700, 640);
    openList(u8("memo"));
    settle();
    const auto expectPreviews = [&] {
        for (SwipeActionRow* r : shownRows(window.get())) {
            // "agendaSwipe:d-" is 14 characters long, so "agendaSwipe:d-07" leaves "07", read as
            // 7.
            const int i = r->objectName().mid(14).toInt();
            EXPECT_EQ(rowText(r, "agendaRowPreview"), i % 3 == 0 ? QStringLiteral("english %1").arg(i) : QStringLiteral("본문 %1").arg(i))
                << r->objectName().toStdString();
        }
    };
    const int first = list->builtRows();
    ASSERT_LT(first, 60);
    expectPreviews();
    auto* bar = child<QScrollArea>(QStringLiteral("agendaListScroll"))->verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        bar->setValue(bar->maximum());
        settle();
    }
    ASSERT_GT(list->builtRows(), first);
    // The same check again, now also over rows built during the scrolling, whose bodies were read
    // later than those of the first rows.
    expectPreviews();

    // Another writer changes a body and not the time: the reload reads it and refills that row alone.
    const QPointer<SwipeActionRow> top = shownRows(window.get()).value(0);
    const QPointer<SwipeActionRow> second = shownRows(window.get()).value(1);
    ASSERT_EQ(top->objectName(), u8("agendaSwipe:d-59"));
    // updated_at stays as it was, so the order does not change and a reload that compared only the
    // times would miss the new body.
    sql().exec(u8("UPDATE agenda_docs SET delta_ko = ? WHERE id = 'd-59'"), {body(u8("고친 본문"))});
    list->_load();
    settle();
    EXPECT_EQ(shownRows(window.get()).value(0), top.data());
    EXPECT_EQ(shownRows(window.get()).value(1), second.data());
    EXPECT_EQ(rowText(shownRows(window.get()).value(0), "agendaRowPreview"), u8("고친 본문"));
}

// What the list opens and renames is the document as stored at that moment, bodies and all.
TEST_F(AgendaList, OpeningAndRenamingUseTheStoredBodiesNotTheOnesOfTheLastLoad) {
    AgendaDoc memo = AgendaDoc::make(u8("memo"), u8("Memo_Plan"), u8("d-plan"));
    memo.deltaKo = u8("[{\"insert\":\"계획\\n\"}]");
    memo.deltaEn = u8("[{\"insert\":\"plan\\n\"}]");
    repo().upsert(memo);
    openList(u8("memo"));
    // Changed by another writer since the list loaded.
    sql().exec(u8("UPDATE agenda_docs SET delta_en = '[{\"insert\":\"later\\n\"}]' WHERE id = 'd-plan'"));

    (void)list->_renameDoc(list->docs().first());
    answer(u8("agendaListRename"), u8("Trip"));
    QTRY_COMPARE_WITH_TIMEOUT(list->docs().first().title, u8("Memo_Trip"), 5000);
    const std::optional<AgendaDoc> renamed = repo().byId(u8("d-plan"));
    ASSERT_TRUE(renamed.has_value());
    // The Korean body is as first saved, while the English one must be the text written after the
    // load. Saving the document from the list's older copy would bring "plan" back.
    EXPECT_EQ(renamed->deltaKo, memo.deltaKo);
    EXPECT_EQ(renamed->deltaEn, u8("[{\"insert\":\"later\\n\"}]"));

    // This time the Korean body is changed, so the check on opening does not depend on what the
    // rename has just read and stored.
    sql().exec(u8("UPDATE agenda_docs SET delta_ko = '[{\"insert\":\"새 계획\\n\"}]' WHERE id = 'd-plan'"));
    list->tapDoc(u8("d-plan"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AgendaEditorScreen*>(nav->top()) != nullptr, 5000);
    const AgendaDoc opened = qobject_cast<AgendaEditorScreen*>(nav->top())->doc();
    EXPECT_EQ(opened.title, u8("Memo_Trip"));
    EXPECT_EQ(opened.deltaKo, u8("[{\"insert\":\"새 계획\\n\"}]"));
    EXPECT_EQ(opened.deltaEn, u8("[{\"insert\":\"later\\n\"}]"));
    QTest::keyClick(nav->top(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(nav->top(), static_cast<QWidget*>(list), 5000);

    // A document gone meanwhile opens nothing and leaves the list.
    sql().exec(u8("DELETE FROM agenda_docs WHERE id = 'd-plan'"));
    list->tapDoc(u8("d-plan"));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->top(), static_cast<QWidget*>(list));
    // The tap finds no stored document, so nothing is opened, and the stale row leaves the list
    // without a call to _load here.
    EXPECT_TRUE(list->docs().isEmpty());
}

TEST_F(AgendaList, RowsAreBuiltInPagesAsTheListScrolls) {
    sql().transaction([&] {
        for (int i = 0; i < 150; ++i)
            put(u8("memo"), QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("2026-01-01T10:00:00.000"));
    });
    openList(u8("memo"));
    EXPECT_EQ(list->docs().size(), 150);
    EXPECT_GE(list->builtRows(), AgendaListScreen::kFirstRows);
    EXPECT_LT(list->builtRows(), 60) << "only what fills the view and a little more";
    const int first = list->builtRows();
    auto* scroll = child<QScrollArea>(QStringLiteral("agendaListScroll"));
    QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 0, 5000);
    // The number of rounds is limited, so a list that stops building fails the check below instead
    // of looping for ever. The 5 extra rounds leave room for a jump that adds less than a page.
    for (int round = 0; round < 150 / AgendaListScreen::kRowPage + 5 && list->builtRows() < 150; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(list->builtRows(), 150);
    // A reload keeps the rows scrolled to, so the view stays where it was.
    list->_load();
    // Compared directly after the reload, without turning the event loop, so the rows must have
    // been kept or built within _load itself.
    EXPECT_EQ(list->builtRows(), 150);
    EXPECT_GT(list->builtRows(), first);
}

// The texts a row draws are kept from one paint to the next; a row refilled with another body, or
// laid out at another width, draws what a row built afresh for it draws.
TEST_F(AgendaList, ARowDrawsItsTextAnewAfterARefillAndAtANewWidth) {
    const auto body = [](const QString& text) { return u8("[{\"insert\":\"") + text + u8("\\n\"}]"); };
    const QString first = u8("첫 본문은 두 줄에 걸쳐 접히도록 길게 씁니다. 회의 안건과 준비물과 연락할 사람들의 목록이 이어집니다. 끝까지");
    const QString second = u8("Another body, written long enough to wrap onto a second line and be cut there: the list, the plan, the end");
    sql().exec(u8("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES ('d-a', 'memo', 'a', ?, '', ?)"),
               {body(first), u8("2026-01-01T10:00:00.000")});
    window->resize(700, 640);
    openList(u8("memo"));
    settle();
    // Searches inside the given widget, because two lists showing the same document have rows of
    // the same name.
    const auto preview = [](QWidget* in) {
        auto* row = in->findChild<QWidget*>(u8("agendaDocRow:d-a"));
        return row ? row->findChild<QLabel*>(QStringLiteral("agendaRowPreview")) : nullptr;
    };
    // The same document in a list of its own, in a window of the same size.
    const auto fresh = [&](const QSize& size) {
        auto other = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(other.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The layout makes the list a child of this window, so it is deleted together with the
        // unique_ptr that is returned.
        column->addWidget(new AgendaListScreen(u8("memo")));
        other->resize(size);
        other->show();
        settle();
        return other;
    };
    QLabel* shown = preview(window.get());
    ASSERT_NE(shown, nullptr);
    const QImage before = shown->grab().toImage();

    sql().exec(u8("UPDATE agenda_docs SET delta_ko = ? WHERE id = 'd-a'"), {body(second)});
    list->_load();
    settle();
    ASSERT_EQ(preview(window.get()), shown) << "the row is refilled, not built again";
    ASSERT_EQ(shown->text(), second);
    const QImage refilled = shown->grab().toImage();
    // The two bodies must look different, or a label still drawing its old text could not be told
    // from a refilled one.
    EXPECT_FALSE(refilled == before);
    {
        // The braces end the life of this second window before the first is resized and a new one
        // is opened for the narrow width.
        const auto other = fresh(window->size());
        QLabel* built = preview(other.get());
        ASSERT_NE(built, nullptr);
        // Pictures of different sizes cannot be equal, so a difference in layout is reported here
        // and not as wrongly drawn text.
        ASSERT_EQ(built->size(), shown->size());
        EXPECT_TRUE(refilled == built->grab().toImage()) << "a refilled row draws the new body";
    }

    window->resize(430, 640);
    settle();
    // Nothing was reloaded after the resize, so the text is the same and only the width differs. A
    // text kept from the wider paint would show up in this picture.
    const QImage narrow = shown->grab().toImage();
    const auto other = fresh(window->size());
    QLabel* built = preview(other.get());
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->size(), shown->size());
    EXPECT_TRUE(narrow == built->grab().toImage()) << "a narrower row wraps and cuts its text at its new width";
}

// A step of the wheel builds the rows that come into the view's lead, a few at a time; the view
// never runs past the rows built.
TEST_F(AgendaList, EachScrollStepBuildsFewRowsAndTheViewNeverPassesTheBuiltRows) {
    sql().transaction([&] {
        // Bodies alternate with empty ones, so rows with and without a preview come into view by
        // turns.
        for (int i = 0; i < 150; ++i)
            sql().exec(u8("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, 'memo', ?, ?, '', ?)"),
                       {QStringLiteral("d-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("t%1").arg(i),
                        i % 2 ? u8("[{\"insert\":\"본문\\n\"}]") : QString(), u8("2026-01-01T10:00:00.000")});
    });
    window->resize(700, 640);
    openList(u8("memo"));
    settle();
    auto* scroll = child<QScrollArea>(QStringLiteral("agendaListScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 5000);
    int steps = 0;
    // At most 400 steps, so a list that stops building ends the loop and fails the final count.
    while (list->builtRows() < 150 && steps < 400) {
        const int built = list->builtRows();
        bar->setValue(bar->value() + 120);
        settle();
        ++steps;
        // One step of 120 pixels must add fewer rows than a whole page, so the work is spread over
        // the scrolling.
        EXPECT_LT(list->builtRows() - built, AgendaListScreen::kRowPage) << "step " << steps;
        // With all rows built there is nothing more to come, so the check on the lower edge no
        // longer applies.
        if (list->builtRows() == 150) break;
        const QList<SwipeActionRow*> rows = shownRows(window.get());
        ASSERT_FALSE(rows.isEmpty());
        // Rows are measured in the scrolled widget, and the bar's value is the top of the view in
        // it. With a value of 240 and a viewport 600 high, the last built row must reach down to
        // at least 840, or blank space would show.
        EXPECT_GE(rows.last()->geometry().bottom(), bar->value() + scroll->viewport()->height()) << "step " << steps;
    }
    EXPECT_EQ(list->builtRows(), 150);
}

} // namespace
} // namespace zelvora::test
