/*
 * Tests the box that shows a paragraph's revision proposal and lets the user accept, edit, reject
 * or put it off. The tests write proposal rows straight into the database and reload the overlay,
 * which is where the box gets its row from. They then build a box, press its buttons by object
 * name and compare the row's status, the user's own text and what is drawn. Actions end
 * asynchronously, so the helpers wait for the box's signal or for its text. The last tests look at
 * the pixels of the painted head line and button.
 */
#include "analysis/analysis/analysis_fixture.h"

#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/revision_overlay.h"
#include "services/library/bilingual_text.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/held_pool.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/sr_rev_box.h"
#include "ui/research/sr_rev_parts.h"
#include "ui/reader/suggestions/suggestion_chips.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// Milliseconds; the longest a wait may take before the test fails.
constexpr int kBoxWait = 20000;
// A summary line, then a mark and a JSON list with a single change: 빛 becomes 광명.
const QString kItems = QStringLiteral("요약\n\u27E6R\u27E7[{\"type\":3,\"old\":\"빛\",\"new\":\"광명\",\"reason\":\"용어\"}]");

// Holds one host widget that all boxes are put into, and counts how often a box reports a change.
class RevBox : public AnalysisFixture {
  protected:
    // The snack bar host has to be there before a box is used, because a refused decision shows
    // its message in it. The stretch stays the last item of the layout, and boxes go in above it.
    void SetUp() override {
        AnalysisFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(560, 420);
        SnackBarHost::install(host.get());
        (new QVBoxLayout(host.get()))->addStretch();
        host->show();
    }
    // The owner lookup is process-wide and must not reach the next test. The boxes go with the
    // host before the overlay reloads, so none of them reacts to it, and the reload is awaited
    // while the base's database is still there.
    void TearDown() override {
        ParagraphSuggestionStore::setForeignOwnerLookup({});
        host.reset();
        awaitTask(revisionOverlay().reload(), kBoxWait);
        AnalysisFixture::TearDown();
    }

    // Needed after each direct change to the table: the overlay shows the rows it loaded last, and
    // writing SQL does not tell it anything.
    void reload() { awaitTask(revisionOverlay().reload(), kBoxWait); }

    // Builds a box above the stretch and returns it once it has read its text. The host is its
    // parent, so a box that a test does not delete goes with the host.
    SrRevBox* box(qint64 pid) {
        auto* b = new SrRevBox(pid, 16, [this] { ++changes; }, host.get());
        static_cast<QVBoxLayout*>(host->layout())->insertWidget(host->layout()->count() - 1, b);
        // The text to wait for is the user's own one, or the library's Korean body when the user's
        // is empty or only blanks.
        const QString want = ParagraphExtrasService::instance().userNoteOf(pid).trimmed().isEmpty()
                                 ? db->sql().scalar(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {pid}).toString()
                                 : ParagraphExtrasService::instance().userNoteOf(pid);
        // The lambda is required here: the macro contains a plain return, which would not compile
        // in a function that returns a pointer.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(b->current() == want, kBoxWait); }();
        return b;
    }

