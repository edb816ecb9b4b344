/*
 * Checks the history section for a calendar day at two depths: the static era, category and
 * grouping rules run on hand-made entries, and the shown widget is driven by mouse and keyboard
 * over a small JSON document. The widget tests store that document as the user's entries, show a
 * section and wait for loaded() before reading it. Rows form one flat list, a category head
 * followed by its entries and perhaps a row that shows the rest, so row numbers count heads too.
 * Language and the fold flag live in shared singletons, which the fixture resets.
 */
#include "records/chronology/chrono_fixture.h"
#include "services/records/chrono_era.h"
#include "services/settings/l10n_service.h"
#include "support/fake_openers.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/calendar/chrono_day_section.h"
#include "ui/common/painted_rows_view.h"
#include "ui/common/text/elided_label.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Builds one entry the way the stored JSON would give it. The year is text, so "" stands for an
// entry without a year, and a day of 0 for one known only by its month.
ChronoLite chronoEntry(const char* track, const char* year, int mon, int day, const char* title = "t",
                       std::vector<std::string> people = {}) {
    nlohmann::ordered_json m{{"id", std::string(title) + year}, {"track", track}, {"year", year}, {"mon", mon},
                             {"day", day}, {"title", title}};
    // The key is left out when there are no names, as in entries that carry no people field at
    // all.
    if (!people.empty()) m["people"] = people;
    return ChronoLite(m);
}

// Turns the category index into its id, so a failed comparison prints a readable name. A negative
// index means the entry belongs to no category and becomes "-".
QString chronoCatId(const ChronoLite& e, bool isKo) {
    const int c = ChronoDaySection::_catOf(e, isKo);
    return c < 0 ? QStringLiteral("-") : ChronoDaySection::cats()[c].id;
}

// Five Solvard entries of 12 November, one of them without a day, one world entry of the month
// about Dannor, one undated and one on another day.
const char* kChronoDoc = R"([
 {"id":"a","track":"솔바르 생애","year":"1880","mon":11,"day":12,"title":"가","titleEn":"Alpha"},
 {"id":"b","track":"솔바르 생애","year":"1817","mon":11,"day":12,"title":"나","titleEn":"Birth"},
 {"id":"c","track":"솔바르의 저작","year":"1700","mon":11,"title":"다","titleEn":"Month only"},
 {"id":"d","track":"솔바르 생애","year":"1860","mon":11,"day":12,"title":"라","titleEn":"<img src=x>"},
 {"id":"e","track":"솔바르 생애","year":"1890","mon":11,"day":12,"title":"마","titleEn":"Epsilon"},
 {"id":"f","track":"세계 타비르 역사","year":"1921","mon":11,"day":12,"title":"단노르 여행","titleEn":"Dannor travels"},
 {"id":"g","track":"신앙의 영웅","mon":11,"day":12,"title":"무연도","titleEn":"No year"},
 {"id":"h","track":"신앙의 영웅","year":"1900","mon":11,"day":13,"title":"다른 날","titleEn":"Other day"},
 {"id":"i","track":"솔바르 생애","year":"1880","mon":11,"day":12,"title":"가2","titleEn":" Alpha "}
])";

class ChronoDay : public ChronoFixture {
  protected:
    void SetUp() override {
        ChronoFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // A fold left in the preferences by another test would open the section closed, and its
        // rows would count as hidden.
        Preferences::instance().remove(ChronoDaySection::kFoldKey);
    }
    void TearDown() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        ChronoFixture::TearDown();
    }
    // Titles of the entry rows in display order, without heads and the "more" row. A hidden rows
    // view gives an empty list even if the model still holds rows, which is how the folding test
    // sees that nothing is shown.
    static QStringList rowTitles(ChronoDaySection& w) {
        QStringList out;
        if (!w.rowsView()->isVisibleTo(&w)) return out;
        for (const ChronoDayRow& r : w.rows())
            if (r.kind == ChronoDayRow::entry) out << r.text;
        return out;
    }
    // The model index of the first shown row of the kind.
    static QModelIndex rowOf(ChronoDaySection& w, ChronoDayRow::Kind kind) {
        // Gives an invalid index when the view is hidden or has no row of that kind, so callers
        // check isValid() before clicking.
        if (!w.rowsView()->isVisibleTo(&w)) return {};
        for (int i = 0; i < w.rows().size(); ++i)
            if (w.rows()[i].kind == kind) return w.rowsView()->model()->index(i, 0);
        return {};
    }
    static void clickRow(ChronoDaySection& w, const QModelIndex& index) {
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the view itself.
        QTest::mouseClick(w.rowsView()->viewport(), Qt::LeftButton, {}, w.rowsView()->visualRect(index).center());
    }
    // As the user's own entries: the chronology's cache follows them, not the built-in document.
    void useChronoEntries() {
        // The built-in list is emptied first, so the expected counts come from kChronoDoc alone.
        builtIn(R"({"events":[]})");
        userEntries(QString::fromUtf8(kChronoDoc));
    }
    static void shoot(QWidget& w, const QString& name) {
        QDir().mkpath(screenshotFolder());
        EXPECT_TRUE(w.grab().save(screenshotFolder() + QStringLiteral("/chrono_day_") + name + QStringLiteral(".png")));
    }
};


} // namespace

