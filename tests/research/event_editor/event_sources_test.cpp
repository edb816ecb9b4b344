/*
 * Drives the source lists of a research event, one Korean and one English, through the widgets a
 * user would click. A host object owns the working data and hands it to two blocks that share the
 * event, the links and the edit state but have separate lists. A change made in a block runs a
 * callback that throws both blocks away and builds new ones, so widgets must be looked up again
 * after it. Tests that change the host's data directly have to call its rebuild before they read
 * rows. The last fixture adds a journey file on disk, so that a tapped journey label has a stop to
 * open.
 */
#include "research/board/board_fixture.h"

#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/research/board/source_links.h"
#include "support/fake_openers.h"
#include "support/temp_home.h"
#include "ui/research/board/cards/source_link_chips.h"
#include "ui/research/event_editor/event_sources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

// The two source blocks as the editor shows them, over one working copy, rebuilt as it rebuilds.
class SrcEditorHost {
  public:
    // The layout is installed before the first rebuild because rebuild adds its blocks to it. That
    // first build also counts in `builds`.
    SrcEditorHost() : event(QStringLiteral("ev_7"), QString(), QString()) {
        event.title = QStringLiteral("1919년 3월 1일");
        widget.setObjectName(QStringLiteral("srcHost"));
        widget.resize(520, 10);
        new QVBoxLayout(&widget);
        rebuild();
    }
    // Detaching an old block takes it out of the widget tree at once, so lookups from the host no
    // longer find it. Its deletion is put off because this can run from inside a click on a button
    // of that very block; deleting it here would destroy the sender in the middle of its signal.
    void rebuild() {
        for (QWidget* old : blocks) {
            old->setParent(nullptr);
            old->deleteLater();
        }
        blocks.clear();
        // The callback captures this host, so the host has to stay at its address for as long as
        // the blocks live.
        const RsSourcesCopy copy{event, links, state, [this] { rebuild(); }};
        // Index 0 is the Korean block over `sources`, and index 1 the English one over
        // `sourcesEn`. Tests pass these numbers to `in`, `header` and the other helpers.
        blocks << rsSrcBlock(copy, sources, rsKE(QStringLiteral("한글"), QStringLiteral("Korean")), &widget);
        blocks << rsSrcBlock(copy, sourcesEn, rsKE(QStringLiteral("영문"), QStringLiteral("English")), &widget);
        for (QWidget* b : blocks) widget.layout()->addWidget(b);
        ++builds;
    }
    QWidget* block(int i) const { return blocks.at(i); }
    // Searches the whole subtree by object name, and by type when T is given. A name that is not
    // found gives an empty list, on which value(0) yields a null pointer.
    template <typename T = QWidget> QList<T*> in(int i, const char* name) const {
        return block(i)->findChildren<T*>(QString::fromLatin1(name));
    }
    QString header(int i) const { return in<QLabel>(i, "rsSrcHeader").value(0)->text(); }
    QString editText(int i) const { return in<QToolButton>(i, "rsSrcEdit").value(0)->text(); }
    // The content of each row in order: its kind of view.
    QStringList kinds(int i) const {
        QStringList out;
        for (QWidget* row : in(i, "rsSrcRow")) {
            // A reference row is recognised by its widget class, the other kinds by the name of
            // their label. The first match decides, and "?" makes a row of an unknown kind fail
            // the comparison visibly.
            if (row->findChild<RsSrcLink*>()) out << QStringLiteral("ref");
            else if (row->findChild<QLabel*>(QStringLiteral("rsSrcJourney"))) out << QStringLiteral("journey");
            else if (row->findChild<QLabel*>(QStringLiteral("rsSrcWeb"))) out << QStringLiteral("web");
            else if (row->findChild<QLabel*>(QStringLiteral("rsSrcPlain"))) out << QStringLiteral("plain");
            else out << QStringLiteral("?");
        }
        return out;
    }
    // Chips are told apart by their tooltips, which hold the full link address. The row must
    // exist, since `at` does not check for a missing one as value(0) does.
    QStringList chipsOfRow(int block, int row) const {
        QStringList out;
        for (QToolButton* chip : in(block, "rsSrcRow").at(row)->findChildren<QToolButton*>(QStringLiteral("rsLinkChip")))
            out << chip->toolTip();
        return out;
    }
    // Sends a real mouse click, as labels have no click() to call. A failed assertion here leaves
    // this helper but not the test that called it.
    static void tap(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // Members are destroyed in reverse order, so the widget and the blocks in it go before the
    // event, lists and state they were built over.
    ResearchEvent event;
    QStringList sources, sourcesEn, links;
    RsSourcesState state;
    QWidget widget;
    QList<QWidget*> blocks;
    // Counts builds since construction, so a test compares it with a value taken earlier, not with
    // zero.
    int builds = 0;
};

class EventSources : public BoardTest {
  protected:
    // Empties the memo of link matches, so that a result kept from an earlier test cannot answer
    // in this one.
    void SetUp() override {
        BoardTest::SetUp();
        _rsClearLinkMatchMemo();
    }
    // The add dialog of block `i`, once it is up.
    static RsAddSourceDialog* openAdd(SrcEditorHost& host, int i) {
        // The dialog is searched for under the block until it is visible, for up to 15 seconds. An
        // ASSERT cannot be used in a function that returns a value, so callers check the pointer
        // themselves; it is null if no dialog was ever found.
        host.in<QToolButton>(i, "rsSrcAdd").value(0)->click();
        RsAddSourceDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = host.block(i)->findChild<RsAddSourceDialog*>()) && dialog->isVisible(); }, 15000));
        return dialog;
    }
};

