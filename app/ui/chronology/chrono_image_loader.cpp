/*
 * Turns an image reference into a decoded, size-bounded picture and remembers the outcome. A
 * request goes from image() through _start() to a disk or web load, and both paths end in
 * _finish(), which files the result as cached or failed and then emits loaded(), the cue to ask
 * again. File reading and decoding run on pool threads, while the caches and sets are touched
 * without a lock, so the public methods must be called on the loader's own thread.
 */
#include "ui/chronology/chrono_image_loader.h"

#include "platform/asset_bundle.h"
#include "services/records/chronology_photo_files.h"
#include "services/research/hub/research_db_hub.h"
#include "ui/writing/local_image.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {
// Decoded thumbnails kept at once, in kilobytes of pixels.
constexpr int kChronoImageCacheKb = 96 * 1024;
} // namespace

// The first call creates the loader and so fixes the thread it belongs to. It is not deleted, so
// no reply or watcher is torn down during static destruction.
ChronoImageLoader& ChronoImageLoader::instance() {
    static ChronoImageLoader* loader = new ChronoImageLoader;
    return *loader;
}

ChronoImageLoader::ChronoImageLoader()
    // Redirects are followed by hand, so that each hop is checked.
    : _net([](QNetworkAccessManager& n) { n.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }) {
    _images.setMaxCost(kChronoImageCacheKb);
}

QImage ChronoImageLoader::decodeBounded(const QByteArray& bytes, int maxWidth) {
    // QBuffer reads through a pointer, so this array has to outlive both the buffer and the
    // reader.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    return readBoundedImage(reader, maxWidth);
}

ChronoImageLoader::State ChronoImageLoader::image(const QString& ref, QImage* out) {
    if (ref.isEmpty() || _failed.contains(ref)) return State::failed;
    if (const QImage* img = _images.object(ref)) {
        if (out) *out = *img;
        return State::ready;
    }
    if (!_pending.contains(ref)) _start(ref);
    // _start() can fail a reference before it returns, for instance a malformed web address, so
    // the failures are looked up a second time. In that case loaded() has already been emitted
    // inside this call.
    return _failed.contains(ref) ? State::failed : State::loading;
}

// Gives a null image until the full picture is cached, and starts no load itself. Once made, a
// backdrop outlives the eviction of its picture from the cache.
QImage ChronoImageLoader::backdrop(const QString& ref) {
    if (const auto it = _backdrops.constFind(ref); it != _backdrops.cend()) return *it;
    const QImage* img = _images.object(ref);
    if (!img) return {};
    const QImage small = img->scaledToWidth(kBackdropWidth, Qt::SmoothTransformation);
    if (_backdrops.size() > 4096) _backdrops.clear();
    _backdrops.insert(ref, small);
    return small;
}

// Loads under way are not cancelled: their references stay pending, and their results are still
// stored when they arrive.
void ChronoImageLoader::clear() {
    _images.clear();
    _backdrops.clear();
    _failed.clear();
}

void ChronoImageLoader::_start(const QString& ref) {
    _pending.insert(ref);
    // Only the prefix is tested here, so a name such as "httpd.png" also lands in this branch and
    // fails on its missing scheme.
    if (ref.startsWith(QLatin1String("http"))) {
        const QUrl url(ref);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            _finish(ref, {});
            return;
        }
        _startWeb(ref, url, 0);
        return;
    }
    if (ref.startsWith(QLatin1String("assets/"))) {
        _startLocal(ref, QDir(AssetBundle::rootFolder()).absoluteFilePath(ref));
        return;
    }
    if (ref.startsWith(QLatin1String("rdb:"))) {
        const std::optional<QString> path = ResearchDbHub::instance().mediaPath(ref);
        if (!path) {
            _finish(ref, {});
            return;
        }
        _startLocal(ref, *path);
        return;
    }
    _startLocal(ref, ChronologyPhotoFiles::localPath(ref));
}

void ChronoImageLoader::_startLocal(const QString& ref, const QString& path) {
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture(), so that a decode that ends at once is still noticed. The
    // lambda runs on the loader's thread, where the caches may be changed.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, ref] {
        _finish(ref, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([path] { return loadLocalImage(path, kMaxWidth); }));
}

void ChronoImageLoader::_startWeb(const QString& ref, const QUrl& url, int redirects) {
    Q_UNUSED(redirects);
    getCapped(url, this, [this, ref](std::optional<QByteArray> bytes) {
        if (!bytes) {
            _finish(ref, {});
            return;
        }
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, ref] {
            _finish(ref, watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run([b = std::move(*bytes)] { return decodeBounded(b, kMaxWidth); }));
    });
}

void ChronoImageLoader::getCapped(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done) {
    _get(url, 0, QPointer<QObject>(context), std::move(done));
}

void ChronoImageLoader::_get(const QUrl& url, int redirects, QPointer<QObject> context,
                             std::function<void(std::optional<QByteArray>)> done) {
    const QString first = url.scheme().toLower();
    if (!url.isValid() || (first != QLatin1String("http") && first != QLatin1String("https"))) {
        if (context) done(std::nullopt);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(_webTimeoutMs);
    QNetworkReply* reply = _net.manager().get(request);
    reply->setReadBufferSize(0);
    // Nothing is read from the reply before it finishes, so bytesAvailable() counts the whole body
    // so far. The announced length can stop a download early, but it may be absent.
    auto tooBig = [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        return (length.isValid() && length.toLongLong() > kMaxWebBytes) || reply->bytesAvailable() > kMaxWebBytes;
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooBig] {
        if (tooBig()) reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxWebBytes) reply->abort();
    });
    // An abort, a timeout and a normal end all arrive here, which makes this the one place where
    // `done` is called for a request that was sent.
    connect(reply, &QNetworkReply::finished, this, [this, reply, redirects, tooBig, context, done] {
        reply->deleteLater();
        if (!context) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            const QUrl next = reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            // The next address may be relative, hence the resolving above, and passes the scheme
            // test of _get() again. With a limit of 5, a chain makes at most six requests; a sixth
            // redirect gives none.
            if (redirects < kMaxRedirects) _get(next, redirects + 1, context, done);
            else done(std::nullopt);
            return;
        }
        if (reply->error() != QNetworkReply::NoError || status != 200 || tooBig()) {
            done(std::nullopt);
            return;
        }
        done(reply->readAll());
    });
}

// The reference leaves the pending set and its result is stored before the signal, so a slot that
// calls image() at once sees the final state. The cache owns the new image and counts its cost in
// kilobytes, at least 1: 900 x 600 pixels at 4 bytes cost 2109, so about 46 such pictures fit.
void ChronoImageLoader::_finish(const QString& ref, const QImage& img) {
    _pending.remove(ref);
    if (img.isNull()) _failed.insert(ref);
    else _images.insert(ref, new QImage(img), std::max<qsizetype>(1, img.sizeInBytes() / 1024));
    Q_EMIT loaded(ref);
}

} // namespace zelvora
