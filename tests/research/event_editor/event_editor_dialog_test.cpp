/*
 * Drives the research event editor through its widgets, as a dock page, a modal dialog and an
 * inline form, and checks what reaches the stored events. Most tests build a window, fill the
 * board, start the dialog with open() and then wait for a visible editor, because the dialog runs
 * as a coroutine. Edits go into the editor's working copy and reach the stored event through a
 * save or a switch that saves first. The dock, the editor globals and the section builders are
 * shared state, so set-up, tear-down and the loops that build several windows clear what they
 * used.
 */
#include "event_editor_fixture.h"

#include "support/fake_file_dialogs.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/page/rs_dock_host.h"
#include "ui/research/board/page/rs_side_panel.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/event_editor/event_editor_sections.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

// Runs deferred deletions and pending events. The deletions are sent explicitly because
// processEvents() does not deliver DeferredDelete events posted at the current loop level. Three
// rounds let work that one round queues, such as a further deleteLater(), finish in the next.
void edDrain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A research page with its dock, as the page lays itself out, and the editor's two outside
// sections standing in as labelled boxes.
class EventDialogTest : public EventEditorTest {
  protected:
    // Starts from a dock without a page, since an earlier test may have left one, and drains
    // before the section builders are replaced, so old editors are gone by then.
    void SetUp() override {
        EventEditorTest::SetUp();
        _home = std::make_unique<TempHome>();
        rsDock().pageGone();
        edDrain();
        auto& sections = rsEventEditorSections();
        sections.photos = [](EventWorkingCopy& w, std::function<void()>, QObject*, QWidget* parent) -> QWidget* {
            auto* l = new QLabel(QStringLiteral("photos: %1").arg(w.images.size()), parent);
            l->setObjectName(QStringLiteral("testPhotos"));
            return l;
        };
        // The object name tells the two lists apart, and the count comes from the matching one:
        // sources for Korean, sourcesEn otherwise.
        sections.sources = [](EventWorkingCopy& w, bool korean, const QString& label, std::function<void()>,
                              QWidget* parent) -> QWidget* {
            auto* l = new QLabel(label + QStringLiteral(": ") +
                                     QString::number(korean ? w.sources.size() : w.sourcesEn.size()),
                                 parent);
            l->setObjectName(korean ? QStringLiteral("testSourcesKo") : QStringLiteral("testSourcesEn"));
            return l;
        };
        // Left empty for most tests; the one about place chips installs a builder of its own.
        sections.placeMaps = {};
    }
    // The order matters: the dock lets go of its page before the window is destroyed, and the
    // drain finishes pending deletions while the section builders and the temporary home still
    // exist.
    void TearDown() override {
        rsDock().pageGone();
        window.reset();
        edDrain();
        rsEventEditorSections() = {};
        _home.reset();
        EventEditorTest::TearDown();
    }
    // Builds a page inside a dock host and sets by hand the two flags that say the dock is on and
    // the page is open. The default width is 1500 pixels.
    void docked(int width = 1500) {
        window = std::make_unique<QWidget>();
        window->resize(width, 1000);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        content = new QLabel(QStringLiteral("page"));
        layout->addWidget(new RsDockHost(content));
        window->show();
        rsDock()._rsDockOn = true;
        rsEditorGlobals()._rsPageOpen = true;
        state = new TavirResearchPageState(content);
    }
    // Builds the same page without a dock host and leaves the dock flags untouched, so the editor
    // opens as a dialog or is embedded by the test.
    void modal() {
        window = std::make_unique<QWidget>();
        window->resize(1200, 1000);
        auto* layout = new QVBoxLayout(window.get());
        content = new QLabel(QStringLiteral("page"));
        layout->addWidget(content);
        window->show();
        state = new TavirResearchPageState(content);
    }
    // Opens the editor; `done` is set once its outcome has been carried out.
    std::shared_ptr<bool> open(std::shared_ptr<ResearchEvent> event) {
        // The flag is shared between the test and the coroutine, so it stays valid even if the
        // test returns before the dialog has ended.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes everything as parameters by value. A coroutine
        // frame copies its parameters but not the captures of the lambda, which would be gone once
        // open() returns. The returned task can be dropped, as a QCoro task starts at once and
        // runs on without its handle.
        auto run = [](TavirResearchPageState* s, std::shared_ptr<ResearchEvent> e,
                      std::shared_ptr<bool> d) -> QCoro::Task<> {
            RsEventDialogArgs args;
            args.edit = e;
            auto task = _eventDialog(s, std::move(args));
            co_await std::move(task);
            *d = true;
        };
        (void)run(state, std::move(event), done);
        return done;
    }
    // Looks at visible editors only, because a closed one can remain a child of the window until
    // its deferred deletion runs. Returns null while none is shown, which suits the QTRY waits.
    RsEventEditor* editor() const {
        for (RsEventEditor* e : window->findChildren<RsEventEditor*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Tells editors apart by event id during a switch, when the old and the new one may exist
    // together. It reads working().event, so use editor() for a new event.
    RsEventEditor* editorFor(const QString& id) const {
        for (RsEventEditor* e : window->findChildren<RsEventEditor*>())
            if (e->isVisible() && e->working().event->id == id) return e;
        return nullptr;
    }
    // Finds a child by object name and returns null for a missing child as well as for a null
    // editor, so a test can assert that a control is absent.
    template <typename T> T* in(RsEventEditor* e, const char* name) const {
        return e ? e->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Returns the message of the first visible bar, or an empty string when none is showing.
    QString snack() const {
        for (TimedSnackBar* bar : window->findChildren<TimedSnackBar*>())
            if (bar->isVisible()) return bar->message();
        return {};
    }
    // Presses a button by name and drains afterwards, so the effects of the click can be checked
    // directly. The ASSERT leaves only this helper: on a missing button the failure is recorded
    // and the calling test goes on. A disabled button ignores click().
    void click(RsEventEditor* e, const char* name) {
        auto* b = in<QAbstractButton>(e, name);
        ASSERT_TRUE(b) << name;
        // Sections drawn again leave their old buttons until the next turn.
        b->click();
        edDrain();
    }
    void shot(const char* name) {
        // A graphics effect on a dock page means it is still being animated, and a grab would
        // catch it halfway. Without dock pages the condition holds at once.
        QTRY_VERIFY_WITH_TIMEOUT(([this] {
            for (QWidget* page : window->findChildren<QWidget*>("rsDockPage"))
                if (page->graphicsEffect()) return false;
            return true;
        }()), 15000);
        QCoreApplication::processEvents();
        window->grab().toImage().save(screenshotFolder() + "/event_editor_" + name + ".png");
    }
    // The board gets the events as c, a, b, out of date order, so a navigator that merely followed
    // the list would show the wrong places.
    void three() {
        a = ev("a", "1817", "탄생");
        b = ev("b", "1844", "선언");
        c = ev("c", "1892", "승천");
        board({c, a, b});
    }

    std::unique_ptr<QWidget> window;
    // Both pointers belong to the latest docked() or modal() call and must not be used after the
    // window has been reset.
    QLabel* content = nullptr;
    TavirResearchPageState* state = nullptr;
    // The board holds these same objects, so a test can read the result of a save straight from
    // them.
    std::shared_ptr<ResearchEvent> a, b, c;

  private:
    std::unique_ptr<TempHome> _home;
};

TEST_F(EventDialogTest, TheNavigatorShowsThePlaceInDateOrderAndStopsAtBothEnds) {
    struct Case {
        const char* id;
        const char* pos;
        bool prev;
        bool next;
    };
    const Case cases[] = {{"a", "1 / 3", false, true}, {"b", "2 / 3", true, true}, {"c", "3 / 3", false, false}};
    docked();
    three();
    for (const Case& k : cases) {
        auto done = open(storedById(QString::fromLatin1(k.id)));
        QTRY_VERIFY_WITH_TIMEOUT(editorFor(QString::fromLatin1(k.id)), 15000);
        RsEventEditor* e = editorFor(QString::fromLatin1(k.id));
        EXPECT_EQ(in<QLabel>(e, "rsNavPos")->text(), QString::fromLatin1(k.pos)) << k.id;
        EXPECT_EQ(in<QToolButton>(e, "rsNavPrev")->isEnabled(), k.id[0] != 'a') << k.id;
        EXPECT_EQ(in<QToolButton>(e, "rsNavNext")->isEnabled(), k.next) << k.id;
        EXPECT_FALSE(in<QLabel>(e, "rsDropHint"));
        // The id and the hook exist only while the editor is open; both are checked again after
        // Cancel, when they must be gone.
        EXPECT_EQ(rsEditorGlobals()._rsEditingId, QString::fromLatin1(k.id));
        EXPECT_TRUE(rsEditorGlobals()._rsDockEventHook);
        click(e, "rsCancel");
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        EXPECT_TRUE(rsEditorGlobals()._rsEditingId.isEmpty());
        EXPECT_FALSE(rsEditorGlobals()._rsDockEventHook);
        (void)k.prev;
    }

    // With a single event the place reads 1 / 1 and neither direction is available.
    board({a});
    auto done = open(a);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"a"_qs), 15000);
    RsEventEditor* one = editorFor(u"a"_qs);
    EXPECT_EQ(in<QLabel>(one, "rsNavPos")->text(), u"1 / 1"_qs);
    EXPECT_FALSE(in<QToolButton>(one, "rsNavPrev")->isEnabled());
    EXPECT_FALSE(in<QToolButton>(one, "rsNavNext")->isEnabled());
    click(one, "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);

    // A new event: the drop hint, never the navigator.
    auto fresh = open(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(editor(), 15000);
    EXPECT_TRUE(in<QLabel>(editor(), "rsDropHint"));
    EXPECT_FALSE(in<QLabel>(editor(), "rsNavPos"));
    EXPECT_FALSE(in<QPushButton>(editor(), "rsDelete"));
    EXPECT_EQ(in<QPushButton>(editor(), "rsSave")->text(), l10n().tr(u"aiChatAddSnippet"_qs));
    click(editor(), "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(*fresh, 15000);
    // The cancelled new event left nothing behind, so a is still the only one.
    EXPECT_EQ(researchStore().events->size(), 1);
}

TEST_F(EventDialogTest, NextSavesOnlyAChangedEventAndOpensTheNeighbour) {
    docked();
    three();
    auto done = open(a);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"a"_qs), 15000);
    click(editorFor(u"a"_qs), "rsNavNext");
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"b"_qs), 15000);
    // Moving to the neighbour ends the first dialog, so its coroutine completes although another
    // editor is now showing.
    EXPECT_TRUE(*done);
    EXPECT_EQ(a->title, u"탄생"_qs);
    EXPECT_EQ(rsEditorGlobals()._rsEditingId, u"b"_qs);

