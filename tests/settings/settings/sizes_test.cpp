/*
 * Drives the numeric size settings through their setters, zoom steps and resets, and compares
 * three effects: the value read back, the value in the preferences store, and the number of
 * changed signals. One table of ranges feeds both the clamping loop and the set-up of the reset
 * test. Settings and store are new for each test, so the expected numbers start from the defaults,
 * such as 14 for the reader font and 280 for the sidebar. A test that counts writes or signals
 * after its own preparation has to call resetRecord first, or the preparation is counted too.
 */
#include "settings_fixture.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::SettingsTest;

namespace {

// Both ends belong to the range: a value equal to min or max is kept as given. The key is the
// preference name that the setter is expected to write.
struct Range {
    SizeSetting which;
    const char* key;
    double min;
    double max;
};

// The ranges the setters promise the screens.
const Range kRanges[] = {
    {SizeSetting::UiScale, "uiScale", 0.7, 2.5},
    {SizeSetting::ReaderFontSize, "readerFontSize", 10, 32},
    {SizeSetting::SidebarFontSize, "sidebarFontSize", 8, 24},
    {SizeSetting::TocFontSize, "tocFontSize", 8, 24},
    {SizeSetting::SearchResultFontSize, "searchResultFontSize", 8, 20},
    {SizeSetting::BookmarkFontSize, "bookmarkFontSize", 8, 22},
    {SizeSetting::SidePanelFontSize, "sidePanelFontSize", 8, 20},
    {SizeSetting::AiChatFontSize, "aiChatFontSize", 10, 28},
    {SizeSetting::GlossaryFontSize, "glossaryFontSize", 10, 28},
    {SizeSetting::SubtitleFontSize, "subtitleFontSize", 12, 120},
    {SizeSetting::SearchResultRowSpacing, "searchResultRowSpacing", 0, 48},
    {SizeSetting::SearchBookNavWidth, "searchBookNavWidth", 120, 640},
    {SizeSetting::AiChatSessionsWidth, "aiChatSessionsWidth", 80, 400},
    {SizeSetting::AiChatInlinePanelWidth, "aiChatInlinePanelWidth", 280, 1100},
    {SizeSetting::DocViewPanelWidth, "docViewPanelWidth", 280, 1100},
    {SizeSetting::SidebarWidth, "sidebarWidth", 140, 1600},
    {SizeSetting::TocWidth, "tocWidth", 140, 1600},
    {SizeSetting::BookmarkPanelWidth, "bookmarkPanelWidth", 140, 900},
    {SizeSetting::EnglishColumnWidth, "englishColumnWidth", 100, 3200},
    {SizeSetting::KoreanColumnWidth, "koreanColumnWidth", 100, 3200},
    {SizeSetting::RefinedColumnWidth, "refinedColumnWidth", 100, 3200},
    {SizeSetting::NotesColumnWidth, "notesColumnWidth", 80, 3200},
    {SizeSetting::AnalysisColumnWidth, "analysisColumnWidth", 80, 3200},
    {SizeSetting::UserNoteColumnWidth, "userNoteColumnWidth", 80, 3200},
    {SizeSetting::Note2ColumnWidth, "note2ColumnWidth", 80, 3200},
    {SizeSetting::KeywordsColumnWidth, "keywordsColumnWidth", 80, 3200},
    {SizeSetting::SearchPanelHeight, "searchPanelHeight", 80, 1400},
};

// A missing key becomes NaN, which equals nothing, so the comparison fails instead of matching by
// chance. A fallback of 0 would not do, because 0 is a legal searchResultRowSpacing.
double storedDouble(const Preferences& p, const char* key) {
    return p.getDouble(QString::fromLatin1(key)).value_or(std::numeric_limits<double>::quiet_NaN());
}

} // namespace

// The six cases run in order on one settings object, so each starts from the value the case before
// it left behind.
TEST_F(SettingsTest, EverySizeSetterClampsToItsRangeWritesAndNotifies) {
    for (const Range& r : kRanges) {
        const double mid = (r.min + r.max) / 2;
        // For readerFontSize this gives 9 to 10, 10 to 10, 21 to 21, 32 to 32, 132 to 32 and minus
        // infinity to 10. The infinite input is clamped like any other low number, unlike NaN,
        // which is dropped.
        const std::pair<double, double> cases[] = {
            {r.min - 1, r.min}, {r.min, r.min},       {mid, mid},
            {r.max, r.max},     {r.max + 100, r.max}, {-std::numeric_limits<double>::infinity(), r.min},
        };
        for (const auto& [given, want] : cases) {
            // Has to be read before the setter runs, since it decides whether a reader call counts
            // as unchanged. With the reader that happens twice: 10 after 10, and 132 clamped to 32
            // after 32.
            const double before = settings->size(r.which);
            resetRecord();
            settings->setSize(r.which, given);
            EXPECT_DOUBLE_EQ(settings->size(r.which), want) << r.key << " " << given;
            // Holds for a skipped reader write as well: resetRecord empties the lists of writes
            // and removals, while the value stored by the earlier case remains.
            EXPECT_DOUBLE_EQ(storedDouble(*prefs, r.key), want) << r.key << " " << given;
            // Unchanged values are written too, except for the reader's tiny steps.
            const bool skipped = r.which == SizeSetting::ReaderFontSize && want == before;
            EXPECT_EQ(spy->count(), skipped ? 0 : 1) << r.key << " " << given;
        }
    }
}

