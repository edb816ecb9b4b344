#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The Korean person and place names the application knows, with the English forms the user's
// transliteration glossaries give them. Process-wide, UI thread only.
class TranslitNames {
  public:
    // Each name once, in plain UTF-16 order.
    static const QStringList& ko();
    // Korean name -> English form, both trimmed.
    static const QHash<QString, QString>& enOf();
    // Set once a fill gave at least one name; an empty fill is tried again at the next ensure.
    static bool loaded();

    static void ensure();
    static void reload();
    // A name the user typed joins the list for the rest of the run, without an English form.
    static void add(const QString& name);
    // A fresh run's state, the added names forgotten too (tests start from it).
    static void _reset();
};

// One precomposed syllable U+AC00..U+D7A3 somewhere in the text (jamo alone do not count).
bool rsHasHangul(const QString& text);
// The Hangul syllables in Latin letters, syllable by syllable, words capitalised.
QString rsRomanize(const QString& text);
// The research databases' English form, else the transliteration glossaries'.
std::optional<QString> rsNameEnOf(const QString& name);
// The name as the UI language shows it: unchanged in Korean, else its English form, else the
// built-in English name, else a transcription.
QString rsName(const QString& name);
// False only outside Korean when the display form would still show Hangul.
bool rsNameShowable(const QString& name);

} // namespace zelvora
