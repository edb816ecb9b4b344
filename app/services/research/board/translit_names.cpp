/*
 * Gathers Korean names from the transliteration glossaries, the name styles and the user's typing
 * into one sorted list, and turns a name into what the interface shows. A fill runs in that order,
 * and a later source adds only names not yet known, so the first glossary line for a name decides
 * its English form. Display goes the other way round: a ready English form is looked up first, and
 * transcription by syllable is the last resort. The state lives in function-local statics, and a
 * lookup fills it on demand.
 */
#include "services/research/board/translit_names.h"

#include "services/glossary/nm_style_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace zelvora {
namespace {

struct TranslitState {
    QStringList ko;
    QSet<QString> known;
    // Holds fewer names than the list: those from the name styles and those typed in get no entry
    // here.
    QHash<QString, QString> enOf;
    bool loaded = false;
};

TranslitState& translitState() {
    static TranslitState s;
    return s;
}

// What the user typed in, kept apart so that a fresh read of the glossaries and the name styles
// does not drop it.
QStringList& addedNames() {
    static QStringList names;
    return names;
}

// The hub's map is rebuilt only when its files or data change; a copy is kept here so that a
// lookup stays one hash lookup while views ask for every shown name.
const QHash<QString, QString>& rdbNamesEn() {
    static QHash<QString, QString> names;
    // Empty until the first call; an empty optional differs from any array, so the first lookup
    // fills the map.
    static std::optional<std::array<qint64, 3>> key;
    ResearchDbHub& hub = researchDbHub();
    const std::array<qint64, 3> now = {hub.generation(), hub.openFiles().size(), hub.off().size()};
    if (key != now) {
        names = hub.nameEn();
        key = now;
    }
    return names;
}

// The three tables are indexed by the parts of a precomposed syllable in Unicode order, so an
// entry must not move. The empty initial at index 11 is the silent one, and the empty final at
// index 0 means that no final consonant follows. Two different vowels give "o" and two give "yo",
// so a transcription cannot be turned back into Hangul.
constexpr std::array<const char*, 19> kInitials = {"g", "kk", "n", "d", "tt", "r", "m", "b", "pp", "s",
                                                   "ss", "",  "j", "jj", "ch", "k", "t", "p", "h"};
constexpr std::array<const char*, 21> kVowels = {"a",  "ae", "ya", "yae", "o",  "e",  "yo", "ye", "o",  "wa", "wae",
                                                 "oe", "yo", "u",  "wo",  "we", "wi", "yu", "eu", "ui", "i"};
constexpr std::array<const char*, 28> kFinals = {"",  "k", "k", "k", "n", "n", "n", "t", "l", "k",
                                                 "m", "l", "l", "l", "p", "l", "m", "b", "p", "s",
                                                 "s", "ng", "j", "ch", "k", "t", "p", "h"};
constexpr int kJamoJ = 12;
constexpr int kJamoIeung = 11;
constexpr int kVowelEu = 18;

bool isSyllable(char16_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

bool startsWord(QChar before) {
    return isJsSpace(before) || before == u'-' || before == QChar(0x2010) || before == u'(';
}

void gather(TranslitState& s) {
    const AppSettings& settings = appSettings();
    for (const QString& glossary : NmStyleService::translitGlossaries()) {
        for (const QString& line : settings.domainGlossaryContent(glossary).split(QLatin1Char('\n'))) {
            // A line reads English=Korean and is cut at its first equals sign; a line without one,
            // or with nothing before it, is skipped.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0) continue;
            const QString ko = jsTrimmed(line.mid(eq + 1));
            // Single characters and right-hand sides without Hangul are not taken as names.
            if (ko.size() < 2 || !rsHasHangul(ko) || s.known.contains(ko)) continue;
            s.known.insert(ko);
            s.ko << ko;
            const QString en = jsTrimmed(line.left(eq));
            if (!en.isEmpty()) s.enOf.insert(ko, en);
        }
    }
    for (const QString& name : NmStyleService::instance().nameSet()) {
        if (s.known.contains(name)) continue;
        s.known.insert(name);
        s.ko << name;
    }
}

} // namespace

const QStringList& TranslitNames::ko() { return translitState().ko; }
const QHash<QString, QString>& TranslitNames::enOf() { return translitState().enOf; }
bool TranslitNames::loaded() { return translitState().loaded; }

void TranslitNames::ensure() {
    TranslitState& s = translitState();
    if (s.loaded) return;
    // Unloaded, it holds at most the added names, which go in after the read's own.
    s = TranslitState{};
    try {
        gather(s);
    } catch (...) {
        // What was gathered before the fault stays; views fall back to the transcription.
    }
    // Only what the read gave counts as loaded: added names alone leave it to be tried again.
    s.loaded = !s.ko.isEmpty();
    for (const QString& name : addedNames()) {
        if (s.known.contains(name)) continue;
        s.known.insert(name);
        s.ko << name;
    }
    std::sort(s.ko.begin(), s.ko.end());
}

void TranslitNames::reload() {
    TranslitState& s = translitState();
    // Clearing also resets the loaded flag; without that ensure would return at once and read
    // nothing.
    s = TranslitState{};
    ensure();
}

void TranslitNames::_reset() {
    addedNames().clear();
    translitState() = TranslitState{};
}

void TranslitNames::add(const QString& name) {
    TranslitState& s = translitState();
    // Repeated names stop here, so neither list gets a second copy.
    if (name.isEmpty() || s.known.contains(name)) return;
    addedNames() << name;
    s.known.insert(name);
    s.ko << name;
    std::sort(s.ko.begin(), s.ko.end());
}

bool rsHasHangul(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isSyllable(c.unicode()); });
}