// NaN fails every ordering comparison, so a plain clamp could let it through. The setter has to
// drop it before storing or notifying. There is no resetRecord here, so the empty list also shows
// that constructing the settings writes nothing.
TEST_F(SettingsTest, NotANumberIsIgnored) {
    settings->setSidebarWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(settings->sidebarWidth(), 280);
    EXPECT_TRUE(prefs->writes.isEmpty());
    EXPECT_EQ(spy->count(), 0);
}

// The reader setter compares the clamped new value with the current one and does nothing when they
// are too close. A step of 14 + 0.01 still counts as unchanged.
TEST_F(SettingsTest, ReaderFontSizeIgnoresChangesBelowOneHundredth) {
    struct Case {
        double given;
        double want;
        bool written;
    };
    // From the default 14.
    const Case cases[] = {
        {14.005, 14, false}, {14 + 0.01, 14, false}, {13.995, 14, false}, {14.5, 14.5, true},
        {14.5, 14.5, false}, {40, 32, true},         {31.995, 32, false}, {33, 32, false},
    };
    // The rows depend on their order. 40 is clamped to 32 and written because the value was 14.5;
    // then 31.995 is only 0.005 away and is dropped; 33 is clamped to 32 first, so no difference
    // is left.
    for (const Case& c : cases) {
        resetRecord();
        settings->setReaderFontSize(c.given);
        EXPECT_DOUBLE_EQ(settings->readerFontSize(), c.want) << c.given;
        EXPECT_EQ(prefs->writes.contains(QStringLiteral("readerFontSize")), c.written) << c.given;
        EXPECT_EQ(spy->count(), c.written ? 1 : 0) << c.given;
    }
}

// Loading takes stored numbers as they are; clamping belongs to the setters. Code that reads a
// size right after load can therefore meet a value outside the range.
TEST_F(SettingsTest, LoadedValueOutsideTheRangeStaysUntilTheNextSetterCall) {
    // Writes to the store directly, past the setters, which would have clamped 50 to 32.
    prefs->setDouble(QStringLiteral("readerFontSize"), 50);
    prefs->setDouble(QStringLiteral("uiScale"), 3.0);
    settings->load();
    EXPECT_DOUBLE_EQ(settings->readerFontSize(), 50);
    EXPECT_DOUBLE_EQ(settings->uiScale(), 3.0);
    // The return value is the plain sum 3.0 + 0.1, not what was kept. The setter clamps that sum,
    // so the next lines find 2.5 both in memory and in the store.
    EXPECT_DOUBLE_EQ(settings->zoomIn(), 3.1);
    EXPECT_DOUBLE_EQ(settings->uiScale(), 2.5);
    EXPECT_DOUBLE_EQ(storedDouble(*prefs, "uiScale"), 2.5);
    // 49 is lower than the loaded 50 but still above the range, so the result is the maximum 32.
    settings->setReaderFontSize(49);
    EXPECT_DOUBLE_EQ(settings->readerFontSize(), 32);
}

// Most comparisons are exact here, because the test pins the rounding of repeated 0.1 steps;
// EXPECT_DOUBLE_EQ would accept a value rounded to one decimal.
TEST_F(SettingsTest, ZoomStepsArePlainAdditionsClampedAtTheEnds) {
    EXPECT_EQ(settings->zoomOut(), 0.9);
    EXPECT_EQ(settings->zoomOut(), 0.8);
    // Three steps down from 1.0 land just above 0.7 and are kept exactly.
    EXPECT_EQ(settings->zoomOut(), 1.0 - 0.1 - 0.1 - 0.1);
    EXPECT_EQ(settings->uiScale(), 0.7000000000000001);
    // Returns 0.7000000000000001 - 0.1 unclamped, while the setting itself stops at 0.7.
    EXPECT_DOUBLE_EQ(settings->zoomOut(), 0.6000000000000001);
    EXPECT_EQ(settings->uiScale(), 0.7);
    spy->clear();
    settings->zoomOut();
    EXPECT_EQ(settings->uiScale(), 0.7);
    // Zooming out at the minimum leaves 0.7 in place but still notifies once; only the reader font
    // size skips unchanged values.
    EXPECT_EQ(spy->count(), 1);

    EXPECT_EQ(settings->zoomReset(), 1.0);
    settings->zoomIn();
    // The two steps from 1.0 give 1.1 and then 1.2000000000000002, and the store keeps that same
    // unrounded number.
    EXPECT_EQ(settings->zoomIn(), 1.2000000000000002);
    EXPECT_EQ(storedDouble(*prefs, "uiScale"), 1.2000000000000002);

    settings->setUiScale(2.5);
    // Drops the write of setUiScale, so the single uiScale entry below can only come from zoomIn
    // at the maximum.
    resetRecord();
    EXPECT_DOUBLE_EQ(settings->zoomIn(), 2.6);
    EXPECT_EQ(settings->uiScale(), 2.5);
    EXPECT_EQ(prefs->writes, QStringList{QStringLiteral("uiScale")});
    EXPECT_EQ(spy->count(), 1);
}

