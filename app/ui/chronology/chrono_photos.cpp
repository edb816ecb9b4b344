/*
 * Turns a photo reference into a painted tile, a full view, a clipboard image or a saved file. Web
 * references go through the shared image loader's capped fetch, while others are first resolved to
 * a local path and read there under a size limit. File reads, writes and decodes made here run on
 * workers, and their results come back only while the widget that asked still exists. Saving keeps
 * the bytes as they were read; viewing and copying use the decoded picture.
 */
#include "ui/chronology/chrono_photos.h"

#include "platform/asset_bundle.h"
#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/library/bilingual_text.h"
#include "services/records/chronology_photo_files.h"
#include "services/research/hub/research_db_hub.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/photo_viewer.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/writing/local_image.h"
#include "util/debug_log.h"
#include "util/kill_point.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

namespace zelvora {

namespace {

// Runs `work` on a worker and hands its result to `done` on the UI thread while `context` lives.
template <class T>
void chronoPhotoOffThread(QObject* context, std::function<T()> work, std::function<void(T)> done) {
    // The watcher has no parent and is the receiver of its own signal, so it outlives `context`
    // and still frees itself when the work ends. `deleteLater` waits for the event loop, which
    // keeps `result()` valid on the next line.
    auto* watcher = new QFutureWatcher<T>;
    QPointer<QObject> ctx(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, ctx, done] {
        watcher->deleteLater();
        if (ctx) done(watcher->result());
    });
    // Set only after the connection, so that `finished` already has its handler. `work` may run on
    // after the context is gone and must therefore own what it captures.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// The decoded image is thrown away; only whether one came out counts.
bool chronoPhotoDecodes(const QByteArray& bytes) { return !ChronoImageLoader::decodeBounded(bytes, 64).isNull(); }

// A tile keeps no picture of its own: each paint asks the loader, and the loader's signal brings
// the repaint once the picture is there.
class ChronoPhotoTile : public QWidget {
  public:
    ChronoPhotoTile(QStringList refs, int index, int height, bool actions, QWidget* parent)
        : QWidget(parent), _refs(std::move(refs)), _index(index), _actions(actions) {
        setObjectName(actions ? QStringLiteral("chronoPhoto") : QStringLiteral("chronoPicture"));
        setFixedHeight(height);
        setMinimumWidth(80);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (actions) setCursor(Qt::PointingHandCursor);
        // The loader is shared by all tiles, so each one reacts only to its own reference.
        // `value()` gives an empty string for an index outside the list instead of asserting.
        connect(&ChronoImageLoader::instance(), &ChronoImageLoader::loaded, this, [this](const QString& r) {
            if (r == _refs.value(_index)) update();
        });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QImage img;
        // A picture that is pending or failed leaves the tile blank at its fixed height, so the
        // strip does not change its layout.
        if (ChronoImageLoader::instance().image(_refs.value(_index), &img) != ChronoImageLoader::State::ready || img.isNull())
            return;
        // The whole picture is fitted and centred: 400x300 in a tile of 200x120 becomes 160x120
        // and starts at x = 20, y = 0.
        const QSize fitted = img.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect box(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        p.setClipPath(clip);
        p.drawImage(box, img);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the tile does nothing, so a press can be called off by dragging away.
        if (!_actions || !rect().contains(e->position().toPoint())) return;
        if (e->button() == Qt::LeftButton) ChronoPhotos::_viewPhotos(this, _refs, _index);
        else if (e->button() == Qt::RightButton)
            ChronoPhotos::_photoMenu(this, _refs, _index, e->globalPosition().toPoint());
    }

  private:
    QStringList _refs;
    int _index;
    bool _actions;
};

} // namespace

QWidget* ChronoPhotos::_photo(const QStringList& refs, int index, int height, QWidget* parent) {
    return new ChronoPhotoTile(refs, index, height, true, parent);
}

QWidget* ChronoPhotos::picture(const QString& ref, int height, QWidget* parent) {
    // A one-element list with index 0 lets the plain picture share the tile's code.
    return new ChronoPhotoTile({ref}, 0, height, false, parent);
}

QMenu* ChronoPhotos::_photoMenu(QWidget* context, const QStringList& refs, int index, const QPoint& globalPos) {
    auto* menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("chronoPhotoMenu"));
    // The menu deletes itself on closing, so the returned pointer must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // `popup` returns at once, and the actions run later; each checks that the context is still
    // there.
    QPointer<QWidget> c(context);
    const QString ref = refs.value(index);
    // The visible texts depend on the language; the data strings "view", "copy" and "save"
    // identify the actions in either one.
    menu->addAction(QStringLiteral("🔍  ") + koOrE("크게 보기", "View larger"), [c, refs, index] {
        if (c) _viewPhotos(c, refs, index);
    })->setData(QStringLiteral("view"));
    menu->addAction(QStringLiteral("⧉  ") + koOrE("이미지 복사", "Copy image"), [c, ref] {
        if (c) _copyPhoto(c, ref);
    })->setData(QStringLiteral("copy"));
    menu->addAction(QStringLiteral("💾  ") + koOrE("이미지 저장…", "Save image…"), [c, ref] {
        if (c) _savePhoto(c, ref);
    })->setData(QStringLiteral("save"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    menu->popup(globalPos);
    return menu;
}

PhotoViewer* ChronoPhotos::_viewPhotos(QWidget* context, const QStringList& refs, int index) {
    // The viewer belongs to the top-level window rather than to the tile, so it stays open if the
    // tile is rebuilt. Its menu takes the dialog as context, which ties copy and save started
    // there to the dialog.
    auto* viewer = new PhotoViewer(
        refs, index, [](const QString& r, QObject* ctx, std::function<void(QImage)> done) { fullImage(r, ctx, std::move(done)); },
        [refs](QWidget* dialog, int k, const QPoint& pos) { _photoMenu(dialog, refs, k, pos); }, context ? context->window() : nullptr);
    viewer->open();
    return viewer;
}

void ChronoPhotos::_savePhoto(QWidget* context, const QString& ref) {
    // The bytes come before the dialog: the suggested name depends on their format, and an
    // unreadable photo is reported without asking for a place.
    _photoBytes(ref, context, [c = QPointer<QWidget>(context), ref](std::optional<QByteArray> bytes) {
        if (!c) return;
        if (!bytes) {
            _toast(c, koOrE("사진을 읽지 못했습니다", "Could not read the photo"));
            return;
        }
        const QString name = saveName(_photoName(ref), *bytes);
        const QString title = koOrE("이미지 저장", "Save image");
        // Stays empty when the dialog throws, which then ends like a dialog that gave no path:
        // nothing is written and no toast appears.
        QString path;
        try {
            if (auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs))
                path = dialogs->pickSaveFile(name, title);
            else path = QtFileDialogPlugin().pickSaveFile(name, title);
        } catch (const std::exception& e) {
            debugLog("CHRONO", QStringLiteral("save dialog failed: error=") + QString::fromUtf8(e.what()));
        }
        // The context is checked again because it may have been destroyed while the dialog was
        // open.
        if (path.isEmpty() || !c) return;
        chronoPhotoOffThread<bool>(
            c,
            [path, data = *bytes] {
                // QSaveFile writes to a temporary file and replaces the target only in `commit()`,
                // so a failed write leaves an existing file as it was.
                QSaveFile out(path);
                if (!out.open(QIODevice::WriteOnly)) return false;
                // A short write counts as a failure too, not only an error result.
                if (out.write(data) != data.size()) {
                    out.cancelWriting();
                    return false;
                }
                killPoint("chrono.photo.written");
                return out.commit();
            },
            [c](bool ok) {
                _toast(c, ok ? koOrE("저장했습니다", "Saved") : koOrE("사진을 저장하지 못했습니다", "Could not save the photo"));
            });
    });
}

void ChronoPhotos::_copyPhoto(QWidget* context, const QString& ref) {
    fullImage(ref, context, [c = QPointer<QWidget>(context)](QImage img) {
        if (!c) return;
        // Stays false for a picture that did not decode as well as for a missing clipboard, so
        // both give the same failure message.
        bool ok = false;
        if (!img.isNull()) {
            if (QClipboard* board = QGuiApplication::clipboard()) {
                board->setImage(img);
                ok = true;
            }
        }
        _toast(c, ok ? koOrE("이미지를 복사했습니다", "Image copied") : koOrE("이미지를 복사하지 못했습니다", "Could not copy the image"));
    });
}

namespace {

// The bytes of a regular file of bounded size, or none (worker thread). Only a regular file: a
// FIFO or a device would block the read or never end.
std::optional<QByteArray> chronoBoundedFile(const QString& path) {
    // An empty path is how `chronoPhotoPath` says that a reference names no file.
    if (path.isEmpty() || path.contains(QLatin1String("://"))) return std::nullopt;
    const QFileInfo info(path);
    // A relative path would depend on the process's working directory, so it is refused.
    if (!info.isAbsolute() || !info.isFile() || info.size() > ChronoPhotos::kMaxFileBytes) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads one byte past the limit, so a file that grew after the size check is noticed: 50331648
    // bytes still pass, 50331649 do not.
    QByteArray bytes = file.read(ChronoPhotos::kMaxFileBytes + 1);
    if (bytes.isEmpty() || bytes.size() > ChronoPhotos::kMaxFileBytes) return std::nullopt;
    return bytes;
}

// The file a reference that is no web address names; empty when it names none.
QString chronoPhotoPath(const QString& ref) {
    if (ref.startsWith(QLatin1String("assets/"))) {
        // Only a whole ".." segment is refused: "assets/../a.jpg" names no file, while
        // "assets/a..b.jpg" does.
        if (ref.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return {};
        return QDir(AssetBundle::rootFolder()).absoluteFilePath(ref);
    }
    if (ref.startsWith(QLatin1String("rdb:"))) return ResearchDbHub::instance().mediaPath(ref).value_or(QString());
    return ChronologyPhotoFiles::localPath(ref);
}

} // namespace

std::optional<QByteArray> ChronoPhotos::readPictureFile(const QString& path) {
    std::optional<QByteArray> bytes = chronoBoundedFile(path);
    // The trial decode is only a check; the caller gets the file's own bytes, not a re-encoded
    // picture.
    if (!bytes || !chronoPhotoDecodes(*bytes)) return std::nullopt;
    return bytes;
}

void ChronoPhotos::_photoBytes(const QString& ref, QObject* context, BytesDone done) {
    using Bytes = std::optional<QByteArray>;
    if (ref.startsWith(QLatin1String("http"))) {
        ChronoImageLoader::instance().getCapped(QUrl(ref), context, [context, done](Bytes bytes) {
            if (!bytes) {
                done(std::nullopt);
                return;
            }
            chronoPhotoOffThread<Bytes>(
                context, [b = std::move(*bytes)]() -> Bytes { return chronoPhotoDecodes(b) ? Bytes(b) : std::nullopt; }, done);
        });
        return;
    }
    // The path is worked out in the capture, on the calling thread, so the research hub is not
    // touched from the worker. An unusable reference still reaches `done`, as none.
    chronoPhotoOffThread<Bytes>(context, [path = chronoPhotoPath(ref)] { return readPictureFile(path); }, done);
}

void ChronoPhotos::fullImage(const QString& ref, QObject* context, std::function<void(QImage)> done) {
    // The whole decode is the check that the bytes are a picture: no trial decode before it.
    if (ref.startsWith(QLatin1String("http"))) {
        ChronoImageLoader::instance().getCapped(QUrl(ref), context, [context, done](std::optional<QByteArray> bytes) {
            if (!bytes) {
                done(QImage());
                return;
            }
            chronoPhotoOffThread<QImage>(context, [b = std::move(*bytes)] { return ChronoImageLoader::decodeBounded(b, 0); }, done);
        });
        return;
    }
    chronoPhotoOffThread<QImage>(
        context,
        [path = chronoPhotoPath(ref)] {
            const std::optional<QByteArray> bytes = chronoBoundedFile(path);
            return bytes ? ChronoImageLoader::decodeBounded(*bytes, 0) : QImage();
        },
        done);
}

QString ChronoPhotos::_photoName(const QString& ref) {
    // Both kinds of slash separate, and a query is cut off: "a/b\c.png?w=200" gives "c.png". A
    // reference ending in a slash leaves nothing and gets the default name.
    const QString last = ref.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
    const QString name = last.left(last.indexOf(QLatin1Char('?')) < 0 ? last.size() : last.indexOf(QLatin1Char('?')));
    return name.isEmpty() ? QStringLiteral("photo.jpg") : name;
}

QString ChronoPhotos::saveName(const QString& name, const QByteArray& bytes) {
    // A WebP file starts with "RIFF", four bytes of size and then "WEBP" at offset 8.
    const bool webp = bytes.size() > 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
    if (!webp) return name;
    static const QRegularExpression kPictureEnd(QStringLiteral("\\.(jpe?g|png)$"), QRegularExpression::CaseInsensitiveOption);
    QString out = name;
    // "trip.JPG" becomes "trip.webp"; an ending outside the pattern is kept, so "scan.gif" becomes
    // "scan.gif.webp".
    out.remove(kPictureEnd);
    return out + QStringLiteral(".webp");
}

void ChronoPhotos::_toast(QWidget* context, const QString& text) {
    // With no surface to show it on, the message is dropped silently.
    if (!context || !SnackBarHost::surfaceFor(context)) return;
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(2);
    SnackBarHost::showMessage(context, text, options);
}

} // namespace zelvora
