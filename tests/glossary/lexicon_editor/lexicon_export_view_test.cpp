/*
 * Drives the view that compares a lexicon file with the app's domain glossaries and applies the
 * differences to them. The first test goes the whole way through the editor page: open, review,
 * jump to lines, apply, check the settings and the backup, close, and open again with nothing left
 * to do. The others build LexExportView directly from a diff to reach a failed apply, a lexicon
 * without a matching target, and the one-glossary and narrow layouts. The fixture gives them the
 * same lexicon and app texts, and since much of the work is asynchronous, results are polled or
 * awaited with timeouts.
 */
#include "support/animations_settled.h"
#include "glossary/lexicon/lexicon_fixture.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/desk_frame.h"
#include "ui/glossary/domain_glossary_dialog.h"
#include "ui/glossary/lexicon_editor_export.h"
#include "ui/glossary/lexicon_editor_page.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace zelvora;
using namespace zelvora::lextest;

namespace {

// Saves a picture of the widget for a person to look at; nothing compares it. The folder is made
// first because saving a pixmap does not create missing directories.
QString exportShot(QWidget* w, const QString& name) {
    const QString dir = test::buildDir() + QStringLiteral("/lexicon_editor_shots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// Searches the application's widgets, so the view is found wherever the page has put it. Hidden
// views are skipped, and null means that none is showing yet.
LexExportView* findView() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* v = qobject_cast<LexExportView*>(w); v && v->isVisible()) return v;
    return nullptr;
}

// Gives lines such as "Fill0=f0" and "Fill1=f1"; arg() replaces both %1 marks with the same
// number. The lexicon has no such terms, so they are app-only lines that pad the text until the
// list has to scroll.
QStringList filler(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("Fill%1=f%1").arg(i);
    return out;
}

// The data covers the kinds of difference. In Dom A, Old changes, New is added, Gone is removed
// and Keep stays equal. Dom B differs only by a line that the app alone has, Dom C does not exist
// in the app yet, and Dom F@fr is for another target language.
class LexExportViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        _base = home() + QStringLiteral("/export_") +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        _path = hubDir(_base) + QStringLiteral("/X_Glossary.qrvl");
        // The trailing 1 on Gone marks it as deleted in the lexicon. That is what makes its line
        // in the app a removal, while Extra, which the lexicon has never had, is left alone.
        makeLex(_path, ident(QStringLiteral("uuid-x"), QStringLiteral("202401011200"), QStringLiteral("glossary"), QStringLiteral("ko")),
                {{QStringLiteral("Dom A"), QStringLiteral("Old"), QStringLiteral("새")},
                 {QStringLiteral("Dom A"), QStringLiteral("New"), QStringLiteral("신")},
                 {QStringLiteral("Dom A"), QStringLiteral("Gone"), QStringLiteral("간"), 1},
                 {QStringLiteral("Dom A"), QStringLiteral("Keep"), QStringLiteral("k")},
                 {QStringLiteral("Dom B"), QStringLiteral("Same"), QStringLiteral("s")},
                 {QStringLiteral("Dom C"), QStringLiteral("Fresh"), QStringLiteral("f")},
                 {QStringLiteral("Dom F@fr"), QStringLiteral("Mot"), QStringLiteral("m")}});
        AppSettings& s = appSettings();
        // The empty last item makes the text end in a newline. The lines are Fill0 to Fill299 at 0
        // to 299, Old at 300, Gone at 301, Keep at 302 and an empty one at 303; the row numbers in
        // the tests rest on this order.
        _domA = (filler(300) + QStringList{QStringLiteral("Old=옛"), QStringLiteral("Gone=간"), QStringLiteral("Keep=k"), QString()}).join(QLatin1Char('\n'));
        s.setDomainGlossary(QStringLiteral("Dom A"), _domA);
        s.setDomainGlossary(QStringLiteral("Dom B"), QStringLiteral("Same=s\nExtra=e"));
        initHub(_base);
        // The tests take files().first(), which needs a non-empty list. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_EQ(LexiconDb::instance().files().size(), 1);
    }
    // The view appears some time after the click, so it is polled for. On a timeout this records a
    // failure and returns null, so the caller has to check the pointer before using it.
    LexExportView* openThroughThePage(LexiconEditorPage& page) {
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexExportGlossary")), Qt::LeftButton);
        LexExportView* view = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (view = findView()) != nullptr; }, 20000));
        return view;
    }

    // Created with the fixture object, before SetUp runs, and kept until the test is over.
    std::unique_ptr<LexAssets> _assets = std::make_unique<LexAssets>(std::vector<Template>{});
    QString _base, _path, _domA;
};