    // Gives null when the box has no such button at the moment. Look it up again after an action,
    // since the box may have been redrawn with other buttons.
    static QPushButton* button(SrRevBox* b, const char* id) {
        return b->findChild<QPushButton*>(QString::fromLatin1(id));
    }
    // Presses a button and waits until its action has ended.
    static void press(SrRevBox* b, const char* id) {
        // The spy exists before the click, so an action that ends during the click is counted as
        // well. Its wait() only notices later signals, which is why the count is looked at first.
        QSignalSpy ended(b, &SrRevBox::actionEnded);
        QPushButton* p = button(b, id);
        ASSERT_TRUE(p) << id;
        // A click on a disabled button does nothing in Qt, so without this check the failure would
        // only show as a timeout.
        ASSERT_TRUE(p->isEnabled()) << id;
        p->click();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kBoxWait)) << id;
    }
    static QStringList buttonIds(SrRevBox* b) {
        QStringList out;
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->objectName().startsWith(u"srRev")) out << p->objectName();
        // Sorted by name, so callers compare against an alphabetical list and the position on
        // screen plays no part.
        out.sort();
        return out;
    }
    // An empty string stands for a box that shows no text at all.
    static QString shownText(SrRevBox* b) {
        auto* label = b->findChild<QLabel*>(QStringLiteral("srRevText"));
        return label ? label->text() : QString();
    }
    // Pending layout and paint work is done first, so that the picture shows the box as it is now.
    void shot(const QString& name) {
        QApplication::processEvents();
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        ASSERT_TRUE(host->grab().toImage().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    std::unique_ptr<QWidget> host;
    // Raised by the callback given to each box that box() builds; a test object starts it at 0.
    int changes = 0;
};

TEST_F(RevBox, OnlyAnOpenOrAcceptedRowGetsABox) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, const char*>> rows; // (sid, status)
        std::optional<const char*> shown;
    };
    // An open row wins over an accepted one even though it is not the first in the list. Of
    // several accepted rows the later one wins, and rows of other statuses get no box.
    const Case cases[] = {
        {"no rows", {}, std::nullopt},
        {"only rejected, kept and reverted", {{"r", "rejected"}, {"k", "kept"}, {"v", "reverted"}}, std::nullopt},
        {"open before accepted", {{"a", "accepted"}, {"o", "open"}}, "o"},
        {"the latest accepted", {{"a1", "accepted"}, {"a2", "accepted"}, {"r", "rejected"}}, "a2"},
    };
    for (const Case& c : cases) {
        db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
        int n = 0;
        // The counter gives each row its own dates, 2025-01-01, 2025-01-02 and so on, with the
        // decision a month later. The zero is part of the text, so a case must stay below ten
        // rows.
        for (const auto& [sid, status] : c.rows) {
            addRow(p1, QString::fromLatin1(sid), QString::fromLatin1(status), QStringLiteral("광명이 비친다."),
                   QStringLiteral("2025-01-0%1").arg(++n), kItems);
            db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = ? WHERE sid = ?"),
                           {QStringLiteral("2025-02-0%1").arg(n), QString::fromLatin1(sid)});
        }
        reload();
        const std::optional<RevRow> row = srRevShown(p1);
        EXPECT_EQ(row ? std::optional<QString>(row->sid) : std::nullopt,
                  c.shown ? std::optional<QString>(QString::fromLatin1(*c.shown)) : std::nullopt)
            << c.name;
        SrRevBox* b = box(p1);
        // A box without a row takes no height and has no buttons; with a row at least one of the
        // two must differ.
        EXPECT_EQ(b->height() == 0 && buttonIds(b).isEmpty(), !c.shown) << c.name;
        // Otherwise it would stay in the layout and follow the reloads of the next case.
        delete b;
    }
    // The overlay's own choice would have shown a decided row of another status.
    db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
    addRow(p1, QStringLiteral("r"), QStringLiteral("rejected"), QStringLiteral("가"), QStringLiteral("2025-01-01"), kItems);
    reload();
    // The overlay still finds the rejected row worth showing, so the box cannot simply use the
    // overlay's choice.
    EXPECT_TRUE(revisionOverlay().shownOf(p1));
    EXPECT_FALSE(srRevShown(p1));
}