// One global step adds or subtracts 1 for eight font sizes. The subtitle size is not among them,
// and neither is uiScale, as the recorded keys show.
TEST_F(SettingsTest, GlobalZoomMovesTheEightFontSizesEachThroughItsSetter) {
    // Puts two sizes at their maximum to show the difference between them: the reader goes 32, 33,
    // clamped to 32 and is skipped, while the sidebar goes 24, 25, clamped to 24 and is written
    // again.
    settings->setReaderFontSize(32);
    settings->setSidebarFontSize(24);
    resetRecord();
    settings->globalZoomIn();
    EXPECT_DOUBLE_EQ(settings->readerFontSize(), 32);
    EXPECT_DOUBLE_EQ(settings->sidebarFontSize(), 24);
    EXPECT_DOUBLE_EQ(settings->tocFontSize(), 13);
    EXPECT_DOUBLE_EQ(settings->searchResultFontSize(), 12);
    EXPECT_DOUBLE_EQ(settings->bookmarkFontSize(), 13);
    EXPECT_DOUBLE_EQ(settings->sidePanelFontSize(), 12);
    EXPECT_DOUBLE_EQ(settings->aiChatFontSize(), 14);
    EXPECT_DOUBLE_EQ(settings->glossaryFontSize(), 13);
    // The reader at its maximum is neither written nor notified; the sidebar at its maximum is.
    const QStringList order = {"sidebarFontSize",  "tocFontSize",       "searchResultFontSize",
                               "bookmarkFontSize", "sidePanelFontSize", "aiChatFontSize",
                               "glossaryFontSize"};
    // Compares the lists element by element, so the order of the setter calls matters as well as
    // the keys.
    EXPECT_EQ(prefs->writes, order);
    EXPECT_EQ(spy->count(), 7);

    resetRecord();
    settings->globalZoomOut();
    // Now the reader really moves, from 32 to 31, so it is written first and the signal count
    // rises from 7 to 8.
    EXPECT_DOUBLE_EQ(settings->readerFontSize(), 31);
    EXPECT_DOUBLE_EQ(settings->tocFontSize(), 12);
    EXPECT_EQ(prefs->writes.first(), QStringLiteral("readerFontSize"));
    EXPECT_EQ(spy->count(), 8);
}

TEST_F(SettingsTest, ResetsSendEveryDefaultThroughItsSetter) {
    // Moves every size away from its default first. The reader needs this most: its setter would
    // drop an unchanged 14, and its key would be absent from the font list below.
    for (const Range& r : kRanges)
        settings->setSize(r.which, r.max);
    resetRecord();
    settings->resetSizes();
    const QStringList sizeOrder = {"uiScale",
                                   "sidebarWidth",
                                   "tocWidth",
                                   "bookmarkPanelWidth",
                                   "searchResultRowSpacing",
                                   "searchBookNavWidth",
                                   "englishColumnWidth",
                                   "koreanColumnWidth",
                                   "refinedColumnWidth",
                                   "notesColumnWidth",
                                   "userNoteColumnWidth",
                                   "note2ColumnWidth",
                                   "keywordsColumnWidth",
                                   "searchPanelHeight",
                                   "analysisColumnWidth",
                                   "aiChatSessionsWidth",
                                   "aiChatInlinePanelWidth",
                                   "docViewPanelWidth"};
    // The two resets overlap only in uiScale. It is already back at 1.0 when resetFonts runs, yet
    // it is written again there.
    EXPECT_EQ(prefs->writes, sizeOrder);
    EXPECT_DOUBLE_EQ(settings->sidebarWidth(), 280);
    EXPECT_DOUBLE_EQ(settings->searchResultRowSpacing(), 6);
    EXPECT_DOUBLE_EQ(settings->docViewPanelWidth(), 420);
    EXPECT_DOUBLE_EQ(settings->readerFontSize(), 32); // not a size of this reset

    resetRecord();
    settings->resetFonts();
    const QStringList fontOrder = {
        "uiScale",        "sidebarFontSize",   "tocFontSize",    "searchResultFontSize", "bookmarkFontSize",
        "readerFontSize", "sidePanelFontSize", "aiChatFontSize", "glossaryFontSize",     "subtitleFontSize"};
    EXPECT_EQ(prefs->writes, fontOrder);
    EXPECT_DOUBLE_EQ(settings->readerFontSize(), 14);
    EXPECT_DOUBLE_EQ(settings->subtitleFontSize(), 20);
    EXPECT_DOUBLE_EQ(settings->uiScale(), 1.0);
    EXPECT_EQ(spy->count(), 10);
}
