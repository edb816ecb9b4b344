/*
 * Decides whether a suggestion text may be shown, by guessing its language and comparing that with
 * the interface language. init() loads the stored switch and installs SugLang::ok as the shared
 * filter, so it has to run before the filter is of use. ok() rejects everything while the switch
 * is off, and otherwise relies on libLangGuess, which tries the script first and then adds up
 * points for letters and common words. set() changes the same switch, stores it and then signals
 * the change.
 */
#include "services/analysis/sug_lang.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace zelvora {

namespace {
// Starts off, so ok() rejects every text until init() or set() turns it on.
bool& flag() {
    static bool on = false;
    return on;
}

SuggestionTextFilter& filterSlot() {
    static SuggestionTextFilter f;
    return f;
}

struct Letters {
    const char* lang;
    QString letters;
};

// Letters that point strongly to one language, worth three points per occurrence. They are
// compared with lowered text one UTF-16 unit at a time, so an entry must be lower case and
// precomposed.
const std::vector<Letters>& strongLetters() {
    static const std::vector<Letters> t{
        {"vi", QStringLiteral("ơưđạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ")},
        {"tr", QStringLiteral("ğış")},
        {"de", QStringLiteral("ß")},
        {"es", QStringLiteral("ñ¿¡")},
        {"pt", QStringLiteral("ãõ")},
        {"fr", QStringLiteral("œ")},
        {"pl", QStringLiteral("ąęłńśźż")},
        {"ro", QStringLiteral("șț")},
        {"cs", QStringLiteral("řěů")},
        {"hu", QStringLiteral("őű")}};
    return t;
}

// Letters shared by several languages, worth one point to each that lists them: one ü gives a
// point to de, tr and hu.
const std::vector<Letters>& weakLetters() {
    static const std::vector<Letters> t{{"de", QStringLiteral("äöü")},
                                        {"tr", QStringLiteral("öüç")},
                                        {"fr", QStringLiteral("èêàùûîç")},
                                        {"pt", QStringLiteral("çâêô")},
                                        {"hu", QStringLiteral("öü")}};
    return t;
}

struct Words {
    const char* lang;
    QSet<QString> words;
};

// Common short words per language, worth one point per occurrence in the text. A word may stand in
// several lists and then scores for each, as "que" does for fr, es and pt.
const std::vector<Words>& functionWords() {
    static const std::vector<Words> t = [] {
        const std::vector<std::pair<const char*, QString>> raw{
            {"en", QStringLiteral("the and of to is in that for with are be this it")},
            {"de", QStringLiteral("der die das und ist mit zu ein eine den nicht wir dann ich sie auch")},
            {"fr", QStringLiteral("le la les des et est une un pour que dans avec nous du au qui")},
            {"es", QStringLiteral("el la los las y es una un para que con del todo por se al")},
            {"pt", QStringLiteral("o os as e é uma um para que com do da dos das em no na")},
            {"it", QStringLiteral("il la che per non della di è un una sono gli del")},
            {"nl", QStringLiteral("de het een van en is dat niet met op voor zijn")},
            {"id", QStringLiteral("yang dan dengan untuk adalah ini itu di ke dari kita")},
            {"sw", QStringLiteral("na kwa ya wa ni katika kila la za mtu")},
            {"tl", QStringLiteral("ang mga sa ng at na ay ko mo")},
            {"vi", QStringLiteral("là và của có một những người cho với")},
            {"tr", QStringLiteral("ve bir bu için ile çok daha sonra")},
            {"pl", QStringLiteral("i w z się nie to jest na że")},
            {"ro", QStringLiteral("și în de la cu este un o pe")},
            {"cs", QStringLiteral("a je to se na že v s")},
            {"hu", QStringLiteral("a az és hogy nem egy is meg")}};
        std::vector<Words> out;
        for (const auto& [lang, list] : raw) {
            // The lists need single spaces between words, as a double one would add an empty entry
            // to the set.
            const QStringList words = list.split(QLatin1Char(' '));
            out.push_back({lang, QSet<QString>(words.cbegin(), words.cend())});
        }
        return out;
    }();
    return t;
}

// Expects lowered text: a capital counts as a separator. An apostrophe stays inside its word, so
// "l'eau" is one word and does not score for "l" or "eau".
bool isWordChar(QChar ch) {
    const char16_t u = ch.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 0x00E0 && u <= 0x024F) || (u >= 0x1E00 && u <= 0x1EFF) ||
           u == '\'';
}

// Points per language in the order languages first earned a point.
class ScoreTable {
  public:
    void add(const char* lang, int points) {
        // A language without hits gets no entry, so an empty table means that nothing was
        // recognised.
        if (points < 1) return;
        for (auto& e : _entries)
            if (e.first == QLatin1StringView(lang)) {
                e.second += points;
                return;
            }
        _entries.emplace_back(QString::fromLatin1(lang), points);
    }
    std::vector<std::pair<QString, int>> ranked() const {
        auto r = _entries;
        std::stable_sort(r.begin(), r.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        return r;
    }

  private:
    std::vector<std::pair<QString, int>> _entries;
};
} // namespace

