/*
 * Checks the life of a research page behind its frame: loading cards, reloading when lists or
 * research databases change, opening a pending editor, detail-only mode and closing. Cards come
 * from the list store unless a test starts the hub with useResearchDbs() before opening the page.
 * Work ends in the event loop, so the tests change a store or emit a signal, wait on a spy or a
 * condition, and then read the shared state. Where a load must be caught before it ends, a test
 * builds the page itself instead of calling openPage(), which waits for it.
 */
#include "page_shell_fixture.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/board/page/rs_side_panel.h"

#include <QSignalSpy>
#include <QToolButton>

namespace zelvora::test {
namespace {

class PageShell : public PageShellFixture {};

TEST(PageShellColors, TrackColoursComeFromTheFixedTableThePaletteOrTheNamesHash) {
    struct Case {
        QString track;
        QRgb color;
    };
    // The user-column values follow a hash that starts at 7 and takes hash * 31 + unit, kept to 31
    // bits. "AB" gives 7 * 31 + 65 = 282, then 282 * 31 + 66 = 8808; modulo 18 that is 6, the
    // seventh palette colour. The emoji counts as its two surrogates and gives 1779626, so index
    // 2. The string of 10000 characters checks that overflow still ends in a valid index.
    const QList<Case> cases = {
        // The nine fixed tracks.
        {QStringLiteral("오케브의 일대기"), 0xFF8D6E63},
        {QStringLiteral("솔바르의 유배"), 0xFF6A1B9A},
        {QStringLiteral("솔바르의 저작 — 계시된 곳과 때"), 0xFF2B5C8F},
        {QStringLiteral("메로넬의 서방 여행"), 0xFF00897B},
        {QStringLiteral("메로넬의 런던"), 0xFF00695C},
        {QStringLiteral("메로넬의 파리"), 0xFF26A69A},
        {QStringLiteral("메로넬의 유럽·이집트 여행"), 0xFF4DB6AC},
        {QStringLiteral("수호자 단노르의 일대기"), 0xFF1565C0},
        {QStringLiteral("10년 세계 성전 목표 (1953–1963)"), 0xFFB07A2A},
        // The other eighteen built-in tracks take the palette in list order.
        {QStringLiteral("솔바르 생애"), 0xFF4A148C},
        {QStringLiteral("오케브 생애"), 0xFF6D4C41},
        {QStringLiteral("메로넬 생애"), 0xFF00838F},
        {QStringLiteral("솔바르의 저작"), 0xFF2B5C8F},
        {QStringLiteral("한국 타비르 역사"), 0xFF00897B},
        {QStringLiteral("세계 타비르 역사"), 0xFF9A7B00},
        {QStringLiteral("세계 정치"), 0xFF1565C0},
        {QStringLiteral("경제"), 0xFF00695C},
        {QStringLiteral("과학"), 0xFF2E7D32},
        {QStringLiteral("한국사"), 0xFFC62828},
        {QStringLiteral("중동사"), 0xFFEF6C00},
        {QStringLiteral("유럽사"), 0xFF6A1B9A},
        {QStringLiteral("기타 대륙사"), 0xFF455A64},
        {QStringLiteral("철학사"), 0xFF283593},
        {QStringLiteral("종교사"), 0xFF8E24AA},
        {QStringLiteral("법·제도"), 0xFF37474F},
        {QStringLiteral("사회·문화"), 0xFFAD1457},
        {QStringLiteral("인류 문명사"), 0xFF795548},
        // User columns: the 31-bit hash of the UTF-16 units modulo 18, worked out by hand.
        {QStringLiteral("AB"), 0xFF1565C0},
        {QStringLiteral("나의 칼럼"), 0xFF6A1B9A},
        {QStringLiteral("Trade routes"), 0xFF6A1B9A},
        {QString(10000, QChar(0xAC00)), 0xFF795548},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), 0xFF00838F},
        {QString(), 0xFF00695C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track.left(20).toStdString());
        EXPECT_EQ(TavirResearchPage::_trackColor(c.track).rgba(), c.color);
        EXPECT_EQ(TavirResearchPage::_trackColor(c.track), TavirResearchPage::_trackColor(QString(c.track))) << "the same every call";
    }
    // Nine fixed and eighteen palette tracks make 27. A new built-in track fails here until it
    // gets a row.
    EXPECT_EQ(kRsTracks().size(), 27) << "every built-in track is in the table above";
}