TEST_F(EventSources, ANewEventShowsCountZeroNoRowsAndAnAddChipInBothLanguages) {
    struct Case {
        const char* ui;
        const char* header0;
        const char* header1;
        const char* edit;
        const char* add;
    };
    for (const Case& c : {Case{"ko", "근거 자료 (0)  ·  한글", "근거 자료 (0)  ·  영문", "편집", "+ 추가"},
                          Case{"en", "Sources (0)  ·  Korean", "Sources (0)  ·  English", "Edit", "+ Add"}}) {
        ui(c.ui);
        // Built after the language is set, and anew for each language, so that its texts are made
        // in that language.
        SrcEditorHost host;
        EXPECT_EQ(host.header(0), u8(c.header0));
        EXPECT_EQ(host.header(1), u8(c.header1));
        for (int b : {0, 1}) {
            EXPECT_TRUE(host.in(b, "rsSrcRow").isEmpty());
            EXPECT_EQ(host.editText(b), u8(c.edit));
            EXPECT_EQ(host.in<QToolButton>(b, "rsSrcAdd").value(0)->text(), u8(c.add));
        }
    }
}

TEST_F(EventSources, EachSourceShowsInItsMostUsefulFormAndEditModeShowsThemPlain) {
    SrcEditorHost host;
    host.sources = {u8("솔바르 서한집, 12쪽"), u8("본문 https://example.org/letters/12) 외 여러 곳"), u8("따라가기 · 오켑의 생애 2번"),
                    u8("서한집 인용"), u8("서한집 인용"), u8("Follow · The Life of Okeb #2 https://example.org/x")};
    // The bare 3 is no object and must be passed over without spoiling the entries around it. The
    // first entry serves both equal lines, so rows 3 and 4 become references with the same "p-1".
    host.event.extra["srcRefs"] = js(R"([{"label":"서한집 인용","para_uid":"p-1"}, 3, {"label":" 솔바르 서한집, 12쪽"}])");
    host.rebuild();
    // A reference is matched on the exact text, so the padded label claims nothing; a journey
    // label that holds a web address is a web source.
    EXPECT_EQ(host.kinds(0), (QStringList{"plain", "web", "journey", "ref", "ref", "web"}));
    const QList<RsSrcLink*> refs = host.block(0)->findChildren<RsSrcLink*>();
    ASSERT_EQ(refs.size(), 2);
    for (RsSrcLink* r : refs) {
        EXPECT_EQ(r->ref.value("para_uid", ""), "p-1");
        EXPECT_EQ(r->cardId, u8("ev_7"));
        EXPECT_EQ(r->cardTitle, host.event.title);
    }
    auto* journey = host.in<QLabel>(0, "rsSrcJourney").value(0);
    EXPECT_TRUE(journey->font().underline());
    // Journey labels and web sources share this opaque link blue; the plain row is checked below
    // not to have it.
    EXPECT_EQ(journey->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF1565C0));
    EXPECT_EQ(host.in<QLabel>(0, "rsSrcWeb").value(0)->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF1565C0));
    EXPECT_NE(host.in<QLabel>(0, "rsSrcPlain").value(0)->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF1565C0));
    EXPECT_TRUE(host.in(0, "rsSrcDelete").isEmpty());

    // Edit in the Korean block turns both blocks to their plain forms with delete marks.
    host.sourcesEn = {u8("Letters, p. 12")};
    host.rebuild();
    host.in<QToolButton>(0, "rsSrcEdit").value(0)->click();
    EXPECT_TRUE(host.state.editMode);
    // Edit mode turns the two reference rows into plain text, while web and journey rows keep
    // their kind.
    EXPECT_EQ(host.kinds(0), (QStringList{"plain", "web", "journey", "plain", "plain", "web"}));
    EXPECT_EQ(host.in(0, "rsSrcDelete").size(), 6);
    EXPECT_EQ(host.in(1, "rsSrcDelete").size(), 1);
    EXPECT_EQ(host.editText(0), u8("편집 끝"));
    EXPECT_EQ(host.editText(1), u8("편집 끝"));
    // Edit mode was switched on in the Korean block and is switched off here from the English one,
    // which shows that both work on one state.
    host.in<QToolButton>(1, "rsSrcEdit").value(0)->click();
    EXPECT_FALSE(host.state.editMode);
    EXPECT_EQ(host.kinds(0), (QStringList{"plain", "web", "journey", "ref", "ref", "web"}));
    EXPECT_TRUE(host.in(1, "rsSrcDelete").isEmpty());
}