TEST(ChronoEraTable, YearsFallIntoTheirEraAndLabelsFollowTheLanguage) {
    struct Case {
        qint64 year;
        // Most years sit on either side of a border: 1843 is still era 0 and 1844 is era 1, 2020
        // is era 8 and 2021 is era 9. An undated entry falls into the last era.
        int era;
    } cases[] = {{-500, 0}, {1843, 0}, {1844, 1}, {1852, 1}, {1853, 2}, {1892, 3}, {1921, 4}, {1962, 5},
                 {1963, 6}, {2000, 7}, {2001, 8}, {2020, 8}, {2021, 9}, {3000, 9}, {ChronoLite::undatedYear, 9}};
    for (const Case& c : cases) EXPECT_EQ(ChronoEra::indexOf(c.year), c.era) << c.year;
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(_eraShort(2), QStringLiteral("영웅 2기"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(_eraShort(9), QStringLiteral("Formative 6"));
    // One past the last era, index 9, gives an empty label.
    EXPECT_EQ(_eraShort(10), QString());
    // A plain TEST has no fixture to restore the language, so it is put back here for the tests
    // that follow.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
}

// A track about one person decides the category by itself. An entry of the world history track
// goes to Dannor only if the people or the title name him and the year fits: 1896 is too early and
// 1897 fits, 1957 fits and 1958 is too late. The Korean history track has a category only when
// isKo is true.
TEST(ChronoDayRules, CategoriesByTrackPeopleTitleAndYear) {
    struct Case {
        ChronoLite entry;
        bool isKo;
        const char* cat;
    } cases[] = {
        {chronoEntry("솔바르 생애", "1850", 1, 1), true, "solvard"},
        {chronoEntry("솔바르의 저작", "1850", 1, 1), false, "solvard"},
        {chronoEntry("오케브 생애", "1850", 1, 1), true, "okeb"},
        {chronoEntry("메로넬 생애", "1850", 1, 1), true, "meronel"},
        {chronoEntry("단노르 생애", "1850", 1, 1), true, "dannor"},
        {chronoEntry("신앙의 영웅", "1850", 1, 1), true, "heroes"},
        {chronoEntry("세계 타비르 역사", "1896", 1, 1, "x", {"단노르"}), true, "progress"},
        {chronoEntry("세계 타비르 역사", "1897", 1, 1, "x", {"단노르"}), true, "dannor"},
        {chronoEntry("세계 타비르 역사", "1957", 1, 1, "단노르의 편지"), true, "dannor"},
        {chronoEntry("세계 타비르 역사", "1958", 1, 1, "단노르의 편지"), true, "progress"},
        {chronoEntry("세계 타비르 역사", "1930", 1, 1, "other"), true, "progress"},
        {chronoEntry("한국 타비르 역사", "1930", 1, 1), true, "progress"},
        {chronoEntry("한국 타비르 역사", "1930", 1, 1), false, "-"},
        {chronoEntry("기타", "1930", 1, 1), true, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chronoCatId(c.entry, c.isKo), QString::fromLatin1(c.cat)) << c.entry.track().toStdString() << c.entry.year();
}

TEST(ChronoDayRules, ChoosesTheDayAndMonthOnlyEntriesOnceInTheirOrder) {
    // Three of these nine entries survive for 5 March. The others drop out as a repeat, for a
    // missing year, for another day or month, for month 13, or for a track without a category.
    QList<ChronoLite> entries{
        chronoEntry("솔바르 생애", "1880", 3, 5, "late"),
        chronoEntry("솔바르 생애", "1700", 3, 0, "month only, oldest"),
        chronoEntry("솔바르 생애", "1850", 3, 5, "early"),
        chronoEntry("솔바르 생애", "1850", 3, 5, "  early "), // same date and trimmed title
        chronoEntry("솔바르 생애", "", 3, 5, "no year"),
        chronoEntry("솔바르 생애", "1850", 3, 6, "other day"),
        chronoEntry("솔바르 생애", "1850", 4, 5, "other month"),
        chronoEntry("솔바르 생애", "1850", 13, 5, "odd month"),
        chronoEntry("모르는 트랙", "1850", 3, 5, "no category"),
    };
    const auto groups = ChronoDaySection::group(entries, QDate(2026, 3, 5), true);
    // There is one group per category, empty ones included, so a group's index is its category's
    // index and Solvard is 0.
    ASSERT_EQ(groups.size(), 6);
    QStringList titles;
    QList<bool> exact;
    for (const ChronoDayPick& p : groups[0]) {
        titles << p.entry->titleKo();
        exact << p.exact;
    }
    // Entries of the exact day come first by year, 1850 before 1880. The month-only entry follows
    // them although its year, 1700, is the oldest.
    EXPECT_EQ(titles, (QStringList{"early", "late", "month only, oldest"}));
    EXPECT_EQ(exact, (QList<bool>{true, true, false}));
    for (int c = 1; c < 6; ++c) EXPECT_TRUE(groups[c].isEmpty()) << c;
}

TEST_F(ChronoDay, ShowsFourRowsExpandsAndCollapsesOnANewDay) {
    useChronoEntries();
    FakeShellOpener opener{ShellReach::chronology};
    std::optional<QString> focusedId, focusedQuery;
    // A QCoro task starts running when it is called, so both values are set by the time the click
    // returns and the test can read them without waiting.
    opener.onChronology = [&](std::optional<QString> id, std::optional<QString> q) -> QCoro::Task<> {
        focusedId = id;
        focusedQuery = q;
        co_return;
    };
    ChronoDaySection section(QDate(2026, 11, 12));
    section.resize(420, 700);
    section.show();
    QTRY_VERIFY_WITH_TIMEOUT(section.loaded(), 15000);
    // a, b, c, d, e under Solvard (i repeats a), f under Dannor; g has no year, h another day.
    EXPECT_EQ(section.count(), 6);
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("chronoDayCount"))->text(), QStringLiteral("  6"));
    EXPECT_EQ(section.findChild<ElidedLabel*>(QStringLiteral("chronoDayTitle"))->fullText(),
              QStringLiteral("This day in Tavir history · 11/12"));
    // Solvard has five entries but shows four, 1817, 1860, 1880 and 1890; the month-only one waits
    // behind "1 more". Dannor's single entry makes five titles.
    EXPECT_EQ(rowTitles(section), (QStringList{"Birth", "<img src=x>", "Alpha", "Epsilon", "Dannor travels"}));
    // A title from the data is never read as markup: its tooltip shows it escaped.
    const QModelIndex markup = section.rowsView()->model()->index(2, 0);
    EXPECT_EQ(markup.data().toString(), QStringLiteral("<img src=x>"));
    // Qt tooltips render text that looks like rich text, so the raw title is fine for display but
    // would become an image tag here.
    EXPECT_FALSE(markup.data(Qt::ToolTipRole).toString().contains(QStringLiteral("<img")));
    EXPECT_TRUE(markup.data(Qt::ToolTipRole).toString().contains(QStringLiteral("&lt;img src=x&gt;")));
    ASSERT_TRUE(rowOf(section, ChronoDayRow::more).isValid());
    EXPECT_EQ(rowOf(section, ChronoDayRow::more).data().toString(), QStringLiteral("1 more"));
    shoot(section, QStringLiteral("open_en"));

    clickRow(section, rowOf(section, ChronoDayRow::more));
    EXPECT_TRUE(section.expanded(QStringLiteral("solvard")));
    // All five Solvard entries and the one of Dannor. The month-only entry is the last of its
    // group, hence index 4.
    EXPECT_EQ(rowTitles(section).size(), 6);
    EXPECT_EQ(rowTitles(section)[4], QStringLiteral("Month only  (this month)"));
    EXPECT_EQ(rowOf(section, ChronoDayRow::more).data().toString(), QStringLiteral("Less"));
    shoot(section, QStringLiteral("expanded_en"));

    // A row opens the chronology on its entry.
    ASSERT_TRUE(rowOf(section, ChronoDayRow::entry).isValid());
    clickRow(section, rowOf(section, ChronoDayRow::entry));
    EXPECT_EQ(focusedId, std::optional<QString>(QStringLiteral("b")));
    // The query is the title in the language shown, not the Korean one.
    EXPECT_EQ(focusedQuery, std::optional<QString>(QStringLiteral("Birth")));

    section.setDay(QDate(2026, 11, 13));
    EXPECT_FALSE(section.expanded(QStringLiteral("solvard")));
    // Entry c has no day and so belongs to every day of November; h matches the 13th exactly.
    // Solvard's group still stands before the heroes.
    EXPECT_EQ(rowTitles(section), (QStringList{"Month only  (this month)", "Other day"}));
    section.setDay(QDate(2026, 11, 12));
    // Back on the first day the list is short again, four and one, so the expansion was dropped
    // and not just hidden.
    EXPECT_EQ(rowTitles(section).size(), 5);
}

TEST_F(ChronoDay, FoldingIsRememberedAndKeepsTheCount) {
    useChronoEntries();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    {
        // The inner scope destroys this section before the next is made, so the second can learn
        // of the fold only from the preferences.
        ChronoDaySection section(QDate(2026, 11, 12));
        section.resize(420, 400);
        section.show();
        QTRY_VERIFY_WITH_TIMEOUT(section.loaded(), 15000);
        // The hook is not offered: no open button, no chevrons on the rows.
        EXPECT_FALSE(section.findChild<QPushButton*>(QStringLiteral("chronoDayOpen"))->isVisibleTo(&section));
        shoot(section, QStringLiteral("open_ko"));
        QTest::mouseClick(section.findChild<QWidget*>(QStringLiteral("chronoDayHeader")), Qt::LeftButton);
        EXPECT_TRUE(section.folded());
        EXPECT_EQ(Preferences::instance().getBool(ChronoDaySection::kFoldKey), std::optional<bool>(true));
        EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("chronoDayBody"))->isVisibleTo(&section));
        shoot(section, QStringLiteral("folded_ko"));
    }
    ChronoDaySection again(QDate(2026, 11, 12));
    again.show();
    EXPECT_TRUE(again.folded());
    QTRY_VERIFY_WITH_TIMEOUT(again.loaded(), 15000);
    // Six under Solvard and one under Dannor. The count covers the chosen entries, not the visible
    // rows, so it stays while folded.
    EXPECT_EQ(again.findChild<QLabel*>(QStringLiteral("chronoDayCount"))->text(), QStringLiteral("  7"))
        << "the Korean title of entry i differs, so it is not a repeat in Korean";
    EXPECT_TRUE(rowTitles(again).isEmpty());
}