TEST_F(PageShell, ABurstOfListChangesMakesOneReloadAndALaterChangeAnother) {
    TavirResearchPage* page = openPage();
    int reloads = 0;
    // Wraps the page's own reload, so the real work still runs and is counted on the way.
    page->setListReload([&reloads, page]() -> QCoro::Task<bool> {
        ++reloads;
        co_return co_await page->_reloadLists();
    });
    // wait() returns true only for a signal emitted during the wait, so the reload has to end in
    // the event loop and not inside putList().
    QSignalSpy ended(page, &TavirResearchPage::listReloadEnded);
    // The second burst on the same page shows that the first one left the page ready to reload
    // again.
    for (int burst : {2, 100}) {
        SCOPED_TRACE(burst);
        reloads = 0;
        // Cleared so that at(0) below is this burst's signal and not the one before.
        ended.clear();
        for (int i = 0; i < burst; ++i) putList(QStringLiteral("other_list"), QString::number(i));
        // The flag is up as soon as the changes are made, before the event loop has run.
        EXPECT_TRUE(page->listReloading());
        ASSERT_TRUE(ended.wait(15000));
        EXPECT_EQ(reloads, 1);
        EXPECT_FALSE(page->listReloading()) << "nothing waits for a second reload";
        // The signal's argument tells whether the reload failed.
        EXPECT_FALSE(ended.at(0).at(0).toBool());
    }
}

TEST_F(PageShell, AnotherDevicesBoardIsAdoptedAndRebuildsButAnUnrelatedListDoesNot) {
    TavirResearchPage* page = openPage();
    ASSERT_FALSE(researchStore().fromDb);
    QSignalSpy ended(page, &TavirResearchPage::listReloadEnded);
    QSignalSpy rebuilt(page->state(), &TavirResearchPageState::rebuilt);

    putList(QStringLiteral("other_list"), QStringLiteral("[1]"));
    ASSERT_TRUE(ended.wait(15000));
    // Read after listReloadEnded, so this and the counts below rely on a rebuild coming before
    // that signal.
    EXPECT_EQ(rebuilt.count(), 0) << "nothing adopted, no column added";

    putList(QString::fromLatin1(ResearchStore::kBoardKey), boardWith(QStringLiteral("far1"), QStringLiteral("경제")));
    ASSERT_TRUE(ended.wait(15000));
    EXPECT_EQ(rebuilt.count(), 1);
    ASSERT_EQ(researchStore().events->size(), 1);
    EXPECT_EQ(researchStore().events->at(0)->id, "far1");

    // A new user column alone also rebuilds.
    rebuilt.clear();
    // The event keeps its id and only its track changes, to a name that is not built in and so
    // becomes a user column.
    putList(QString::fromLatin1(ResearchStore::kBoardKey), boardWith(QStringLiteral("far1"), QStringLiteral("나의 칼럼")));
    ASSERT_TRUE(ended.wait(15000));
    EXPECT_GE(rebuilt.count(), 1);
    EXPECT_TRUE(rsUserTracks().contains(QStringLiteral("나의 칼럼")));
}

TEST_F(PageShell, AThrowingReloadClearsTheFlagKeepsTheCardsAndTheNextChangeReloadsAgain) {
    TavirResearchPage* page = openPage();
    // Holds the pointer to the list, so the later comparison asks for the same list object and not
    // merely for equal cards.
    const auto before = researchStore().events;
    int calls = 0;
    // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
    // exception is then kept in the task and comes out where the page awaits it, not at the call.
    page->setListReload([&calls]() -> QCoro::Task<bool> {
        ++calls;
        throw std::runtime_error("disk gone");
        co_return false;
    });
    QSignalSpy ended(page, &TavirResearchPage::listReloadEnded);
    putList(QStringLiteral("other_list"), QStringLiteral("1"));
    ASSERT_TRUE(ended.wait(15000));
    EXPECT_TRUE(ended.at(0).at(0).toBool()) << "reported as failed";
    EXPECT_FALSE(page->listReloading());
    EXPECT_EQ(researchStore().events, before);
    // A flag left up by the failure would make this change wait behind a reload that has already
    // ended; the second call shows it does not.
    putList(QStringLiteral("other_list"), QStringLiteral("2"));
    ASSERT_TRUE(ended.wait(15000));
    EXPECT_EQ(calls, 2);
}