TEST_F(LexExportViewTest, GroupsChipsJumpsAndApply) {
    auto* page = new LexiconEditorPage(_path, std::nullopt, [] {});
    auto window = test::showWindowed(page, QSize(1400, 900), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    LexExportView* view = openThroughThePage(*page);
    ASSERT_TRUE(view);
    EXPECT_TRUE(page->exporting());
    // The button stays off while the view is open, so a second export cannot be started over the
    // first.
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("lexExportGlossary"))->isEnabled());
    // Dom F@fr targets French; Dom B has only an app-only line and is listed all the same.
    EXPECT_EQ(view->groupNames(), (QStringList{QStringLiteral("Dom A"), QStringLiteral("Dom B"), QStringLiteral("Dom C")}));
    EXPECT_EQ(view->selected().value_or(QString()), QStringLiteral("Dom A"));
    // Old changed, New added and Gone removed in Dom A, plus Fresh added in Dom C, make 4. Extra
    // in Dom B is not counted.
    EXPECT_EQ(view->n(), 4);
    // Chips are for glossaries with something to apply, here Dom A and Dom C; Dom B is listed
    // without one.
    EXPECT_EQ(view->findChildren<QPushButton*>(QStringLiteral("lexExportChip")).size(), 2);
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("lexExportApply"))->text(), QStringLiteral("Apply (4)"));
    EXPECT_TRUE(view->sideBySide());
    // The 304 lines are the 300 fillers, Old, Gone, Keep and the empty line after the last
    // newline.
    EXPECT_EQ(view->glossaryList()->model()->rowCount(), 304 + 1 + 1);  // lines, the heading, one added

    // Word-wrapped labels settle their heights a turn after the first show.
    QTest::qWait(200);
    exportShot(window.get(), QStringLiteral("export_side_by_side"));
    // A changed line jumps to its row of the current text; an added one below the heading.
    EXPECT_EQ(view->rightRowOf(QStringLiteral("Old"), false), 300);
    // The current text fills rows 0 to 303 and the heading is row 304, which puts the first added
    // line at 305.
    EXPECT_EQ(view->rightRowOf(QStringLiteral("New"), true), 305);
    view->gotoTerm(QStringLiteral("Dom A"), QStringLiteral("New"), true);
    EXPECT_EQ(view->focus().value_or(QString()), QStringLiteral("New"));
    QScrollBar* bar = view->glossaryList()->verticalScrollBar();
    // The jump aims to leave the row a third of the way down the viewport, held within the range
    // of the scroll bar. Row 305 is the last one, so there is not enough below it to get that far
    // and the upper limit decides.
    const int expected = std::clamp(305 * LexExportView::kRowHeight - view->glossaryList()->viewport()->height() / 3, 0, bar->maximum());
    // The bar starts at 0, so with an expected value of 0 the next check would pass without any
    // scrolling.
    ASSERT_GT(expected, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == expected; }, 15000)) << bar->value() << " vs " << expected;
    // The focus mark on the term is temporary and goes away by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->focus(); }, 10000));

    // Tapping an added line of another glossary selects it first.
    view->gotoTerm(QStringLiteral("Dom C"), QStringLiteral("Fresh"), true);
    EXPECT_EQ(view->selected().value_or(QString()), QStringLiteral("Dom C"));
    // Dom C has no text in the app, so the heading is row 0 and Fresh follows at row 1.
    EXPECT_EQ(view->rightRowOf(QStringLiteral("Fresh"), true), 1);
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("lexExportEmptyGlossary"))->isHidden());


    // Apply covers the listed glossaries, not just the selected one: Dom C is selected here, yet
    // the changes in Dom A are written too.
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("lexExportApply")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isDone(); }, 20000)) << view->error().value_or(QString()).toStdString();
    // New and Fresh are the two added, Old is the one changed and Gone the one removed.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("lexExportDoneText"))->text(), QStringLiteral("Applied — added 2 · changed 1 · removed 1"));
    ASSERT_TRUE(test::waitAnimationsSettled(window.get()));
    exportShot(window.get(), QStringLiteral("export_done"));
    AppSettings& s = appSettings();
    // Old gets its new value in place, the Gone line disappears, and New goes after the last entry
    // but before the closing newline, so the user's order and line ending survive.
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("Dom A")),
              (filler(300) + QStringList{QStringLiteral("Old=새"), QStringLiteral("Keep=k"), QStringLiteral("New=신"), QString()}).join(QLatin1Char('\n')));
    // The app-only line Extra survives, and the text does not gain a closing newline that it did
    // not have.
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("Dom B")), QStringLiteral("Same=s\nExtra=e"));
    // A glossary missing from the app is created by the apply, with ko as its target. Dom F@fr is
    // not a target and must not be created.
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("Dom C")), QStringLiteral("Fresh=f"));
    EXPECT_EQ(s.domainGlossaryTgt(QStringLiteral("Dom C")), QStringLiteral("ko"));
    EXPECT_FALSE(s.hasDomainGlossary(QStringLiteral("Dom F@fr")));
    // The backup written first holds the texts as they were.
    const QStringList backups = QDir(hubDir(_base)).entryList({QStringLiteral("backup_*.json")}, QDir::Files, QDir::Name);
    ASSERT_EQ(backups.size(), 1);
    // With exceptions turned off, broken JSON comes back as a discarded value, so that has to be
    // checked before indexing into it.
    const auto j = nlohmann::ordered_json::parse(bytes(hubDir(_base) + QLatin1Char('/') + backups.first()).toStdString(), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(QString::fromStdString(j["glossaries"]["Dom A"].get<std::string>()), _domA);

    // View glossary opens the domain glossary dialog on the glossary selected at Apply.
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("lexExportViewGlossary")), Qt::LeftButton);
    DomainGlossaryDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<DomainGlossaryDialog*>()) != nullptr; }, 15000));
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("lexExportClose")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->exporting(); }, 15000));

    // Nothing left to apply: the view does not open.
    QSignalSpy said(page, &LexiconEditorPage::toasted);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("lexExportGlossary")), Qt::LeftButton);
    // wait() only returns true for a signal that arrives after it is called, so a toast that has
    // already come is looked for first.
    ASSERT_TRUE(!said.isEmpty() || said.wait(20000));
    EXPECT_EQ(said.first().at(0).toString(), QStringLiteral("Already applied"));
}

