#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

// What protect took out of a text: whether it was centred, and per paragraph its whole-paragraph
// mark ("h1", "h2", "fn" or empty) and its indent of ideographic spaces or braille blanks.
struct FormatGuardState {
    QString text;
    bool centered = false;
    QStringList kinds;
    QStringList leads;
};

// Keeps the reader's paragraph marks out of an AI's reach: protect gives the bare text to send,
// restore puts the marks back on the answer's paragraphs by their position. Paragraphs are the
// pieces between "\n\n"; inline marks pass through untouched.
class FormatGuard {
  public:
    static FormatGuardState protect(const QString& text);
    static QString restore(const QString& answer, const FormatGuardState& state);
};

} // namespace zelvora
