/*
 * Checks how a glossary text is split into term rows and rule lines and put together again, how
 * the editor screen works on those pieces, and which glossaries a picker offers for a feature and
 * language. The layout tests call static functions on plain text. The screen tests store a
 * glossary, open the editor in a real window, reach its widgets by object name and compare the
 * settings after clicks. Settings, locale and lexicon language live in singletons shared by all
 * tests, so the fixture resets them before each one.
 */
#include "platform/preferences.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/records/life_edition.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/text/composing_text_edit.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/glossary/domain_glossary_editor.h"
#include "ui/glossary/glossary_picker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

using Row = DomainGlossaryRow;

// Runs several rounds because handling one event can post another, such as a layout request after
// a text change.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        // processEvents leaves objects passed to deleteLater alone, so their delete events are
        // sent explicitly. Without this a closed dialog could linger among the widgets that
        // shown() searches.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Looks through every widget of the application, so dialogs in windows of their own are found too.
// Hidden widgets and those of another type are passed over, which makes a null result usable as
// proof that something is not on screen.
template <class T = QWidget> T* shown(const QString& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}
// Events keep running during the wait of up to two seconds, so a dialog that opens a little after
// the click is still caught. Null means it did not appear in time.
template <class T = QWidget> T* waitShown(const QString& name) {
    T* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = shown<T>(name)) != nullptr; }, 2000);
    return found;
}

// Leaves a picture to look at; no check depends on it.
void shot(QWidget* w, const QString& name) {
    const QString dir = screenshotFolder();
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

class GlossaryEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The preferences are replaced before appSettings().load(), so the load works with the new
        // instance.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        LifeEdition::setOn(false);
        L10nService::instance().ensureLoaded();
        // The interface texts compared below are English. The Korean test changes the locale, and
        // this line brings it back for the test after it.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        appSettings().load();
        // Glossaries left from an earlier test would turn up in the pickers and name lists.
        for (const QString& n : appSettings().domainGlossaryNames()) appSettings().removeDomainGlossary(n);
        LexiconDb::instance().resetSelLang();
    }
    void TearDown() override {
        // The editor sits in this window and goes with it, before the lexicon language is reset;
        // settle() then clears what was left for deferred deletion.
        window.reset();
        LexiconDb::instance().resetSelLang();
        settle();
    }

    // The source language is always English. The target decides for which lexicon language the
    // glossary is offered, so the picker tests pass their own.
    static void add(const QString& name, const QString& text, const QString& tgt = QStringLiteral("ko")) {
        appSettings().setDomainGlossary(name, text);
        appSettings().setDomainGlossaryLangs(name, QStringLiteral("en"), tgt);
    }

    // Builds the window in the order a test needs: editor, message host, size, then show, since
    // shown() finds visible widgets only. The default width of 900 is enough for the footer; the
    // footer test passes its own.
    DomainGlossaryEditor* open(const QString& name, int windowWidth = 900) {
        closed = 0;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The close callback only counts, so a test can tell one call from none or two.
        editor = openDomainGlossaryEditor(name, [this] { ++closed; }, window.get());
        layout->addWidget(editor);
        SnackBarHost::install(window.get());
        window->resize(windowWidth, 640);
        window->show();
        settle();
        return editor;
    }

    // Fills the open row dialog and answers it.
    static bool answerRow(const QString& term, const QString& value, bool ok = true) {
        // Only the first field is waited for; once it is visible, the value field and buttons of
        // the same dialog are expected to be there. A false result means a missing widget, not a
        // refused entry: a blank term still returns true.
        auto* t = waitShown<QLineEdit>(QStringLiteral("dgEdRowTerm"));
        auto* v = shown<QPlainTextEdit>(QStringLiteral("dgEdRowValue"));
        if (!t || !v) return false;
        t->setText(term);
        v->setPlainText(value);
        auto* b = shown<QPushButton>(ok ? QStringLiteral("dgEdRowOk") : QStringLiteral("dgEdRowCancel"));
        if (!b) return false;
        b->click();
        settle();
        return true;
    }

    // Aims at pixels within the row: 20 in from the left edge hits the text, 18 in from the right
    // edge hits the delete mark. The line counts the rows on display, so with a find text set it
    // differs from the index in rows().
    void clickRow(int line, bool onDelete) {
        QListView* list = editor->rowList();
        const QRect r = list->visualRect(list->model()->index(line, 0));
        const QPoint at = onDelete ? QPoint(r.right() - 18, r.center().y()) : QPoint(r.left() + 20, r.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        settle();
    }

    std::unique_ptr<QWidget> window;
    // Plain pointer to a widget owned by window. It must not be used after window.reset(); gtest
    // builds a new fixture object for each test, so it starts as null again.
    DomainGlossaryEditor* editor = nullptr;
    int closed = 0;
};

