// The PDF view engine library: Poppler behind pdf_engine.h, loaded by PdfDocument when the first
// PDF is shown.
#include "services/pdf/pdf_engine.h"
#include "util/tiny_pdf.h"

#include <poppler-qt6.h>

#include <memory>
#include <mutex>

namespace zelvora {

namespace {

// Outlines of a hostile file can nest or run on without end: reading stops at these bounds, so
// the view's worker is never held by one.
constexpr int kPdfOutlineDepth = 64;
constexpr int kPdfOutlineEntries = 10000;
// A page's links are read whole when it is tapped; a hostile page's thousands stop here.
constexpr int kPdfPageLinks = 10000;

// The engine builds its global tables when its first document opens and drops them when its last
// one closes, and it makes its process-wide colour profile at the first page it draws, unguarded:
// thumbnails drawn side by side on the pool could make it twice at once, and one thread freed what
// the other held (a heap corruption, about once in a dozen runs of 200 first pages). One small
// document kept open, its page drawn once before any other, makes both while nothing else runs.
void keepPdfEngineWarm() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const std::unique_ptr<Poppler::Document> warm = Poppler::Document::loadFromData(zelvora::tinyPdf());
        if (!warm) return;
        const std::unique_ptr<Poppler::Page> page(warm->page(0));
        if (page) (void)page->renderToImage(72, 72);
    });
}

PdfDestination pdfDestFromPoppler(const Poppler::LinkDestination& d, QSizeF page) {
    // Poppler gives coordinates as fractions of the page, origin top-left.
    PdfDestination out;
    out.page = d.pageNumber();
    out.kind = PdfDestKind(int(d.kind()));
    out.hasLeft = d.isChangeLeft();
    out.hasTop = d.isChangeTop();
    out.hasZoom = d.isChangeZoom() && d.zoom() > 0;
    out.left = d.left() * page.width();
    out.top = d.top() * page.height();
    out.right = d.right() * page.width();
    out.bottom = d.bottom() * page.height();
    out.zoom = d.zoom();
    if (out.kind == PdfDestKind::fitR) {
        out.hasRect = out.right > out.left && out.bottom > out.top;
        out.hasLeft = out.hasTop = out.hasRect;
    }
    return out;
}

class PopplerViewDocument final : public PdfEngineDocument {
  public:
    explicit PopplerViewDocument(std::unique_ptr<Poppler::Document> doc) : _doc(std::move(doc)) {
        _doc->setRenderHint(Poppler::Document::Antialiasing, true);
        _doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
        _doc->setRenderHint(Poppler::Document::TextHinting, false);
    }

    int pageCount() const override { return _doc->numPages(); }

    QSizeF pageSize(int index) const override {
        const std::unique_ptr<Poppler::Page> p(page(index));
        return p ? p->pageSizeF() : QSizeF();
    }

    QImage render(int index, double scale, const QRect& region, const PdfRenderCancel* cancel) const override {
        if (cancel && cancel->isCancelled()) return {};
        const std::unique_ptr<Poppler::Page> p(page(index));
        if (!p || region.isEmpty() || !(scale > 0)) return {};
        if (!cancel) return p->renderToImage(72.0 * scale, 72.0 * scale, region.x(), region.y(), region.width(), region.height());
        // Poppler asks between the page's drawing operators, not inside one: a single huge image
        // is decoded whole before the next question.
        const auto shouldAbort = [](const QVariant& payload) {
            return reinterpret_cast<const PdfRenderCancel*>(payload.value<quintptr>())->shouldStop();
        };
        QImage image = p->renderToImage(72.0 * scale, 72.0 * scale, region.x(), region.y(), region.width(), region.height(),
                                        Poppler::Page::Rotate0, nullptr, nullptr, shouldAbort,
                                        QVariant::fromValue(reinterpret_cast<quintptr>(cancel)));
        if (cancel->isCancelled()) return {};
        return image;
    }

    QList<PdfWord> words(int index) const override {
        QList<PdfWord> out;
        const std::unique_ptr<Poppler::Page> p(page(index));
        if (!p) return out;
        for (const auto& w : p->textList()) out.append(PdfWord{w->text(), w->boundingBox(), w->hasSpaceAfter()});
        return out;
    }

