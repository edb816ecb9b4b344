#pragma once

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QGraphicsView;
class QLabel;
class QPushButton;
class QToolButton;

namespace zelvora {

// The photo and business-card blocks of the contact editor. The paths are the copies': a picked or
// dropped image is copied on a worker into "ContactPhotos" or "ContactCards" of the documents
// folder and the new path is announced; earlier copies stay on disk.
class ContactPhotoCard : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kPhotoFolder = QStringLiteral("ContactPhotos");
    static inline const QString kCardFolder = QStringLiteral("ContactCards");
    static const QStringList& photoExtensions();
    static const QStringList& cardExtensions();

    // The extension of the file's name (not of its folders) in lower case, cleaned; "jpg" when it
    // has none, or one longer than 8.
    static QString extensionOf(const QString& source);
    // The copy's name: the cleaned id, "-", the milliseconds, ".", the extension.
    static QString copyName(const QString& contactId, const QString& source, qint64 msecs);
    struct CopyResult {
        QString path;
        QString error;
    };
    // Copies a regular file into `folderName` of the documents folder under a temporary name,
    // renamed when complete. Safe on any thread.
    static CopyResult copyImage(const QString& folderName, const QString& contactId, const QString& source);
    // Decoded to fit `box` under the reader's allocation limit; null when Qt cannot read it.
    static QImage decode(const QString& path, const QSize& box);
    // `decode` on a worker; `done` runs on the UI thread only while `context` lives.
    static void decodeLater(QObject* context, const QString& path, const QSize& box, std::function<void(const QImage&)> done);
    // The image cut to cover `box`, in a circle when `round`.
    static QPixmap cover(const QImage& image, const QSize& box, bool round);

    ContactPhotoCard(const QString& contactId, const QString& photoPath, const QString& cardPath, QWidget* parent = nullptr);
    const QString& photoPath() const { return _photoPath; }
    const QString& cardPath() const { return _cardPath; }
    bool cardDragOver() const { return _cardDragOver; }

    void _pickPhoto();
    void _removePhoto();
    void _pickCard();
    void _setCardFrom(const QString& source);
    void _viewCard();
    void _removeCard();

  Q_SIGNALS:
    void photoChanged(const QString& path);
    void cardChanged(const QString& path);
    // A copy or a decode has finished (tests wait for it).
    void settled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _rebuild();
    void _showImage(QLabel* target, const QString& path, const QSize& box, bool round);
    void _copy(const QString& folder, const QString& source, bool photo);
    void _fail(bool photo, const QString& error);

    QString _contactId, _photoPath, _cardPath;
    bool _cardDragOver = false;
    QHash<QLabel*, int> _generations;
    QLabel* _avatar = nullptr;
    QPushButton* _photoButton = nullptr;
    QPushButton* _photoRemove = nullptr;
    QFrame* _tile = nullptr;
    QLabel* _tileImage = nullptr;
    QLabel* _tileText = nullptr;
    QPushButton* _cardButton = nullptr;
    QPushButton* _cardView = nullptr;
    QPushButton* _cardRemove = nullptr;
};

// The card in a pan-and-zoom view 24 px inside the window, up to 6 times the fitted size.
class ContactCardViewer : public QDialog {
    Q_OBJECT
  public:
    static constexpr double kMaxZoom = 6.0;
    ContactCardViewer(const QString& path, QWidget* parent);
    double zoom() const { return _zoom; }
    void zoomBy(double factor);
    QGraphicsView* view() const { return _view; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void _fit();
    QGraphicsView* _view = nullptr;
    QWidget* _frame = nullptr;
    double _zoom = 1.0;
};

} // namespace zelvora
