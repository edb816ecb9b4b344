#pragma once

#include "services/glossary/glossary_revision.h"
#include "util/insertion_ordered_map.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace zelvora {

// Preference key of the Tavir glossary pairs, read by the glossary and the domain settings.
inline const QString kTavirPairsKey = QStringLiteral("tavirGlossaryPairs");

// The glossary texts of the AI requests: per-language faith-term and refine glossaries, domain
// glossaries and the Korean polish boxes. A part of `AppSettings`.
class GlossarySettings {
  public:
    using NamedTexts = QList<QPair<QString, QString>>;

    // The ten language codes whose glossaries have keys of their own, in their fixed order.
    static const QStringList& glossaryLanguages();

    // --- per-language glossaries ---
    // Codes are compared exactly: "zh-TW" is not "zh_TW" and lives in the per-code map.
    QString tavirGlossaryFor(const QString& lang) const;
    QString refineGlossaryFor(const QString& lang) const;
    // Raise the revision (also for an unchanged text), store the text as given, save, notify.
    void setTavirGlossaryFor(const QString& lang, const QString& text);
    void setRefineGlossaryFor(const QString& lang, const QString& text);
    // The pair's own glossary when it has a non-blank one, else the target's; without "※" marks.
    QString tavirGlossaryForPair(const QString& src, const QString& tgt) const;
    static QString defaultTavirGlossaryKo();
    static QString defaultRefineGlossaryFor(const QString& lang);
    // What Restore gives the faith-term glossary of a language without a workspace default: empty
    // for the ten languages that keep their own glossary out of the Korean rules, else Korean's.
    static QString builtinTavirDefaultFor(const QString& lang);

    // Toggles are keyed "<type>:<lang>"; an absent toggle is on.
    bool glossaryTypeEnabledFor(const QString& type, const QString& lang) const;
    void setGlossaryTypeEnabledFor(const QString& type, const QString& lang, bool on);
    bool tavirGlossaryEnabledFor(const QString& lang) const;
    bool refineGlossaryEnabledFor(const QString& lang) const;
    bool domainGlossaryEnabledFor(const QString& lang) const;

    bool fullGlossaryCache() const { return _fullGlossaryCache; }
    void setFullGlossaryCache(bool on);

    int glossaryRevision() const { return _glossaryRevision.value(); }
    GlossaryRevision& glossaryRevisionNotifier() { return _glossaryRevision; }

    // --- domain glossaries ---
    QStringList domainGlossaryNames() const;
    QStringList domainGlossaryNamesInOrder() const {
        _ensureDomainParsed();
        return _domainTexts.keys();
    }
    bool hasDomainGlossary(const QString& name) const {
        _ensureDomainParsed();
        return _domainTexts.contains(name);
    }
    QString domainGlossaryContent(const QString& name) const {
        _ensureDomainParsed();
        return _domainTexts.value(name);
    }
    QString domainGlossarySrc(const QString& name) const;
    QString domainGlossaryTgt(const QString& name) const;
    // Whether a pair was stored for the name (only pairs holding ">" are kept).
    bool domainGlossaryHasLangs(const QString& name) const {
        _ensureDomainParsed();
        return _domainLangs.contains(name);
    }
    // The stored feature set (sorted), else the default set of the name's kind.
    QStringList domainGlossaryFeatures(const QString& name) const;
    bool domainGlossaryHasFeature(const QString& name, const QString& feature) const;
    // The stored active set; the edition flag does not change this answer.
    bool isDomainActive(const QString& name) const {
        _ensureDomainParsed();
        return _activeDomainSet.contains(name);
    }
    QStringList activeDomainGlossaries() const;
    QString activeDomainGlossary() const {
        _ensureDomainParsed();
        return _primaryActiveDomain;
    }
    bool domainAppliesTo() const;
    // Empty codes are not filters.
    QString domainGlossaryForFeature(const QString& feature, const QString& src = QString(),
                                     const QString& tgt = QString()) const;
    QString domainGlossaryForFeatureExcluding(const QString& src, const QString& tgt) const;
    QString domainStyleForFeature(const QString& feature, const QString& tgt) const;
    QString styleContentForFeature(const QString& feature, const QString& tgt) const;

    void setDomainGlossary(const QString& name, const QString& text);
    void setDomainGlossaryLangs(const QString& name, const QString& src, const QString& tgt);
    void setDomainGlossaryFeature(const QString& name, const QString& feature, bool on);
    void setDomainActive(const QString& name, bool on);
    void renameDomainGlossary(const QString& oldName, const QString& newName);
    void removeDomainGlossary(const QString& name);