    QList<PdfOutlineItem> outline() const override {
        QList<PdfOutlineItem> out;
        int budget = kPdfOutlineEntries;
        convert(_doc->outline(), out, 0, budget);
        return out;
    }

    QList<PdfLinkArea> links(int index) const override {
        QList<PdfLinkArea> out;
        const std::unique_ptr<Poppler::Page> p(page(index));
        if (!p) return out;
        const QSizeF size = p->pageSizeF();
        for (const std::unique_ptr<Poppler::Link>& link : p->links()) {
            if (out.size() >= kPdfPageLinks) break;
            PdfLinkArea area;
            // Poppler gives the area as fractions of the page, origin top-left, top and bottom
            // in the file's order.
            const QRectF f = link->linkArea().normalized();
            area.rect = QRectF(f.left() * size.width(), f.top() * size.height(), f.width() * size.width(),
                               f.height() * size.height());
            if (link->linkType() == Poppler::Link::Browse) {
                area.target.url = QUrl(static_cast<const Poppler::LinkBrowse&>(*link).url());
                if (area.target.url.isEmpty()) continue;
            } else if (link->linkType() == Poppler::Link::Goto) {
                const auto& go = static_cast<const Poppler::LinkGoto&>(*link);
                const Poppler::LinkDestination dest = go.destination();
                if (go.isExternal() || dest.pageNumber() < 1 || dest.pageNumber() > _doc->numPages()) continue;
                area.target.page = dest.pageNumber() - 1;
                const QSizeF there = pageSize(area.target.page);
                area.target.location = QPointF(dest.isChangeLeft() ? dest.left() * there.width() : 0,
                                               dest.isChangeTop() ? dest.top() * there.height() : 0);
            } else {
                continue;
            }
            if (area.rect.isValid()) out.append(area);
        }
        return out;
    }

  private:
    Poppler::Page* page(int index) const {
        if (index < 0 || index >= _doc->numPages()) return nullptr;
        return _doc->page(index).release();
    }

    void convert(const QVector<Poppler::OutlineItem>& items, QList<PdfOutlineItem>& out, int depth, int& budget) const {
        if (depth >= kPdfOutlineDepth) return;
        for (const Poppler::OutlineItem& item : items) {
            if (budget <= 0) return;
            --budget;
            PdfOutlineItem o;
            o.title = item.name();
            if (const auto dest = item.destination(); dest && dest->pageNumber() >= 1) {
                o.hasDestination = true;
                o.destination = pdfDestFromPoppler(*dest, pageSize(dest->pageNumber() - 1));
            }
            if (item.hasChildren() && depth + 1 < kPdfOutlineDepth && budget > 0)
                convert(item.children(), o.children, depth + 1, budget);
            out.append(std::move(o));
        }
    }

    std::unique_ptr<Poppler::Document> _doc;
};

} // namespace

} // namespace zelvora

extern "C" {

Q_DECL_EXPORT int zelvora_pdf_view_abi() {
    return zelvora::kPdfViewEngineAbi;
}

Q_DECL_EXPORT zelvora::PdfEngineDocument* zelvora_pdf_view_open(const QString& path, const QByteArray* bytes,
                                                                 const QByteArray* password, int* result) {
    using zelvora::PdfEngineOpen;
    // A damaged file makes the engine write a line per fault to standard error; the refusal says enough.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    Q_UNUSED(quiet);
    zelvora::keepPdfEngineWarm();
    *result = int(PdfEngineOpen::damaged);
    // First without a password, then once with the empty one, then with the user's answer if any.
    std::unique_ptr<Poppler::Document> doc = bytes ? Poppler::Document::loadFromData(*bytes) : Poppler::Document::load(path);
    if (!doc) {
        doc = bytes ? Poppler::Document::loadFromData(*bytes, QByteArray(""), QByteArray(""))
                    : Poppler::Document::load(path, QByteArray(""), QByteArray(""));
        if (!doc) return nullptr;
    }
    if (doc->isLocked()) doc->unlock(QByteArray(""), QByteArray(""));
    // The user's answer opens it as its owner or as its reader.
    if (doc->isLocked() && password) doc->unlock(*password, *password);
    if (doc->isLocked()) {
        *result = int(PdfEngineOpen::locked);
        return nullptr;
    }
    *result = int(PdfEngineOpen::opened);
    return new zelvora::PopplerViewDocument(std::move(doc));
}

}
