#pragma once

#include <QString>
#include <functional>

namespace zelvora {

// Rule-based guess of a text's language: script counts first, then Latin letters and function
// words; "en" whenever no guess is good enough.
QString libLangGuess(const QString& text);

// The filter the library sync bridge applies to its suggestion queries; empty until installed.
using SuggestionTextFilter = std::function<bool(const QString&)>;
const SuggestionTextFilter& suggestionTextFilter();
void setSuggestionTextFilter(SuggestionTextFilter filter);

// Whether other people's suggestions are shown, and only those in the display language.
class SugLang {
  public:
    // Loads "sug_third_party" (off when missing) and installs ok() as the suggestion filter.
    static void init();
    static bool ok(const QString& text);
    static void set(bool on);
    static bool enabled();
};

} // namespace zelvora
