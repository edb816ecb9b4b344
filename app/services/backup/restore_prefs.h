#pragma once

#include "util/json_reader.h"

#include <QString>
#include <QStringList>

namespace zelvora {

class Preferences;

// Which of a backup's settings a restore takes. A backup carries the user's own settings; it
// never carries this device's identity, its notes of unfinished work or its credentials, and a
// file from outside never decides where this device sends its requests (and their keys) or which
// folders outside the user's own it works in.
class RestorePrefs {
  public:
    // Written by no backup and taken from none: this device's sync identity and automatic slots,
    // the notes of its own unfinished work (whose paths a start removes), and credentials.
    static bool deviceOnly(const QString& key);
    // Where requests go: AI providers, the sync relay, the library feed, mail set-up, maps and
    // look-ups. This device keeps its own.
    static bool endpoint(const QString& key);
    // Inside the user's home or documents folder, links resolved; `strict` refuses the home itself.
    static bool insideUserFolders(const QString& path, const QString& docs, bool strict = true);

    struct Outcome {
        // Keys of the backup that were not taken.
        QStringList skipped;
        // Of those, the endpoints whose value differs from this device's.
        bool endpointsKept = false;
    };
    // Writes the backup's settings (`values`, as prefs.json holds them) into `prefs`, paths below
    // the backup's documents folder `fromDocs` re-pointed below `docs`.
    static Outcome apply(const JsonReader::Json& values, const QString& fromDocs, const QString& docs, Preferences& prefs);
};

} // namespace zelvora