// --- the mode decision, rows and rule lines ---

TEST(DomainGlossaryLayoutTest, ModeRowsAndRuleLines) {
    // Makes a text with a known share of entries: lines(3, 2) gives t0 = v0 to t2 = v2 and then
    // note 0 and note 1.
    const auto lines = [](int entries, int others) {
        QStringList out;
        for (int i = 0; i < entries; ++i) out << QStringLiteral("t%1 = v%1").arg(i);
        for (int i = 0; i < others; ++i) out << QStringLiteral("note %1").arg(i);
        return out.join(QLatin1Char('\n'));
    };
    struct Case {
        const char* what;
        QString text;
        bool table;
        // When rows and ruleLines are both left empty, the pieces of a table are not compared and
        // the case checks the mode alone.
        QList<Row> rows;
        QStringList ruleLines;
    };
    // A text becomes a term table when at least 0.6 of its non-blank lines hold an "=". So 6 of 10
    // and 3 of 5 pass and 5 of 10 does not; the heading case has 2 of 3. No non-blank line at all
    // means rule text. The first "=" parts term from value, so "a=b=c" gives the value "b=c",
    // while a line with nothing before it has no term and stays a rule line.
    const QList<Case> cases = {
        {"six of ten non-blank lines", lines(6, 4), true, {}, {}},
        {"five of ten", lines(5, 5), false, {}, {}},
        {"three of five is exactly 0.6", lines(3, 2), true, {}, {}},
        {"empty text", QString(), false, {}, {}},
        {"blank lines only", QStringLiteral("\n  \n"), false, {}, {}},
        {"heading, blank, two entries", QStringLiteral("# Head\n\nA=1\nB = 2"), true,
         {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}},
         {QStringLiteral("# Head")}},
        {"leading = and blank-only term are rule lines, kept untrimmed",
         QStringLiteral("a=b=c\n=x\n   = y \nd = "), true,
         {{QStringLiteral("a"), QStringLiteral("b=c")}, {QStringLiteral("d"), QString()}},
         {QStringLiteral("=x"), QStringLiteral("   = y ")}},
    };
    for (const Case& c : cases) {
        const DomainGlossaryLayout l = DomainGlossaryEditor::_parse(c.text);
        EXPECT_EQ(l.table, c.table) << c.what;
        if (!c.rows.isEmpty() || !c.ruleLines.isEmpty()) {
            EXPECT_EQ(l.rows, c.rows) << c.what;
            EXPECT_EQ(l.ruleLines, c.ruleLines) << c.what;
        }
        // Outside table mode the whole text is shown in one field, so no pieces may be returned.
        if (!l.table) {
            EXPECT_TRUE(l.rows.isEmpty()) << c.what;
            EXPECT_TRUE(l.ruleLines.isEmpty()) << c.what;
        }
    }
    // "  = y" counts as entry-like for the share, though it becomes a rule line.
    EXPECT_TRUE(DomainGlossaryEditor::_parse(QStringLiteral(" = a\n = b\nc = d\nnote\nnote")).table);
}