TEST_F(PageShell, RemoteEditsReloadOnlyCardsFromResearchDatabases) {
    TavirResearchPage* page = openPage();
    ASSERT_FALSE(researchStore().fromDb);
    QSignalSpy rebuilt(page->state(), &TavirResearchPageState::rebuilt);
    // Emitted by hand with no hub started, so the page alone decides whether the signal concerns
    // its cards.
    Q_EMIT ResearchDbHub::instance().remoteChanged();
    pageShellDrain();
    EXPECT_TRUE(researchStore().loaded) << "list-store cards are not the research databases'";
    // Needed beside the loaded flag, which would also be true if the cards had been dropped and
    // read again in the meantime.
    EXPECT_EQ(rebuilt.count(), 0);

}

TEST_F(PageShell, ResearchDatabaseCardsStartWithEveryColumnOffOncePerProcessAndFollowRemoteEdits) {
    // Comes before openPage(), so the first load already finds the hub and takes its cards from
    // there.
    useResearchDbs();
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(researchStore().fromDb);
    // A reference to the static set itself, so the removal further down changes what the next page
    // sees.
    QSet<QString>& off = TavirResearchPageState::rsMvOffG();
    EXPECT_TRUE(TavirResearchPageState::rsMvAllOffDone());
    for (const QString& t : kRsTracks()) EXPECT_TRUE(off.contains(t)) << t.toStdString();
    for (const QString& t : kRsVisibleTracks()) EXPECT_TRUE(off.contains(t)) << t.toStdString();

    // A remote edit: the loading text, then the cards again.
    const quint64 stamp = researchStore().lastRawStamp();
    // The read may end before the emit returns, so the loading text is caught as the page rebuilds.
    bool sawLoading = false;
    // Uses findChild() and not visibleIn(), which drains the event queue and would run other work
    // in the middle of the rebuild signal.
    const QMetaObject::Connection watch = QObject::connect(page->state(), &TavirResearchPageState::rebuilt, [&] {
        if (!researchStore().loaded && window->findChild<QLabel*>(QStringLiteral("rsLoadingText"))) sawLoading = true;
    });
    Q_EMIT ResearchDbHub::instance().remoteChanged();
    EXPECT_TRUE(QTest::qWaitFor([] { return researchStore().loaded; }, 15000));
    // The lambda writes to a local and reads the window, so it is cut off before the window is
    // replaced below.
    QObject::disconnect(watch);
    EXPECT_TRUE(sawLoading) << "the main area shows the loading text while the board is read";
    EXPECT_GT(researchStore().lastRawStamp(), stamp) << "read again";
    // The loaded flag and the drawing are separate steps, so the label is waited for on its own.
    EXPECT_TRUE(QTest::qWaitFor([this] { return visibleIn<QLabel>(QStringLiteral("rsLoadingText")) == nullptr; }, 15000));
    (void)page;

    // The user's choice holds at the next opening in the same process.
    off.remove(QStringLiteral("세계 정치"));
    // The all-off step is marked as done for the process, so the page opened next must leave the
    // column just switched on alone.
    window.reset();
    pageShellDrain();
    openPage();
    EXPECT_FALSE(off.contains(QStringLiteral("세계 정치")));
}

TEST_F(PageShell, ALoadEndingAfterThePageClosedTouchesNothing) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    // Built by hand because openPage() would wait until the load is over. The event loop does not
    // run before the delete, so the load ends without a page.
    auto* page = new TavirResearchPage;
    layout->addWidget(page);
    QPointer<TavirResearchPageState> state = page->state();
    rsPage().editingId = QStringLiteral("seed_01");
    delete page;
    EXPECT_TRUE(QTest::qWaitFor([] { return researchStore().loaded; }, 15000));
    pageShellDrain();
    EXPECT_FALSE(state);
    // With a page alive, the end of a load acts on this id: it opens the editor or forgets an
    // unknown event.
    EXPECT_EQ(rsPage().editingId, QStringLiteral("seed_01")) << "no page, no editor, the id stays";
}