    RsEventEditor* eb = editorFor(u"b"_qs);
    // A replaced link, same count: still a change that is saved before the switch.
    b->links = {u"https://example.org/old"_qs};
    edDrain();
    eb->working().links = {u"https://example.org/new"_qs};
    click(eb, "rsNavNext");
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"c"_qs), 15000);
    EXPECT_EQ(b->links, QStringList{u"https://example.org/new"_qs});

    RsEventEditor* ec = editorFor(u"c"_qs);
    in<QLineEdit>(ec, "rsTitleKo")->setText(u"승천 (고침)"_qs);
    // Going backwards saves as well: the edited title of c must be stored by the time b is shown.
    click(ec, "rsNavPrev");
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"b"_qs), 15000);
    EXPECT_EQ(c->title, u"승천 (고침)"_qs);
    click(editorFor(u"b"_qs), "rsDelete");
    QTRY_VERIFY_WITH_TIMEOUT(!storedById(u"b"_qs), 15000);
    // A deletion is also recorded by id in the store's removed list, and no neighbour takes over
    // the editing id.
    EXPECT_TRUE(researchStore().removed.contains(u"b"_qs));
    EXPECT_TRUE(rsEditorGlobals()._rsEditingId.isEmpty());
}

TEST_F(EventDialogTest, ABlankKoreanTitleKeepsTheEditorOpenAndShowsWhereToTypeIt) {
    struct Case {
        const char* lang;
        const char* button;
    };
    // The Korean title is required in each interface language, and for the navigator as well as
    // for Save. In English its field sits in a folded section that the refusal has to open.
    const Case cases[] = {{"en", "rsSave"}, {"ko", "rsSave"}, {"en", "rsNavNext"}};
    for (const Case& k : cases) {
        ui(k.lang);
        docked();
        three();
        auto done = open(a);
        QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"a"_qs), 15000);
        RsEventEditor* e = editorFor(u"a"_qs);
        auto* section = in<QToolButton>(e, "rsKoreanSection");
        EXPECT_EQ(section != nullptr, qstrcmp(k.lang, "ko") != 0);
        if (section) {
            EXPECT_FALSE(section->isChecked());
        }
        // Three spaces count as blank, and the English title filled in next does not make up for
        // it.
        in<QLineEdit>(e, "rsTitleKo")->setText(u"   "_qs);
        in<QLineEdit>(e, "rsTitleEn")->setText(u"Birth"_qs);
        click(e, k.button);
        edDrain();
        EXPECT_FALSE(*done) << k.lang << k.button;
        // The very same editor object must still be there, not a fresh one for the same event that
        // would have lost the typed text.
        ASSERT_EQ(editorFor(u"a"_qs), e);
        EXPECT_EQ(snack(), l10n().tr(u"rsEventTitleNeeded"_qs));
        if (section) {
            EXPECT_TRUE(section->isChecked());
            EXPECT_TRUE(in<QWidget>(e, "rsKoreanBox")->isVisible());
        }
        // Focus can arrive a few events after the section unfolds, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(in<QLineEdit>(e, "rsTitleKo")->hasFocus(), 15000);
        EXPECT_EQ(a->title, u"탄생"_qs);
        if (qstrcmp(k.lang, "en") == 0 && qstrcmp(k.button, "rsSave") == 0) shot("empty_title_en");
        click(e, "rsCancel");
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        // Each round builds a new window, so the dock must forget the old page before that window
        // is destroyed.
        rsDock().pageGone();
        window.reset();
        edDrain();
    }
}