TEST_F(RevBox, ABaseChangedOnlyInWhiteSpaceIsNotChanged) {
    struct Case {
        const char* name;
        QString base;
        bool changed;
    };
    // The paragraph's text is 빛이 비친다. in every case; only the base stored with the proposal
    // differs. An empty base has nothing to compare and counts as unchanged.
    const Case cases[] = {
        {"same", QStringLiteral("빛이 비친다."), false},
        {"runs of blanks, line breaks, ends", QStringLiteral("  빛이 \n\t 비친다.  "), false},
        {"empty base", QString(), false},
        {"other words", QStringLiteral("빛이 비쳤다."), true},
    };
    for (const Case& c : cases) {
        db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
        addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"),
               kItems, c.base);
        reload();
        SrRevBox* b = box(p1);
        EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("srRevBaseChanged")) != nullptr, c.changed) << c.name;
        // A proposal made for another text must not be accepted as it stands, so the notice and
        // the disabled button go together.
        EXPECT_EQ(button(b, "srRevAccept")->isEnabled(), !c.changed) << c.name;
        // If only blanks differ, the reference is the current text and not the stored base with
        // its odd spacing. If words differ, it is the base that the proposal was written against.
        EXPECT_EQ(b->reference(), c.changed ? c.base : QStringLiteral("빛이 비친다.")) << c.name;
        if (c.changed) shot(QStringLiteral("sr_rev_box_base_changed"));
        delete b;
    }
}

TEST_F(RevBox, ABoxWhoseTextIsReadAtOnceIsDrawnOnce) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"),
           kItems, QStringLiteral("빛이 비친다."));
    reload();
    // Clears deletions left over from before, so that the count below can only change through this
    // box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Built directly, not through box(), whose wait may run the event loop and could carry out the
    // very deletions this test looks for.
    auto* b = new SrRevBox(p1, 16, {}, host.get());
    ASSERT_EQ(b->current(), QStringLiteral("빛이 비친다."));
    // Counted before the deferred deletions run. A widget that was drawn and dropped would be in
    // this number and gone from the next one.
    const qsizetype made = QApplication::allWidgets().size();
    // A body drawn before the read and thrown away would still wait here to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::allWidgets().size(), made);
    EXPECT_EQ(b->findChildren<QLabel*>(QStringLiteral("srRevText")).size(), 1);
    EXPECT_EQ(b->reference(), QStringLiteral("빛이 비친다."));
    EXPECT_TRUE(button(b, "srRevAccept")->isEnabled());
    delete b;
}

TEST_F(RevBox, AcceptShowsTheRowAcceptedAndUndoReopensIt) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"),
           kItems, QStringLiteral("빛이 비친다."));
    reload();
    SrRevBox* b = box(p1);
    // An open proposal offers four choices, in the alphabetical order that buttonIds() gives.
    EXPECT_EQ(buttonIds(b), QStringList({QStringLiteral("srRevAccept"), QStringLiteral("srRevEditAccept"),
                                         QStringLiteral("srRevLater"), QStringLiteral("srRevReject")}));
    // The closing tag right after the word shows that exactly 광명이, the word the base does not
    // have, is marked.
    EXPECT_TRUE(shownText(b).contains(QStringLiteral(">광명이</span>")));
    shot(QStringLiteral("sr_rev_box_open"));

    // Accepting writes the proposal as the user's own text, sets the row's status and reports one
    // change. The three are checked one after the other.
    press(b, "srRevAccept");
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("광명이 비친다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(b->busy());
    EXPECT_EQ(b->current(), QStringLiteral("광명이 비친다."));
    // Against the row's base, the accepted change stays marked.
    EXPECT_EQ(b->reference(), QStringLiteral("빛이 비친다."));
    EXPECT_TRUE(shownText(b).contains(QStringLiteral(">광명이</span>")));
    // Once accepted, undo is all that is offered, so the same row cannot be accepted or rejected
    // twice.
    EXPECT_EQ(buttonIds(b), QStringList({QStringLiteral("srRevUndo")}));
    shot(QStringLiteral("sr_rev_box_accepted_undo"));

    press(b, "srRevUndo");
    // Undo brings back both sides, the row's status and the paragraph's text, and counts as a
    // change of its own.
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    EXPECT_EQ(b->current(), QStringLiteral("빛이 비친다."));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(button(b, "srRevAccept"));
}

