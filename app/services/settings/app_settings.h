#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "services/ai/ai_provider_settings.h"
#include "services/glossary/glossary_settings.h"
#include "services/glossary/honorific_settings.h"
#include "util/insertion_ordered_map.h"

namespace zelvora {

// The display sizes the store keeps, each a double under a key of its own name.
enum class SizeSetting {
    UiScale,
    ReaderFontSize,
    SidebarFontSize,
    TocFontSize,
    SearchResultFontSize,
    BookmarkFontSize,
    SidePanelFontSize,
    AiChatFontSize,
    GlossaryFontSize,
    SubtitleFontSize,
    SearchResultRowSpacing,
    SearchBookNavWidth,
    AiChatSessionsWidth,
    AiChatInlinePanelWidth,
    DocViewPanelWidth,
    SidebarWidth,
    TocWidth,
    BookmarkPanelWidth,
    EnglishColumnWidth,
    KoreanColumnWidth,
    RefinedColumnWidth,
    NotesColumnWidth,
    AnalysisColumnWidth,
    UserNoteColumnWidth,
    Note2ColumnWidth,
    KeywordsColumnWidth,
    SearchPanelHeight,
};
constexpr int kSizeSettingCount = int(SizeSetting::SearchPanelHeight) + 1;

struct SizeSettingSpec {
    const char* key;
    double defaultValue;
    double min;
    double max;
};

// The application's one settings object. Every setting lives under its own key in the preferences
// store; `load` reads them all, setters write their own key and emit `changed()`. The AI provider,
// honorific and glossary settings are parts of their own that this object joins.
class AppSettings : public QObject,
                    public AiProviderSettings,
                    public HonorificSettings,
                    public GlossarySettings {
    Q_OBJECT
  public:
    // The application uses the one instance of `appSettings()`; tests may make their own.
    explicit AppSettings(QObject* parent = nullptr);
    static AppSettings& instance();

    // Reads every setting from the preferences store in its fixed order and runs the one-time
    // migrations whose flags are unset. Safe to run again after others wrote keys directly.
    void load();

    // --- general settings ---
    QString themeMode() const { return _themeMode; }
    // One of "system", "light", "dark", "sepia", "eink"; anything else becomes "system".
    void setThemeMode(const QString& mode);
    QString userId() const { return _userId; }
    void setUserId(const QString& id);
    QString userName() const { return _userName; }
    // Font family of the study page's texts; empty means the default font.
    QString userNoteFont() const { return _userNoteFont; }
    int aiBatchCellCount() const { return _aiBatchCellCount; }
    void setAiBatchCellCount(int count);
    bool aiPanelSecOpen(const QString& section) const;
    void setAiPanelSecOpen(const QString& section, bool open);
    // The kind marked for a book code ("other"), or the empty text when it has none.
    QString bookKind(const QString& bookCode) const { return _bookKinds.value(bookCode); }
    QList<QPair<QString, QString>> bookKinds() const;
    void setBookKind(const QString& bookCode, const QString& kind);
    // Ids "base:<column>" of the hidden base columns, in insertion order.
    QStringList hiddenBaseColumnIds() const { return _hiddenBaseColumnIds; }
    // Written only: the store keeps no sidebar state.
    void setSidebarVisible(bool visible);

    // Per-workspace glossary defaults; kind is "tavir" or "refine".
    std::optional<QString> customDefaultForWorkspace(const QString& workspaceId, const QString& kind,
                                                     const QString& lang) const;
    void saveCustomDefaultForWorkspace(const QString& workspaceId, const QString& kind, const QString& lang,
                                       const QString& text);
    bool hasCustomDefaultForWorkspace(const QString& workspaceId, const QString& kind,
                                      const QString& lang) const;
    void clearCustomDefaultForWorkspace(const QString& workspaceId, const QString& kind, const QString& lang);

    // --- sizes, fonts and zoom ---
    static const SizeSettingSpec& sizeSpec(SizeSetting which);
    double size(SizeSetting which) const { return _sizes[std::size_t(which)]; }
    // Clamps to the setting's range, stores, writes and notifies, also when the value is unchanged;
    // the reader font size alone ignores changes smaller than 0.01.
    void setSize(SizeSetting which, double value);

    double uiScale() const { return size(SizeSetting::UiScale); }
    void setUiScale(double v) { setSize(SizeSetting::UiScale, v); }
    double readerFontSize() const { return size(SizeSetting::ReaderFontSize); }
    void setReaderFontSize(double v) { setSize(SizeSetting::ReaderFontSize, v); }
    double sidebarFontSize() const { return size(SizeSetting::SidebarFontSize); }
    void setSidebarFontSize(double v) { setSize(SizeSetting::SidebarFontSize, v); }
    double tocFontSize() const { return size(SizeSetting::TocFontSize); }
    void setTocFontSize(double v) { setSize(SizeSetting::TocFontSize, v); }
    double searchResultFontSize() const { return size(SizeSetting::SearchResultFontSize); }
    void setSearchResultFontSize(double v) { setSize(SizeSetting::SearchResultFontSize, v); }
    double bookmarkFontSize() const { return size(SizeSetting::BookmarkFontSize); }
    void setBookmarkFontSize(double v) { setSize(SizeSetting::BookmarkFontSize, v); }
    double sidePanelFontSize() const { return size(SizeSetting::SidePanelFontSize); }
    void setSidePanelFontSize(double v) { setSize(SizeSetting::SidePanelFontSize, v); }
    double aiChatFontSize() const { return size(SizeSetting::AiChatFontSize); }
    void setAiChatFontSize(double v) { setSize(SizeSetting::AiChatFontSize, v); }
    double glossaryFontSize() const { return size(SizeSetting::GlossaryFontSize); }
    void setGlossaryFontSize(double v) { setSize(SizeSetting::GlossaryFontSize, v); }
    double subtitleFontSize() const { return size(SizeSetting::SubtitleFontSize); }
    void setSubtitleFontSize(double v) { setSize(SizeSetting::SubtitleFontSize, v); }
    double searchResultRowSpacing() const { return size(SizeSetting::SearchResultRowSpacing); }
    void setSearchResultRowSpacing(double v) { setSize(SizeSetting::SearchResultRowSpacing, v); }
    double searchBookNavWidth() const { return size(SizeSetting::SearchBookNavWidth); }
    void setSearchBookNavWidth(double v) { setSize(SizeSetting::SearchBookNavWidth, v); }
    double aiChatSessionsWidth() const { return size(SizeSetting::AiChatSessionsWidth); }
    void setAiChatSessionsWidth(double v) { setSize(SizeSetting::AiChatSessionsWidth, v); }
    double aiChatInlinePanelWidth() const { return size(SizeSetting::AiChatInlinePanelWidth); }
    void setAiChatInlinePanelWidth(double v) { setSize(SizeSetting::AiChatInlinePanelWidth, v); }
    double docViewPanelWidth() const { return size(SizeSetting::DocViewPanelWidth); }
    void setDocViewPanelWidth(double v) { setSize(SizeSetting::DocViewPanelWidth, v); }
    double sidebarWidth() const { return size(SizeSetting::SidebarWidth); }
    void setSidebarWidth(double v) { setSize(SizeSetting::SidebarWidth, v); }
    double tocWidth() const { return size(SizeSetting::TocWidth); }
    void setTocWidth(double v) { setSize(SizeSetting::TocWidth, v); }
    double bookmarkPanelWidth() const { return size(SizeSetting::BookmarkPanelWidth); }
    void setBookmarkPanelWidth(double v) { setSize(SizeSetting::BookmarkPanelWidth, v); }
    double englishColumnWidth() const { return size(SizeSetting::EnglishColumnWidth); }
    void setEnglishColumnWidth(double v) { setSize(SizeSetting::EnglishColumnWidth, v); }
    double koreanColumnWidth() const { return size(SizeSetting::KoreanColumnWidth); }
    void setKoreanColumnWidth(double v) { setSize(SizeSetting::KoreanColumnWidth, v); }
    double refinedColumnWidth() const { return size(SizeSetting::RefinedColumnWidth); }
    void setRefinedColumnWidth(double v) { setSize(SizeSetting::RefinedColumnWidth, v); }
    double notesColumnWidth() const { return size(SizeSetting::NotesColumnWidth); }
    void setNotesColumnWidth(double v) { setSize(SizeSetting::NotesColumnWidth, v); }
    double analysisColumnWidth() const { return size(SizeSetting::AnalysisColumnWidth); }
    void setAnalysisColumnWidth(double v) { setSize(SizeSetting::AnalysisColumnWidth, v); }
    double userNoteColumnWidth() const { return size(SizeSetting::UserNoteColumnWidth); }
    void setUserNoteColumnWidth(double v) { setSize(SizeSetting::UserNoteColumnWidth, v); }
    double note2ColumnWidth() const { return size(SizeSetting::Note2ColumnWidth); }
    void setNote2ColumnWidth(double v) { setSize(SizeSetting::Note2ColumnWidth, v); }
    double keywordsColumnWidth() const { return size(SizeSetting::KeywordsColumnWidth); }
    void setKeywordsColumnWidth(double v) { setSize(SizeSetting::KeywordsColumnWidth, v); }
    double searchPanelHeight() const { return size(SizeSetting::SearchPanelHeight); }
    void setSearchPanelHeight(double v) { setSize(SizeSetting::SearchPanelHeight, v); }

    // UI scale plus or minus 0.1 through its setter; they return the sum before clamping.
    double zoomIn();
    double zoomOut();
    double zoomReset();
    // One step up or down for each of the eight font sizes, each through its own setter.
    void globalZoomIn();
    void globalZoomOut();
    void resetSizes();
    void resetFonts();

    // --- legacy translation log and AI chat snippets ---
    // The de-duplicated per-book log of older versions. The workspace switch hands it to the
    // translation log store and calls `clearLegacyTransLog` only when that succeeded.
    QList<QJsonObject> legacyTransLog() const { return _legacyTransLog; }
    void clearLegacyTransLog();

    QStringList aiChatSnippetsFor(const QString& lang) const { return _aiChatSnippets.value(lang); }
    QStringList aiChatSnippetFavoritesFor(const QString& lang) const {
        return _aiChatSnippetFavs.value(lang);
    }
    void addAiChatSnippetFor(const QString& lang, const QString& text);
    void removeAiChatSnippetAtFor(const QString& lang, int index);
    void toggleAiChatSnippetFavoriteFor(const QString& lang, const QString& text);
    bool aiChatUseGlossary() const { return _aiChatUseGlossary; }

    // Base addresses (scheme and host, maybe a path) of the outside map services, read fresh at each
    // use; an empty stored value keeps the default.
    QString mapTileBase() const;
    void setMapTileBase(const QString& base);
    QString geocoderBase() const;
    void setGeocoderBase(const QString& base);
    QString mapSiteBase() const;
    void setMapSiteBase(const QString& base);

  Q_SIGNALS:
    void changed();

  private:
    void _notifyChanged() override { emit changed(); }
    // Writers of one preferences value each; a failed write is not retried.
    void _saveString(const QString& key, const QString& text);
    void _saveBool(const QString& key, bool value);
    void _save(const QString& key, double value);
    void _saveInt(int value);
    void _saveSet(const QStringList& set);
    // Fills `map` from a stored JSON object's entries as texts; anything else leaves it as it was.
    static void _loadStringMap(const std::optional<QString>& text, InsertionOrderedMap<QString>& map);
    static QString _customDefaultKey(const QString& workspaceId, const QString& kind, const QString& lang);

    void _loadSizes(std::initializer_list<SizeSetting> which);
    void _loadAiChatSnippets();
    void _loadLegacyTransLog();
    void _loadUserNoteFont();
    void _loadAiPanelSections();
    void _loadHiddenBaseColumns();
    void _persistSnippets();
    void _persistFavs();

    std::array<double, kSizeSettingCount> _sizes{};
    QString _themeMode;
    QString _userId;
    QString _userName;
    QString _userNoteFont;
    int _aiBatchCellCount = 1;
    InsertionOrderedMap<bool> _aiPanelSectionOpen;
    InsertionOrderedMap<QString> _bookKinds;
    QStringList _hiddenBaseColumnIds;
    QList<QJsonObject> _legacyTransLog;
    InsertionOrderedMap<QStringList> _aiChatSnippets;
    InsertionOrderedMap<QStringList> _aiChatSnippetFavs;
    bool _aiChatUseGlossary = true;
};

AppSettings& appSettings();

} // namespace zelvora