TEST_F(EventSources, TheFirstWebAddressEndsAtBlanksAndClosingMarks) {
    const struct {
        const char* line;
        const char* address;
    } cases[] = {
        {"see https://example.org/a) and more", "https://example.org/a"},
        {"[http://example.org/b] x", "http://example.org/b"},
        {"「https://example.org/c」", "https://example.org/c"},
        {"『https://example.org/d』", "https://example.org/d"},
        {"https://example.org/e\u3000next", "https://example.org/e"}, // an ideographic space ends it too
        {"two: https://a.example/1 https://b.example/2", "https://a.example/1"},
        {"ftp://example.org/f", ""},
        {"https://", ""},
        {"no address", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(rsFirstWebAddress(u8(c.line)), u8(c.address)) << c.line;
}

TEST_F(EventSources, TappingAWebSourceOpensTheAddressAloneAndChipsTheirLinks) {
    FakeDeskTabOpener desk;
    QStringList opened;
    desk.onLink = [&](const QString& address, const QString&) { opened << address; };
    SrcEditorHost host;
    // The first line has a closing bracket and more words after its address, which must not reach
    // the opener.
    host.sources = {u8("Okeb diary letters, see https://example.org/okeb-letters) and the rest"),
                    u8("Garden journals of Okeb"), u8("Follow · Okeb travels #1")};
    host.links = {u8("https://example.org/okeb-letters"), u8("https://archive.test/garden-journals"),
                  u8("https://archive.test/okeb-travels")};
    host.rebuild();
    SrcEditorHost::tap(host.in<QLabel>(0, "rsSrcWeb").value(0));
    EXPECT_EQ(opened, QStringList{u8("https://example.org/okeb-letters")});
    // A link written out in a source is no chip in that block; the journey label never chips,
    // though the last link matches it best.
    EXPECT_TRUE(host.chipsOfRow(0, 0).isEmpty());
    EXPECT_EQ(host.chipsOfRow(0, 1), QStringList{u8("https://archive.test/garden-journals")});
    // Shows that the matcher does pair the journey line with a link. Without this, the empty chip
    // row checked next could just mean that nothing matched.
    EXPECT_EQ(rsMatchSourceLinks(host.sources, host.links)->value(2), QStringList{u8("https://archive.test/okeb-travels")});
    EXPECT_TRUE(host.chipsOfRow(0, 2).isEmpty());
    // Row 0 has no chips, so the first chip in the block is the one of row 1.
    host.in<QToolButton>(0, "rsLinkChip").value(0)->click();
    EXPECT_EQ(opened.last(), u8("https://archive.test/garden-journals"));
    // The other block matches on its own list: the link written in the Korean block is no
    // reason to leave it out here.
    host.sourcesEn = {u8("Okeb letters")};
    host.rebuild();
    // The garden link contains neither word of this source and stays out; the two that remain come
    // in the order of `links`.
    EXPECT_EQ(host.chipsOfRow(1, 0), (QStringList{u8("https://example.org/okeb-letters"), u8("https://archive.test/okeb-travels")}));
}

TEST_F(EventSources, DeletingRemovesByPositionDownToAnEmptyBlock) {
    SrcEditorHost host;
    host.sources = {u8("a"), u8("same"), u8("same")};
    // Delete marks exist in edit mode alone, so the mode is set before the rebuild that makes
    // them.
    host.state.editMode = true;
    host.rebuild();
    EXPECT_EQ(host.in(0, "rsSrcRow").size(), 3); // equal texts both show
    // Removing by text would take both equal rows and leave just "a"; removing position 2 leaves
    // "a" and one "same".
    host.in<QToolButton>(0, "rsSrcDelete").at(2)->click();
    EXPECT_EQ(host.sources, (QStringList{u8("a"), u8("same")}));
    // The click before has replaced the blocks, so the buttons are fetched again. Position 0 is
    // "a" for the first of these clicks and the remaining "same" for the second.
    host.in<QToolButton>(0, "rsSrcDelete").at(0)->click();
    host.in<QToolButton>(0, "rsSrcDelete").at(0)->click();
    EXPECT_TRUE(host.sources.isEmpty());
    EXPECT_EQ(host.header(0), u8("근거 자료 (0)  ·  한글"));
    EXPECT_EQ(host.in(0, "rsSrcAdd").size(), 1);
    QApplication::processEvents(); // the replaced blocks go
}

TEST_F(EventSources, AddingAppendsTheTrimmedTextAndNothingForBlankOrCancel) {
    ui("en");
    enum class End { addButton, enterKey, cancel };
    const struct {
        const char* typed;
        End end;
        QStringList want;
    } cases[] = {
        {"  Lowe, Letters, p. 4  ", End::addButton, {"old", "Lowe, Letters, p. 4"}},
        {"\t본문 12쪽 ", End::enterKey, {"old", u8("본문 12쪽")}},
        {"    ", End::addButton, {"old"}},
        {"", End::enterKey, {"old"}},
        {"something", End::cancel, {"old"}},
    };
    for (const auto& c : cases) {
        SrcEditorHost host;
        host.sourcesEn = {"old"};
        // Text from an earlier use is planted here, so that the empty field checked below proves
        // it was cleared on opening.
        host.state.addText = QStringLiteral("left over");
        host.rebuild();
        host.widget.show();
        RsAddSourceDialog* dialog = openAdd(host, 1);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), u8("Add a source"));
        EXPECT_TRUE(dialog->field()->toPlainText().isEmpty()); // the holder is cleared first
        EXPECT_EQ(dialog->field()->placeholderText(), l10n().tr(QStringLiteral("rsSourceHint")));
        EXPECT_EQ(dialog->field()->width(), 480);
        dialog->field()->insertPlainText(u8(c.typed));
        // The state follows the field as it is typed, blanks included; trimming comes when the
        // text is added.
        EXPECT_EQ(host.state.addText, u8(c.typed));
        // Taken with the dialog already up, so that the difference covers just the way the dialog
        // ends.
        const int before = host.builds;
        switch (c.end) {
        case End::addButton: dialog->addButton()->click(); break;
        // Return has to finish the dialog instead of putting a line break into the field.
        case End::enterKey: QTest::keyClick(dialog->field(), Qt::Key_Return); break;
        case End::cancel: dialog->cancelButton()->click(); break;
        }
        EXPECT_EQ(host.sourcesEn, c.want) << c.typed;
        EXPECT_EQ(host.sources, QStringList()) << c.typed;
        // A wanted list longer than the starting "old" means that something was added, which costs
        // exactly one rebuild. Blank text and cancel leave the blocks as they are.
        EXPECT_EQ(host.builds - before, c.want.size() > 1 ? 1 : 0) << c.typed;
        EXPECT_TRUE(host.state.addText.isEmpty()) << c.typed;
        QApplication::processEvents();
    }
}

