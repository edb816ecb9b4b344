// A minutes box from anywhere merged into a scratch workspace's minutes documents.
#include "support/fuzz_support.h"

#include "repositories/agenda_doc_repository.h"
#include "services/backup/minutes_backup.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    // The scratch workspace has to be open first, and the tables have to exist before the restore
    // merges documents into them.
    AgendaDocRepository::instance().ensureTables();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.zeqmin"), fuzz::bytesOf(data, size),
                                            QStringLiteral("minutes.json"));
    // With no archive path there is nothing to restore, so the input ends here and does not count
    // as a failure.
    if (path.isEmpty()) return 0;
    try {
        // A box refused with a std::exception is a normal outcome; anything else thrown escapes
        // the handler and stops the run.
        const MinutesRestoreCounts counts = MinutesBackup::restore(path);
        // Zeros pass, so a box that changes nothing is accepted.
        if (counts.added < 0 || counts.updated < 0 || counts.unchanged < 0) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
