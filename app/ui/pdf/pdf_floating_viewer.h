#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace zelvora {

class PdfPageView;
class PdfViewController;
class PdfFloatingLayer;

// The grip in the window's bottom-right corner: three short diagonal strokes.
struct _ResizeHandlePainter {
    static void paint(QPainter& painter, QSizeF size);
};

// A PDF in a window of its own over the application's top-level window: moved by its title bar,
// resized at its right and bottom edges and corner, maximised and restored, paged back and forth.
// Nothing of it is kept: every window starts at (100, 80) with 720 x 580.
class PdfFloatingViewer : public QFrame {
    Q_OBJECT
  public:
    enum class Handle { right, bottom, corner };
    static constexpr QPointF kDefaultPosition{100, 80};
    static constexpr QSizeF kDefaultSize{720, 580};

    PdfFloatingViewer(QString path, QString title, std::function<void()> onClose, PdfFloatingLayer* layer);
    ~PdfFloatingViewer() override;

    // Where the window stands by its own reckoning; what is shown is that clamped into the layer.
    QPointF storedPosition() const { return _position; }
    QSizeF storedSize() const { return _size; }
    bool isMaximised() const { return _maximised; }
    int currentPage() const { return _currentPage; }
    int pageCount() const { return _pageCount; }
    QSize area() const;

    PdfPageView* view() const { return _view; }
    PdfViewController* controller() const { return _controller; }
    QWidget* titleBar() const { return _titleBar; }
    QLabel* badge() const { return _badge; }
    QToolButton* maximiseButton() const { return _maximise; }
    QToolButton* closeButton() const { return _close; }
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    QToolButton* copyButton() const { return _copy; }
    QWidget* handle(Handle which) const;

    void _toggleMaximize();
    // One drag update on the title bar, or on a resize handle.
    void _moveBy(QPointF delta);
    void _resizeBy(Handle which, QPointF delta);
    // Places the window in the layer as it stands now.
    void relayout();

  private:
    void setPage(int current, int count);
    void placeHandles();

    QString _path;
    std::function<void()> _onClose;
    QPointer<PdfFloatingLayer> _layer;
    QPointF _position = kDefaultPosition;
    QSizeF _size = kDefaultSize;
    bool _maximised = false;
    std::optional<QPointF> _savedPosition;
    std::optional<QSizeF> _savedSize;
    int _currentPage = 1;
    int _pageCount = 0;

    PdfViewController* _controller = nullptr;
    PdfPageView* _view = nullptr;
    QWidget* _titleBar = nullptr;
    QLabel* _badge = nullptr;
    QToolButton* _maximise = nullptr;
    QToolButton* _close = nullptr;
    QToolButton* _previous = nullptr;
    QToolButton* _next = nullptr;
    QToolButton* _copy = nullptr;
    QWidget* _handles[3] = {nullptr, nullptr, nullptr};
};

// The layer over a top-level window that holds the floating window: as large as the window it
// covers, it draws the floating window's shadow and takes no pointer event itself, so outside the
// floating window every press reaches what lies below.
class PdfFloatingLayer : public QWidget {
    Q_OBJECT
  public:
    explicit PdfFloatingLayer(QWidget* topLevel);
    void setViewer(PdfFloatingViewer* viewer) { _viewer = viewer; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void keepOnTop();
    QPointer<PdfFloatingViewer> _viewer;
    bool _raising = false;
};

// The documents folder's way in: shows the window while `caller` still exists.
QCoro::Task<> openPdf(QWidget* caller, QString title, QString path);
// Shows the PDF in the one floating window (closing any other first); a PDF unsafe for the
// application's views goes to the desktop's default application instead, with a short message.
QCoro::Task<> showFloatingPdfViewer(QWidget* caller, QString title, QString path);
void closeFloatingPdfViewer();
// The window shown now, if any.
PdfFloatingViewer* floatingPdfViewer();

// Opens any file with the desktop's default application; a failure is told to the user when
// `caller` is still there.
QCoro::Task<> openAttachmentExternally(QWidget* caller, QString displayName, QString path);
// True when the desktop took the file. The path goes as a file URL, never through a shell.
QCoro::Task<bool> _openWithSystemDefault(QString path);

// What hands a URL to the desktop; the desktop services unless a test sets one (empty restores).
using PdfSystemOpener = std::function<bool(const QUrl& url)>;
void setPdfSystemOpenerForTests(PdfSystemOpener opener);

} // namespace zelvora