TEST_F(EventDialogTest, SaveIsRefusedWhenTheEventIsNoLongerOnTheBoard) {
    docked();
    three();
    auto done = open(b);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"b"_qs), 15000);
    RsEventEditor* e = editorFor(u"b"_qs);
    in<QLineEdit>(e, "rsTitleKo")->setText(u"선언 (고침)"_qs);
    // Another device removed it and the list store was read again.
    board({a, c});
    click(e, "rsSave");
    edDrain();
    EXPECT_FALSE(*done);
    EXPECT_EQ(snack(), l10n().tr(u"rsEventGone"_qs));
    // The refusal keeps the typed text in the form, and the count below shows that saving did not
    // add the missing event back: the board still has 2.
    EXPECT_EQ(in<QLineEdit>(e, "rsTitleKo")->text(), u"선언 (고침)"_qs);
    EXPECT_EQ(researchStore().events->size(), 2);
    // A reload that brings it back as a new object: Save reaches that one.
    auto back = ev("b", "1844", "선언");
    board({a, back, c});
    // The editor was opened on the old b, but the board now holds another object with the same id.
    // Save has to look the event up by id; writing through the old pointer would leave back
    // unchanged.
    click(e, "rsSave");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_EQ(back->title, u"선언 (고침)"_qs);
    // The event is updated in place: a second entry for the same id would make the count 4.
    EXPECT_EQ(researchStore().events->size(), 3);
}