// Parsing and composing in a row shows what saving does to a text: rule lines first, then the
// entries in their order, each written as "term = value". Blank lines between them are not kept.
TEST(DomainGlossaryLayoutTest, SaveLayout) {
    struct Case {
        const char* what;
        QString text;
        QString saved;
    };
    const QList<Case> cases = {
        {"heading moves directly above the entries", QStringLiteral("# Head\n\nA=1\nB = 2"),
         QStringLiteral("# Head\nA = 1\nB = 2")},
        {"a note after the entries goes first", QStringLiteral("A=1\nB=2\nnote"), QStringLiteral("note\nA = 1\nB = 2")},
        {"empty value keeps its separator", QStringLiteral("A=\nB=2"), QStringLiteral("A = \nB = 2")},
        {"later = stay in the value", QStringLiteral("x=y=z\nq=r"), QStringLiteral("x = y=z\nq = r")},
    };
    for (const Case& c : cases) {
        const DomainGlossaryLayout l = DomainGlossaryEditor::_parse(c.text);
        // Only a table is put together from pieces, so a case that parses as rule text would prove
        // nothing here.
        ASSERT_TRUE(l.table) << c.what;
        EXPECT_EQ(DomainGlossaryEditor::_compose(l.ruleLines.join(QLatin1Char('\n')), l.rows), c.saved) << c.what;
    }
    // Trailing white space of the rule lines goes; rows without a term are dropped.
    EXPECT_EQ(DomainGlossaryEditor::_compose(QStringLiteral("  keep lead\n\n  "),
                                             {{QStringLiteral(" t "), QStringLiteral(" v ")}, {QStringLiteral("  "), QStringLiteral("x")}}),
              QStringLiteral("  keep lead\nt = v"));
    // With no rows and only white space above them the result is empty, not a single line break.
    EXPECT_EQ(DomainGlossaryEditor::_compose(QStringLiteral(" \n"), {}), QString());
}

