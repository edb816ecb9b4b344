// The study pack's manifest as the site answers it, and the gzip layer of its files.
#include "support/fuzz_support.h"

#include "services/study/study_pack.h"

#include <QDir>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const StudyPack::Manifest m = StudyPack::_readManifest(bytes);
    if (m.offer.has_value() == !m.error.isEmpty()) __builtin_trap();
    if (m.offer) {
        if (m.offer->files.isEmpty()) __builtin_trap();
        const QString base = QStringLiteral("/pack");
        for (const StudyPackFile& f : m.offer->files) {
            // Every installed path stays inside the pack folder.
            const QString target = QDir::cleanPath(base + QLatin1Char('/') + f.path);
            if (!target.startsWith(base + QLatin1Char('/')) || f.file.contains(QLatin1Char('/'))) __builtin_trap();
        }
    }
    const std::optional<QByteArray> inflated = StudyPack::_gunzip(bytes, 1 << 20);
    if (inflated && inflated->size() > (1 << 20)) __builtin_trap();
    return 0;
}
