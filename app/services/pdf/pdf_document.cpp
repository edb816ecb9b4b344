#include "services/pdf/pdf_document.h"

#include "platform/engine_library.h"
#include "services/pdf/pdf_decode_guard.h"
#include "util/debug_log.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <mutex>

namespace zelvora {

namespace {

std::mutex& pdfViewEngineMutex() {
    static std::mutex m;
    return m;
}

PdfDocument::RenderObserver& pdfRenderObserver() {
    static PdfDocument::RenderObserver observer;
    return observer;
}

std::function<void(const QString&)>& pdfOpenObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

EngineLibrary& pdfViewEngineLibrary() {
    static EngineLibrary library(QStringLiteral("PDF view engine"), QStringLiteral("libapp_pdf_view"), "zelvora_pdf_view_abi", kPdfViewEngineAbi,
                                 "zelvora_pdf_view_open");
    return library;
}

std::unique_ptr<PdfEngineDocument> pdfOpenWith(const QString& path, const QByteArray* bytes, const QString& password,
                                               PdfDocument::Status* status) {
    using Status = PdfDocument::Status;
    const auto say = [status](Status s) {
        if (status) *status = s;
    };
    const auto open = reinterpret_cast<ZelvoraPdfViewOpenFn>(pdfViewEngineLibrary().entry());
    if (!open) {
        say(Status::noEngine);
        return nullptr;
    }
    int result = int(PdfEngineOpen::damaged);
    const QByteArray answer = password.toUtf8();
    std::unique_ptr<PdfEngineDocument> doc(open(path, bytes, password.isEmpty() ? nullptr : &answer, &result));
    if (!doc) {
        say(result == int(PdfEngineOpen::locked) ? Status::locked : Status::damaged);
        return nullptr;
    }
    say(Status::opened);
    return doc;
}

// The file's bytes with what would hold a render for long replaced, when it holds such; none when
// it holds nothing of the kind, so the engine reads the file itself.
std::optional<QByteArray> pdfGuarded(QByteArrayView bytes) {
    const QList<PdfDecodeGuard::Heavy> heavy = PdfDecodeGuard::scan(bytes);
    if (heavy.isEmpty()) return std::nullopt;
    debugLog("PDF", QStringLiteral("heavy streams replaced: n=%1 first=%2").arg(heavy.size()).arg(heavy.first().object));
    return PdfDecodeGuard::withReplaced(bytes, heavy);
}

// `asked` (pixels of the page at `scale`) as it lies on the page at the lower scale `s`.
QRect pdfScaledRegion(QSizeF page, double scale, double s, const QRect& asked) {
    const double k = s / scale;
    const QRect wholeAtS(0, 0, int(std::ceil(page.width() * s)), int(std::ceil(page.height() * s)));
    return QRect(QPoint(int(std::floor(asked.x() * k)), int(std::floor(asked.y() * k))),
                 QSize(int(std::ceil(asked.width() * k)), int(std::ceil(asked.height() * k))))
        .intersected(wholeAtS);
}

} // namespace

void PdfDocument::setEngineLibraryForTests(const QString& path) {
    pdfViewEngineLibrary().setFileForTests(path);
}

void PdfDocument::setRenderObserverForTests(RenderObserver observer) {
    const std::lock_guard lock(pdfViewEngineMutex());
    pdfRenderObserver() = std::move(observer);
}

void PdfDocument::setOpenObserverForTests(std::function<void(const QString& path)> observer) {
    const std::lock_guard lock(pdfViewEngineMutex());
    pdfOpenObserver() = std::move(observer);
}

PdfDocument::PdfDocument(std::unique_ptr<PdfEngineDocument> doc) : _doc(std::move(doc)) {}

PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QString& path, Status* status, const QString& password) {
    if (!QFileInfo(path).isFile()) {
        if (status) *status = Status::missing;
        return nullptr;
    }
    std::optional<QByteArray> guarded;
    {
        QFile file(path);
        // Read, not mapped: a mapped file that another program shortens while it is scanned ends
        // the process with SIGBUS. The bytes go once scanned; the engine reads the file itself.
        if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
            std::function<void(const QString&)> observer;
            {
                const std::lock_guard lock(pdfViewEngineMutex());
                observer = pdfOpenObserver();
            }
            if (observer) observer(path);
            guarded = pdfGuarded(file.readAll());
        }
    }
    auto doc = guarded ? pdfOpenWith(QString(), &*guarded, password, status) : pdfOpenWith(path, nullptr, password, status);
    return doc ? std::unique_ptr<PdfDocument>(new PdfDocument(std::move(doc))) : nullptr;
}

std::unique_ptr<PdfDocument> PdfDocument::fromBytes(const QByteArray& bytes, Status* status) {
    if (bytes.isEmpty()) {
        if (status) *status = Status::damaged;
        return nullptr;
    }
    const std::optional<QByteArray> guarded = pdfGuarded(bytes);
    auto doc = pdfOpenWith(QString(), guarded ? &*guarded : &bytes, QString(), status);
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

double PdfDocument::renderScale(QSizeF pixelSize, double scale) {
    if (!(scale > 0) || !std::isfinite(scale) || pixelSize.isEmpty()) return 0;
    // Whole pixels: the engine rounds each side up.
    const double pixels = std::ceil(pixelSize.width()) * std::ceil(pixelSize.height());
    if (pixels <= kMaxRenderPixels) return scale;
    // Each side shrinks by k and rounds up again: room for that rounding is left in the cap.
    const double room = kMaxRenderPixels - std::ceil(pixelSize.width()) - std::ceil(pixelSize.height()) - 1;
    if (room <= 0) return 0;
    return scale * std::sqrt(room / pixels);
}

QImage PdfDocument::render(int index, double scale, const QRect& region, const PdfRenderCancel* cancel) const {
    const QSizeF page = pageSize(index);
    if (page.isEmpty() || !(scale > 0) || !std::isfinite(scale)) return {};
    const QRect whole(0, 0, int(std::ceil(page.width() * scale)), int(std::ceil(page.height() * scale)));
    const QRect asked = region.intersected(whole);
    if (asked.isEmpty()) return {};
    // The cap is reckoned before the engine is asked: it allocates the image at the size it is given.
    const double s = renderScale(QSizeF(asked.size()), scale);
    if (s <= 0) return {};
    const QRect r = s == scale ? asked : pdfScaledRegion(page, scale, s, asked);
    if (r.isEmpty()) return {};
    RenderObserver observer;
    {
        const std::lock_guard lock(pdfViewEngineMutex());
        observer = pdfRenderObserver();
    }
    if (observer) observer(index, nullptr);
    const QImage image = _doc->render(index, s, r, cancel);
    if (observer) observer(index, &image);
    return image;
}

QImage PdfDocument::renderPage(int index, double scale, const PdfRenderCancel* cancel) const {
    const QSizeF page = pageSize(index);
    if (page.isEmpty() || !(scale > 0) || !std::isfinite(scale)) return {};
    return render(index, scale, QRect(0, 0, int(std::ceil(page.width() * scale)), int(std::ceil(page.height() * scale))), cancel);
}

QList<PdfWord> PdfDocument::words(int index) const {
    return _doc->words(index);
}

QList<PdfOutlineItem> PdfDocument::outline() const {
    return _doc->outline();
}

QList<PdfLinkArea> PdfDocument::links(int index) const {
    return _doc->links(index);
}

} // namespace zelvora
