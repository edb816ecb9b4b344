#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <list>
#include <optional>

class QTimer;

namespace zelvora {

// First-page pictures of the process, by path text as given. Pictures are held up to a byte
// limit and the least recently used go first; a path whose picture went renders again. A path
// that gave no picture stays remembered: trying a broken file again would give nothing new.
// A picture stored by a view's render is held decoded as well, so a view shown from the cache
// decodes nothing on the UI thread; the limit counts both forms.
// Safe from any thread: the pool's jobs store their results here even when the view is gone.
class PdfThumbCache {
  public:
    // Some 300 first pages of 240 pixels, encoded and decoded.
    static constexpr qint64 kDefaultLimit = 96LL * 1024 * 1024;

    static PdfThumbCache& instance();

    enum class Hit { none, picture, failure };
    // A picture or a remembered failure; a picture becomes the most recently used.
    // `decoded` is null when the picture was stored without it.
    Hit find(const QString& path, QByteArray* png = nullptr, QImage* decoded = nullptr);
    void storePicture(const QString& path, const QByteArray& png, const QImage& decoded = QImage());
    void storeFailure(const QString& path);

    qint64 bytes() const;
    qint64 limit() const;
    void setLimit(qint64 bytes);
    void clear();

  private:
    struct Entry {
        QString path;
        QByteArray png;
        QImage decoded;
        qint64 bytes() const { return png.size() + decoded.sizeInBytes(); }
    };
    void dropOverLimit();

    mutable QMutex _lock;
    std::list<Entry> _order; // most recently used first
    QHash<QString, std::list<Entry>::iterator> _pictures;
    QHash<QString, bool> _failures;
    qint64 _bytes = 0;
    qint64 _limit = kDefaultLimit;
};

// The first page of a PDF file as a small picture, 240 pixels wide, cropped to cover the box.
// While it renders a small spinner turns; when no picture can be made, `fallback` is shown.
class PdfFirstPageThumb : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 240;
    // A page taller than this many widths shows its top part only.
    static constexpr int kMaxAspect = 4;

    PdfFirstPageThumb(const QString& path, QWidget* fallback, QWidget* parent = nullptr);
    ~PdfFirstPageThumb() override;

    bool isLoaded() const { return _loaded; }
    bool hasPicture() const { return !_picture.isNull(); }
    QImage picture() const { return _picture; }
    bool showsSpinner() const { return !_loaded; }
    QWidget* fallback() const { return _fallback; }

    // The picture of the first page as PNG bytes, or none; made on the calling thread with a
    // document of its own. The size is kWidth by the page's height at that width, at most
    // kMaxAspect widths.
    static std::optional<QByteArray> renderFirstPage(const QString& path);
    static QSize thumbSizeFor(const QSizeF& pagePoints);
    // Renders made since the process started (tests count what a cache hit saves).
    static int renderCount();

  Q_SIGNALS:
    void loaded();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void load();
    void apply(const QImage& picture);

    QString _path;
    QWidget* _fallback = nullptr;
    QImage _picture;
    // The picture cut and scaled to the view's size, made at the first paint of that size.
    QImage _shown;
    bool _loaded = false;
    QTimer* _spin = nullptr;
    int _spinAngle = 0;
};

} // namespace zelvora