TEST_F(PageShell, ThePendingEditorReopensForAnExistingEventAndIsForgottenForAGoneOne) {
    struct Case {
        const char* id;
        bool opens;
    };
    for (const Case& c : {Case{"seed_03", true}, Case{"no_such_event", false}}) {
        SCOPED_TRACE(c.id);
        // Puts the store back to not loaded; otherwise the second pass would find the first one's
        // cards and its wait would return at once.
        researchStore()._reset();
        rsPage().editingId = QString::fromLatin1(c.id);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* page = new TavirResearchPage;
        // Attached before the window is shown and the event loop runs, so the signal cannot be
        // missed.
        QSignalSpy wanted(page, &TavirResearchPage::eventEditorWanted);
        layout->addWidget(page);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return researchStore().loaded; }, 15000));
        if (c.opens) {
            ASSERT_TRUE(wanted.wait(15000));
            EXPECT_EQ(wanted.at(0).at(0).toString(), QString::fromLatin1(c.id));
            EXPECT_FALSE(wanted.at(0).at(1).toBool()) << "docked, not inline";
            EXPECT_EQ(rsPage().editingId, QString::fromLatin1(c.id));
        } else {
            // Waits for the id to be forgotten and then drains once more, so that a late signal
            // would still be counted.
            EXPECT_TRUE(QTest::qWaitFor([] { return !rsPage().editingId; }, 15000));
            pageShellDrain();
            EXPECT_EQ(wanted.count(), 0);
        }
    }
}

// The page as the application makes it opens the event editor it wants.
TEST_F(PageShell, TheApplicationsPageOpensThePendingEventInTheEditor) {
    researchStore()._reset();
    rsPage().editingId = QStringLiteral("seed_03");
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* page = new TavirResearchPage;
    // Without this call the page only emits eventEditorWanted, as in the test before; with it an
    // editor opens.
    page->_connectEventEditor();
    layout->addWidget(page);
    window->resize(1200, 800);
    window->show();
    // Looks through the widgets of the whole application, so the editor is found wherever it is
    // placed, inside the page's window or not.
    const auto shownEditor = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* editor = qobject_cast<RsEventEditor*>(w); editor && editor->isVisible()) return editor;
        return static_cast<RsEventEditor*>(nullptr);
    };
    // Has to stop the test on failure, since the lines below use the editor without a null check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownEditor() != nullptr; }, 15000));
    EXPECT_EQ(shownEditor()->working().event->id, QStringLiteral("seed_03"));
    // The sections that live apart from the editor are in it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownEditor()->findChild<QWidget*>(QStringLiteral("rsPhotoArea")) != nullptr; }, 15000));
    EXPECT_TRUE(shownEditor()->findChild<QWidget*>(QStringLiteral("rsSrcHeader")));
    // Closed and drained while the page still lives, so the editor's deferred delete does not wait
    // for TearDown().
    rsClosePanel(shownEditor());
    pageShellDrain();
}

TEST_F(PageShell, APendingMyResearchRequestTurnsThePageAfterItsFirstFrame) {
    // Leftovers of another view, set so that the checks below can see the request reset them.
    rsView().mode = QStringLiteral("orbit");
    rsView().mindYear = 1844;
    rsView().mindEra = QStringLiteral("era");
    MyResearchGo::instance().request(QStringLiteral("mind"));
    openPage();
    // The page turns only after its first frame, so the flag is waited for and not read directly.
    EXPECT_TRUE(QTest::qWaitFor([] { return rsView().myResearch; }, 15000));
    EXPECT_EQ(rsView().mode, "board");
    EXPECT_FALSE(rsView().mindYear);
    EXPECT_FALSE(rsView().mindEra);
    // Takes the request out of the singleton, which the fixture does not reset.
    MyResearchGo::instance().take();
}

TEST_F(PageShell, OpeningAStoryFillsItsFieldsAndSignature) {
    TavirResearchPage* page = openPage();
    auto story = std::make_shared<ResearchStory>(QStringLiteral("st1"));
    story->title = QStringLiteral("바다 건너");
    story->year = QStringLiteral("1868");
    story->mon = QStringLiteral("8");
    story->day = QStringLiteral("31");
    story->period = QStringLiteral("유배");
    story->body = QStringLiteral("line one\nline two");
    // The story must be in the store, because _openStory() looks it up there; once the list is
    // cleared it returns null.
    researchStore().stories->append(story);
    EXPECT_FALSE(page->_openStory());
    page->_openDetail(story);
    TavirResearchPageState* s = page->state();
    EXPECT_EQ(s->_stTitleCtl->text(), story->title);
    EXPECT_EQ(s->_stYearCtl->text(), "1868");
    EXPECT_EQ(s->_stMonCtl->text(), "8");
    EXPECT_EQ(s->_stDayCtl->text(), "31");
    EXPECT_EQ(s->_stPeriodCtl->text(), story->period);
    EXPECT_EQ(s->_stBodyCtl->text(), story->body);
    // Title and body joined by "|::|". Year, month, day and period are not part of it, so a change
    // to those alone leaves the signature as it was.
    EXPECT_EQ(s->_openStorySig, story->title + "|::|" + story->body);
    EXPECT_EQ(page->_openStory(), story);
    researchStore().stories->clear();
    EXPECT_FALSE(page->_openStory()) << "a story gone from the store is no longer open";
}

