#pragma once

#include <QString>

namespace zelvora {

class Preferences;

// Puts a waiting restore in place at start, before the settings are read and before any database
// opens: the staged files move below the documents folder and the backup's settings are written.
// Each file leaves the staged folder as it is moved, so a start after a kill finishes the rest;
// "READY" goes last, then the folder. A failure is logged and the folder kept for the next start.
class StagedRestoreApply {
  public:
    // True when a waiting restore was applied whole. Never throws.
    static bool run(const QString& documents, Preferences& prefs);
    // The same for this device's documents folder and preferences store.
    static bool runAtStart();
};

} // namespace zelvora
