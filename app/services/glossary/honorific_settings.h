#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace zelvora {

namespace honorific_detail {

// Per-language values in the order their languages were first set, as the stored objects keep it.
template <class V> class LangMap {
  public:
    const V* find(const QString& lang) const {
        for (const auto& e : _entries) {
            if (e.first == lang) return &e.second;
        }
        return nullptr;
    }
    bool contains(const QString& lang) const { return find(lang) != nullptr; }
    void set(const QString& lang, V value) {
        for (auto& e : _entries) {
            if (e.first == lang) {
                e.second = std::move(value);
                return;
            }
        }
        _entries.append({lang, std::move(value)});
    }
    void clear() { _entries.clear(); }
    const QList<std::pair<QString, V>>& entries() const { return _entries; }

  private:
    QList<std::pair<QString, V>> _entries;
};

} // namespace honorific_detail

// Per-language honorific blocks and replacement prompts of the AI requests. A part of `AppSettings`.
// Every per-language call takes any language code or locale name and works on its language key.
class HonorificSettings {
  public:
    // "zh_TW", "zh_HK", "zh-Hant-…" give "zh-Hant"; other "zh…" give "zh-Hans"; "en_US" gives "en".
    static QString honorLangKey(const QString& code);

    bool aiHonorificOnFor(const QString& code) const;
    QStringList aiHonorificTermsFor(const QString& code) const;
    // The stored names, or the built-in ones when none are stored.
    QStringList aiHonorificEffectiveFor(const QString& code) const;
    // The stored rule trimmed, or the built-in rule when that is empty.
    QString aiHonorificRuleFor(const QString& code) const;
    // The stored prompt trimmed; for Korean the older single prompt when no per-language one is
    // stored; else the empty text, which means the consumer's own built-in prompt.
    QString aiReplacePromptFor(const QString& code) const;
    // For the AI settings dialog: the older Korean list, or the built-in Korean names.
    QStringList aiHonorificEffective() const;
    // The older single Korean prompt, as the AI settings dialog shows it.
    QString legacyReplacePrompt() const { return _legacyPrompt; }

    static QStringList aiHonorificDefaultFor(const QString& code);
    // The Korean instruction of AI replacement requests, the same for every language; each of its
    // lines ends with a line break.
    static QString builtinReplacePrompt();
    static QString aiHonorificRuleDefaultFor(const QString& code);

    void setAiHonorificOnFor(const QString& code, bool on);
    // Names are trimmed and empty ones dropped.
    void setAiHonorificTermsFor(const QString& code, const QStringList& names);
    void setAiHonorificRuleFor(const QString& code, const QString& rule);
    void setAiReplacePromptFor(const QString& code, const QString& prompt);

  protected:
    HonorificSettings() = default;
    virtual ~HonorificSettings() = default;
    virtual void _notifyChanged() = 0;

    void _loadHonorifics();

  private:
    enum class HonorMap { on, terms, rule, prompt };
    void _saveHonorificMap(HonorMap which) const;

    honorific_detail::LangMap<bool> _onByLang;
    honorific_detail::LangMap<QStringList> _termsByLang;
    honorific_detail::LangMap<QString> _ruleByLang;
    honorific_detail::LangMap<QString> _promptByLang;
    // The values of the older Korean-only keys, read at load and never written.
    QString _legacyPrompt;
    QStringList _legacyTerms;
    bool _legacyOn = false;
    mutable bool _allMapsStored = false;
};

} // namespace zelvora