    // --- Korean polish boxes ---
    bool polishBoxEnabled(int box) const;
    void setPolishBox(int box, bool on);
    QString koBoxText(int box) const;
    static QString defaultKoBoxText(int box);
    void setKoBoxText(int box, const QString& text);
    // "basic", "precise", "pure" or "custom".
    QString koPolishPreset() const;
    void applyKoPolishPreset(const QString& preset);
    NamedTexts boxPresets(const QString& boxId) const;
    void saveBoxPreset(const QString& boxId, const QString& presetName, const QString& text);
    void deleteBoxPreset(const QString& boxId, const QString& presetName);

    QString koLoanwordGlossary() const { return _koLoanwordGlossary; }
    QString koBeautifulGlossary() const { return _koBeautifulGlossary; }
    QString koGrammarGlossary() const { return _koGrammarGlossary; }

  protected:
    GlossarySettings() = default;
    virtual ~GlossarySettings() = default;
    virtual void _notifyChanged() = 0;

    // The steps of `AppSettings::load` that read this part's keys, in load order.
    void _loadFullGlossarySwitch();
    void _loadKoreanGlossaries();
    void _loadPolishBoxes();
    void _loadOtherGlossaries();
    void _loadTavirGlossaryMap();
    void _loadDomainGlossaries();
    void _loadGlossaryTogglesAndRefineMap();

    // The stored text when present and not blank, else the fallback.
    static QString _loadOrDefault(const QString& key, const QString& fallback);

  private:
    // The preference texts of the domain glossaries, as one load read them.
    struct StoredDomainTexts {
        std::optional<QString> texts;
        std::optional<QString> tavirPairs;
        std::optional<QString> primaryActive;
        std::optional<QString> activeSet;
        std::optional<QString> features;
        std::optional<QString> langs;
    };

    // Values by name, remembering the order in which names were first inserted.
    // Setters that the load itself calls leave the one notification to the end of the load.
    void _notify() {
        if (!_quietLoad) _notifyChanged();
    }
    static QString _stripGlossaryMarkers(const QString& text);
    void _glossaryChanged() { _glossaryRevision.raise(); }
    void _setGlossaryText(bool tavir, const QString& lang, const QString& text);
    void _saveToggles();

    bool _lifeFeature(const QString& name, const QString& feature) const;
    QStringList _joinCandidates() const;
    QString _joinFeature(const QString& feature, const QString& src, const QString& tgt,
                         bool excludeTranslit) const;
    void _addToActiveSet(const QString& name);
    void _saveDomainGlossaries();
    void _saveDomainGlossaryLangs();
    void _saveDomainGlossaryFeatures();
    void _saveActiveDomainSet();
    void _syncPrimaryActive();
    void _loadDomainState(const StoredDomainTexts& stored);
    void _runDomainSeeds();
    bool _seedFromTable(const NamedTexts& seed, const QStringList& activeNames);
    bool _moveRenamedGlossary(const QString& oldName, const QString& newName,
                              const std::optional<QStringList>& featuresWhenNone);

    static constexpr int kFixedLangs = 10;
    std::array<QString, kFixedLangs> _tavirGlossaries;
    std::array<QString, kFixedLangs> _refineGlossaries;
    InsertionOrderedMap<QString> _tavirGlossaryByCode;
    InsertionOrderedMap<QString> _refineGlossaryByCode;
    InsertionOrderedMap<QString> _tavirGlossaryPairs;
    InsertionOrderedMap<bool> _glossaryToggles;
    bool _fullGlossaryCache = true;
    GlossaryRevision _glossaryRevision;

    InsertionOrderedMap<QString> _domainTexts;
    QStringList _activeDomainSet;
    InsertionOrderedMap<QStringList> _domainFeatures;
    InsertionOrderedMap<QString> _domainLangs;
    QString _primaryActiveDomain;
    bool _quietLoad = false;

    // The domain glossaries' stored texts as the load read them, parsed into the maps above when
    // they are first asked for: the first screen shows none of them, and a start parses them once.
    std::optional<StoredDomainTexts> _storedDomain;
    std::atomic<bool> _domainPending{false};
    // A first use from a worker and one from the UI thread parse once; the seeds that the parse
    // runs ask for the maps again on the same thread.
    std::recursive_mutex _domainParse;
    void _ensureDomainParsed() const {
        if (_domainPending.load(std::memory_order_acquire)) const_cast<GlossarySettings*>(this)->_parseStoredDomain();
    }
    void _parseStoredDomain();
    void _applyStoredDomain(const StoredDomainTexts& stored);

    QHash<int, bool> _polishBoxes;
    QHash<int, QString> _koBoxTexts;
    QString _koLoanwordGlossary;
    QString _koBeautifulGlossary;
    QString _koGrammarGlossary;
};

} // namespace zelvora
