#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// Corrections that ship with a new version of the application, brought into the user's domain
// glossaries once per version of "assets/seed/glossary_fixes.json".
class GlossaryFixes {
  public:
    // The number of lines changed or added; 0 when nothing was due or on any failure, which is
    // printed and swallowed (the next start tries again).
    static int applyIfNeeded();
    // The same for a fix file's bytes; throws on a malformed file.
    static int applyFile(const QByteArray& file);

    static inline const char* versionKey = "glfix_version";
};

// Keeps the built-in transliteration glossary text in memory for the page translation; a failed
// load leaves it empty so the next call tries again.
void webTermLandWarm();
const QString& webTermLandText();

} // namespace zelvora