TEST_F(LexExportViewTest, FailedApplyKeepsTheReviewAndTheGlossaries) {
    const LexFile file = LexiconDb::instance().files().first();
    const QSet<QString> targets{QStringLiteral("Dom A")};
    // The diff has to be ready before the hub folder is removed below, because the lexicon file
    // lies in that folder.
    const LexDiff diff = test::awaitTask(LexiconDb::instance().diff(file, targets), 20000);
    LexExportView view(file, diff, targets, QStringLiteral("English"));
    view.resize(1200, 800);
    view.show();
    // The backup cannot be written: the hub folder is gone and a file stands in its place.
    QDir(hubDir(_base)).removeRecursively();
    // With a plain file at the folder's path, the folder cannot simply be created again, so
    // writing the backup has to fail.
    writeBytes(hubDir(_base), "not a folder");
    auto run = view.apply();
    test::awaitTask(std::move(run), 20000);
    EXPECT_FALSE(view.isDone());
    ASSERT_TRUE(view.error());
    // Only the fixed start of the message is compared; the rest gives the cause, which can differ
    // between systems.
    EXPECT_TRUE(view.error()->startsWith(QStringLiteral("Apply failed (glossaries untouched): "))) << view.error()->toStdString();
    // The button stays enabled after a failure, so the user can try again from the same review.
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("lexExportApply"))->isEnabled());
    // The backup comes before any change to the glossaries, so when it fails the text is still
    // exactly the one from SetUp.
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("Dom A")), _domA);
}

TEST_F(LexExportViewTest, NoTargetShowsTheEmptyView) {
    LexFile file = LexiconDb::instance().files().first();
    // An empty diff with no targets stands for a lexicon that has nothing in the user's language.
    // The language name passed in appears in the message as given, while the sentence around it
    // follows the English locale.
    LexExportView view(file, LexDiff{}, {}, QStringLiteral("Deutsch"));
    view.resize(1000, 600);
    view.show();
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("lexExportNoTargets"))->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("lexExportNoTargets"))->text(),
              QStringLiteral("This DB has no Deutsch glossary — apply from the Korean UI"));
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("lexExportApply"))->isEnabled());
}

TEST_F(LexExportViewTest, OneChangedGlossaryShowsItsNameAndAppOnlyToggles) {
    const LexFile file = LexiconDb::instance().files().first();
    // Leaving Dom C out of the targets makes Dom A the only glossary with changes. There is
    // nothing to choose between, so the view shows its name instead of chips.
    const QSet<QString> targets{QStringLiteral("Dom A"), QStringLiteral("Dom B")};
    const LexDiff diff = test::awaitTask(LexiconDb::instance().diff(file, targets), 20000);
    LexExportView view(file, diff, targets, QStringLiteral("English"));
    view.resize(1200, 800);
    view.show();
    EXPECT_TRUE(view.findChildren<QPushButton*>(QStringLiteral("lexExportChip")).isEmpty());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("lexExportSelName"))->text(), QStringLiteral("Dom A"));
    // The rows are counted relative to this state, so the test does not depend on how many
    // headings the list has. Opening Dom B's app-only part adds one row, Extra, and the second
    // toggle takes it away again.
    const int closed = view.changesList()->model()->rowCount();
    view.toggleAppOnly(QStringLiteral("Dom B"));
    EXPECT_EQ(view.changesList()->model()->rowCount(), closed + 1);  // "Extra"
    view.toggleAppOnly(QStringLiteral("Dom B"));
    EXPECT_EQ(view.changesList()->model()->rowCount(), closed);
    // Narrow: the panes stack.
    view.resize(800, 700);
    // The switch to stacked panes may need pending layout events, so they are handled before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.sideBySide());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("lexExportBetween"))->text(), QStringLiteral("↓"));
    // Waits for running animations to end, so the picture does not catch the panes halfway.
    ASSERT_TRUE(test::waitAnimationsSettled(&view));
    exportShot(&view, QStringLiteral("export_stacked"));
}

} // namespace
