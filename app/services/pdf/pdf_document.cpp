#include "services/pdf/pdf_document.h"

#include "util/debug_log.h"

#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <cmath>
#include <mutex>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace zelvora {

namespace {

std::mutex& pdfViewEngineMutex() {
    static std::mutex m;
    return m;
}

QString& pdfViewEngineOverride() {
    static QString path;
    return path;
}

// The engine lies beside the application library, wherever that was loaded from.
QString pdfViewEnginePath() {
    const QString name = QStringLiteral("libapp_pdf_view");
#ifdef Q_OS_UNIX
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pdfViewEnginePath), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/') + name;
#endif
    return name;
}

ZelvoraPdfViewOpenFn pdfViewEngineOpen() {
    const std::lock_guard lock(pdfViewEngineMutex());
    const QString path = pdfViewEngineOverride().isEmpty() ? pdfViewEnginePath() : pdfViewEngineOverride();
    // Never unloaded: documents it made may live as long as the process.
    static QHash<QString, ZelvoraPdfViewOpenFn> loaded;
    if (const auto it = loaded.constFind(path); it != loaded.cend()) return *it;
    QLibrary lib(path);
    if (!lib.load()) {
        logStepFailure(QStringLiteral("PDF view engine"), lib.errorString());
        return nullptr;
    }
    const auto abi = reinterpret_cast<ZelvoraPdfViewAbiFn>(lib.resolve("zelvora_pdf_view_abi"));
    const auto open = reinterpret_cast<ZelvoraPdfViewOpenFn>(lib.resolve("zelvora_pdf_view_open"));
    if (!abi || !open || abi() != kPdfViewEngineAbi) {
        logStepFailure(QStringLiteral("PDF view engine"), QStringLiteral("%1 is not this build's engine").arg(lib.fileName()));
        return nullptr;
    }
    loaded.insert(path, open);
    return open;
}

std::unique_ptr<PdfEngineDocument> pdfOpenWith(const QString& path, const QByteArray* bytes, PdfDocument::Status* status) {
    using Status = PdfDocument::Status;
    const auto say = [status](Status s) {
        if (status) *status = s;
    };
    const ZelvoraPdfViewOpenFn open = pdfViewEngineOpen();
    if (!open) {
        say(Status::noEngine);
        return nullptr;
    }
    int result = int(PdfEngineOpen::damaged);
    std::unique_ptr<PdfEngineDocument> doc(open(path, bytes, &result));
    if (!doc) {
        say(result == int(PdfEngineOpen::locked) ? Status::locked : Status::damaged);
        return nullptr;
    }
    say(Status::opened);
    return doc;
}

} // namespace

void PdfDocument::setEngineLibraryForTests(const QString& path) {
    const std::lock_guard lock(pdfViewEngineMutex());
    pdfViewEngineOverride() = path;
}

PdfDocument::PdfDocument(std::unique_ptr<PdfEngineDocument> doc) : _doc(std::move(doc)) {}

PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QString& path, Status* status) {
    if (!QFileInfo(path).isFile()) {
        if (status) *status = Status::missing;
        return nullptr;
    }
    auto doc = pdfOpenWith(path, nullptr, status);
    return doc ? std::unique_ptr<PdfDocument>(new PdfDocument(std::move(doc))) : nullptr;
}

std::unique_ptr<PdfDocument> PdfDocument::fromBytes(const QByteArray& bytes, Status* status) {
    if (bytes.isEmpty()) {
        if (status) *status = Status::damaged;
        return nullptr;
    }
    auto doc = pdfOpenWith(QString(), &bytes, status);
    return doc ? std::unique_ptr<PdfDocument>(new PdfDocument(std::move(doc))) : nullptr;
}

int PdfDocument::pageCount() const {
    return _doc->pageCount();
}

QSizeF PdfDocument::pageSize(int index) const {
    const QSizeF s = _doc->pageSize(index);
    if (!std::isfinite(s.width()) || !std::isfinite(s.height()) || s.width() <= 0 || s.height() <= 0) return {};
    return s;
}

QList<QSizeF> PdfDocument::pageSizes() const {
    QList<QSizeF> out;
    const int n = pageCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.append(pageSize(i));
    return out;
}

double PdfDocument::renderScale(QSizeF pagePoints, double scale) {
    if (!(scale > 0) || !std::isfinite(scale) || pagePoints.isEmpty()) return 0;
    const double pixels = pagePoints.width() * scale * pagePoints.height() * scale;
    if (pixels <= kMaxRenderPixels) return scale;
    return scale * std::sqrt(kMaxRenderPixels / pixels);
}

QImage PdfDocument::render(int index, double scale, const QRect& region) const {
    const QSizeF page = pageSize(index);
    const double s = renderScale(page, scale);
    if (s <= 0) return {};
    // The region is of the page at the scale asked; at a lower scale it shrinks with it.
    const double k = s / scale;
    const QRect whole(0, 0, int(std::ceil(page.width() * s)), int(std::ceil(page.height() * s)));
    const QRect scaled = QRectF(region.x() * k, region.y() * k, region.width() * k, region.height() * k).toAlignedRect();
    const QRect r = scaled.intersected(whole);
    if (r.isEmpty()) return {};
    return _doc->render(index, s, r);
}

QImage PdfDocument::renderPage(int index, double scale) const {
    const QSizeF page = pageSize(index);
    const double s = renderScale(page, scale);
    if (s <= 0) return {};
    return _doc->render(index, s, QRect(0, 0, int(std::ceil(page.width() * s)), int(std::ceil(page.height() * s))));
}

QList<PdfWord> PdfDocument::words(int index) const {
    return _doc->words(index);
}

QList<PdfOutlineItem> PdfDocument::outline() const {
    return _doc->outline();
}

} // namespace zelvora
