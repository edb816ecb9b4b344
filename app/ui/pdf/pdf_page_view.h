#pragma once

#include "services/pdf/pdf_document.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace zelvora {

class PdfPageView;
class PdfRenderWorker;

// How a viewer wants its pages shown.
struct PdfViewSettings {
    double pageMargin = 8;
    QRgb background = 0xFF9E9E9E;
    QRgb shadowColor = 0x8A000000; // black at 54 %
    QPointF shadowOffset{2, 2};
    double shadowBlur = 4;
    double shadowSpread = 2;
    bool textSelection = false;
    // The pages fill the view's width, at every size it takes.
    bool fitWidth = false;

    // The tab viewer gives the selection flag of its state; the floating window always selects.
    static PdfViewSettings forTabViewer(bool textSelection);
    static PdfViewSettings forFloatingViewer();
};

// What the viewers and overlays drive a page view with. Positions are in points of the layout at
// zoom 1 (pages one below the other, see PdfPageView).
class PdfViewController : public QObject {
    Q_OBJECT
  public:
    explicit PdfViewController(QObject* parent = nullptr) : QObject(parent) {}

    void goToPage(int page);
    void nextZoomStop();
    void previousZoomStop();
    QPointF centrePosition() const;
    void setZoomAt(double zoom, QPointF position);
    void goToDestination(const PdfDestination& destination);

    bool isReady() const;
    QSizeF documentSize() const;
    QRectF visibleRect() const;
    double zoom() const;
    std::optional<int> currentPage() const;
    void setPosition(QPointF topLeft);

  private:
    friend class PdfPageView;
    QPointer<PdfPageView> _view;
};

// A scrolling column of PDF pages. The document is opened and drawn by a worker thread of this
// view with a document of its own; what comes back is applied only while the view exists.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    using ReadyCallback = std::function<void(const QList<QSizeF>& pages, PdfViewController* controller)>;
    using PageChangedCallback = std::function<void(std::optional<int> page)>;

    PdfPageView(const PdfViewSettings& settings, PdfViewController* controller, QWidget* parent = nullptr);
    ~PdfPageView() override;

    void setReadyCallback(ReadyCallback cb) { _onReady = std::move(cb); }
    void setPageChangedCallback(PageChangedCallback cb) { _onPageChanged = std::move(cb); }

    // After a failed open, opening again (with the password the last try lacked) clears the error.
    void openFile(const QString& path, const QString& password = QString());
    void openBytes(const QByteArray& bytes);
    // Runs `read` on the view's worker with its document (null while none is open); the function
    // it returns runs on this view's thread, while the view exists.
    using DocumentRead = std::function<std::function<void()>(const PdfDocument* document)>;
    void readDocument(DocumentRead read);

    bool isReady() const { return _ready; }
    bool hasFailed() const { return _failed; }
    // How the last open ended; `opened` until one did otherwise.
    PdfDocument::Status openStatus() const { return _openStatus; }
    const QList<QSizeF>& pages() const { return _pages; }
    const QList<PdfOutlineItem>& outline() const { return _outline; }
    const PdfViewSettings& settings() const { return _settings; }
    // Switching selection off drops the words selected so far.
    void setTextSelection(bool enabled);

    // Layout, in points at zoom 1.
    QSizeF documentSize() const;
    QRectF pageRect(int index) const;
    QRectF visibleRect() const;
    double zoom() const { return _zoom; }
    double minZoom() const;
    static constexpr double kMaxZoom = 8;
    std::optional<int> currentPage() const;
    QPointF centrePosition() const;
    QList<double> zoomStops() const;
    double nextZoomStop() const;
    double previousZoomStop() const;

    void goToPage(int page);
    void goToDestination(const PdfDestination& destination);
    void setZoomAt(double zoom, QPointF position);
    void setPosition(QPointF topLeft);
    bool isAnimating() const;

    // A layout position (points at zoom 1) in viewport pixels.
    QPointF mapFromDocument(QPointF position) const;
    bool hasWords(int page) const { return _words.contains(page); }
    // Pixels of the page renders the view holds now.
    qint64 heldRenderPixels() const;

    // The text of the words selected with the pointer, as it is copied.
    QString selectedText() const;
    // Pages whose latest render has come back; a render at the current zoom for each visible page.
    bool visiblePagesRendered() const;

    static constexpr double kAnimationMs = 200;
    // Above this many pixels a page is drawn only in its visible part.
    static constexpr double kWholePageRenderPixels = 8.0 * 1000 * 1000;

  signals:
    void ready();
    void loadFailed();
    void pageChanged(std::optional<int> page);
    void rendered();
    void animationFinished();
    // The zoom or the position changed.
    void viewChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Tile {
        double scale = 0;
        QRect region; // pixels of the page at `scale`
        QImage image;
    };
    // A render asked of the worker and not come back yet.
    struct PendingRender {
        double scale = 0;
        QRect region;
        std::shared_ptr<PdfRenderCancel> cancel;
    };
    struct Caret {
        int page = 0;
        int word = 0;
    };

    void startWorker();
    void openWith(std::function<std::unique_ptr<PdfDocument>(PdfDocument::Status*)> open);
    void onOpened(int status, const QList<QSizeF>& pages, const QList<PdfOutlineItem>& outline);
    void onRendered(const PdfRenderCancel* request, int page, double scale, const QRect& region, const QImage& image);
    void onWords(int page, const QList<PdfWord>& words);
    QSizeF layoutSize(int index) const;
    double fitPageZoom(int index) const;
    double initialZoom() const;
    QPointF clampedScroll(double zoom, QPointF scroll) const;
    QPointF contentOffset(double zoom) const;
    void applyView(double zoom, QPointF scroll);
    void animateTo(double zoom, QPointF scroll);
    void updateRanges();
    void reportPage();
    QPointF toDocument(QPointF viewportPoint) const;
    std::optional<Caret> caretAt(QPointF docPoint);
    void requestVisible();
    void cancelPending(int page);
    void drawShadow(QPainter& p, const QRect& page) const;
    // How far a page's shadow reaches past its edge, in pixels.
    int shadowReach() const;
    QList<std::pair<int, int>> selectedWordIndices() const;
    void showError();

    PdfViewSettings _settings;
    QPointer<PdfViewController> _controller;
    ReadyCallback _onReady;
    PageChangedCallback _onPageChanged;

    QThread* _thread = nullptr;
    PdfRenderWorker* _worker = nullptr;
    std::shared_ptr<std::atomic<quint64>> _generation;

    bool _ready = false;
    bool _failed = false;
    PdfDocument::Status _openStatus = PdfDocument::Status::opened;
    QList<QSizeF> _pages;
    QList<double> _pageTops;
    double _columnWidth = 0;
    double _documentHeight = 0;
    QList<PdfOutlineItem> _outline;
    double _zoom = 1;
    QPointF _scroll; // content pixels at the view's top-left
    std::optional<int> _reportedPage;
    bool _reportedOnce = false;

    QHash<int, Tile> _tiles;
    QHash<int, PendingRender> _pending;
    QHash<int, QList<PdfWord>> _words;
    QSet<int> _wordsAsked;

    QVariantAnimation _anim;
    double _animFromZoom = 1, _animToZoom = 1;
    QPointF _animFrom, _animTo;

    std::optional<Caret> _selAnchor, _selEnd;
    bool _selecting = false;
    bool _panning = false;
    QPoint _lastPointer;

    QWidget* _errorPanel = nullptr;
    mutable QImage _shadowPicture;
};

} // namespace zelvora