// The result lists positions in the full row list rather than copies, so a line on display can be
// traced back to its row. Term and value are both searched: "  WORD " matches "first word" and
// "WORD two", giving 0 and 1, and a blank find text matches everything.
TEST(DomainGlossaryLayoutTest, FindIsTrimmedAndCaseBlind) {
    const QList<Row> rows = {{QStringLiteral("Alpha"), QStringLiteral("first word")},
                             {QStringLiteral("beta"), QStringLiteral("WORD two")},
                             {QStringLiteral("gamma"), QStringLiteral("three")}};
    EXPECT_EQ(DomainGlossaryEditor::_filtered(rows, QStringLiteral("  WORD ")), (QList<int>{0, 1}));
    EXPECT_EQ(DomainGlossaryEditor::_filtered(rows, QStringLiteral("ALPH")), QList<int>{0});
    EXPECT_EQ(DomainGlossaryEditor::_filtered(rows, QStringLiteral("   ")), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(DomainGlossaryEditor::_filtered(rows, QStringLiteral("delta")).isEmpty());
}

// --- the screen ---

TEST_F(GlossaryEditorTest, TermTableEditsRowsAndSavesTheLayout) {
    // Three of the four non-blank lines are entries, so this opens as a table.
    add(QStringLiteral("G"), QStringLiteral("# Head\n\nAlpha=one\nBeta = two words\nGamma = three"));
    open(QStringLiteral("G"));
    ASSERT_TRUE(editor->isTable());
    EXPECT_FALSE(editor->isDirty());
    EXPECT_TRUE(editor->rowList()->isVisible());
    EXPECT_FALSE(editor->fullText()->isVisible());
    // The number in the mode label is the count of rows, without the rule line.
    EXPECT_EQ(shown<QLabel>(QStringLiteral("dgEdMode"))->text(), QStringLiteral("Term table 3"));
    EXPECT_EQ(editor->ruleLinesField()->toPlainText(), QStringLiteral("# Head"));
    EXPECT_FALSE(shown<QPushButton>(QStringLiteral("dgEdFooterSave"))->isEnabled());

    // A capital find text finds the value in small letters; the filter never changes the rows.
    editor->findField()->setText(QStringLiteral("WORDS"));
    settle();
    // The list model shrinks to the matching line while rows() keeps all three; saving works from
    // the latter, so a find text can't lose entries.
    EXPECT_EQ(editor->rowList()->model()->rowCount(), 1);
    EXPECT_EQ(editor->rows().size(), 3);
    EXPECT_FALSE(editor->isDirty()) << "finding is no edit";

    // A new entry goes to the top even while the filter hides it.
    shown<QPushButton>(QStringLiteral("dgEdNew"))->click();
    settle();
    ASSERT_TRUE(answerRow(QStringLiteral("  Delta "), QStringLiteral(" four ")));
    // Blanks around the term and value are removed before the row is stored.
    EXPECT_EQ(editor->rows().first(), (Row{QStringLiteral("Delta"), QStringLiteral("four")}));
    // Neither "Delta" nor "four" contains "words", so the list still shows one line.
    EXPECT_EQ(editor->rowList()->model()->rowCount(), 1);
    EXPECT_TRUE(editor->isDirty());
    shot(window.get(), QStringLiteral("domain_glossary_editor_table"));

    // Tapping the shown line edits the row behind it; its delete mark removes a row at once.
    clickRow(0, false);
    ASSERT_TRUE(answerRow(QStringLiteral("Beta"), QStringLiteral("2")));
    // The rows are now Delta, Alpha, Beta, Gamma. The only line on display is number 0 and stands
    // for index 2, so an edit that took the line number for the index would have overwritten
    // Delta.
    EXPECT_EQ(editor->rows()[2], (Row{QStringLiteral("Beta"), QStringLiteral("2")}));
    // The new value "2" no longer matches the find text, so it is cleared to get all four lines
    // back.
    editor->findField()->clear();
    settle();
    clickRow(1, true);
    EXPECT_EQ(editor->rows().size(), 3);
    EXPECT_EQ(editor->rows()[0].term, QStringLiteral("Delta"));
    EXPECT_EQ(editor->rows()[1].term, QStringLiteral("Beta"));

    shown<QPushButton>(QStringLiteral("dgEdFooterSave"))->click();
    settle();
    // The blank line after the heading is gone and the entry order is that of the table, with the
    // new one on top.
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")),
              QStringLiteral("# Head\nDelta = four\nBeta = 2\nGamma = three"));
    // After a save the stored text is the new base for comparison, so nothing counts as edited.
    EXPECT_FALSE(editor->isDirty());
    EXPECT_EQ(shown<QLabel>(QStringLiteral("dgEdStatus"))->text(), QStringLiteral("Saved"));
    SnackBarHost* host = SnackBarHost::of(window.get());
    ASSERT_TRUE(host && host->current());
    EXPECT_EQ(host->current()->message(), QStringLiteral("Saved — used for translation and polishing right away"));
}

TEST_F(GlossaryEditorTest, CancelAndEmptyTermChangeNothing) {
    add(QStringLiteral("G"), QStringLiteral("A = 1"));
    open(QStringLiteral("G"));
    // The untouched rows, compared as a whole at the end after three attempts to change them.
    const QList<Row> before = editor->rows();
    shown<QPushButton>(QStringLiteral("dgEdNew"))->click();
    settle();
    ASSERT_TRUE(answerRow(QStringLiteral("X"), QStringLiteral("y"), false));
    shown<QPushButton>(QStringLiteral("dgEdNew"))->click();
    settle();
    // Confirming a blank term adds nothing, although the value is filled in.
    ASSERT_TRUE(answerRow(QStringLiteral("   "), QStringLiteral("y")));
    clickRow(0, false);
    // Emptying the term of an existing row neither deletes the row nor takes over the new value.
    ASSERT_TRUE(answerRow(QString(), QStringLiteral("z")));
    EXPECT_EQ(editor->rows(), before);
    EXPECT_FALSE(editor->isDirty());
}