TEST_F(EventDialogTest, TheOutsideSwitchIgnoresTheSameEventAndMovesToAnother) {
    docked();
    three();
    auto done = open(a);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"a"_qs), 15000);
    auto hook = rsEditorGlobals()._rsDockEventHook;
    ASSERT_TRUE(hook);
    (*hook)(ev("a", "1817", "복사본"));
    // The hook was given a different object with a different title but the id a, so the comparison
    // goes by id and the open editor stays.
    edDrain();
    EXPECT_TRUE(editorFor(u"a"_qs));
    EXPECT_FALSE(*done);
    in<QLineEdit>(editorFor(u"a"_qs), "rsTitleKo")->setText(u"탄생 (고침)"_qs);
    (*hook)(c);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"c"_qs), 15000);
    // A switch through the hook stores the pending edit before c opens, unlike a second open(),
    // which drops it.
    EXPECT_EQ(a->title, u"탄생 (고침)"_qs);
    EXPECT_EQ(rsEditorGlobals()._rsEditingId, u"c"_qs);
    // Each editor installs its own hook, so callers have to read the global again after a switch
    // instead of keeping the old one.
    EXPECT_NE(rsEditorGlobals()._rsDockEventHook, hook);

    // Without a dock navigator the hook opens the editor itself.
    auto hook2 = rsEditorGlobals()._rsDockEventHook;
    ASSERT_TRUE(hook2);
    // The hook of c is kept past the closing of its editor and then called, which must still open
    // b although no editor is left to switch from.
    click(editorFor(u"c"_qs), "rsCancel");
    edDrain();
    QTRY_VERIFY_WITH_TIMEOUT(!editor(), 15000);
    (*hook2)(b);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"b"_qs), 15000);
    click(editorFor(u"b"_qs), "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(!editor(), 15000);
}

TEST_F(EventDialogTest, ASecondDockedPanelDropsTheFirstsChanges) {
    docked();
    three();
    auto first = open(a);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"a"_qs), 15000);
    in<QLineEdit>(editorFor(u"a"_qs), "rsTitleKo")->setText(u"버려질 글"_qs);
    // Calls the dialog directly and not through the hook, so nothing saves the edit in a on the
    // way.
    auto second = open(c);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"c"_qs), 15000);
    // The replaced dialog must still end; otherwise its coroutine would stay suspended and its
    // caller would never hear back.
    QTRY_VERIFY_WITH_TIMEOUT(*first, 15000);
    EXPECT_EQ(a->title, u"탄생"_qs);
    // The first editor's closing leaves the new one's id and hook alone.
    EXPECT_EQ(rsEditorGlobals()._rsEditingId, u"c"_qs);
    EXPECT_TRUE(rsEditorGlobals()._rsDockEventHook);
    click(editorFor(u"c"_qs), "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(*second, 15000);
}

