#pragma once

#include <QString>
#include <optional>

namespace zelvora {

class Preferences;

// Puts a waiting restore in place at start, before the settings are read and before any database
// opens: the staged files move below the documents folder and the backup's settings are written.
// Each file leaves the staged folder as it is moved, so a start after a kill finishes the rest;
// "READY" goes last, then the folder. A restore that fails is not tried again: its folder is set
// aside as "_restore_refused" and the user is told once.
class StagedRestoreApply {
  public:
    struct Outcome {
        bool applied = false;
        // Why a waiting restore was refused, and where its files were set aside.
        std::optional<QString> failure;
        bool manifestRefused = false;
        QString keptAt;
        // The backup named addresses of AI providers or other services that were not taken.
        bool endpointsKept = false;
    };
    // True when a waiting restore was applied whole. Never throws.
    static bool run(const QString& documents, Preferences& prefs, Outcome* outcome = nullptr);
    // The same for this device's documents folder and preferences store.
    static bool runAtStart();
    // Tells the user what the start's apply refused or kept back (once the UI's language is known).
    static void postNotices();
    // Where a refused restore's files are kept.
    static QString refusedFolder(const QString& documents);
};

} // namespace zelvora
