#pragma once

#include "services/media/mpv_player.h"
#include "ui/preview/media_surface.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QPushButton;
class QStackedLayout;

namespace zelvora {

// One program that edits a kind of file: its English label (shown through tE), the name under
// which it is started (empty: none on this system), and its brand colour.
struct _EditAppInfo {
    QString label;
    QString program;
    bool macOnly = false;
    QString icon;
    QColor color;
};

// The preview's drawn icons ("arrow_back", "close", "open_in_new", "preview", "broken_image", ...).
QIcon nativePreviewIcon(const QString& name, const QColor& color, int px);
// A flat icon button of the preview that never takes the focus, its tooltip the text of `tipKey`.
QToolButton* nativePreviewButton(QWidget* parent, const QString& objectName, const QString& icon, const char* tipKey, int px);

// The editing program for the path's extension, or none.
std::optional<_EditAppInfo> _editAppFor(const QString& path);

// The roads out of the application to the desktop. Tests put recorders here; an empty function
// brings back the desktop's own.
class PreviewOutsideOpener {
  public:
    using Find = std::function<QString(const QString& program)>;
    using Start = std::function<bool(const QString& program, const QStringList& arguments)>;
    using OpenDefault = std::function<bool(const QString& path)>;

    static PreviewOutsideOpener& instance();
    void setFind(Find f) { _find = std::move(f); }
    void setStart(Start f) { _start = std::move(f); }
    void setOpenDefault(OpenDefault f) { _openDefault = std::move(f); }

    QString find(const QString& program) const;
    bool start(const QString& program, const QStringList& arguments) const;
    // The file in the desktop's default application for its type; true when the desktop took it.
    bool openDefault(const QString& path) const;

  private:
    Find _find;
    Start _start;
    OpenDefault _openDefault;
};

// Starts the editing program on the file, else the default application; never reports. The
// path is the program's one argument, never part of a command line.
void _openInEditApp(const QString& path, const _EditAppInfo& app);

// Zoom out, the percentage (a click resets), zoom in, centre, reset.
class _ZoomControls : public QFrame {
    Q_OBJECT
  public:
    _ZoomControls(std::function<void()> zoomIn, std::function<void()> zoomOut, std::function<void()> center,
                  std::function<void()> reset, double scale, QWidget* parent = nullptr);
    void setScale(double scale);
    QString scaleText() const;

  private:
    QToolButton* _label = nullptr;
};

// A picture in a pan-and-zoom view: fitted inside the area at scale 1, between 0.5 and 6, and
// pushable one view-size past each edge.
class _ZoomableImage : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 6.0;
    static constexpr double kStep = 1.25;

    explicit _ZoomableImage(const QImage& image, QWidget* parent = nullptr);

    QTransform matrix() const { return _matrix; }
    QSize viewportSize() const { return _viewport; }
    double scale() const;
    void zoomIn();
    void zoomOut();
    void center();
    void reset();
    void applyScale(double scale);
    _ZoomControls* controls() const { return _controls; }

  Q_SIGNALS:
    void matrixChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void setMatrix(const QTransform& m);
    QTransform bounded(QTransform m) const;
    QTransform centredScale(double s) const;

    QImage _image;
    QTransform _matrix;
    QSize _viewport;
    QPoint _dragFrom;
    bool _dragging = false;
    _ZoomControls* _controls = nullptr;
};

// A file that is not shown here: its icon, title and why, the editing chip when a program edits
// it, and a button that opens it outside.
class _PreviewPlaceholder : public QFrame {
    Q_OBJECT
  public:
    _PreviewPlaceholder(const QString& icon, const QString& title, const QString& message, std::function<void()> onOpenExternal,
                        const std::optional<_EditAppInfo>& editApp, const QString& path, QWidget* parent = nullptr);
    QString iconName() const { return _icon; }
    QPushButton* editChip() const { return _chip; }
    QPushButton* openButton() const { return _open; }

  private:
    QString _icon;
    QPushButton* _chip = nullptr;
    QPushButton* _open = nullptr;
};

// The desktop preview of an attached file: pictures zoomable, audio and video in the media
// view, anything else a placeholder. Pictures decode on the pool.
class NativeDocumentPreviewFrame : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        MpvPlayer::Options media;
        MediaSurface::Renderer renderer = MediaSurface::Renderer::automatic;
    };
    enum class View { decoding, image, brokenImage, media, placeholder };

    // Pictures larger than this are refused unread: a small file can claim a huge canvas.
    static constexpr qint64 kMaxImagePixels = 100LL * 1000 * 1000;
    static const QStringList& imageExtensions();

    NativeDocumentPreviewFrame(const QString& filePath, const QString& fileName, std::function<void()> onOpenExternal,
                               QWidget* parent = nullptr);
    NativeDocumentPreviewFrame(const QString& filePath, const QString& fileName, std::function<void()> onOpenExternal,
                               const Options& options, QWidget* parent = nullptr);
    ~NativeDocumentPreviewFrame() override;

    QString title() const { return _title; }
    View view() const { return _view; }
    _ZoomableImage* imageView() const { return _image; }
    _PreviewPlaceholder* placeholder() const { return _placeholder; }
    MediaPreview* mediaPreview() const { return _media; }

    struct Decoded {
        QImage image;
        bool tooLarge = false;
    };
    // Reads the picture when its header promises a size within kMaxImagePixels.
    static Decoded decodeImage(const QString& path);

  Q_SIGNALS:
    void viewChanged();

  private:
    void build();
    void present(QWidget* w, View v);
    void showPlaceholder(const QString& icon, const QString& message, const std::optional<_EditAppInfo>& app);

    QString _path;
    QString _title;
    std::function<void()> _onOpenExternal;
    Options _options;
    View _view = View::placeholder;
    QStackedLayout* _stack = nullptr;
    QWidget* _current = nullptr;
    _ZoomableImage* _image = nullptr;
    _PreviewPlaceholder* _placeholder = nullptr;
    MediaPreview* _media = nullptr;
    int _generation = 0;
};

} // namespace zelvora