// Returns a language code, with "en" as the answer whenever the evidence is missing or too thin.
QString libLangGuess(const QString& text) {
    const QString en = QStringLiteral("en");
    if (text.trimmed().isEmpty()) return en;

    int h = 0, k = 0, c = 0, a = 0, p = 0, cyr = 0, heb = 0, dev = 0, thai = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 0xAC00 && u <= 0xD7A3) ++h;
        if (u >= 0x3040 && u <= 0x30FF) ++k;
        if (u >= 0x4E00 && u <= 0x9FFF) ++c;
        if (u >= 0x0600 && u <= 0x06FF) ++a;
        // These letters also lie in the Arabic range counted above; one of them is enough to turn
        // the whole Arabic count from ar to fa.
        if (u == 0x067E || u == 0x0686 || u == 0x0698 || u == 0x06AF || u == 0x06CC || u == 0x06A9) ++p;
        if (u >= 0x0400 && u <= 0x04FF) ++cyr;
        if (u >= 0x0590 && u <= 0x05FF) ++heb;
        if (u >= 0x0900 && u <= 0x097F) ++dev;
        if (u >= 0x0E00 && u <= 0x0E7F) ++thai;
    }
    // Han characters count for Japanese once any kana occurs, otherwise for Chinese. Three kana
    // and four Han characters give ja 7 and zh 0.
    const std::pair<const char*, int> scripts[]{{"ko", h},
                                                {"ja", k >= 1 ? k + c : 0},
                                                {"zh", k == 0 ? c : 0},
                                                {"ar", p == 0 ? a : 0},
                                                {"fa", p >= 1 ? a : 0},
                                                {"ru", cyr},
                                                {"he", heb},
                                                {"hi", dev},
                                                {"th", thai}};
    const auto* best = &scripts[0];
    for (const auto& s : scripts)
        if (s.second > best->second) best = &s;
    // The limit is a count and not a share of the text, so five Cyrillic letters inside a long
    // Latin paragraph already give ru if no other script has more.
    if (best->second >= 5) return QString::fromLatin1(best->first);

    const QString lowered = text.toLower();
    ScoreTable table;
    for (const auto& [lang, letters] : strongLetters()) {
        int n = 0;
        for (const QChar l : letters)
            n += int(lowered.count(l));
        table.add(lang, n * 3);
    }
    for (const auto& [lang, letters] : weakLetters()) {
        int n = 0;
        for (const QChar l : letters)
            n += int(lowered.count(l));
        table.add(lang, n);
    }

    QStringList words;
    QString current;
    for (const QChar ch : lowered) {
        if (isWordChar(ch)) {
            current += ch;
        } else if (!current.isEmpty()) {
            words << current;
            current.clear();
        }
    }
    // The last word has no separator after it to close it in the loop.
    if (!current.isEmpty()) words << current;
    // Applies whatever the letters scored: two words with strong letters still give en.
    if (words.size() < 3) return en;

    for (const auto& [lang, list] : functionWords()) {
        int n = 0;
        for (const QString& w : words)
            if (list.contains(w)) ++n;
        table.add(lang, n);
    }
    const auto ranked = table.ranked();
    if (ranked.empty()) return en;
    const int top = ranked[0].second;
    const int second = ranked.size() > 1 ? ranked[1].second : 0;
    // The leader needs three points and half as many again as the runner-up. "der Hund ist müde"
    // gives de 1 for ü and 2 for "der" and "ist", against 1 each for tr and hu, so de wins. Scores
    // of 4 and 3 give en, since 4 is below 4.5, and a tie fails likewise.
    if (top >= 3 && top >= 1.5 * second) return ranked[0].first;
    return en;
}

// Hands out a reference to the single slot, so a later setSuggestionTextFilter() shows through it.
const SuggestionTextFilter& suggestionTextFilter() {
    return filterSlot();
}
void setSuggestionTextFilter(SuggestionTextFilter filter) {
    filterSlot() = std::move(filter);
}

void SugLang::init() {
    // Cleared first, so a read that throws leaves the switch off; a preference that was never
    // stored also counts as off.
    flag() = false;
    try {
        flag() = Preferences::instance().getBool(QStringLiteral("sug_third_party")).value_or(false);
    } catch (const std::exception& e) {
        debugLog("SUG",
                 QStringLiteral("reading sug_third_party failed: %1").arg(QString::fromUtf8(e.what())));
    }
    setSuggestionTextFilter(&SugLang::ok);
}

bool SugLang::enabled() {
    return flag();
}

// Blank text passes once the switch is on. Text too short to judge is guessed as en, so it passes
// only under an English interface.
bool SugLang::ok(const QString& text) {
    if (!flag()) return false;
    if (text.trimmed().isEmpty()) return true;
    // Keeps the part before the first underscore, so "pt_BR" compares as "pt".
    const QString display = L10nService::instance().uiLanguage().section(QLatin1Char('_'), 0, 0);
    QString guess = libLangGuess(text);
    // libLangGuess has no Malay entry, so a guess of Indonesian is accepted for a Malay interface.
    if (display == QStringLiteral("ms") && guess == QStringLiteral("id")) guess = display;
    return guess == display;
}

void SugLangChanged::bump() {
    // Raised before the signal, so receivers get the new number.
    ++_value;
    Q_EMIT changed(_value);
}

SugLangChanged& SugLang::changed() {
    static SugLangChanged counter;
    return counter;
}

// The switch applies at once, even if storing it fails; in that case the failure is logged and the
// next init() reads whatever is stored.
void SugLang::set(bool on) {
    flag() = on;
    try {
        Preferences::instance().setBool(QStringLiteral("sug_third_party"), on);
    } catch (const std::exception& e) {
        debugLog("SUG",
                 QStringLiteral("storing sug_third_party failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // Comes last so that a receiver calling ok() meets the new setting. It is sent even when the
    // value did not change.
    changed().bump();
}

} // namespace zelvora