TEST_F(EventDialogTest, DroppedFilesJoinTheirListsAndTheBorderShowsOnlyWhileHovering) {
    docked();
    auto done = open(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(editor(), 15000);
    RsEventEditor* e = editor();
    QWidget* body = e->body();
    QMimeData mime;
    // Files are sorted by extension without regard to case: .JPG goes to the images and .MOV to
    // the videos, while .pdf, being neither, goes to the sources. The web address is no local file
    // and joins none of these three lists.
    mime.setUrls({QUrl::fromLocalFile(u"/d/photo.JPG"_qs), QUrl::fromLocalFile(u"/d/clip.MOV"_qs),
                  QUrl::fromLocalFile(u"/d/notes.pdf"_qs), QUrl(u"https://example.org/page"_qs)});
    const QPoint at = body->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the hover flag and the border can be checked on the
    // next lines without waiting.
    QCoreApplication::sendEvent(body, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(e->working().dragHover);
    EXPECT_TRUE(body->styleSheet().contains(u"#4A148C"_qs));
    shot("drop_border");
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(body, &drop);
    EXPECT_FALSE(e->working().dragHover);
    EXPECT_TRUE(body->styleSheet().isEmpty());
    EXPECT_EQ(e->working().images, QStringList{u"/d/photo.JPG"_qs});
    EXPECT_EQ(e->working().videos, QStringList{u"/d/clip.MOV"_qs});
    EXPECT_EQ(e->working().sources, QStringList{u"/d/notes.pdf"_qs});
    // Enters again to set the hover flag, so that the leave event has something to clear.
    QCoreApplication::sendEvent(body, &enter);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(body, &leave);
    EXPECT_FALSE(e->working().dragHover);
    click(e, "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    // Dropped files lived only in the working copy of an event that was never saved.
    EXPECT_TRUE(researchStore().events->isEmpty());
}

TEST_F(EventDialogTest, LinksGrowFromTheFieldAndHideWhenBesideASource) {
    struct Case {
        const char* lang;
        const char* suffix;
    };
    const Case cases[] = {{"ko", "  ·  근거 옆에 1"}, {"en", "  ·  1 beside sources"}};
    for (const Case& k : cases) {
        ui(k.lang);
        docked();
        auto e0 = ev("l1", "1863", "정원");
        // The words of the source also occur in the link's address, so the link is shown beside
        // that source and counted in the suffix: 1 of 1.
        e0->sources = {u"Ridvan garden declaration Baghdad"_qs};
        e0->links = {u"https://example.org/ridvan-garden-declaration"_qs};
        board({e0});
        auto done = open(e0);
        QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"l1"_qs), 15000);
        RsEventEditor* e = editorFor(u"l1"_qs);
        auto* head = in<QLabel>(e, "rsLinksHead");
        EXPECT_TRUE(head->text().endsWith(QString::fromUtf8(k.suffix))) << head->text().toStdString();
        auto* field = in<QLineEdit>(e, "rsLinkField");
        // A blank entry adds no link but still empties the field.
        QTest::keyClicks(field, u"   "_qs);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(e->working().links.size(), 1);
        EXPECT_TRUE(field->text().isEmpty());
        const QString again = e0->links.first();
        field->setText(again);
        QTest::keyClick(field, Qt::Key_Return);
        // Entering an address that is already listed adds it a second time; links are not made
        // unique.
        EXPECT_EQ(e->working().links, (QStringList{again, again}));
        // Sources edit mode lists every link and drops the suffix.
        e->working().sourcesState.editMode = true;
        e->redraw();
        // The label is read through the pointer fetched before the redraw, so the heading has to
        // be updated in place.
        EXPECT_FALSE(head->text().contains(u"·"_qs));
        click(e, "rsCancel");
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        // Two links were in the working copy at the end, yet the event keeps its one after Cancel.
        EXPECT_EQ(e0->links.size(), 1);
        rsDock().pageGone();
        window.reset();
        edDrain();
    }
}

TEST_F(EventDialogTest, GradeChipsAndTheEraListFollowTheUser) {
    docked();
    auto done = open(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(editor(), 15000);
    RsEventEditor* e = editor();
    // The chips exclude one another: choosing grade 2 must also leave chip 0 unchecked.
    click(e, "rsGrade2");
    EXPECT_EQ(e->working().grade, 2);
    EXPECT_TRUE(in<QToolButton>(e, "rsGrade2")->isChecked());
    EXPECT_FALSE(in<QToolButton>(e, "rsGrade0")->isChecked());
    auto* year = in<QLineEdit>(e, "rsYear");
    QTest::keyClicks(year, u"1900"_qs);
    auto* era = in<QComboBox>(e, "rsEraList");
    // Typing the year moves the era list by itself. The expected entry is computed from 1900 with
    // no month or day, just as the form holds it.
    EXPECT_EQ(era->currentData().toString(), rsPhaseForYmd(u"1900"_qs, {}, {}));
    in<QLineEdit>(e, "rsTitleKo")->setText(u"새 사건"_qs);
    click(e, "rsSave");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    ASSERT_EQ(researchStore().events->size(), 1);
    auto saved = researchStore().events->first();
    EXPECT_EQ(saved->year, u"1900"_qs);
    // The grade is read back through its accessor on the saved event, which shows that it survived
    // the way from the working copy into the store.
    EXPECT_EQ(rsGradeOf(*saved), 2);
}

TEST_F(EventDialogTest, TheFormsLookRightInEachLanguage) {
    struct Case {
        const char* lang;
        bool dock;
        const char* name;
    };
    // Japanese stands for an interface language that is neither Korean nor English; the modal rows
    // repeat two languages without a dock.
    const Case cases[] = {{"ko", true, "docked_ko"}, {"en", true, "docked_en"}, {"ja", true, "docked_ja"},
                          {"en", false, "modal_en"}, {"ko", false, "modal_ko"}};
    for (const Case& k : cases) {
        ui(k.lang);
        if (k.dock)
            docked();
        else
            modal();
        auto e0 = ev("s1", "1863", "리즈완 정원의 선언", "4", "21");
        e0->setTitleEn(u"Declaration in the Garden of Ridvan"_qs);
        e0->people = {u"솔바르"_qs};
        e0->places = {u"바그다드"_qs};
        e0->links = {u"https://example.org/a"_qs};
        e0->setInsight(u"새 시대의 시작"_qs, u"The start of a new age"_qs);
        rsSetGrade(*e0, 1);
        board({e0});
        auto done = open(e0);
        QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"s1"_qs), 15000);
        RsEventEditor* e = editorFor(u"s1"_qs);
        const bool ko = qstrcmp(k.lang, "ko") == 0;
        const bool third = qstrcmp(k.lang, "ja") == 0;
        // Korean and Japanese forms offer the button towards English, and the English form has
        // none. The Korean insight field appears only in Korean, the extra title field only in the
        // third language, and the separate section for Korean sources in both others but not in
        // Korean itself.
        EXPECT_EQ(in<QPushButton>(e, "rsInsightToEn") != nullptr, ko || third) << k.name;
        EXPECT_EQ(in<QPlainTextEdit>(e, "rsInsightKo") != nullptr, ko) << k.name;
        EXPECT_EQ(in<QLineEdit>(e, "rsTitleLoc") != nullptr, third) << k.name;
        EXPECT_TRUE(in<QPlainTextEdit>(e, "rsInsightEn"));
        EXPECT_EQ(in<QToolButton>(e, "rsKoreanSourcesSection") != nullptr, !ko) << k.name;
        // This only saves a picture and compares it with nothing; the checks are the lines above.
        shot(k.name);
        click(e, "rsCancel");
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        rsDock().pageGone();
        window.reset();
        edDrain();
    }
}