TEST_F(EventSources, TheAddFieldGrowsFromOneToFourLines) {
    SrcEditorHost host;
    host.widget.show();
    RsAddSourceDialog* dialog = openAdd(host, 0);
    ASSERT_TRUE(dialog);
    const int one = dialog->field()->height();
    // Four lines give the greatest height; the eight set next must not make the field any taller.
    dialog->field()->setPlainText(QStringLiteral("1\n2\n3\n4"));
    const int four = dialog->field()->height();
    dialog->field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    EXPECT_GT(four, one);
    EXPECT_EQ(dialog->field()->height(), four);
    dialog->reject();
}

// Saves pictures for a person to look at. The checks cover just that the files were written, not
// what they show.
TEST_F(EventSources, EditModeShots) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        SrcEditorHost host;
        host.sources = {u8("솔바르 서한집, 12쪽"), u8("본문 https://example.org/letters/12) 외 여러 곳"), u8("따라가기 · 오켑의 생애 2번"),
                        u8("오켑 일기 편지 모음")};
        host.sourcesEn = {u8("Letters of Solvard, p. 12"), u8("Follow · The Life of Okeb #2")};
        host.links = {u8("https://archive.test/okeb-diary-collected")};
        // The label equals the first source exactly, so the picture has a reference row beside the
        // web and journey ones.
        host.event.extra["srcRefs"] = js(R"([{"label":"솔바르 서한집, 12쪽","para_uid":"p-1"}])");
        host.rebuild();
        host.widget.show();
        const QString folder = screenshotFolder();
        // The host starts 10 pixels high, so it is fitted to its content before it is grabbed.
        // This is done again after the click, as the rebuilt blocks have other contents.
        host.widget.adjustSize();
        EXPECT_TRUE(host.widget.grab().save(QDir(folder).filePath(QStringLiteral("event_sources_%1.png").arg(QLatin1String(lang)))));
        host.in<QToolButton>(0, "rsSrcEdit").value(0)->click();
        QApplication::processEvents();
        host.widget.adjustSize();
        EXPECT_TRUE(host.widget.grab().save(QDir(folder).filePath(QStringLiteral("event_sources_edit_%1.png").arg(QLatin1String(lang)))));
    }
}