TEST_F(RevBox, LaterHidesOnlyThisBoxAndTheProposalStaysOpen) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"), kItems,
               QStringLiteral("빛이 비친다."));
    reload();
    SrRevBox* b = box(p1);
    // Clicked directly because the box has to be hidden as soon as the click returns, with nothing
    // to wait for.
    button(b, "srRevLater")->click();
    EXPECT_TRUE(b->hidden());
    EXPECT_EQ(b->height(), 0);
    EXPECT_TRUE(buttonIds(b).isEmpty());
    // An overlay notification does not bring it back.
    reload();
    QApplication::processEvents();
    EXPECT_TRUE(buttonIds(b).isEmpty());
    // Putting it off writes nothing: the row stays open and no change is reported. The choice
    // lives in this box object only, so the new box below offers the proposal again.
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    EXPECT_EQ(changes, 0);
    SrRevBox* again = box(p1);
    EXPECT_TRUE(button(again, "srRevAccept"));
}

TEST_F(RevBox, TheEditFieldMarksWhatTheTextAddsAtEveryKeystroke) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"), kItems,
               QStringLiteral("빛이 비친다."));
    reload();
    SrRevBox* b = box(p1);
    // The field opens with the proposed text, not with the current one.
    button(b, "srRevEditAccept")->click();
    ASSERT_TRUE(b->editing());
    QTextEdit* field = b->editField();
    RevBlueController* ctl = b->editController();
    ASSERT_TRUE(field && ctl);
    EXPECT_EQ(ctl->reference(), QStringLiteral("빛이 비친다."));
    using Marks = QList<std::pair<int, int>>;
    // Pairs of start and length. 광명이 takes positions 0 to 2 and is not in the reference; 비친다. is,
    // so it has no mark.
    EXPECT_EQ(ctl->marks(), (Marks{{0, 3}}));

    struct Step {
        const char* name;
        std::function<void()> act;
        Marks marks;
    };
    // The steps build on each other's text and must stay in this order.
    const Step steps[] = {
        {"a word typed at the end is marked at once",
         [&] {
             // The text is 8 characters long, so the space lands at 8 and the two syllables at 9
             // and 10. The added space belongs to the mark, which gives {8, 3}.
             field->moveCursor(QTextCursor::End);
             QTest::keyClick(field, Qt::Key_Space);
             // A Korean syllable has no key code of its own, so each one is sent as the text of an
             // unknown key.
             for (const QString& syllable : {QStringLiteral("환"), QStringLiteral("히")})
                 QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, syllable, Qt::NoModifier);
         },
         {{0, 3}, {8, 3}}},
        {"deleting a reference word leaves no mark",
         [&] {
             field->setPlainText(QStringLiteral("광명이 환히"));
             // Setting the text puts the cursor back at the start, while the commit two steps
             // later has to land at the end.
             field->moveCursor(QTextCursor::End);
         },
         {{0, 3}, {4, 2}}},
        {"while composing, no marks",
         [&] {
             // Text that is still being composed is not yet part of the document, so the positions
             // of marks would not fit what is on screen.
             QInputMethodEvent pre(QStringLiteral("ㄱ"), {});
             QApplication::sendEvent(field, &pre);
         },
         {}},
        {"the commit brings the marks back",
         [&] {
             // A commit without new composing text ends the composition. 가 joins 환히, and the
             // second mark grows from {4, 2} to {4, 3}.
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("가"));
             QApplication::sendEvent(field, &commit);
         },
         {{0, 3}, {4, 3}}},
    };
    for (const Step& s : steps) {
        s.act();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ctl->marks() == s.marks, kBoxWait); }();
        // Repeats the awaited condition so that a failure prints both lists and the name of the
        // step.
        EXPECT_EQ(ctl->marks(), s.marks) << s.name;
        // Only the composing step expects no marks, so an empty list doubles as the expected
        // composing state.
        EXPECT_EQ(ctl->composing(), s.marks.isEmpty()) << s.name;
        EXPECT_EQ(field->extraSelections().size(), s.marks.size()) << s.name;
    }
    shot(QStringLiteral("sr_rev_box_editing"));

    // An overlay notification redraws the box; the typed text stays.
    reload();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(b->editField() == field, kBoxWait); }();
    // All that was typed must survive, including the syllable that came in through the input
    // method.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("광명이 환히가"));

    // Watches the field, because saving ends the editing and the plain pointer may dangle
    // afterwards.
    const QPointer<QTextEdit> used = field;
    press(b, "srRevSaveAccept");
    EXPECT_FALSE(b->editing());
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("광명이 환히가"));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    // The field is not left over as a window of its own, which nothing would delete.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !used; }, kBoxWait));
}