TEST_F(GlossaryEditorTest, DeletingEveryRowStoresTheRuleLinesAndReloadDecidesAgain) {
    add(QStringLiteral("G"), QStringLiteral("rule one\nA = 1\nB = 2"));
    open(QStringLiteral("G"));
    ASSERT_TRUE(editor->isTable());
    clickRow(0, true);
    clickRow(0, true);
    EXPECT_TRUE(editor->rows().isEmpty());
    editor->_save();
    // With no rows left the text is the rule line alone, without a line break at its end.
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("rule one"));
    // The mode is decided from the stored text on loading: 0 of 1 lines is an entry now, so the
    // same glossary comes back as rule text.
    editor->_load();
    EXPECT_FALSE(editor->isTable());
    EXPECT_EQ(editor->fullText()->toPlainText(), QStringLiteral("rule one"));
}

TEST_F(GlossaryEditorTest, RuleTextIsStoredAsTyped) {
    add(QStringLiteral("S"), QStringLiteral("Write short sentences.\nAvoid jargon."));
    open(QStringLiteral("S"));
    ASSERT_FALSE(editor->isTable());
    EXPECT_EQ(shown<QLabel>(QStringLiteral("dgEdMode"))->text(), QStringLiteral("Rule text"));
    EXPECT_FALSE(editor->rowList()->isVisible());
    shot(window.get(), QStringLiteral("domain_glossary_editor_rules"));
    // Outer blanks and empty lines must survive, so this text must not pass through the trimming
    // that composing a table does. The line with "=" changes nothing, as the mode was set when the
    // text was loaded.
    const QString typed = QStringLiteral("  Keep = as typed  \n\n\nEnd ");
    editor->fullText()->setPlainText(typed);
    EXPECT_TRUE(editor->isDirty());
    shown<QPushButton>(QStringLiteral("dgEdFooterSave"))->click();
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("S")), typed);
}

TEST_F(GlossaryEditorTest, MissingTextOpensAsRuleText) {
    // A name without a stored text behaves like an empty glossary: rule text, nothing in the field
    // and nothing to save.
    open(QStringLiteral("nothing stored"));
    EXPECT_FALSE(editor->isTable());
    EXPECT_TRUE(editor->fullText()->toPlainText().isEmpty());
    EXPECT_FALSE(editor->isDirty());
}

// The text waits for Save, while the use switch and the feature chips write to the settings on
// each click. Revert therefore has only the text to take back.
TEST_F(GlossaryEditorTest, RevertRestoresTextButKeepsSwitchAndChips) {
    add(QStringLiteral("G"), QStringLiteral("A = 1\nB = 2"));
    // Starts switched off, so that the click further down turns it on.
    appSettings().setDomainActive(QStringLiteral("G"), false);
    open(QStringLiteral("G"));
    editor->ruleLinesField()->setPlainText(QStringLiteral("new note"));
    EXPECT_TRUE(editor->isDirty());
    shown<QCheckBox>(QStringLiteral("dgEdActive"))->click();
    QToolButton* chat = nullptr;
    // The chips share one object name; the "feature" property tells them apart.
    for (auto* b : window->findChildren<QToolButton*>(QStringLiteral("dgEdFeature")))
        if (b->property("feature").toString() == QLatin1String("chat")) chat = b;
    ASSERT_NE(chat, nullptr);
    chat->click();
    settle();
    EXPECT_TRUE(appSettings().isDomainActive(QStringLiteral("G")));
    EXPECT_FALSE(appSettings().domainGlossaryHasFeature(QStringLiteral("G"), QStringLiteral("chat")));
    EXPECT_EQ(shown<QCheckBox>(QStringLiteral("dgEdActive"))->text(), QStringLiteral("In use"));
    // The pending change is still the rule line typed before the clicks.
    EXPECT_TRUE(editor->isDirty()) << "switches are no text edit";

    shown<QPushButton>(QStringLiteral("dgEdRevert"))->click();
    settle();
    EXPECT_FALSE(editor->isDirty());
    // The stored text has no rule lines, so the field goes back to empty while both rows stay.
    EXPECT_TRUE(editor->ruleLinesField()->toPlainText().isEmpty());
    EXPECT_EQ(editor->rows().size(), 2);
    EXPECT_TRUE(appSettings().isDomainActive(QStringLiteral("G")));
    EXPECT_FALSE(appSettings().domainGlossaryHasFeature(QStringLiteral("G"), QStringLiteral("chat")));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("dgEdPair"))->text(), QStringLiteral("EN → KO"));
}