TEST_F(ChronoDay, AnEmptyDaySaysSo) {
    useChronoEntries();
    // Every entry of the document is in November, so not even a month-only one can match.
    ChronoDaySection section(QDate(2026, 2, 1));
    section.show();
    QTRY_VERIFY_WITH_TIMEOUT(section.loaded(), 15000);
    EXPECT_EQ(section.count(), 0);
    auto* empty = section.findChild<QLabel*>(QStringLiteral("chronoDayEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisibleTo(&section));
    EXPECT_FALSE(section.rowsView()->isVisibleTo(&section));
    EXPECT_EQ(empty->text(), QStringLiteral("No chronology entries for this day or month"));
}

TEST_F(ChronoDay, RowsWorkFromTheKeyboardAndNameThemselves) {
    useChronoEntries();
    FakeShellOpener opener{ShellReach::chronology};
    std::optional<QString> focusedId;
    opener.onChronology = [&](std::optional<QString> id, std::optional<QString>) -> QCoro::Task<> {
        focusedId = id;
        co_return;
    };
    ChronoDaySection section(QDate(2026, 11, 12));
    section.resize(420, 700);
    section.show();
    QTRY_VERIFY_WITH_TIMEOUT(section.loaded(), 15000);
    PaintedRowsView* view = section.rowsView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home);
    // Heads can be the current row too, so the arrow keys pass through them.
    ASSERT_EQ(view->currentIndex().row(), 0);
    // A category's head does nothing.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(focusedId, std::nullopt);
    EXPECT_FALSE(section.expanded(QStringLiteral("solvard")));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(focusedId, std::optional<QString>(QStringLiteral("b")));
    // Down to the row that shows the rest; Space opens it.
    for (int i = 0; i < 4; ++i) QTest::keyClick(view, Qt::Key_Down);
    // Row 0 is the head and rows 1 to 4 are entries, so four steps down from row 1 reach row 5.
    ASSERT_EQ(view->currentIndex().data(ChronoDayModel::kindRole).toInt(), int(ChronoDayRow::more));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(section.expanded(QStringLiteral("solvard")));
    EXPECT_EQ(rowTitles(section).size(), 6);

    // Each row names what it shows: the head its count, an entry its date and era.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(list);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) names << list->child(i)->text(QAccessible::Name);
    // The head names all entries of its category, so its 5 does not depend on how many rows are
    // open.
    EXPECT_TRUE(names.contains(QStringLiteral("Life of Solvard, 5"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("1817.11.12, ") + _eraShort(ChronoEra::indexOf(1817)) + QStringLiteral(", Birth")))
        << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Less")));
}
