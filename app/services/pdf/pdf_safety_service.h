#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

namespace zelvora {

// Whether a PDF is unsafe for the application's own PDF views: its bytes name the JBIG2Decode or
// JPXDecode image filter. The answer for a path is kept for the life of the process, as first
// found; every failure counts as safe.
class PdfSafetyService {
  public:
    static PdfSafetyService& instance();

    // Ready at once for an empty path, a path not ending in ".pdf" (any case) and a path already
    // answered; otherwise the file is scanned on the pool. Callers of one path share one scan.
    QFuture<bool> isInAppUnsafe(const QString& path);
    // The answer already known for the path, without scanning.
    std::optional<bool> known(const QString& path) const;

    // The scan itself, on the calling thread: read in 1 MiB chunks, each searched with the tail of
    // the one before so that a name across a chunk border is found. False when unreadable.
    static bool scan(const QString& path);

  private:
    PdfSafetyService() = default;
    mutable std::mutex _mutex;
    QHash<QString, bool> _cache;
    QHash<QString, QFuture<bool>> _pending;
};

} // namespace zelvora