TEST_F(RevBox, ASecondPressWaitsForTheFirstAction) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"), kItems,
               QStringLiteral("빛이 비친다."));
    reload();
    SrRevBox* b = box(p1);
    QSignalSpy ended(b, &SrRevBox::actionEnded);
    // The accept's own reload is what it waits for; with every worker held it cannot end
    // before the other presses.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!revisionOverlay().loading(), kBoxWait); }();
    // From here no worker takes up new work, so the action cannot end until release() is called.
    // No load may be running at this point, hence the wait before it.
    HeldPool held;
    // Not press(), which would wait for an end that cannot come while the workers are held.
    button(b, "srRevAccept")->click();
    ASSERT_TRUE(b->busy());
    // The other choices stay visible but disabled while the first action runs. The clicks on them
    // must have no effect, neither now nor after the release.
    for (const char* id : {"srRevReject", "srRevEditAccept", "srRevLater"}) {
        QPushButton* p = button(b, id);
        ASSERT_TRUE(p) << id;
        EXPECT_FALSE(p->isEnabled()) << id;
        p->click();
    }
    held.release();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kBoxWait));
    // Exactly one end and, below, one change: none of the three later clicks was queued up behind
    // the accept.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    EXPECT_FALSE(b->hidden());
    EXPECT_EQ(changes, 1);
}

TEST_F(RevBox, AFailedDecisionSaysWhyAndLeavesTheOverlayAsItWas) {
    struct Case {
        const char* name;
        const char* button;
    };
    for (const Case& c : {Case{"accept", "srRevAccept"}, Case{"reject", "srRevReject"}}) {
        db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
        addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"), kItems,
               QStringLiteral("빛이 비친다."));
        reload();
        SrRevBox* b = box(p1);
        // Set after the box is built: from now on each paragraph is said to have another owner,
        // which makes the decision fail.
        ParagraphSuggestionStore::setForeignOwnerLookup(
            [](AppDatabase&, qint64) -> std::optional<QString> { return QStringLiteral("Mina"); });
        // Created after the reload above, so it counts only what the refused decision sets off.
        QSignalSpy overlay(&revisionOverlay(), &RevisionOverlay::changed);
        press(b, c.button);
        ParagraphSuggestionStore::setForeignOwnerLookup({});
        EXPECT_FALSE(b->busy()) << c.name;
        // A refusal must not even reload the overlay; the row, the box and the change count all
        // stay as they were.
        EXPECT_EQ(overlay.count(), 0) << c.name;
        EXPECT_EQ(changes, 0) << c.name;
        EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open")) << c.name;
        SnackBarHost* snacks = SnackBarHost::of(b);
        ASSERT_TRUE(snacks && snacks->current()) << c.name;
        QString refused;
        ParagraphSuggestionStore::setForeignOwnerLookup(
            [](AppDatabase&, qint64) -> std::optional<QString> { return QStringLiteral("Mina"); });
        // Gets the expected message by running the same check directly, so the test does not
        // repeat its wording.
        try {
            ParagraphSuggestionStore::checkOwnDecision(*db, p1);
        } catch (const std::exception& e) {
            refused = QString::fromUtf8(e.what());
        }
        ParagraphSuggestionStore::setForeignOwnerLookup({});
        // Without this, a check that no longer throws would leave an empty text to compare
        // against.
        EXPECT_FALSE(refused.isEmpty());
        EXPECT_EQ(snacks->current()->message(), refused) << c.name;
        // The box is ready for another try once the refusal has been shown.
        EXPECT_TRUE(button(b, c.button)->isEnabled()) << c.name;
        delete b;
        // The next case must find a message of its own, not the one left by this case.
        delete snacks->current();
    }
}

