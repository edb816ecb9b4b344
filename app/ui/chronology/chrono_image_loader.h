#pragma once

#include "platform/app_network.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zelvora {

// The chronology's images by reference: "assets/…" from the application's assets, "http…" from
// the web, "rdb:<uuid>/<media id>" from a research database, anything else a local file (another
// device's path, as likely as not). Everything is read and decoded off the UI thread, bounded in
// size; a reference that fails stays failed for the run and is drawn as a broken image.
class ChronoImageLoader : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 900;
    static constexpr int kBackdropWidth = 12;
    static constexpr qint64 kMaxWebBytes = 20LL * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;
    static constexpr int kWebTimeoutMs = 30000;

    static ChronoImageLoader& instance();

    enum class State { loading, ready, failed };
    // The decoded image when it is there; starts the load on first ask.
    State image(const QString& ref, QImage* out);
    // The same image decoded `kBackdropWidth` wide, for the blurred backdrop of a thumbnail.
    QImage backdrop(const QString& ref);
    // Forgets every image and failure (tests).
    void clear();
    // A shorter wait for web images (tests).
    void setWebTimeoutForTests(int ms) { _webTimeoutMs = ms; }

    // A decode of image bytes under the allocation limit, at most `maxWidth` wide.
    static QImage decodeBounded(const QByteArray& bytes, int maxWidth);
    // The body of a web GET with status 200 (redirects checked hop by hop, at most `kMaxWebBytes`),
    // or none; `done` is not called once `context` is gone.
    void getCapped(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done);

  Q_SIGNALS:
    void loaded(const QString& ref);

  private:
    ChronoImageLoader();
    void _start(const QString& ref);
    void _startLocal(const QString& ref, const QString& path);
    void _startWeb(const QString& ref, const QUrl& url, int redirects);
    void _get(const QUrl& url, int redirects, QPointer<QObject> context,
              std::function<void(std::optional<QByteArray>)> done);
    void _finish(const QString& ref, const QImage& img);

    AppNetwork _net;
    QCache<QString, QImage> _images;
    QHash<QString, QImage> _backdrops;
    QSet<QString> _failed;
    QSet<QString> _pending;
    int _webTimeoutMs = kWebTimeoutMs;
};

} // namespace zelvora
