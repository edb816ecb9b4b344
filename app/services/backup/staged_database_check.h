#pragma once

#include "services/glossary/lexicon/lex_file_ops.h"

#include <QString>
#include <optional>

namespace zelvora {

// The check every database of a backup passes before a restore is staged: sound, and for a
// workspace database no trigger, view, check or schema call this program does not make.
class StagedDatabaseCheck {
  public:
    // A workspace's own database: "<folder>/db/<name>.sqlite" below the documents folder.
    static bool isWorkspaceDatabase(const QString& relPath);
    // The first fault of the staged file at `path`, or none. A workspace database that passes
    // loses its triggers: their owners make them again when the workspace first opens, so none
    // that came with the file ever runs.
    static std::optional<lexfile::SchemaFault> check(const QString& path, bool workspace);
    // The trigger families this program makes in a workspace database.
    static bool ownWorkspaceTrigger(const QString& name);
    // The date functions its columns' defaults call.
    static bool ownWorkspaceCall(const QString& function);
    // The one form of CHECK this program writes: a boolean column held to 0 and 1.
    static bool ownWorkspaceCheck(const QString& tokens);
};

} // namespace zelvora
