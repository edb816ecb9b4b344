// A contact data pack from someone else, read into its private folder.
#include "support/fuzz_support.h"

#include "services/contacts/mgt_data_pack_service.h"
#include "util/path_util.h"

#include <QDirIterator>
#include <QFileInfo>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.qrvcpkg"), fuzz::bytesOf(data, size),
                                            QStringLiteral("contacts.json"));
    if (path.isEmpty()) return 0;
    ZipLimits limits = MgtDataPackService::packLimits();
    limits.maxEntryBytes = 8 * 1024 * 1024;
    limits.maxTotalBytes = 16 * 1024 * 1024;
    MgtPackData pack;
    try {
        pack = MgtDataPackService::readPack(path, limits);
    } catch (const std::exception&) {
        return 0;
    }
    // Everything extracted is a regular file or folder inside the pack's folder; photos and cards
    // name files there.
    QDirIterator it(pack.folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink() || !(it.fileInfo().isFile() || it.fileInfo().isDir())) __builtin_trap();
    }
    for (const PackContact& c : pack.contacts)
        for (const QString& file : {c.photoFile, c.cardFile})
            if (!file.isEmpty() && !isInsideFolder(file, pack.folder)) __builtin_trap();
    const QString extracted = pack.folder;
    pack.dispose();
    if (QFileInfo::exists(extracted)) __builtin_trap();
    return 0;
}
