/*
 * Searches the raw bytes of a PDF for two image filter names and remembers the verdict by path. A
 * request looks at the finished answers first, then at the scans still running, and starts a new
 * scan on the thread pool when neither has the path. One mutex guards both tables.
 */
#include "services/pdf/pdf_safety_service.h"

#include <QFile>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstring>

namespace zelvora {

namespace {

constexpr qsizetype kPdfScanChunk = 1024 * 1024;

const QByteArray& pdfJbig2Name() {
    static const QByteArray n("JBIG2Decode");
    return n;
}

const QByteArray& pdfJpxName() {
    static const QByteArray n("JPXDecode");
    return n;
}

bool pdfNames(const char* data, qsizetype size) {
    for (const QByteArray* name : {&pdfJbig2Name(), &pdfJpxName()})
        if (memmem(data, size_t(size), name->constData(), size_t(name->size()))) return true;
    return false;
}

QFuture<bool> pdfSafetyReady(bool value) {
    QPromise<bool> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

} // namespace

PdfSafetyService& PdfSafetyService::instance() {
    static PdfSafetyService service;
    return service;
}

bool PdfSafetyService::scan(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    // One byte less than the longest name: "JBIG2Decode" has 11, so 10 are carried over. A name
    // split by a chunk border has at most 10 bytes before it.
    const qsizetype keep = std::max(pdfJbig2Name().size(), pdfJpxName().size()) - 1;
    QByteArray buffer(kPdfScanChunk + keep, Qt::Uninitialized);
    qsizetype carried = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data() + carried, kPdfScanChunk);
        if (n < 0) return false;
        if (n == 0) return false;
        const qsizetype filled = carried + n;
        if (pdfNames(buffer.constData(), filled)) return true;
        carried = std::min(keep, filled);
        // After a short read the two ranges can overlap: with 12 bytes filled, bytes 2 to 11 move
        // to 0 to 9. That rules out memcpy.
        std::memmove(buffer.data(), buffer.constData() + filled - carried, size_t(carried));
    }
}

std::optional<bool> PdfSafetyService::known(const QString& path) const {
    if (path.isEmpty() || !path.toLower().endsWith(QLatin1String(".pdf"))) return false;
    const std::lock_guard lock(_mutex);
    if (const auto it = _cache.constFind(path); it != _cache.cend()) return *it;
    return std::nullopt;
}

QFuture<bool> PdfSafetyService::isInAppUnsafe(const QString& path) {
    if (const auto k = known(path)) return pdfSafetyReady(*k);
    const std::lock_guard lock(_mutex);
    // Looked up again because a worker may have stored its answer after known() released the
    // mutex; without this the file would be scanned twice.
    if (const auto it = _cache.constFind(path); it != _cache.cend()) return pdfSafetyReady(*it);
    if (const auto it = _pending.constFind(path); it != _pending.cend()) return *it;
    QFuture<bool> f = QtConcurrent::run([this, path] {
        const bool unsafe = scan(path);
        // Locked after the scan, so other callers do not wait while the file is read.
        const std::lock_guard done(_mutex);
        _cache.insert(path, unsafe);
        _pending.remove(path);
        return unsafe;
    });
    // Still under the mutex, so even a scan that ends at once cannot remove its entry before it is
    // added here and leave it pending for good.
    _pending.insert(path, f);
    return f;
}

} // namespace zelvora