TEST_F(GlossaryEditorTest, FooterOnlyInAWideWindow) {
    add(QStringLiteral("G"), QStringLiteral("A = 1"));
    // Save is in the footer at a width of 800 and in the header at 699. The two never show
    // together, and the revert button and status label go with the footer.
    open(QStringLiteral("G"), 800);
    EXPECT_TRUE(editor->hasFooter());
    EXPECT_NE(shown(QStringLiteral("dgEdRevert")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dgEdHeaderSave")), nullptr);

    // The window decides, not the pane: a narrow pane in a wide window keeps the footer.
    window->resize(699, 640);
    settle();
    EXPECT_FALSE(editor->hasFooter());
    EXPECT_EQ(shown(QStringLiteral("dgEdRevert")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dgEdStatus")), nullptr);
    auto* save = shown<QPushButton>(QStringLiteral("dgEdHeaderSave"));
    ASSERT_NE(save, nullptr);
    // Nothing has been edited yet, and resizing the window must not count as a change.
    EXPECT_FALSE(save->isEnabled());
    editor->ruleLinesField()->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    // The new rule line is placed above the existing entry.
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("x\nA = 1"));
    EXPECT_FALSE(save->isEnabled());

    shown<QToolButton>(QStringLiteral("dgEdClose"))->click();
    // One click on the close button means exactly one callback; the editor itself stays in the
    // test's window.
    EXPECT_EQ(closed, 1);
}

TEST_F(GlossaryEditorTest, AnotherNameLoadsAFreshText) {
    add(QStringLiteral("G"), QStringLiteral("A = 1"));
    add(QStringLiteral("H"), QStringLiteral("only rules"));
    open(QStringLiteral("G"));
    editor->ruleLinesField()->setPlainText(QStringLiteral("edit"));
    // Setting the name already open is no reload, otherwise the pending edit would be lost here.
    editor->setName(QStringLiteral("G"));
    EXPECT_TRUE(editor->isDirty()) << "the same name keeps the edits";
    editor->setName(QStringLiteral("H"));
    EXPECT_FALSE(editor->isDirty());
    EXPECT_FALSE(editor->isTable());
    EXPECT_EQ(shown<QLabel>(QStringLiteral("dgEdName"))->text(), QStringLiteral("H"));
    // Moving to another glossary drops the pending edit of the first one without storing it.
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("G")), QStringLiteral("A = 1"));
}

TEST_F(GlossaryEditorTest, KoreanInterfaceShowsKoreanTexts) {
    // The locale is set before open(), so the editor is built with it and needs no live change of
    // language.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    add(QStringLiteral("G"), QStringLiteral("A = 1\nB = 2"));
    appSettings().setDomainActive(QStringLiteral("G"), false);
    open(QStringLiteral("G"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("dgEdMode"))->text(), QString::fromUtf8("용어 표 2"));
    EXPECT_EQ(shown<QCheckBox>(QStringLiteral("dgEdActive"))->text(), QString::fromUtf8("꺼짐"));
    EXPECT_EQ(shown<QToolButton>(QStringLiteral("dgEdClose"))->toolTip(), QString::fromUtf8("닫기 — 외장 용어집으로"));
    // Made without a host or callback, as only its label and tool tip are read.
    GlossaryFeaturePicker refine(QStringLiteral("refine"), std::nullopt, {});
    EXPECT_EQ(refine.text(), QString::fromUtf8("윤문 구문 ▾"));
    EXPECT_EQ(refine.toolTip(), QString::fromUtf8("윤문에 쓰는 구문·규칙 고르기"));
}

// --- glossaries for a feature and the picker ---

TEST_F(GlossaryEditorTest, GlossariesForMatchRegionsAndFeatures) {
    // The target languages differ in region, separator and language. The last name, starting with
    // 번역_, shows up for "translate" but not for "chat" or "refine".
    add(QStringLiteral("zh plain"), QStringLiteral("a = b"), QStringLiteral("zh"));
    add(QStringLiteral("zh taiwan dash"), QStringLiteral("a = b"), QStringLiteral("zh-TW"));
    add(QStringLiteral("zh taiwan under"), QStringLiteral("a = b"), QStringLiteral("zh_TW"));
    add(QStringLiteral("zh hongkong"), QStringLiteral("a = b"), QStringLiteral("zh-HK"));
    add(QStringLiteral("ja"), QStringLiteral("a = b"), QStringLiteral("ja"));
    add(QStringLiteral("번역_zh"), QStringLiteral("a = b"), QStringLiteral("zh"));
    struct Case {
        const char* lang;
        const char* feature;
        QStringList names;
    };
    // A region-less glossary fits any region of its language, and a region-less request takes all
    // regions. When both name a region they must agree, so zh_TW leaves out the zh-HK glossary.
    // Case and the kind of separator don't matter: "ZH-tw" equals zh_TW. Names come back sorted,
    // not in the order added, as "zh hongkong" in front for "zh" shows.
    const QList<Case> cases = {
        {"zh_TW", "translate", {QStringLiteral("zh plain"), QStringLiteral("zh taiwan dash"), QStringLiteral("zh taiwan under"),
                                QStringLiteral("번역_zh")}},
        {"zh", "translate", {QStringLiteral("zh hongkong"), QStringLiteral("zh plain"), QStringLiteral("zh taiwan dash"),
                             QStringLiteral("zh taiwan under"), QStringLiteral("번역_zh")}},
        {"zh_HK", "refine", {QStringLiteral("zh hongkong"), QStringLiteral("zh plain")}},
        {"ZH-tw", "chat", {QStringLiteral("zh plain"), QStringLiteral("zh taiwan dash"), QStringLiteral("zh taiwan under")}},
        {"ko", "translate", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glossariesForLang(QString::fromLatin1(c.feature), QString::fromLatin1(c.lang)), c.names)
            << c.lang << " " << c.feature;

    // Active ones come first; the lexicon language is the chosen one.
    appSettings().setDomainActive(QStringLiteral("zh taiwan under"), true);
    LexiconDb::instance().setSelLang(QStringLiteral("zh_TW"));
    // Only the activated glossary moves to the front; the others keep their name order behind it.
    EXPECT_EQ(glossariesFor(QStringLiteral("translate")),
              (QStringList{QStringLiteral("zh taiwan under"), QStringLiteral("zh plain"), QStringLiteral("zh taiwan dash"),
                           QStringLiteral("번역_zh")}));
}

TEST_F(GlossaryEditorTest, PickerEntriesCountLinesAndMarkActiveAndCurrent) {
    add(QStringLiteral("hk"), QStringLiteral("A = 1\n\n   \nB = 2"), QStringLiteral("zh_HK"));
    add(QStringLiteral("plain"), QStringLiteral("x"), QStringLiteral("zh"));
    add(QStringLiteral("other"), QStringLiteral("x"), QStringLiteral("ja"));
    appSettings().setDomainActive(QStringLiteral("plain"), true);
    appSettings().setDomainActive(QStringLiteral("hk"), false);
    LexiconDb::instance().setSelLang(QStringLiteral("zh"));
    using Item = GlossaryFeaturePicker::Item;
    // "plain" leads because it is active, though "hk" sorts before it. The last number counts
    // non-blank lines, so the four lines of "hk" give 2. The Japanese glossary doesn't fit and is
    // left out.
    EXPECT_EQ(GlossaryFeaturePicker::_items(QStringLiteral("translate"), QStringLiteral("hk")),
              (QList<Item>{{QStringLiteral("plain"), true, false, 1}, {QStringLiteral("hk"), false, true, 2}}));
    QWidget host;
    auto* picker = new GlossaryFeaturePicker(QStringLiteral("translate"), QStringLiteral("hk"), [](const QString&) {}, &host);
    host.resize(320, 80);
    host.show();
    settle();
    // _openMenu returns only once the menu has closed, so the checks are queued before it and run
    // from the menu's own event loop. The lambda has to close the menu at its end, or the test
    // would hang there.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_TRUE(menu->actions()[1]->font().bold()) << "the open glossary";
        EXPECT_FALSE(menu->actions()[0]->font().bold());
        EXPECT_TRUE(menu->actions()[0]->property("active").toBool());
        // The label ends with the line count of the glossary.
        EXPECT_TRUE(menu->actions()[1]->text().endsWith(QStringLiteral("2")));
        shot(menu, QStringLiteral("glossary_feature_picker_menu"));
        menu->close();
    });
    picker->_openMenu();

    // A Hong Kong lexicon takes the region-less "zh" glossary too; with no match the list is empty.
    LexiconDb::instance().setSelLang(QStringLiteral("zh-HK"));
    EXPECT_EQ(GlossaryFeaturePicker::_items(QStringLiteral("refine"), std::nullopt).size(), 2);
    LexiconDb::instance().setSelLang(QStringLiteral("fr"));
    EXPECT_TRUE(GlossaryFeaturePicker::_items(QStringLiteral("translate"), std::nullopt).isEmpty());
}

