#pragma once

#include <QObject>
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

// The change counter of the suggestion flag: one more after every SugLang::set.
class SugLangChanged : public QObject {
    Q_OBJECT
  public:
    int value() const { return _value; }
    void bump();

  Q_SIGNALS:
    void changed(int value);

  private:
    int _value = 0;
};

// Whether other people's suggestions are shown, and only those in the display language.
class SugLang {
  public:
    // Listeners reload what the filter decides when it notifies.
    static SugLangChanged& changed();
    // Loads "sug_third_party" (off when missing) and installs ok() as the suggestion filter.
    static void init();
    static bool ok(const QString& text);
    // Sets the flag, stores it (a failing write is ignored) and bumps `changed`.
    static void set(bool on);
    static bool enabled();
};

} // namespace zelvora