QString rsRomanize(const QString& text) {
    // Text without a Hangul syllable comes back as it is, so its Latin words are not capitalised
    // either.
    if (!rsHasHangul(text)) return text;
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar c : text) {
        if (!isSyllable(c.unicode())) {
            out += c;
            continue;
        }
        // A syllable's offset is initial * 588 + vowel * 28 + final, where 588 is 21 vowels times
        // 28 finals. For U+D55C the offset is 10588, which gives initial 18 (h), vowel 0 (a) and
        // final 4 (n): "han".
        const int s = c.unicode() - 0xAC00;
        const int initial = s / 588;
        const int vowel = (s % 588) / 28;
        const int final = s % 28;
        // The vowel "eu" without a final is dropped after a consonant, so "t" + "eu" gives "t",
        // while "j" + "eu" becomes "z". With the silent initial it stays, or the syllable would
        // vanish.
        const bool bareEu = vowel == kVowelEu && final == 0;
        out += QLatin1String(initial == kJamoJ && bareEu ? "z" : kInitials[std::size_t(initial)]);
        if (!(bareEu && initial != kJamoIeung)) out += QLatin1String(kVowels[std::size_t(vowel)]);
        out += QLatin1String(kFinals[std::size_t(final)]);
    }
    // Capitals are set in a second pass because a syllable may begin with its vowel. Latin letters
    // that were already in the text are treated the same way: "na-ra" becomes "Na-Ra".
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c >= u'a' && c <= u'z' && (i == 0 || startsWord(out.at(i - 1)))) out[i] = QChar(c.unicode() - 32);
    }
    return out;
}

std::optional<QString> rsNameEnOf(const QString& name) {
    const QHash<QString, QString>& rdb = rdbNamesEn();
    if (!rdb.isEmpty()) {
        const auto hit = rdb.constFind(jsTrimmed(name));
        if (hit != rdb.constEnd()) return *hit;
    }
    TranslitNames::ensure();
    const auto own = translitState().enOf.constFind(name);
    if (own == translitState().enOf.constEnd()) return std::nullopt;
    return *own;
}

QString rsName(const QString& name) {
    if (l10n().uiLanguage() == u"ko") return name;
    if (const std::optional<QString> en = rsNameEnOf(name)) return *en;
    return rsRomanize(tavirName(name));
}

bool rsNameShowable(const QString& name) {
    if (l10n().uiLanguage() == u"ko") return true;
    // A transcription leaves no syllable behind, so Hangul can remain only when the English form
    // found for the name contains it.
    return !rsHasHangul(rsName(name));
}

} // namespace zelvora
