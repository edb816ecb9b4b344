// The ZIP reading layer every archive from outside goes through.
#include "support/fuzz_support.h"

#include "services/backup/device_backup_zip.h"

using namespace zelvora;

namespace {

// Tight bounds, so inputs that claim much reach the limits in a few bytes.
constexpr ZipLimits kLimits{.maxEntries = 64, .maxEntryBytes = 1 << 20, .maxTotalBytes = 4 << 20};

void checkName(const QString& name) {
    (void)zipEntryLastComponent(name);
    const QString safe = safeEntryFileName(name);
    // A safe name may only ever name a file directly inside its folder.
    if (safe.contains(QLatin1Char('/')) || safe.contains(QLatin1Char('\\')) || safe == QLatin1String(".") ||
        safe == QLatin1String(".."))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFolder folder;
    const QString path = folder.write(QStringLiteral("input.zip"), fuzz::bytesOf(data, size));
    try {
        for (const ZipFileEntry& e : readZipFileEntries(path, kLimits)) {
            checkName(e.name);
            if (e.bytes.size() > kLimits.maxEntryBytes) __builtin_trap();
        }
    } catch (const ZipError&) {
    }
    try {
        for (const QString& name : zipFileEntryNames(path, kLimits.maxEntries)) checkName(name);
    } catch (const ZipError&) {
    }
    try {
        const ZipReader reader(path);
        for (qint64 i = 0; i < std::min<qint64>(reader.count(), kLimits.maxEntries); ++i) {
            try {
                const ZipEntryInfo info = reader.info(i);
                checkName(info.name);
                const QByteArray read = reader.read(i, kLimits.maxEntryBytes);
                if (read.size() > kLimits.maxEntryBytes) __builtin_trap();
            } catch (const ZipError&) {
            }
            try {
                // Stricter than the streamed read, never looser: what it gives, that read gives.
                const QByteArray whole = reader.readWhole(i, kLimits.maxEntryBytes);
                if (whole.size() > kLimits.maxEntryBytes || whole != reader.read(i, kLimits.maxEntryBytes)) __builtin_trap();
            } catch (const ZipError&) {
            }
        }
        (void)reader.indexOf(QStringLiteral("book_package.json"));
    } catch (const ZipError&) {
    }
    return 0;
}
