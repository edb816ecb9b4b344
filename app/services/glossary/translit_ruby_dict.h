#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// One of the user's domain glossaries, as the ruby dictionary needs it.
struct TranslitGlossary {
    QString name;
    QString target;  // target language code as stored; trimmed before comparing
    QString content; // lines "term=rendering"
};

// A name found in a text: [start, end) in UTF-16 units, with the term it renders.
struct RubyMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    QString term;
    bool operator==(const RubyMatch&) const = default;
};

// Finds, in a text of the UI language, the names that the user's transliteration glossaries
// render and gives the term behind each, for ruby under the name. One dictionary per language
// and process; all members are static.
class TranslitRubyDict {
  public:
    // Brings the UI language's dictionary up to date: within 2000 ms of the last check only a
    // time comparison; a rebuild only when the glossaries' signature changed.
    static void ensure();
    // The longest name that starts at `pos` and may end where it ends: (end, term).
    static std::optional<std::pair<qsizetype, QString>> matchAt(const QString& text, qsizetype pos);
    // Every name of the text, left to right, none overlapping.
    static QList<RubyMatch> findAll(const QString& text);
    // After ensure: whether the current language has a non-empty dictionary.
    static bool ready();

    // Builds the dictionary of `lang` from glossary lines (several glossaries joined by "\n", in
    // order) and stores it with `signature` unless it comes out empty, in which case the previous
    // one stays. Returns whether a dictionary was stored.
    static bool rebuild(const QString& glossaryText, const QString& lang, qint64 signature);
    // The transliteration glossaries of a language among all glossaries, sorted by name.
    static QList<TranslitGlossary> transliterationGlossaries(QList<TranslitGlossary> all,
                                                             const QString& lang);
    // signature × 31 + text length over the glossaries, wrapping in 64 bits.
    static qint64 signatureOf(const QList<TranslitGlossary>& glossaries);

    // Where ensure finds the glossaries, the UI language and the time (ms). The defaults: no
    // glossaries, the localisation service's language, the system clock.
    static void setGlossarySource(std::function<QList<TranslitGlossary>()> source);
    static void setLanguageSource(std::function<QString()> source);
    static void setClock(std::function<qint64()> msClock);
    // Forgets every dictionary and the last check (tests).
    static void reset();

    // Character classes of a language; exposed for the reader's own walks.
    static bool hasRanges(const QString& lang);
    static bool noSpace(const QString& lang);
    static QString base(const QString& lang);
    // Korean: a "eu" syllable without final consonant followed by "에" becomes the "e" syllable.
    static QString contract(const QString& text);

  private:
    static std::optional<std::pair<qsizetype, QString>> _matchAt(const QString& text, qsizetype pos);
};

// Whether ruby can show for the UI language (after an ensure).
bool translitRubyReady();

} // namespace zelvora
