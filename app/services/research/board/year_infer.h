#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The date a card's own texts mention, or a period hint from well-known phrases when they name
// no year.
struct RsYearGuess {
    QString year;   // empty for a hint
    QString month;  // 1..12, empty when the first mention has none
    QString day;    // 1..31, empty when it has none
    bool unique = false;
    int yearCount = 0;  // distinct years mentioned; 0 for a hint
    QString hint;       // Korean, empty when a year was found

    bool hasYear() const { return !year.isEmpty(); }
    // "1863년 4월 21일"; empty for a hint.
    QString label() const;
    // The date in the UI language.
    QString shown() const;
    QString hintShown() const;
};

// The first year of 500..2049 written with 년 (an optional month and day after it) in the texts,
// a leading grade mark of each text left out; without one, the first context hint, else nothing.
std::optional<RsYearGuess> rsInferYear(const QStringList& texts);

} // namespace zelvora