TEST_F(EventDialogTest, TheInlineFormSavesInPlaceAndSaysSo) {
    modal();
    three();
    std::function<QWidget*()> builder;
    RsEventDialogArgs args;
    args.edit = b;
    // Instead of showing a window, the dialog hands over a function that makes the form. The
    // lambda refers to a local variable, and the assertion right after the call needs the
    // hand-over to happen before the coroutine first suspends.
    args.inline_ = [&builder](std::function<QWidget*()> made) { builder = std::move(made); };
    auto task = _eventDialog(state, std::move(args));
    ASSERT_TRUE(builder);
    auto* e = static_cast<RsEventEditor*>(builder());
    window->layout()->addWidget(e);
    QTRY_VERIFY_WITH_TIMEOUT(e->isVisible(), 15000);
    // The inline form has the drop hint even for an existing event, lacks Delete and Cancel, and
    // leaves the global editing id empty.
    EXPECT_TRUE(in<QLabel>(e, "rsDropHint"));
    EXPECT_FALSE(in<QPushButton>(e, "rsDelete"));
    EXPECT_FALSE(in<QPushButton>(e, "rsCancel"));
    EXPECT_TRUE(rsEditorGlobals()._rsEditingId.isEmpty());
    in<QLineEdit>(e, "rsTitleKo")->setText(u"선언 (인라인)"_qs);
    click(e, "rsSave");
    // Saving does not close the form, so the same editor is used again below for a save that is
    // refused.
    QTRY_COMPARE_WITH_TIMEOUT(b->title, u"선언 (인라인)"_qs, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(snack(), l10n().tr(u"rsSaved"_qs), 15000);
    shot("inline_ko");
    in<QLineEdit>(e, "rsTitleKo")->clear();
    click(e, "rsSave");
    QTRY_COMPARE_WITH_TIMEOUT(snack(), l10n().tr(u"rsEventTitleNeeded"_qs), 15000);
    // The refused save leaves the title from the earlier save in place.
    EXPECT_EQ(b->title, u"선언 (인라인)"_qs);
}


TEST_F(EventDialogTest, TheNewColumnEntryAsksForANameAndACancelKeepsTheTrack) {
    docked();
    three();
    auto done = open(a);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"a"_qs), 15000);
    RsEventEditor* e = editorFor(u"a"_qs);
    auto* track = in<QComboBox>(e, "rsTrackList");
    const QString before = e->working().track;
    const int last = track->count() - 1;
    EXPECT_EQ(track->itemData(last).toString(), u"__rsusr_new__"_qs);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it itself.
    Q_EMIT track->activated(last);
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QWidget*>(u"rsNewTrack"_qs), 15000);
    QTest::mouseClick(window->findChild<QWidget*>(u"rsNewTrack"_qs)->findChild<QPushButton*>(u"rsNewTrackCancel"_qs),
                      Qt::LeftButton);
    // After Cancel the box may be hidden or already deleted, and either is accepted.
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget*>(u"rsNewTrack"_qs) ||
                                 !window->findChild<QWidget*>(u"rsNewTrack"_qs)->isVisible(),
                             15000);
    EXPECT_EQ(e->working().track, before);
    // The list must step back from the new-column entry too; otherwise it would show a choice the
    // working copy does not hold.
    EXPECT_EQ(track->currentData().toString(), before);

    Q_EMIT track->activated(track->count() - 1);
    QWidget* box = nullptr;
    // The cancelled box may still be a child of the window, so a plain findChild could return that
    // one; only the visible box will do. The cast gives both returns of the lambda the same type.
    QTRY_VERIFY_WITH_TIMEOUT((box = [this] {
                                 for (QWidget* w : window->findChildren<QWidget*>(u"rsNewTrack"_qs))
                                     if (w->isVisible()) return w;
                                 return static_cast<QWidget*>(nullptr);
                             }()),
                             15000);
    box->findChild<QLineEdit*>(u"rsNewTrackField"_qs)->setText(u"가족사"_qs);
    QTest::mouseClick(box->findChild<QPushButton*>(u"rsNewTrackOk"_qs), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(e->working().track, u"가족사"_qs, 15000);
    EXPECT_EQ(track->currentData().toString(), u"가족사"_qs);
    // The new track is registered at once and stays in the user's list although the event edit is
    // cancelled below.
    EXPECT_TRUE(rsUserTracks().contains(u"가족사"_qs));
    click(e, "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_EQ(a->track, before);
}

TEST_F(EventDialogTest, PicturesComeFromTheDialogAndOnesThatDoNotDecodeShowTheBrokenMark) {
    docked();
    const QString dir = QDir::temp().filePath(u"event_editor_pics"_qs);
    QDir().mkpath(dir);
    const QString good = dir + u"/good.png"_qs;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(good));
    const QString cut = dir + u"/cut.png"_qs;
    {
        QFile in(good);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The PNG signature takes 8 bytes and the header chunk 25, together 33, so the first 40
        // bytes keep a valid start but lack the pixel data. The file looks like a PNG and still
        // fails to decode.
        out.write(in.read(40));
    }
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    auto done = open(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(editor(), 15000);
    RsEventEditor* e = editor();
    // An empty answer is what a cancelled file dialog gives, and it must add nothing.
    dialogs.openAnswer = {};
    click(e, "rsAddImage");
    EXPECT_TRUE(e->working().images.isEmpty());
    dialogs.openAnswer = {good, cut, dir + u"/scan.tiff"_qs, good};
    click(e, "rsAddImage");
    EXPECT_TRUE(dialogs.openMultiple);
    EXPECT_TRUE(dialogs.openExtensions.contains(u"png"_qs));
    // Four paths went in: the second good.png is dropped as a duplicate and the .tiff goes
    // elsewhere, which leaves two. A picture that cannot be decoded is still listed.
    EXPECT_EQ(e->working().images, (QStringList{good, cut}));
    // Another extension the dialog let through lands in the sources.
    EXPECT_EQ(e->working().sources, QStringList{dir + u"/scan.tiff"_qs});
    // Only the truncated picture's cell shows the mark.
    auto brokenCells = [e] {
        QSet<QWidget*> cells;
        for (QWidget* mark : e->findChildren<QWidget*>(u"rsBrokenImage"_qs)) {
            // Climbs from the mark to the cell around it. Several marks in one cell count once in
            // the set, and a mark outside any cell adds a null, which the check after the wait
            // rules out.
            QWidget* w = mark;
            while (w && w->objectName() != u"rsImageCell"_qs) w = w->parentWidget();
            cells.insert(w);
        }
        return cells;
    };
    QTRY_COMPARE_WITH_TIMEOUT(brokenCells().size(), 1, 15000);
    EXPECT_FALSE(brokenCells().contains(nullptr));
    // Waits until at least one picture, the intact one, has been loaded and shown.
    QTRY_VERIFY_WITH_TIMEOUT(([e] {
        for (auto* v : e->findChildren<RsImageView*>())
            if (v->state() == RsImageView::State::shown) return true;
        return false;
    }()), 15000);
    click(e, "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_TRUE(researchStore().events->isEmpty());
}

TEST_F(EventDialogTest, APlaceChipFocusesTheMapAndTheMapFollowsThePlaces) {
    // Shared with the builder, which stays in the global sections until tear-down and so outlives
    // this test's local variables.
    auto built = std::make_shared<QStringList>();
    rsEventEditorSections().placeMaps = [built](const QStringList& places, const QStringList&, EventWorkingCopy&,
                                                 QWidget* parent) -> QWidget* {
        *built << places.join(u'|');
        return new QLabel(u"maps"_qs, parent);
    };
    docked();
    auto e0 = ev("p1", "1863", "정원");
    e0->people = {u"솔바르"_qs};
    e0->places = {u"바그다드"_qs, u"아카"_qs};
    board({e0});
    auto done = open(e0);
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(u"p1"_qs), 15000);
    RsEventEditor* e = editorFor(u"p1"_qs);
    // One entry in the list means one build of the map, with both places joined in their order.
    EXPECT_EQ(*built, QStringList{u"바그다드|아카"_qs});
    QToolButton* akka = nullptr;
    // Chips are told apart by their text here, so the loop searches all tool buttons of the
    // editor.
    for (auto* b : e->findChildren<QToolButton*>())
        if (b->text() == u"아카"_qs) akka = b;
    ASSERT_TRUE(akka);
    akka->click();
    // The chip only sets the focus value in the working copy, where a map can follow it.
    EXPECT_EQ(e->working().placeFocus->value(), std::optional<QString>(u"아카"_qs));
    // A redraw that keeps the places keeps the map; removing one builds it again.
    e->redraw();
    EXPECT_EQ(built->size(), 1);
    click(e, "rsPeopleEdit");
    QTRY_VERIFY_WITH_TIMEOUT(!e->findChildren<QToolButton*>(u"rsChipRemove"_qs).isEmpty(), 15000);
    // Removes the place from the working copy directly. The redraw then sees a different list of
    // places and has to call the builder again, this time with one name.
    e->working().places.removeOne(u"아카"_qs);
    e->redraw();
    EXPECT_EQ(built->last(), u"바그다드"_qs);
    click(e, "rsCancel");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    // The removal touched only the working copy, so after Cancel the event still has both places.
    EXPECT_EQ(e0->places.size(), 2);
}


TEST_F(EventDialogTest, SavingANewEventSaysWhichYearItFoundForThreeSeconds) {
    docked();
    auto done = open(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(editor(), 15000);
    // Only the title is filled in; the date fields stay empty, so the save has to take year, month
    // and day from the text.
    in<QLineEdit>(editor(), "rsTitleKo")->setText(u"1919년 3월 1일 집회"_qs);
    click(editor(), "rsSave");
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    ASSERT_EQ(researchStore().events->size(), 1);
    const auto saved = researchStore().events->first();
    // Month and day are stored without leading zeros: 3월 1일 becomes 3 and 1, joined here as
    // 1919.3.1.
    EXPECT_EQ(saved->year + u'.' + saved->mon + u'.' + saved->day, u"1919.3.1"_qs);
    TimedSnackBar* bar = nullptr;
    for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
        if (b->isVisible()) bar = b;
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->message().startsWith(u"글에서 연도 1919"_qs)) << bar->message().toStdString();
    // The message begins with the year that was found and ends with the era the saved event falls
    // in, so the era must be settled before the text is put together.
    EXPECT_TRUE(bar->message().endsWith(u"→ "_qs + rsEraOf(*saved))) << bar->message().toStdString();
    EXPECT_EQ(bar->duration(), std::chrono::seconds(3));
    EXPECT_TRUE(rsEditorGlobals()._rsEditingId.isEmpty());
}

} // namespace
} // namespace zelvora::test