// Picking only hands the name to the callback; switching the glossary on or opening it is left to
// the receiver.
TEST_F(GlossaryEditorTest, PickerReportsTheChosenNameAndChangesNothing) {
    add(QStringLiteral("hk"), QStringLiteral("A = 1"), QStringLiteral("zh_HK"));
    appSettings().setDomainActive(QStringLiteral("hk"), false);
    LexiconDb::instance().setSelLang(QStringLiteral("zh"));
    QWidget host;
    QString picked;
    auto* picker = new GlossaryFeaturePicker(QStringLiteral("translate"), std::nullopt,
                                             [&picked](const QString& n) { picked = n; }, &host);
    host.resize(300, 80);
    host.show();
    settle();
    EXPECT_EQ(picker->text(), QStringLiteral("Translation ▾"));
    EXPECT_EQ(picker->toolTip(), QStringLiteral("Pick a translation glossary"));
    EXPECT_FALSE(picker->icon().isNull());
    shot(&host, QStringLiteral("glossary_feature_picker"));
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        // Highlighting the entry and pressing Return picks it as a user would with the keyboard,
        // without pixel positions.
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    picker->_openMenu();
    EXPECT_EQ(picked, QStringLiteral("hk"));
    // The glossary was switched off before and stays so after being picked.
    EXPECT_FALSE(appSettings().isDomainActive(QStringLiteral("hk")));

    LexiconDb::instance().setSelLang(QStringLiteral("fr"));
    QString none = QStringLiteral("untouched");
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // With nothing to offer the menu still opens, with one disabled entry that says why.
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_FALSE(menu->actions().first()->isEnabled());
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("No glossary for this language"));
        menu->close();
    });
    picker->_openMenu();
    // The second menu made no callback, so the name is still the one picked in the first.
    EXPECT_EQ(picked, QStringLiteral("hk"));
}

} // namespace
} // namespace zelvora::test
