#pragma once

#include <QRegularExpression>
#include <QString>
#include <optional>

namespace zelvora {

// A journey reference label, as cards and chronology entries cite a stop: "Follow · <title> #<n>"
// or "따라가기 · <title> <n>번", anywhere in the text and anchored at its end. Group 1 is the
// title (shortest match), group 2 the Korean form's number, group 3 the "#" form's. Its \s, \d
// and "." read as JavaScript reads them.
const QRegularExpression& kJourneySrcRe();

// Whether the trimmed text holds a journey reference label.
bool isJourneySource(const QString& text);

struct JourneySourceRef {
    QString title; // trimmed
    QString number;
    bool operator==(const JourneySourceRef&) const = default;
};
// The title and stop number of the label in the trimmed text, else none.
std::optional<JourneySourceRef> journeySourceRef(const QString& text);

} // namespace zelvora
