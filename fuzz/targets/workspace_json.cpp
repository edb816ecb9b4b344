// A workspace folder's "workspace.json", as the registry reads it.
#include "support/fuzz_support.h"

#include "services/workspace/database_workspace.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFolder folder;
    folder.write(QStringLiteral("workspace.json"), fuzz::bytesOf(data, size));
    const WorkspaceMetadataReading r = WorkspaceMetadata::readSalvaged(folder.path());
    try {
        const std::optional<WorkspaceMetadata> m = WorkspaceMetadata::read(folder.path());
        // What the registry makes of the folder is written back as metadata.
        (void)DatabaseWorkspace::fromDirectory(folder.path(), m).metadataJson();
    } catch (const std::exception&) {
        // Only a member of the wrong type is refused.
        if (!r.wrongType) __builtin_trap();
    }
    (void)DatabaseWorkspace::fromDirectory(folder.path(), r.metadata).metadataJson();
    return 0;
}
