/*
 * Exercises the finance report page end to end: its options and their storage, the two layouts,
 * the filter chips, the summary and note texts, CSV export and the callbacks. The fixture pins the
 * clock, answers file dialogs from a fake and records folders that would be opened, so nothing
 * depends on the day or the desktop. Tests usually load the store first, then open a page, then
 * click controls found by object name and compare the page's options or report. Options live in
 * the preferences and outlast a page, which is why some tests write or remove them before opening
 * one.
 */
#include "finance/finance_report/frp_store_env.h"
#include "platform/preferences.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_cells.h"
#include "services/library/book_actions.h"
#include "support/fake_file_dialogs.h"
#include "support/qtry.h"
#include "ui/biz/finance_report_page.h"
#include "ui/biz/frp_report_table.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Events are processed between showing and grabbing, so that the layout has settled in the
// picture. The name comes without its extension.
void frpShotOf(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().toImage().save(QDir(screenshotFolder()).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

class FrpPage : public FrpStore {
  protected:
    void SetUp() override {
        FrpStore::SetUp();
        // Ranges such as "thisYear" are counted from this moment, so the expected figures and ids
        // hold on whatever day the tests run.
        FinanceReportPage::setNowForTests(QDateTime(QDate(2026, 1, 15), QTime(9, 0)));
        dialogs = &FakeFileDialogs::install();
        revealed.clear();
        // Notes the folder and reports success instead of opening a file manager. The function
        // holds `this`, so TearDown has to take it out again before the fixture is gone.
        BookActions::folderOpener() = [this](const QString& folder) {
            revealed.append(folder);
            return true;
        };
    }
    // The hooks set here are global. They are undone before the base class takes its store down,
    // so no later test meets the fixed clock or a function that points at a dead fixture.
    void TearDown() override {
        BookActions::folderOpener() = {};
        FinanceReportPage::setNowForTests(std::nullopt);
        PluginRegistry::instance().clear();
        FrpStore::TearDown();
    }
    // The page after its stored options arrived.
    std::unique_ptr<FinanceReportPage> open(int width = 1200, std::function<void(const FinanceEntry&)> onOpen = {},
                                            std::function<void()> onClose = {}) {
        auto page = std::make_unique<FinanceReportPage>(std::move(onOpen), std::move(onClose));
        page->resize(width, 900);
        page->show();
        // The stored options arrive after the constructor has returned. The second round handles
        // what the first one put in the queue.
        QApplication::processEvents();
        QApplication::processEvents();
        return page;
    }
    // Returns null when the control is missing or hidden, and many tests rely on that to show that
    // something is not offered. isVisibleTo asks about visibility inside the page, so a control in
    // a collapsed section does not count. Pending events run first, because a change of options
    // may still be rebuilding the panel.
    template <class T = QWidget>
    static T* control(FinanceReportPage& page, const QString& key) {
        QApplication::processEvents();
        for (T* w : page.findChildren<T*>(key))
            if (w->isVisibleTo(&page)) return w;
        return nullptr;
    }
    // Gives the last bar in child order, or an empty string when there is none, so a test can also
    // check that nothing was shown.
    static QString snackText(FinanceReportPage& page) {
        const QList<TimedSnackBar*> bars = page.window()->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? QString() : bars.last()->message();
    }
    static void click(QAbstractButton* b) {
        // A missing control fails the test, but the return leaves only this helper and the test
        // goes on.
        ASSERT_NE(b, nullptr);
        // click() does nothing on a disabled button, so tests that care check isEnabled
        // themselves.
        b->click();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Points at the installed fake and is not owned here. saveAnswer is the path the next save
    // dialog returns, and an empty one stands for a cancelled dialog.
    FakeFileDialogs* dialogs = nullptr;
    QStringList revealed;
    // Target folder for exports. It is fresh for each test and removed with the fixture, so its
    // listing shows exactly what the exports left.
    QTemporaryDir dir;
};

TEST_F(FrpPage, OpensOnTheDefaultsAndKeepsOptionsAcrossARestart) {
    auto page = open();
    EXPECT_EQ(page->options(), FrpOptions());
    EXPECT_EQ(page->report().options.type, QStringLiteral("category"));
    EXPECT_FALSE(Preferences::instance().contains(QString::fromLatin1(FinanceReportPage::kPrefsKey))) << "loading does not save";
    click(control<QToolButton>(*page, QStringLiteral("frp-type-period")));
    click(control<QToolButton>(*page, QStringLiteral("frp-range-last12m")));
    EXPECT_EQ(page->options().type, QStringLiteral("period"));
    EXPECT_EQ(page->report().options.range, QStringLiteral("last12m"));
    const std::optional<QString> stored = Preferences::instance().getString(QString::fromLatin1(FinanceReportPage::kPrefsKey));
    ASSERT_TRUE(stored.has_value());
    // The stored text is the dump of the page's options, so both clicks have been saved by now
    // without any separate save step.
    EXPECT_EQ(*stored, QString::fromStdString(page->options().toJson().dump()));
    // The first page is destroyed before the second opens, so the options can only have come from
    // the preferences.
    page.reset();
    auto again = open();
    EXPECT_EQ(again->options().type, QStringLiteral("period"));
    EXPECT_EQ(again->options().range, QStringLiteral("last12m"));
}

// The first three texts are broken as a whole: no JSON, JSON that is not an object, and nothing at
// all. The last one is a proper object in which each key is judged by itself: "detail" is kept,
// while the number for the columns and the unknown range fall back.
TEST_F(FrpPage, BrokenStoredOptionsOpenOnTheDefaultsOrTheirFallbacks) {
    const struct {
        const char* text;
        QString wantType;
    } cases[] = {{"{not json", QStringLiteral("category")}, {"[1,2]", QStringLiteral("category")},
                 {"", QStringLiteral("category")}, {R"({"type":"detail","cols":7,"range":"decade"})", QStringLiteral("detail")}};
    for (const auto& c : cases) {
        Preferences::instance().setString(QString::fromLatin1(FinanceReportPage::kPrefsKey), QString::fromUtf8(c.text));
        auto page = open();
        EXPECT_EQ(page->options().type, c.wantType) << c.text;
        EXPECT_EQ(page->options().range, QStringLiteral("thisYear")) << c.text;
        // The defaults depend on the type, so the last row expects the columns of "detail", not
        // those of "category".
        EXPECT_EQ(page->options().columns, page->options().defaultColumns()) << c.text;
    }
}

// 700 pixels is the first desktop width and 699 the last phone width. The same page is resized
// across that edge, so the switch has to work on a live page and not just at opening.
TEST_F(FrpPage, LayoutsAtSevenHundredPixels) {
    loadFixtureStore();
    auto page = open(700);
    EXPECT_FALSE(page->phoneLayout());
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("frp-desktop-body")), nullptr);
    EXPECT_EQ(control(*page, QStringLiteral("frp-settings-scroll"))->width(), 330);
    const FrpReport before = page->report();
    page->resize(699, 900);
    QApplication::processEvents();
    EXPECT_TRUE(page->phoneLayout());
    EXPECT_NE(control(*page, QStringLiteral("frp-phone-scroll")), nullptr);
    EXPECT_EQ(control(*page, QStringLiteral("frp-type-period")), nullptr) << "the settings start collapsed";
    EXPECT_EQ(page->report().storeEntries, before.storeEntries) << "a width change builds no new report";
    auto* toggle = control<QToolButton>(*page, QStringLiteral("frp-settings-toggle"));
    ASSERT_NE(toggle, nullptr);
    // While collapsed, the toggle is the one place that tells which report type is chosen, so its
    // text must name it.
    EXPECT_TRUE(toggle->text().contains(frpTypeLabel(QStringLiteral("category"))));
    // A plain click is enough here, since control() runs the pending events before it looks.
    toggle->click();
    EXPECT_NE(control(*page, QStringLiteral("frp-type-period")), nullptr);
}

TEST_F(FrpPage, ControlsOfTheSettingsPanel) {
    loadFixtureStore();
    auto page = open();
    click(control<QToolButton>(*page, QStringLiteral("frp-type-yoy")));
    ASSERT_NE(control(*page, QStringLiteral("frp-yoy-by")), nullptr);
    click(control<QToolButton>(*page, QStringLiteral("frp-yoy-by-category")));
    // Changing what the comparison is grouped by also swaps the columns for the defaults of that
    // type and grouping.
    EXPECT_EQ(page->options().columns, frpDefaultColumnsFor(QStringLiteral("yoy"), QStringLiteral("category")));
    click(control<QToolButton>(*page, QStringLiteral("frp-type-forecast")));
    auto* recur = control<QCheckBox>(*page, QStringLiteral("frp-recur"));
    ASSERT_NE(recur, nullptr);
    // The tick is forced in the panel only and the option itself stays false. That is why the box
    // is clear again once the type changes to "detail" below.
    EXPECT_TRUE(recur->isChecked()) << "forced on for the forecast";
    EXPECT_FALSE(page->options().includeRecurPlan);
    click(control<QToolButton>(*page, QStringLiteral("frp-type-detail")));
    EXPECT_FALSE(control<QCheckBox>(*page, QStringLiteral("frp-recur"))->isChecked());
    click(control<QToolButton>(*page, QStringLiteral("frp-col-memo")));
    // The memo column is on by default for this type, so one click takes it out. "All" then has to
    // bring back every column in the standard order.
    EXPECT_FALSE(page->options().columns.contains(QStringLiteral("memo")));
    click(control<QPushButton>(*page, QStringLiteral("frp-cols-all")));
    EXPECT_EQ(page->options().columns, frpColumnIds());
    click(control<QPushButton>(*page, QStringLiteral("frp-cols-default")));
    EXPECT_EQ(page->options().columns, page->options().defaultColumns());
    // The two date fields exist only while the range is "custom", so the same lookup gives null
    // before the click and a widget after it.
    EXPECT_EQ(control(*page, QStringLiteral("frp-from")), nullptr);
    click(control<QToolButton>(*page, QStringLiteral("frp-range-custom")));
    EXPECT_NE(control(*page, QStringLiteral("frp-from")), nullptr);
    EXPECT_NE(control(*page, QStringLiteral("frp-to")), nullptr);
    click(control<QToolButton>(*page, QStringLiteral("frp-gran-year")));
    click(control<QToolButton>(*page, QStringLiteral("frp-kind-expense")));
    click(control<QCheckBox>(*page, QStringLiteral("frp-hide-zero")));
    click(control<QToolButton>(*page, QStringLiteral("frp-cat-food")));
    click(control<QToolButton>(*page, QStringLiteral("frp-fund-facc-old")));
    click(control<QToolButton>(*page, QStringLiteral("frp-acct-acct-2")));
    EXPECT_EQ(page->options().gran, QStringLiteral("year"));
    EXPECT_EQ(page->options().kind, QStringLiteral("expense"));
    EXPECT_TRUE(page->options().hideZero);
    // No choice means no filter, so the first click on a chip leaves a list with just that one id.
    // The id is what follows the prefix in the chip's name, such as "facc-old" after "frp-fund-".
    EXPECT_EQ(page->options().categories, QStringList{"food"});
    EXPECT_EQ(page->options().funds, QStringList{"facc-old"});
    EXPECT_EQ(page->options().accounts, QStringList{"acct-2"});
    EXPECT_TRUE(frpFilterSummary(page->options()).contains(tr("frp_fZeroHidden")));
    click(control<QPushButton>(*page, QStringLiteral("frp-reset")));
    // Reset takes everything back, the report type included, and not just the filters set above.
    EXPECT_EQ(page->options(), FrpOptions());
}

TEST_F(FrpPage, FilterChipsComeFromEveryEntryAndTheChosenOnes) {
    insertRows(nlohmann::json::parse(R"([
        {"id": "a", "date": "2020-01-01", "kind": "income", "category": "bonus_only_in", "amount": 5},
        {"id": "b", "date": "2020-01-02", "kind": "expense", "category": "rent", "amount": 5, "fund": "facc-gone"}])"));
    // The rows go in beneath the store, so it has to reload before the page collects its chips.
    // With the clock in 2026 and the default range of this year, both 2020 entries lie outside the
    // report.
    store().reload();
    Preferences::instance().setString(QString::fromLatin1(FinanceReportPage::kPrefsKey), QStringLiteral(R"({"cats":["never_used"]})"));
    auto page = open();
    auto* onlyIncome = control<QToolButton>(*page, QStringLiteral("frp-cat-bonus_only_in"));
    ASSERT_NE(onlyIncome, nullptr) << "an entry's category far outside the range";
    // Pixel 4,4 is near the middle of the 8 by 8 icon, so it falls inside the dot and away from
    // its softened edge.
    EXPECT_EQ(onlyIncome->icon().pixmap(8, 8).toImage().pixelColor(4, 4), QColor(0x2A, 0x78, 0xD6)) << "the income dot";
    EXPECT_EQ(control<QToolButton>(*page, QStringLiteral("frp-cat-rent"))->icon().pixmap(8, 8).toImage().pixelColor(4, 4),
              QColor(0xD6, 0x3A, 0x3A));
    auto* chosen = control<QToolButton>(*page, QStringLiteral("frp-cat-never_used"));
    ASSERT_NE(chosen, nullptr) << "a chosen category no entry uses";
    EXPECT_TRUE(chosen->isChecked());
    EXPECT_NE(control(*page, QStringLiteral("frp-fund-facc-gone")), nullptr);
    EXPECT_NE(control(*page, QStringLiteral("frp-fund-card")), nullptr);
    // The pattern is anchored, so it matches names that begin with the account prefix and no
    // others.
    EXPECT_EQ(page->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^frp-acct-"))).size(), 0)
        << "no account text anywhere: no account chips";
    // Income categories come first.
    QStringList order;
    // Relies on findChildren giving the buttons in the order they were added. Hidden ones are left
    // out so that only the offered chips are compared.
    for (QToolButton* b : page->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^frp-cat-"))))
        if (b->isVisibleTo(page.get())) order.append(b->objectName());
    ASSERT_TRUE(order.contains(QStringLiteral("frp-cat-bonus_only_in")));
    EXPECT_LT(order.indexOf(QStringLiteral("frp-cat-bonus_only_in")), order.indexOf(QStringLiteral("frp-cat-rent")));
}

TEST_F(FrpPage, SummaryTexts) {
    FrpOptions o;
    o.range = QStringLiteral("custom");
    // A custom range without dates limits nothing, so it reads as all time. With one date the open
    // side becomes "…", and the blanks around the date are dropped.
    EXPECT_EQ(frpRangeSummary(o), tr("ivr_range_all"));
    o.from = QStringLiteral(" 2025-04-01 ");
    EXPECT_EQ(frpRangeSummary(o), QStringLiteral("2025-04-01 – …"));
    o.from.clear();
    o.to = QStringLiteral("2025-05-01");
    EXPECT_EQ(frpRangeSummary(o), QStringLiteral("… – 2025-05-01"));
    EXPECT_EQ(_listSummary({"a", "b", "c", "d", "e"}), QStringLiteral("a, b, c, d, e"));
    // Five names are written out and the rest are counted: seven names give a to e and "+2", while
    // exactly five get no suffix.
    EXPECT_EQ(_listSummary({"a", "b", "c", "d", "e", "f", "g"}), QStringLiteral("a, b, c, d, e +2"));
    FrpOptions f;
    f.categories = QStringList{"rent", "food"};
    f.type = QStringLiteral("forecast");
    // The chosen names come out sorted, food before rent. The recurring part appears although the
    // option was not set, because the forecast forces it on. No kind is listed, since both kinds
    // is the default.
    EXPECT_EQ(frpFilterSummary(f), tr("ivr_range_thisYear") + QStringLiteral(" · ") + tr("inv_granMonth") + QStringLiteral(" · ") +
                                       tr("frp_fRecurIn") + QStringLiteral(" · ") + tr("finCategory") + QStringLiteral(": food, rent"));
    // An unknown kind is labelled like "both" rather than shown as raw text.
    EXPECT_EQ(frpKindLabel(QStringLiteral("odd")), tr("frp_kind_both"));
}

// The note on actual figures comes first and the one on the currency last, whatever lies between.
// The second report is a default one with just the share flag set, and its exact count of four
// shows that no other note slips in.
TEST_F(FrpPage, NotesFollowTheColumnsAndType) {
    FrpReport r;
    r.options.setType(QStringLiteral("forecast"));
    r.months = 4;
    const QStringList notes = frpNotes(r, QStringLiteral("KRW"));
    EXPECT_EQ(notes.first(), tr("frp_noteActual"));
    EXPECT_EQ(notes.last(), l10n().t(QStringLiteral("frp_noteCurrency"), {{QStringLiteral("c"), QStringLiteral("KRW")}}));
    EXPECT_TRUE(notes.contains(tr("frp_noteProjected")));
    EXPECT_TRUE(notes.contains(tr("frp_noteForecast")));
    EXPECT_FALSE(notes.contains(tr("frp_noteYoy")));
    FrpReport c;
    c.shareInGroup = true;
    const QStringList cn = frpNotes(c, QStringLiteral("KRW"));
    EXPECT_TRUE(cn.contains(tr("frp_noteShareGroup")));
    EXPECT_EQ(cn.size(), 4) << "actual, key figures, share, currency";
}

// The fixture's entry dated "2025-13-01" counts nowhere; the page's notes name it once.
TEST_F(FrpPage, AnEntryWhoseDateIsNoDateIsNamedOnceInTheNotes) {
    loadFixtureStore();
    auto page = open();
    QWidget* notes = control(*page, QStringLiteral("frp-notes"));
    ASSERT_NE(notes, nullptr);
    QStringList shown;
    for (QLabel* l : notes->findChildren<QLabel*>()) shown << l->text();
    // Searches with the quotation marks included, as the note prints them. The count below then
    // makes sure the date is not repeated within that one line.
    const QStringList skipped = shown.filter(QStringLiteral("“2025-13-01”"));
    ASSERT_EQ(skipped.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(skipped[0].count(QStringLiteral("2025-13-01")), 1);
    // Only the text before the first bracket is compared, because the rest of the template is
    // filled in when the note is made.
    EXPECT_TRUE(skipped[0].startsWith(tr("frp_noteSkipped").section(QLatin1Char('('), 0, 0))) << skipped[0].toStdString();
    // Nothing of it reaches the figures: the closing is the fixture's worked 1,170.
    EXPECT_EQ(buildFinanceReport(store(), page->options()).closing, 1170);
}

TEST_F(FrpPage, CsvExportWritesWholeFilesAndNamesThem) {
    loadFixtureStore();
    auto page = open();
    // An empty answer is a cancelled dialog. The dialog is still asked and given a name, but no
    // file, no bar and no opened folder may follow.
    dialogs->saveAnswer.clear();
    click(control<QPushButton>(*page, QStringLiteral("frp-export-csv")));
    EXPECT_EQ(dialogs->saveAsked, 1);
    EXPECT_TRUE(dialogs->saveSuggested.startsWith(QStringLiteral("Tavir_Finance_Report_category_")));
    EXPECT_TRUE(snackText(*page).isEmpty()) << "a cancelled dialog shows nothing";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    dialogs->saveAnswer = dir.filePath(QStringLiteral("mine"));
    click(control<QPushButton>(*page, QStringLiteral("frp-export-csv")));
    // The answer "mine" has no extension, so the file is expected as "mine.csv", and the message
    // must name that final path.
    QFile written(dir.filePath(QStringLiteral("mine.csv")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the extension appended";
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
    EXPECT_TRUE(written.readAll().startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(snackText(*page), l10n().t(QStringLiteral("bkaExported"), {{QStringLiteral("path"), dir.filePath(QStringLiteral("mine.csv"))}}));
    bool openAction = false;
    for (QPushButton* b : page->window()->findChildren<TimedSnackBar*>().last()->findChildren<QPushButton*>())
        openAction = openAction || b->text() == tr("rcptOpenApp");
    EXPECT_TRUE(openAction);
    // The action on the bar is not clicked here, so the export has opened the folder by itself,
    // and did so once.
    EXPECT_EQ(revealed, QStringList{dir.path()});

    // The check for the extension ignores case, so a name that ends in ".CSV" must not get a
    // second one.
    dialogs->saveAnswer = dir.filePath(QStringLiteral("SHOUT.CSV"));
    click(control<QPushButton>(*page, QStringLiteral("frp-export-csv")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("SHOUT.CSV"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("SHOUT.CSV.csv"))));
    EXPECT_FALSE(page->busy());
}

TEST_F(FrpPage, AFailedExportSaysWhyAndLeavesWhatWasThere) {
    loadFixtureStore();
    auto page = open();
    // A folder where the file should be: nothing can be written in its place.
    QDir(dir.path()).mkdir(QStringLiteral("taken.csv"));
    dialogs->saveAnswer = dir.filePath(QStringLiteral("taken.csv"));
    click(control<QPushButton>(*page, QStringLiteral("frp-export-csv")));
    EXPECT_TRUE(snackText(*page).startsWith(tr("bkaExportFailed") + QLatin1Char(' '))) << snackText(*page).toStdString();
    // Longer than the heading plus one blank, so some reason must follow whatever its wording is.
    EXPECT_GT(snackText(*page).size(), tr("bkaExportFailed").size() + 1) << "with the reason";
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken.csv"))).isDir());
    // A folder that is gone: the file cannot be made, and no half file is left anywhere.
    dialogs->saveAnswer = dir.filePath(QStringLiteral("gone/report.csv"));
    click(control<QPushButton>(*page, QStringLiteral("frp-export-csv")));
    EXPECT_TRUE(snackText(*page).startsWith(tr("bkaExportFailed")));
    // Folders are listed too. The one entry left is the folder made above, so there is no leftover
    // part file and "gone" was not created on the way.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"taken.csv"});
    EXPECT_FALSE(page->busy());
}

TEST_F(FrpPage, PdfOnlyShowsItsMessageAndEmptyReportsDisableExports) {
    loadFixtureStore();
    auto page = open();
    click(control<QPushButton>(*page, QStringLiteral("frp-export-pdf")));
    EXPECT_EQ(snackText(*page), tr("finPdfSoonQrv"));
    // The PDF button ends at its message and must not reach the save dialog.
    EXPECT_EQ(dialogs->saveAsked, 0);
    click(control<QToolButton>(*page, QStringLiteral("frp-range-custom")));
    // Sets the dates directly instead of typing them into the fields. Two days in 2000 come before
    // the fixture's entries, so the report is empty.
    page->_change([](FrpOptions& o) {
        o.from = QStringLiteral("2000-01-01");
        o.to = QStringLiteral("2000-01-02");
    });
    QApplication::processEvents();
    EXPECT_FALSE(control<QPushButton>(*page, QStringLiteral("frp-export-csv"))->isEnabled());
    EXPECT_NE(control(*page, QStringLiteral("frp-empty")), nullptr);
    // The same empty range stays in force. A cash flow report still has its opening and closing
    // lines, so there is something to export.
    click(control<QToolButton>(*page, QStringLiteral("frp-type-cashflow")));
    EXPECT_TRUE(control<QPushButton>(*page, QStringLiteral("frp-export-csv"))->isEnabled()) << "opening and closing lines";
}

TEST_F(FrpPage, TappingAnEntryLineHandsItBackAndEscCloses) {
    loadFixtureStore();
    QStringList opened;
    int closed = 0;
    auto page = open(1200, [&opened](const FinanceEntry& e) { opened.append(e.id); }, [&closed] { ++closed; });
    click(control<QToolButton>(*page, QStringLiteral("frp-type-detail")));
    auto* table = page->findChild<FrpReportTable*>();
    ASSERT_NE(table, nullptr);
    // An item's rectangle is of use only when it lies in view, so the row is scrolled there first.
    // The click goes to the viewport, which is the widget that takes mouse events in an item view.
    table->scrollTo(table->model()->index(0, 0));
    QApplication::processEvents();
    const QModelIndex first = table->model()->index(0, 1);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
    EXPECT_EQ(opened, QStringList{"fr-e11"});
    // Escape only calls the callback. The page itself stays alive, and its owner decides what
    // closing means.
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

TEST_F(FrpPage, Shots) {
    loadFixtureStore();
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (const char* type : {"category", "period", "cashflow", "forecast", "detail"}) {
            for (const int width : {1280, 420}) {
                // A page opens on the stored options, so what the last round chose would carry
                // over. Removing them gives each picture the defaults plus its own type.
                Preferences::instance().remove(QString::fromLatin1(FinanceReportPage::kPrefsKey));
                auto page = open(width);
                const QString t = QString::fromLatin1(type);
                page->_change([t](FrpOptions& o) { o.setType(t); });
                QApplication::processEvents();
                // The widths 1280 and 420 lie on either side of the 700 pixel edge, so the names
                // match the layouts shown.
                frpShotOf(*page, QStringLiteral("fr2_page_%1_%2_%3").arg(t, width > 700 ? QStringLiteral("desktop") : QStringLiteral("phone"),
                                                                        QString::fromLatin1(lang)));
            }
        }
        // Removed once more, or the empty page would open on "detail" from the last round and not
        // on the default type.
        Preferences::instance().remove(QString::fromLatin1(FinanceReportPage::kPrefsKey));
        auto empty = open(1280);
        empty->_change([](FrpOptions& o) {
            o.range = QStringLiteral("custom");
            o.from = QStringLiteral("2000-01-01");
            o.to = QStringLiteral("2000-01-02");
        });
        frpShotOf(*empty, QStringLiteral("fr2_page_empty_%1").arg(QString::fromLatin1(lang)));
    }
}

} // namespace
} // namespace zelvora::test