// The shipped test journeys stand in for the application's, which ship none.
class EventSourcesJourney : public EventSources {
  protected:
    void SetUp() override {
        EventSources::SetUp();
        // Kept before anything here can fail, because TearDown also runs after a failed SetUp and
        // puts this value back.
        _appRoot = AssetBundle::rootFolder();
        const QString folder = _root.path() + QStringLiteral("/assets/data/journeys");
        // The folder has to exist first, as QFile::copy does not create missing ones.
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/tests/records/journeys/data/okeb_life.json"),
                                folder + QStringLiteral("/okeb_life.json")));
        // The root is changed before the cache is dropped, so the next lookup loads from the
        // temporary folder. TearDown keeps the same order, or later tests could be answered from
        // this journey.
        AssetBundle::setRootFolderForTests(_root.path());
        _forgetJourneysCache();
    }
    void TearDown() override {
        AssetBundle::setRootFolderForTests(_appRoot);
        _forgetJourneysCache();
        EventSources::TearDown();
    }
    // Removed with the fixture, after TearDown has pointed the bundle away from it.
    QTemporaryDir _root;
    QString _appRoot;
};

TEST_F(EventSourcesJourney, AJourneyLabelOpensItsStopAndOneNamingNoJourneyOpensNothing) {
    FakeDeskTabOpener desk;
    QList<std::pair<QString, int>> opened;
    desk.onJourneyTab = [&](const DeskJourney& j, int stop) { opened.append({j.id, stop}); };
    SrcEditorHost host;
    // The first label names the journey copied in SetUp, the second one that is not in the folder.
    host.sources = {u8("따라가기 · 오켑의 생애 3번"), u8("따라가기 · 가 본 적 없는 길 1번")};
    host.rebuild();
    const QList<QLabel*> labels = host.in<QLabel>(0, "rsSrcJourney");
    ASSERT_EQ(labels.size(), 2);
    SrcEditorHost::tap(labels[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 15000));
    // Labels count stops from 1 and the opener gets them from 0, so "3번" arrives as 2.
    EXPECT_EQ(opened, (QList<std::pair<QString, int>>{{u8("okeb_life"), 2}}));
    SrcEditorHost::tap(labels[1]);
    // The second lookup answers from the loaded journeys; a found one would be opened by now.
    SrcEditorHost::tap(labels[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 15000));
    EXPECT_EQ(opened.last(), (std::pair<QString, int>{u8("okeb_life"), 2}));
    QApplication::processEvents();
    // Events still waiting have been handled by now, so a late opening from the unknown label
    // would have made this 3.
    EXPECT_EQ(opened.size(), 2);
}

} // namespace
} // namespace zelvora::test
