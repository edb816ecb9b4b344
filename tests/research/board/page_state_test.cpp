/*
 * Drives the research page's state object and its two column dialogs, then checks the outcome in
 * the shared view state, the stored lists and the labels on screen. Each test gets a visible
 * widget that owns the state object, while the view state behind rsView() lives outside both and
 * is reset around each test. The dialog tests follow one path: start the coroutine, wait for the
 * box by its object name, type or click, then wait until the coroutine has ended before checking.
 * Skipping that last wait would read the lists before the answer is acted on.
 */
#include "board_columns_fixture.h"

#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/research_track_dialogs.h"
#include "util/json_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace zelvora::test {
namespace {

// A research page stand-in with its state; the view state starts fresh in every test.
class PageStateTest : public BoardColumnsTest {
  protected:
    void SetUp() override {
        BoardColumnsTest::SetUp();
        // Assigned through a reference to state that no page owns, so a value left by an earlier
        // test would otherwise show here.
        rsView() = RsViewState{};
        page = std::make_unique<QWidget>();
        page->resize(640, 480);
        page->show();
        // The page is the parent and deletes this object, so `state` must not be used once
        // page.reset() has run.
        state = new TavirResearchPageState(page.get());
    }
    void TearDown() override {
        // Deletes the state object and any dialog still under the page first, so nothing of the
        // page is left when the view state is cleared.
        page.reset();
        rsView() = RsViewState{};
        BoardColumnsTest::TearDown();
    }
    // Starts `task`; `done` is set when it ends.
    static std::shared_ptr<bool> start(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        // Task and flag come in as parameters, not captures: a coroutine frame keeps its own
        // parameters, while this lambda object is gone as soon as start() returns.
        auto run = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        // A QCoro task starts running at once, and dropping its handle does not stop it. The
        // shared flag is therefore what tells the test that the work has ended.
        auto running = run(std::move(task), done);
        Q_UNUSED(running);
        return done;
    }
    QWidget* dialog(const char* name) {
        QWidget* box = nullptr;
        // The search is repeated on each poll because the dialog may appear later. After a timeout
        // the result can be null, or a box that is still hidden, and the test goes on, so callers
        // check the pointer themselves.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = page->findChild<QWidget*>(name)) && box->isVisible(); }, 15000))
            << name;
        return box;
    }
    static QString textOf(QWidget* box, const char* name) {
        auto* label = box ? box->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    static void click(QWidget* box, const char* name) {
        auto* b = box ? box->findChild<QPushButton*>(name) : nullptr;
        // This ends the helper alone. The calling test continues and then fails at its next wait.
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Typed key by key, Hangul too (QTest::keyClicks takes ASCII only).
    static void type(QWidget* field, const QString& text) {
        // Sends one press and release for each UTF-16 unit. A Hangul syllable is one unit; a
        // character outside the basic plane would be split in two.
        for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    void shot(const QString& name) { ASSERT_TRUE(page->grab().save(screenshotFolder() + u'/' + name + QStringLiteral(".png"))); }
    // Names in this set are switched off, so a column is on when its name is absent.
    static QSet<QString>& off() { return TavirResearchPageState::rsMvOffG(); }

    std::unique_ptr<QWidget> page;
    TavirResearchPageState* state = nullptr;
};

TEST_F(PageStateTest, RebuildAppliesTheChangeAndTellsOnlyWhileMounted) {
    // Two spies on the same signal stand for two listeners; both must hear of a single rebuild.
    QSignalSpy pageSide(state, &TavirResearchPageState::rebuilt);
    QSignalSpy fullScreenSide(state, &TavirResearchPageState::rebuilt);
    EXPECT_TRUE(state->mounted());
    state->rebuild([] { TavirResearchPageState::rsMvMode() = QStringLiteral("table"); });
    EXPECT_EQ(rsView().mode, u"table") << "one value, under either name";
    EXPECT_EQ(pageSide.count(), 1);
    EXPECT_EQ(fullScreenSide.count(), 1);
    state->dispose();
    EXPECT_FALSE(state->mounted());
    // After dispose() the change is still applied, so grade 2 lands in the set, but the signal
    // count stays at 1.
    state->rebuild([] { TavirResearchPageState::rsGradeOn().insert(2); });
    EXPECT_EQ(TavirResearchPageState::rsGradeOn(), QSet<int>{2});
    EXPECT_EQ(pageSide.count(), 1) << "a disposed page is not rebuilt";

    // The QPointer turns null when its object is destroyed, which makes the deletion visible
    // without touching freed memory.
    QPointer<TavirResearchPageState> again = new TavirResearchPageState(page.get());
    page.reset();
    EXPECT_TRUE(again.isNull()) << "the state dies with its page";
}

TEST_F(PageStateTest, TheViewStateOutlivesThePageAndStartsAsTheBoardExpects) {
    EXPECT_EQ(TavirResearchPageState::rsMvMode(), u"board");
    // Kinds are kept by what is on and columns by what is off, so an empty set means opposite
    // things for the two.
    EXPECT_EQ(TavirResearchPageState::rsKindOn(), (QSet<QString>{u8("event"), u8("story"), u8("insight")}));
    EXPECT_TRUE(TavirResearchPageState::rsGradeOn().isEmpty());
    EXPECT_TRUE(TavirResearchPageState::rsMvMainOff() && TavirResearchPageState::rsMvOthersOff());
    EXPECT_FALSE(TavirResearchPageState::rsMvAllOffDone() || TavirResearchPageState::rsMvMyResearch());
    // Written while the first page lives and read after it is gone, which would fail if the set
    // belonged to the page or its state.
    off().insert(u8("경제"));
    page.reset();
    page = std::make_unique<QWidget>();
    // On the stack although it has a parent: it is destroyed at the end of the test, before
    // TearDown deletes the page, and so leaves the parent's child list in time.
    TavirResearchPageState second(page.get());
    EXPECT_EQ(second.rsMvOffG(), QSet<QString>{u8("경제")});
}

TEST_F(PageStateTest, TheNewColumnDialogAnswersTheTrimmedNameOrNothing) {
    struct Case {
        const char* name;
        const char* typed;
        std::function<void(QWidget*)> act;
        std::optional<QString> want;
    };
    // Typing "  가족사 " answers "가족사". Four spaces trim to nothing, so even the create button then
    // gives the same empty answer as cancelling.
    const Case cases[] = {
        {"Create", "  가족사 ", [](QWidget* box) { click(box, "rsNewTrackOk"); }, QString("가족사")},
        {"Enter", "지역 공동체", [](QWidget* box) { QTest::keyClick(box->findChild<QLineEdit*>("rsNewTrackField"), Qt::Key_Return); },
         QString("지역 공동체")},
        {"Create on spaces", "    ", [](QWidget* box) { click(box, "rsNewTrackOk"); }, std::nullopt},
        {"Cancel", "가족사", [](QWidget* box) { click(box, "rsNewTrackCancel"); }, std::nullopt},
        {"a press outside", "가족사", [](QWidget* box) { QTest::mouseClick(ModalOverlay::of(box), Qt::LeftButton, {}, QPoint(3, 3)); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional says whether the dialog has answered, the inner one holds the answer.
        // Cancelling sets the outer and leaves the inner empty, which a single optional could not
        // tell from still waiting.
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        auto run = [](QWidget* p, decltype(answer) out) -> QCoro::Task<> { *out = co_await rsAskNewTrack(p); };
        auto asking = run(page.get(), answer);
        Q_UNUSED(asking);
        QWidget* box = dialog("rsNewTrack");
        ASSERT_NE(box, nullptr);
        auto* field = box->findChild<QLineEdit*>("rsNewTrackField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->width(), 360);
        // The test never clicks the field, so the dialog has to give it the focus by itself.
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 15000);
        type(field, u8(c.typed));
        c.act(box);
        QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), 15000);
        EXPECT_EQ(**answer, c.want);
    }
}

TEST_F(PageStateTest, ANewColumnIsStoredSwitchedOnAndShownInKoreanAndEnglish) {
    struct Case {
        const char* lang;
        const char* title;
        const char* label;
        const char* hint;
        const char* create;
    };
    const Case cases[] = {
        {"ko", "새 칸 만들기", "칸 이름", "예: 나의 연구 · 지역 공동체 · 가족사", "만들기"},
        {"en", "New column", "Column name", "e.g. My study · Local community · Family history", "Create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ui(c.lang);
        // The language code makes the name differ in each pass, "가족사 ko" and then "가족사 en", so the
        // second pass does not meet the column stored by the first.
        const QString name = u8("가족사 ") + u8(c.lang);
        // The new name is marked off beforehand, so the later check proves that creating a column
        // switches it on and leaves the other entry alone.
        off() = {name, u8("경제")};
        QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
        auto done = start(state->_rsNewTrack());
        QWidget* box = dialog("rsNewTrack");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(textOf(box, "rsNewTrackTitle"), u8(c.title));
        EXPECT_EQ(textOf(box, "rsNewTrackLabel"), u8(c.label));
        auto* field = box->findChild<QLineEdit*>("rsNewTrackField");
        EXPECT_EQ(field->placeholderText(), u8(c.hint));
        EXPECT_EQ(box->findChild<QPushButton*>("rsNewTrackOk")->text(), u8(c.create));
        shot(QStringLiteral("rs_new_column_") + QString::fromLatin1(c.lang));
        type(field, name);
        // The language the dialog opened in stays until it closes.
        ui(std::string_view(c.lang) == "ko" ? "en" : "ko");
        EXPECT_EQ(textOf(box, "rsNewTrackTitle"), u8(c.title));
        click(box, "rsNewTrackOk");
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        // The column has to be in the list in memory, among the user-made names and in the stored
        // JSON, since a later start can read just the stored one.
        EXPECT_TRUE(rsUserTracks().contains(name));
        EXPECT_TRUE(rsUserMade().contains(name));
        EXPECT_TRUE(rsListTexts(JsonText::parse(storedList(kRsUserTracksKey).value_or(QString()))).contains(name));
        EXPECT_EQ(off(), QSet<QString>{u8("경제")}) << "the new column is on";
        EXPECT_EQ(rebuilt.count(), 1);
    }
}

TEST_F(PageStateTest, ANewColumnMadeAfterThePageWasLeftIsKeptButNothingIsRebuilt) {
    off() = {u8("가족사")};
    QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
    auto done = start(state->_rsNewTrack());
    QWidget* box = dialog("rsNewTrack");
    ASSERT_NE(box, nullptr);
    type(box->findChild<QLineEdit*>("rsNewTrackField"), u8("가족사"));
    // dispose() marks the state as left but deletes nothing, so the open dialog can still be
    // answered and the coroutine resumes in a live object.
    state->dispose();
    click(box, "rsNewTrackOk");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_EQ(rsUserTracks(), QStringList{u8("가족사")});
    EXPECT_EQ(storedList(kRsUserTracksKey), u8(R"(["가족사"])"));
    // The name stays switched off, unlike after a creation on a mounted page: the column is
    // stored, but the view state is not touched.
    EXPECT_EQ(off(), QSet<QString>{u8("가족사")});
    EXPECT_EQ(rebuilt.count(), 0);
}

TEST_F(PageStateTest, DeletingAColumnAsksThenRemovesItsEventsWithOneTimeAndSavesTheWholeBoard) {
    struct Case {
        const char* lang;
        const char* title;
        const char* body;
        const char* del;
    };
    const Case cases[] = {
        {"ko", "칸 「가족사」 지우기", "이 칸의 사건 3건도 함께 지웁니다. 되돌릴 수 없습니다.", "삭제"},
        {"en", "Delete column \"가족사\"", "Its 3 events are deleted too. This cannot be undone.", "Delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ui(c.lang);
        // The first pass leaves events and removal marks behind; without this the second would
        // start from them.
        researchStore()._reset();
        // Ids follow the position, e1 to e5. The exact name is on e1, e3 and e5, the 3 events the
        // dialog speaks of; e4 has a leading space and counts as another column.
        eventsIn({u8("가족사"), u8("경제"), u8("가족사"), u8(" 가족사"), u8("가족사")});
        putList(kRsUserTracksKey, u8(R"(["지역", "가족사"])"));
        // putList changes the stored list, and this load brings it into memory where the deletion
        // works on it.
        awaitTask(rsUserTracksLoad());
        rsColOrder() = {u8("가족사"), u8("경제")};
        off() = {u8("가족사"), u8("과학")};
        QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
        // Taken before the dialog opens, as a lower bound for the removal time.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        auto done = start(state->_rsDeleteUserTrack(u8("가족사")));
        QWidget* box = dialog("rsDeleteTrack");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(textOf(box, "rsDeleteTrackTitle"), u8(c.title));
        EXPECT_EQ(textOf(box, "rsDeleteTrackBody"), u8(c.body));
        auto* del = box->findChild<QPushButton*>("rsDeleteTrackOk");
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(del->text(), u8(c.del));
        EXPECT_TRUE(del->styleSheet().contains(QStringLiteral("#c62828"), Qt::CaseInsensitive));
        shot(QStringLiteral("rs_delete_column_") + QString::fromLatin1(c.lang));
        click(box, "rsDeleteTrackOk");
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);

        ResearchStore& store = researchStore();
        ASSERT_EQ(store.events->size(), 2);
        EXPECT_EQ(store.events->at(0)->id, u"e2");
        EXPECT_EQ(store.events->at(1)->track, u8(" 가족사")) << "only the exact name";
        ASSERT_EQ(store.removed.keys(), (QStringList{u8("e1"), u8("e3"), u8("e5")}));
        // The time of e1 is the reference: the other two must carry exactly the same value, so one
        // deletion reads the clock once.
        const qint64 at = store.removed.value(u8("e1"));
        EXPECT_GE(at, before);
        EXPECT_EQ(store.removed.value(u8("e3")), at);
        EXPECT_EQ(store.removed.value(u8("e5")), at);
        const auto board = JsonText::parse(storedList(ResearchStore::kBoardKey).value_or(QString()));
        ASSERT_TRUE(board.is_object());
        // Five events less three leaves two, and the three removed ids are saved beside them.
        EXPECT_EQ(board["events"].size(), 2u) << "the whole board is saved";
        EXPECT_EQ(board["removed"].size(), 3u);
        EXPECT_EQ(storedList(kRsUserTracksKey), u8(R"(["지역"])"));
        EXPECT_EQ(rsColOrder(), QStringList{u8("경제")});
        EXPECT_EQ(storedList(kRsColOrderKey), u8(R"(["경제"])"));
        EXPECT_FALSE(rsUserTracks().contains(u8("가족사")));
        EXPECT_EQ(off(), QSet<QString>{u8("과학")});
        EXPECT_EQ(rebuilt.count(), 1);
    }
}

TEST_F(PageStateTest, ABoardAdoptedWhileTheDeleteDialogIsOpenLosesTheColumnsEventsAsItIsThen) {
    eventsIn({u8("가족사"), u8("경제")});
    auto done = start(state->_rsDeleteUserTrack(u8("가족사")));
    QWidget* box = dialog("rsDeleteTrack");
    ASSERT_NE(box, nullptr);
    // A synced board arrives meanwhile: a new list with new objects and one more event there.
    eventsIn({u8("가족사"), u8("경제"), u8("가족사")});
    // The list now holds e1, e2 and e3, with e3 added after the question was asked. Working from
    // the events found when the dialog opened would miss it.
    click(box, "rsDeleteTrackOk");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    ASSERT_EQ(researchStore().events->size(), 1);
    EXPECT_EQ(researchStore().events->at(0)->track, u8("경제"));
    EXPECT_EQ(researchStore().removed.keys(), (QStringList{u8("e1"), u8("e3")}));
}

TEST_F(PageStateTest, AnEmptyColumnAsksWithTheEmptyTextAndCancellingChangesNothing) {
    struct Case {
        const char* lang;
        const char* body;
        const char* cancel;
    };
    const Case cases[] = {{"ko", "비어 있는 칸입니다. 지울까요?", "취소"}, {"en", "This column is empty. Delete it?", "Cancel"}};
    // Set up once before the loop, because a cancelled dialog must leave everything as it was for
    // the next pass.
    putList(kRsUserTracksKey, u8(R"(["빈 칸"])"));
    awaitTask(rsUserTracksLoad());
    // The board has an event, but in another column, so emptiness is judged per column.
    eventsIn({u8("경제")});
    off() = {u8("빈 칸")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ui(c.lang);
        // Read after the set-up writes, so any difference later comes from the dialog.
        const int writes = listDbSyncService().changeCounter();
        QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
        auto done = start(state->_rsDeleteUserTrack(u8("빈 칸")));
        QWidget* box = dialog("rsDeleteTrack");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(textOf(box, "rsDeleteTrackBody"), u8(c.body));
        EXPECT_EQ(box->findChild<QPushButton*>("rsDeleteTrackCancel")->text(), u8(c.cancel));
        shot(QStringLiteral("rs_delete_empty_column_") + QString::fromLatin1(c.lang));
        click(box, "rsDeleteTrackCancel");
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        EXPECT_EQ(listDbSyncService().changeCounter(), writes) << "nothing is written";
        EXPECT_EQ(rsUserTracks(), QStringList{u8("빈 칸")});
        EXPECT_EQ(off(), QSet<QString>{u8("빈 칸")});
        EXPECT_EQ(rebuilt.count(), 0);
    }
    // Delete on an empty column saves no board but drops the column.
    auto done = start(state->_rsDeleteUserTrack(u8("빈 칸")));
    click(dialog("rsDeleteTrack"), "rsDeleteTrackOk");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_FALSE(storedList(ResearchStore::kBoardKey));
    // The last column gone leaves a stored empty list, not a missing one.
    EXPECT_EQ(storedList(kRsUserTracksKey), u8("[]"));
    EXPECT_TRUE(off().isEmpty());
}

} // namespace
} // namespace zelvora::test