TEST_F(PageShell, DetailOnlyShowsEventNotFoundForAnUnknownOrEmptyIdAndFollowsAChangedId) {
    // An empty id is still an id: the optional holds a value, so the page opens in detail-only
    // mode and not as a full page.
    for (const char* id : {"no_such_event", ""}) {
        SCOPED_TRACE(id);
        researchStore()._reset();
        // A full page turns this flag on when it opens, so starting from false shows that a
        // detail-only page leaves it alone.
        rsDock()._rsDockOn = false;
        TavirResearchPage* page = openPage(QString::fromLatin1(id));
        EXPECT_TRUE(QTest::qWaitFor([this] { return visibleIn<QLabel>(QStringLiteral("rsDetailMissing")) != nullptr; }, 15000));
        EXPECT_EQ(visibleIn<QLabel>(QStringLiteral("rsDetailMissing"))->text(), "Event not found");
        EXPECT_FALSE(visibleIn(QStringLiteral("rsTopBar"))) << "no frame in detail-only mode";
        EXPECT_FALSE(rsDock()._rsDockOn) << "the page-open flag is not touched";
        // Another event in the same page loads that one.
        QSignalSpy wanted(page, &TavirResearchPage::eventEditorWanted);
        page->didUpdateWidget(QStringLiteral("seed_02"));
        ASSERT_TRUE(wanted.wait(15000));
        EXPECT_EQ(wanted.at(0).at(0).toString(), "seed_02");
        EXPECT_TRUE(wanted.at(0).at(1).toBool()) << "inline";
        EXPECT_FALSE(page->state()->_detailMissing);
        EXPECT_EQ(page->state()->_detailLoadedId, QStringLiteral("seed_02"));
        // The editor hands its content over; the page shows it.
        page->state()->rebuild([s = page->state()] {
            s->_detailBuilder = [](QWidget* parent) {
                auto* l = new QLabel(QStringLiteral("editor"), parent);
                l->setObjectName(QStringLiteral("testEditor"));
                return l;
            };
        });
        EXPECT_TRUE(visibleIn<QLabel>(QStringLiteral("testEditor")));
        EXPECT_FALSE(rsDock()._rsDockOn);
        page->didUpdateWidget(QStringLiteral("seed_02"));
        EXPECT_TRUE(page->state()->_detailBuilder) << "the same id keeps what was loaded";
    }
}

TEST_F(PageShell, ARebuildAlsoRebuildsTheOpenFullScreenCopyAndTheStoryBoardSearchIsMadeOnce) {
    TavirResearchPage* page = openPage();
    TavirResearchPageState* s = page->state();
    int copies = 0;
    // Stands in for an open full-screen copy: the hook is called once per rebuild while it is set,
    // and null means that no copy is open.
    s->_fullRebuild = [&copies] { ++copies; };
    s->rebuild([] { rsPage().view = 3; });
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(visibleIn(QStringLiteral("rsPeopleBoard")));
    s->_fullRebuild = nullptr;
    s->rebuild();
    EXPECT_EQ(copies, 1) << "the copy closed";
    // The control is made on first use and then kept, so the typed text survives later calls. The
    // master view has a control of its own.
    RsTextCtl* query = s->_sbQueryCtl();
    query->setText(QStringLiteral("바다"));
    EXPECT_EQ(s->_sbQueryCtl(), query);
    EXPECT_EQ(s->_sbQueryCtl()->text(), "바다");
    EXPECT_NE(s->_mvQueryCtl(), query);
}

TEST_F(PageShell, DisposeClosesTheDockOnlyInFullPageMode) {
    auto* panel = new RsDockStack(1);
    rsDock().setDockPanel(panel);
    TavirResearchPage* detail = openPage(QStringLiteral("seed_01"));
    // Deleting the page takes it out of its window, so the window does not delete it a second time
    // when it is replaced.
    delete detail;
    EXPECT_TRUE(rsDock().rsDockPanel()) << "a detail-only page leaves the dock";
    TavirResearchPage* full = openPage();
    EXPECT_TRUE(rsDock()._rsDockOn);
    // The panel set at the start is still docked here, so the check after this delete shows the
    // full page closing it.
    delete full;
    EXPECT_FALSE(rsDock().rsDockPanel());
    EXPECT_FALSE(rsDock()._rsDockOn);
}

} // namespace
} // namespace zelvora::test
