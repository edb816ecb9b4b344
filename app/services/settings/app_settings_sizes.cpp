/*
 * Loads, changes and resets the display sizes, with one table supplying the key, default and range
 * of each. `_loadSizes` fills the array from the store; zoom steps and resets go through
 * `setSize`, which clamps, updates the array, writes the key and emits `changed()` in that order.
 * A step or reset over several sizes therefore signals size by size, not once at the end.
 */
#include "services/settings/app_settings.h"

#include "platform/preferences.h"

#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// In the order of SizeSetting.
constexpr std::array<SizeSettingSpec, kSizeSettingCount> kSpecs = {{
    {"uiScale", 1.0, 0.7, 2.5},
    {"readerFontSize", 14, 10, 32},
    {"sidebarFontSize", 13, 8, 24},
    {"tocFontSize", 12, 8, 24},
    {"searchResultFontSize", 11, 8, 20},
    {"bookmarkFontSize", 12, 8, 22},
    {"sidePanelFontSize", 11, 8, 20},
    {"aiChatFontSize", 13, 10, 28},
    {"glossaryFontSize", 12, 10, 28},
    {"subtitleFontSize", 20, 12, 120},
    {"searchResultRowSpacing", 6, 0, 48},
    {"searchBookNavWidth", 200, 120, 640},
    {"aiChatSessionsWidth", 200, 80, 400},
    {"aiChatInlinePanelWidth", 480, 280, 1100},
    {"docViewPanelWidth", 420, 280, 1100},
    {"sidebarWidth", 280, 140, 1600},
    {"tocWidth", 260, 140, 1600},
    {"bookmarkPanelWidth", 240, 140, 900},
    {"englishColumnWidth", 320, 100, 3200},
    {"koreanColumnWidth", 320, 100, 3200},
    {"refinedColumnWidth", 320, 100, 3200},
    {"notesColumnWidth", 240, 80, 3200},
    {"analysisColumnWidth", 300, 80, 3200},
    {"userNoteColumnWidth", 300, 80, 3200},
    {"note2ColumnWidth", 300, 80, 3200},
    {"keywordsColumnWidth", 200, 80, 3200},
    {"searchPanelHeight", 280, 80, 1400},
}};

// The eight font sizes a global zoom step moves, in the order it moves them.
constexpr SizeSetting kGlobalZoomFonts[] = {
    SizeSetting::ReaderFontSize,       SizeSetting::SidebarFontSize,  SizeSetting::TocFontSize,
    SizeSetting::SearchResultFontSize, SizeSetting::BookmarkFontSize, SizeSetting::SidePanelFontSize,
    SizeSetting::AiChatFontSize,       SizeSetting::GlossaryFontSize,
};

QString keyOf(SizeSetting which) {
    return QString::fromLatin1(AppSettings::sizeSpec(which).key);
}

} // namespace

const SizeSettingSpec& AppSettings::sizeSpec(SizeSetting which) {
    // The enum value is the row index, so a new size needs its row at the same place in the table.
    // A table one row short still compiles and gives the last size a null key.
    return kSpecs[std::size_t(which)];
}

void AppSettings::_loadSizes(std::initializer_list<SizeSetting> which) {
    const Preferences& p = Preferences::instance();
    for (SizeSetting s : which) {
        // Stored values are taken without the setter's clamp; only a value that is no number at all
        // falls back to the default.
        const auto stored = p.getDouble(keyOf(s));
        // A stored reader font size of 40 thus stays 40, above its maximum of 32, until a setter
        // runs: one step down asks for 39 and stores 32.
        _sizes[std::size_t(s)] = stored && std::isfinite(*stored) ? *stored : sizeSpec(s).defaultValue;
    }
}

void AppSettings::setSize(SizeSetting which, double value) {
    // NaN has no place in a range and would reach the file as null.
    if (std::isnan(value)) return;
    const SizeSettingSpec& spec = sizeSpec(which);
    const double next = std::clamp(value, spec.min, spec.max);
    double& current = _sizes[std::size_t(which)];
    // At the maximum of 32 a step up clamps 33 back to 32 and ends here, with no write and no
    // signal.
    if (which == SizeSetting::ReaderFontSize && std::abs(next - current) < 0.01) return;
    current = next;
    _save(keyOf(which), next);
    emit changed();
}

// At the top of the range the result and the state differ: from 2.5 this returns 2.6 while the
// scale stays 2.5.
double AppSettings::zoomIn() {
    const double next = uiScale() + 0.1;
    setUiScale(next);
    return next;
}

double AppSettings::zoomOut() {
    const double next = uiScale() - 0.1;
    setUiScale(next);
    return next;
}

double AppSettings::zoomReset() {
    setUiScale(1.0);
    return 1.0;
}

// Each font stops at its own limit, so a step up and a step down need not cancel: a sidebar font
// at 24 stays 24, then drops to 23.
void AppSettings::globalZoomIn() {
    for (SizeSetting s : kGlobalZoomFonts)
        setSize(s, size(s) + 1);
}

void AppSettings::globalZoomOut() {
    for (SizeSetting s : kGlobalZoomFonts)
        setSize(s, size(s) - 1);
}

void AppSettings::resetSizes() {
    using S = SizeSetting;
    for (S s : {S::UiScale, S::SidebarWidth, S::TocWidth, S::BookmarkPanelWidth, S::SearchResultRowSpacing,
                S::SearchBookNavWidth, S::EnglishColumnWidth, S::KoreanColumnWidth, S::RefinedColumnWidth,
                S::NotesColumnWidth, S::UserNoteColumnWidth, S::Note2ColumnWidth, S::KeywordsColumnWidth,
                S::SearchPanelHeight, S::AnalysisColumnWidth, S::AiChatSessionsWidth,
                S::AiChatInlinePanelWidth, S::DocViewPanelWidth}) {
        setSize(s, sizeSpec(s).defaultValue);
    }
}

// Together with `resetSizes` this covers every size, the UI scale in both. A new size has to join
// one of the two lists, or neither reset touches it.
void AppSettings::resetFonts() {
    using S = SizeSetting;
    for (S s : {S::UiScale, S::SidebarFontSize, S::TocFontSize, S::SearchResultFontSize, S::BookmarkFontSize,
                S::ReaderFontSize, S::SidePanelFontSize, S::AiChatFontSize, S::GlossaryFontSize,
                S::SubtitleFontSize}) {
        setSize(s, sizeSpec(s).defaultValue);
    }
}

} // namespace zelvora