TEST_F(RevBox, AVanishedRowLeavesNoBoxAndNoCrash) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"), kItems,
               QStringLiteral("빛이 비친다."));
    reload();
    SrRevBox* b = box(p1);
    // No reload follows, so the overlay and the box still show a row that the table no longer has.
    // The press then acts on that stale row.
    db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
    press(b, "srRevAccept");
    // Whatever the decision made of the missing row, the box follows the overlay: nothing to show.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(buttonIds(b).isEmpty(), kBoxWait); }();
    EXPECT_FALSE(b->busy());
}

// The head line is one painted widget: what it says and what a screen reader hears, for an open
// proposal of the engine and for a proposal of a person.
TEST_F(RevBox, TheHeadLineSaysStatusMarksAndCaption) {
    // The engine mark is expected only for the engine's own author name.
    struct Case {
        const char* name;
        const char* author;
        bool ei;
    };
    for (const Case& c : {Case{"engine", "qrv-intelligence", true}, Case{"person", "u1", false}}) {
        db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
        addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"), kItems,
               QStringLiteral("빛이 비친다."), QString::fromLatin1(c.author));
        reload();
        SrRevBox* b = box(p1);
        auto* head = b->findChild<SrRevHead*>(QStringLiteral("srRevHead"));
        ASSERT_TRUE(head) << c.name;
        const QStringList texts = head->texts();
        // Fatal, as the first two entries and the last one are read below.
        ASSERT_GE(texts.size(), 3) << c.name;
        EXPECT_EQ(texts[0], QStringLiteral("\u2611")) << c.name;
        EXPECT_EQ(texts[1], suggestionStatusLabel(QStringLiteral("open"))) << c.name;
        EXPECT_EQ(texts.contains(QStringLiteral("EI")), c.ei) << c.name;
        EXPECT_TRUE(texts.last().startsWith(koOrE("수정 수락", "Edit & accept"))) << c.name;
        EXPECT_TRUE(texts.last().contains(QStringLiteral("QRV Intelligence"))) << c.name;
        // The spoken name is made of the same pieces as the painted line, joined by single blanks,
        // so the two cannot drift apart.
        EXPECT_EQ(head->accessibleName(), texts.join(u' ')) << c.name;
        // Drawn, and cut to a narrow width rather than drawn past it.
        head->resize(head->sizeHint());
        const QImage whole = head->grab().toImage();
        head->resize(head->minimumSizeHint().width() + 20, head->height());
        const QImage narrow = head->grab().toImage();
        // Compares the same top left area of both pictures. If the line were merely clipped at the
        // edge, these pixels would be equal; a difference shows that the text was fitted to the
        // narrow width.
        EXPECT_NE(whole.copy(0, 0, narrow.width(), narrow.height()), narrow) << c.name;
        delete b;
    }
}

// A disabled decision is drawn grey: no pixel of its colour is left to invite a press.
TEST_F(RevBox, ADisabledDecisionIsDrawnWithoutItsColour) {
    // Green is 125 against 46 red and 50 blue, so the full colour passes the test below with room
    // to spare. A half blend with white still does, with a lead of about 40.
    SrRevButton button(QStringLiteral("Accept"), QColor(0x2E, 0x7D, 0x32));
    button.resize(button.sizeHint());
    const auto coloured = [&] {
        // grab() paints the widget without it ever being shown. The conversion leaves one plain
        // format without transparency to read.
        const QImage shot = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Green over grey: the button's colour or a blend of it.
                n += c.green() > c.red() + 30 && c.green() > c.blue() + 30 ? 1 : 0;
            }
        return n;
    };
    // Shows first that the count does find the colour while the button is enabled; otherwise the 0
    // below would prove nothing.
    EXPECT_GT(coloured(), 0);
    button.setEnabled(false);
    EXPECT_EQ(coloured(), 0);
}

} // namespace
} // namespace zelvora::test
