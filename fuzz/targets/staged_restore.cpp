// A device backup from anywhere staged for the next start, then applied into a documents folder.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/staged_restore_apply.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace zelvora;

namespace {

// Nothing staged or applied is a link, and everything lies inside its folder.
void checkInside(const QString& root) {
    // Resolved once, so a root reached through a link still compares equal to the resolved paths
    // of its entries.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        // Tested apart from the path, since a link pointing to somewhere within the root would
        // pass the prefix test below.
        if (fi.isSymLink()) __builtin_trap();
        // The added slash keeps a sibling such as "docs2" from passing as part of "docs". An entry
        // that can't be resolved gives an empty path and traps as well.
        if (!fi.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/'))) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.qrvbak"), fuzz::bytesOf(data, size),
                                            QStringLiteral("manifest.json"));
    if (path.isEmpty()) return 0;
    const QString docs = QDir(folder.path()).filePath(QStringLiteral("docs"));
    QDir().mkpath(docs);
    // The staging folder lies within docs, so checking docs covers both what is staged and what is
    // applied.
    const QString pending = QDir(docs).filePath(QStringLiteral("_restore_pending"));
    const DeviceBackupTexts texts = DeviceBackupService::texts();
    const QString answer = DeviceBackupService::_extract(path, pending, texts);
    if (answer == QLatin1String("ok") && !QFileInfo::exists(QDir(pending).filePath(QStringLiteral("READY")))) __builtin_trap();
    // Runs whatever the answer was, so files left behind by a refused archive are checked too.
    checkInside(docs);
    MemoryPreferences prefs;
    StagedRestoreApply::run(docs, prefs);
    // Applying may create or move files, so the tree is walked a second time.
    checkInside(docs);
    return 0;
}
