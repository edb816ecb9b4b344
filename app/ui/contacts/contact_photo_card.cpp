/*
 * Lets the user set, view and remove a contact's photo and card image. A picked or dropped file is
 * copied into a folder under the documents folder on a worker, and the card keeps and emits the
 * path of the copy, not of the source. The look follows from the two paths and from whether their
 * files exist, so a change sets the path first and then calls _rebuild. Images are decoded on a
 * worker too, with a count per label that drops late answers. The viewer at the end decodes for
 * itself and measures its zoom from the fitted size.
 */
#include "ui/contacts/contact_photo_card.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/kept_size_hint.h"
#include "util/kill_point.h"

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

QString cpcTr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }

// Keeps ASCII letters, digits, dot, underscore and hyphen and drops the rest, so no path separator
// or space gets into a file name. "ab/c 1" becomes "abc1", and a text in another script becomes
// empty, which callers must handle.
QString cpcClean(const QString& text) {
    QString out;
    for (QChar ch : text) {
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'_' ||
            ch == u'-')
            out += ch;
    }
    return out;
}

FileDialogPlugin& cpcFileDialogs() {
    // Looked up on every call, so a plugin registered later is used from then on. The Qt fallback
    // is built on first need and lives until the program ends, which keeps the returned reference
    // valid.
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QString cpcPickOne(const QStringList& extensions, QWidget* context) {
    try {
        const QStringList picked = cpcFileDialogs().pickOpenFiles(extensions, false);
        return picked.isEmpty() ? QString() : picked.first();
    } catch (const std::exception& e) {
        // A dialog that throws is reported here and then looks like a closed one: callers only
        // have to test for an empty string.
        TimedSnackBar::showIn(context, QString::fromUtf8(e.what()));
        return {};
    }
}

const QSize kCpcAvatar(80, 80);
const QSize kCpcTile(190, 114);

} // namespace

const QStringList& ContactPhotoCard::photoExtensions() {
    static const QStringList e{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                               QStringLiteral("gif")};
    return e;
}

// Lower case and without dots, the form extensionOf returns, because the lookup in _setCardFrom is
// an exact one. Unlike the photo list it has heic; when Qt cannot decode such a file, the tile
// shows a badge and the file's name.
const QStringList& ContactPhotoCard::cardExtensions() {
    static const QStringList e{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                               QStringLiteral("heic"), QStringLiteral("gif")};
    return e;
}

// Takes what follows the last dot of the file name, lowered and cleaned: "Scan.v2.PNG" gives
// "png". A name with no dot, with nothing usable after it, or with more than 8 characters there
// counts as "jpg", so the result is never empty.
QString ContactPhotoCard::extensionOf(const QString& source) {
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("jpg");
    const QString ext = cpcClean(name.mid(dot + 1).toLower());
    if (ext.isEmpty() || ext.size() > 8) return QStringLiteral("jpg");
    return ext;
}

// Builds id, time and extension into one name: id "ab 12" with "x.PNG" at 1700000000000 gives
// "ab12-1700000000000.png". An id that is cleaned down to nothing becomes "contact".
QString ContactPhotoCard::copyName(const QString& contactId, const QString& source, qint64 msecs) {
    QString id = cpcClean(contactId);
    if (id.isEmpty()) id = QStringLiteral("contact");
    return id + QLatin1Char('-') + QString::number(msecs) + QLatin1Char('.') + extensionOf(source);
}

// Runs on a worker, so it takes all it needs as arguments and uses no widget. Exactly one half of
// the result is filled: the path of the copy, or an error text ready to show.
ContactPhotoCard::CopyResult ContactPhotoCard::copyImage(const QString& folderName, const QString& contactId,
                                                         const QString& source) {
    const QFileInfo info(source);
    // isFile follows links, so a link to a file would pass it; the separate test refuses links as
    // a source.
    if (info.isSymLink() || !info.isFile()) return {{}, l10n().tr(QStringLiteral("contactsNotAFile"))};
    if (!info.isReadable()) return {{}, l10n().tr(QStringLiteral("contactsUnreadable"))};
    const QString folder = QDir(StandardFolders::documents()).filePath(folderName);
    if (!QDir().mkpath(folder)) return {{}, l10n().tr(QStringLiteral("contactsFolderFailed"))};
    const QFileInfo folderInfo(folder);
    // The canonical path has links resolved. If the folder is a link to one with another name, the
    // last part differs and the copy is refused. folderName must therefore be a single name: "a/b"
    // would be compared with "b" and fail.
    if (folderInfo.canonicalFilePath().isEmpty() || QFileInfo(folderInfo.canonicalFilePath()).fileName() != folderName)
        return {{}, l10n().tr(QStringLiteral("contactsFolderFailed"))};
    const QDir dir(folderInfo.canonicalFilePath());
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    QString name = copyName(contactId, source, ms);
    // Two copies in one millisecond keep apart.
    while (dir.exists(name)) name = copyName(contactId, source, ++ms);
    const QString target = dir.filePath(name);
    // The new name must land directly in the folder, not above or below it.
    if (QFileInfo(target).absolutePath() != dir.absolutePath()) return {{}, l10n().tr(QStringLiteral("contactsFolderFailed"))};
    // The file is copied under a work name and then renamed within the same folder, so the final
    // name never stands for a half-written file.
    const QString work = dir.filePath(QStringLiteral(".work_") + name);
    // QFile::copy does not overwrite, so a leftover with this name would make it fail.
    QFile::remove(work);
    if (!QFile::copy(source, work)) {
        QFile::remove(work);
        return {{}, l10n().tr(QStringLiteral("contactsCopyFailed"))};
    }
    // At this point the copy is complete but exists only under its work name.
    killPoint("contacts.imageCopied");
    if (!QFile::rename(work, target)) {
        QFile::remove(work);
        return {{}, l10n().tr(QStringLiteral("contactsCopyFailed"))};
    }
    return {target, {}};
}

// Reads an image scaled to cover the box, and returns a null image when the file cannot be read or
// decoded. It touches no widget, so it can run on a worker.
QImage ContactPhotoCard::decode(const QString& path, const QSize& box) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so photos taken with a turned camera come out
    // upright.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scaling while reading saves holding the full picture. A 4000 by 3000 photo for the 80 by 80
    // avatar is read as 106 by 80: the short side fits and the long one hangs over for cover to
    // crop. Small images are enlarged by the same rule.
    if (full.isValid() && box.isValid()) reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

ContactPhotoCard::ContactPhotoCard(const QString& contactId, const QString& photoPath, const QString& cardPath,
                                   QWidget* parent)
    : QWidget(parent), _contactId(contactId), _photoPath(photoPath), _cardPath(cardPath) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    _avatar = new KeptSizeHint<QLabel>(this);
    _avatar->setObjectName(QStringLiteral("avatar"));
    _avatar->setFixedSize(kCpcAvatar);
    _avatar->setAlignment(Qt::AlignCenter);
    _avatar->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns its mouse release into a pick. The tile
    // below is handled the same way.
    _avatar->installEventFilter(this);
    row->addWidget(_avatar);
    auto* photoButtons = new QVBoxLayout;
    _photoButton = new KeptSizeHint<QPushButton>(this);
    _photoButton->setObjectName(QStringLiteral("photoPick"));
    _photoButton->setFlat(true);
    connect(_photoButton, &QPushButton::clicked, this, [this] { _pickPhoto(); });
    _photoRemove = new KeptSizeHint<QPushButton>(cpcTr("contactsRemovePhoto"), this);
    _photoRemove->setObjectName(QStringLiteral("photoRemove"));
    _photoRemove->setFlat(true);
    _photoRemove->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;}"));
    connect(_photoRemove, &QPushButton::clicked, this, [this] { _removePhoto(); });
    photoButtons->addWidget(_photoButton);
    photoButtons->addWidget(_photoRemove);
    photoButtons->addStretch(1);
    row->addLayout(photoButtons);

    _tile = new QFrame(this);
    _tile->setObjectName(QStringLiteral("cardTile"));
    _tile->setFixedSize(kCpcTile);
    // Without this the tile would get no drag or drop events for the filter to see.
    _tile->setAcceptDrops(true);
    _tile->installEventFilter(this);
    _tile->setCursor(Qt::PointingHandCursor);
    auto* tileColumn = new QVBoxLayout(_tile);
    tileColumn->setContentsMargins(4, 4, 4, 4);
    _tileImage = new KeptSizeHint<QLabel>(_tile);
    _tileImage->setAlignment(Qt::AlignCenter);
    _tileImage->setObjectName(QStringLiteral("cardImage"));
    _tileText = new KeptSizeHint<QLabel>(_tile);
    _tileText->setObjectName(QStringLiteral("cardText"));
    _tileText->setAlignment(Qt::AlignCenter);
    _tileText->setWordWrap(true);
    // The label may show a file's name, which must not be read as markup.
    _tileText->setTextFormat(Qt::PlainText);
    tileColumn->addWidget(_tileImage, 1);
    tileColumn->addWidget(_tileText);
    row->addWidget(_tile);
    auto* cardButtons = new QVBoxLayout;
    _cardButton = new KeptSizeHint<QPushButton>(this);
    _cardButton->setObjectName(QStringLiteral("cardPick"));
    _cardButton->setFlat(true);
    connect(_cardButton, &QPushButton::clicked, this, [this] { _pickCard(); });
    _cardView = new KeptSizeHint<QPushButton>(QStringLiteral("🔍 ") + cpcTr("contactsCardView"), this);
    _cardView->setObjectName(QStringLiteral("cardView"));
    _cardView->setFlat(true);
    connect(_cardView, &QPushButton::clicked, this, [this] { _viewCard(); });
    _cardRemove = new KeptSizeHint<QPushButton>(cpcTr("contactsCardRemove"), this);
    _cardRemove->setObjectName(QStringLiteral("cardRemove"));
    _cardRemove->setFlat(true);
    _cardRemove->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;}"));
    connect(_cardRemove, &QPushButton::clicked, this, [this] { _removeCard(); });
    cardButtons->addWidget(_cardButton);
    cardButtons->addWidget(_cardView);
    cardButtons->addWidget(_cardRemove);
    cardButtons->addStretch(1);
    row->addLayout(cardButtons);
    row->addStretch(1);
    // Sets the texts, images and visibility that depend on the paths, so it has to come after all
    // widgets exist.
    _rebuild();
}

// Brings every part in line with the two paths and the drag state, and may be called at any time.
// A path whose file is gone looks the same as no path, but the path itself is kept.
void ContactPhotoCard::_rebuild() {
    const bool photo = !_photoPath.isEmpty() && QFileInfo::exists(_photoPath);
    const bool card = !_cardPath.isEmpty() && QFileInfo::exists(_cardPath);
    _photoButton->setText(QStringLiteral("📷 ") + cpcTr(photo ? "contactsChangePhoto" : "contactsAddPhoto"));
    _photoRemove->setVisible(photo);
    if (photo) _showImage(_avatar, _photoPath, kCpcAvatar, true);
    else {
        // A decode still on its way is of a photo no longer there.
        ++_generations[_avatar];
        _avatar->setPixmap({});
        _avatar->setText(QStringLiteral("👤"));
        // The radius of 40 is half of the 80 px avatar, which makes the background a circle like
        // the one cover cuts from a photo.
        _avatar->setStyleSheet(QStringLiteral("QLabel{background:#e8eaf6;border-radius:40px;font-size:32px;}"));
    }
    _cardButton->setText(QStringLiteral("🪪 ") + cpcTr(card ? "contactsCardChange" : "contactsCardAdd"));
    _cardView->setVisible(card);
    _cardRemove->setVisible(card);
    const QString border = _cardDragOver ? QStringLiteral("2px solid palette(highlight)") : QStringLiteral("1.2px solid #d0d0d0");
    const QString back = card ? QStringLiteral("white") : (_cardDragOver ? QStringLiteral("#e3f2fd") : QStringLiteral("#f2f2f2"));
    _tile->setStyleSheet(QStringLiteral("QFrame#cardTile{border:%1;border-radius:8px;background:%2;}").arg(border, back));
    if (card) {
        _tileText->clear();
        _tileText->hide();
        // The text stays hidden unless decoding fails; _showImage then brings it back with the
        // file's name.
        _showImage(_tileImage, _cardPath, kCpcTile, false);
    } else {
        // Outdates a decode of the removed card, which would otherwise replace the badge when it
        // arrives.
        ++_generations[_tileImage];
        _tileImage->setPixmap({});
        _tileImage->setText(QStringLiteral("🪪"));
        _tileText->setText(cpcTr("contactsCard") + QLatin1Char('\n') + cpcTr("contactsCardHint"));
        _tileText->show();
    }
}

// Decodes on a worker and calls done in the context's thread. The watcher belongs to the context,
// so if that is destroyed first, done is never called. The worker holds its own copies of path and
// box and needs nothing from the context. An unreadable file still leads to a call, with a null
// image.
void ContactPhotoCard::decodeLater(QObject* context, const QString& path, const QSize& box,
                                   std::function<void(const QImage&)> done) {
    auto* watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, context, [watcher, done = std::move(done)] {
        // Deletion waits for the event loop, so the result can still be read on the next line.
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path, box] { return decode(path, box); }));
}

// Scales the image until it covers the box, then cuts the middle out. For an 80 by 80 box a 106 by
// 80 image loses 13 px on the left and 13 on the right. The image must not be null; _showImage
// tests for that before it calls.
QPixmap ContactPhotoCard::cover(const QImage& image, const QSize& box, bool round) {
    QPixmap pix = QPixmap::fromImage(image).scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    pix = pix.copy((pix.width() - box.width()) / 2, (pix.height() - box.height()) / 2, box.width(), box.height());
    if (!round) return pix;
    QPixmap clipped(box);
    clipped.fill(Qt::transparent);
    QPainter p(&clipped);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(QPointF(0, 0), QSizeF(box)));
    // The circle is a clip over a transparent pixmap, so the corners stay see-through on any
    // background.
    p.setClipPath(circle);
    p.drawPixmap(0, 0, pix);
    // The painter has to let go of the pixmap before it is returned.
    p.end();
    return clipped;
}

void ContactPhotoCard::_showImage(QLabel* target, const QString& path, const QSize& box, bool round) {
    // One count per label: a newer image for the same label wins, the other label is left alone.
    const int generation = ++_generations[target];
    QPointer<QLabel> label(target);
    decodeLater(this, path, box, [this, label, path, box, round, generation](const QImage& image) {
        // If decode 4 is still running when 5 starts for the same label, the answer to 4 is
        // dropped here, whichever ends first. A dropped answer emits no settled.
        if (!label || generation != _generations.value(label)) return;
        if (image.isNull()) {
            // Qt has no decoder for it (HEIC here): the badge and the file's name.
            label->setPixmap({});
            label->setText(QStringLiteral("🪪"));
            // Only the tile has a text line beneath its image; the avatar has to do with the
            // badge.
            if (label == _tileImage) {
                _tileText->setText(QFileInfo(path).fileName());
                _tileText->show();
            }
        } else {
            label->setText({});
            // Takes off the placeholder's background, which would show through the clear corners
            // of a round photo.
            label->setStyleSheet({});
            label->setPixmap(cover(image, box, round));
        }
        Q_EMIT settled();
    });
}

// Handles clicks on the avatar and the tile, and drags over the tile. Returning true ends the
// event here; everything else goes on to the base class.
bool ContactPhotoCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _avatar && event->type() == QEvent::MouseButtonRelease) {
        _pickPhoto();
        return true;
    }
    if (watched != _tile) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (!_cardPath.isEmpty() && QFileInfo::exists(_cardPath)) _viewCard();
        else _pickCard();
        return true;
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Left unaccepted, a drag without URLs gets no highlight and cannot be dropped here.
        if (!e->mimeData()->hasUrls()) return false;
        e->acceptProposedAction();
        _cardDragOver = true;
        _rebuild();
        return true;
    }
    case QEvent::DragLeave:
        _cardDragOver = false;
        _rebuild();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // A drop is not followed by a drag-leave event, so the highlight has to be cleared here as
        // well.
        _cardDragOver = false;
        _rebuild();
        e->acceptProposedAction();
        for (const QUrl& url : e->mimeData()->urls()) {
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            // Web addresses give an empty path and are passed over. The first local file is taken
            // and the rest ignored; with none, the card stays as it is.
            if (path.trimmed().isEmpty()) continue;
            _setCardFrom(path);
            break;
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Shows the error behind a lead-in that depends on the kind of image. For the photo, Korean has
// its wording here and other languages go through a template in which {0} is the error.
void ContactPhotoCard::_fail(bool photo, const QString& error) {
    QString text;
    if (photo)
        text = l10n().uiLanguage() == QLatin1String("ko") ? QStringLiteral("사진 가져오기 실패: ") + error
                                                          : l10n().tF(QStringLiteral("Photo import failed: {0}"), {error});
    else text = cpcTr("contactsCardFailed") + QStringLiteral(": ") + error;
    TimedSnackBar::showIn(this, text);
}

// Copies on a worker and takes over the new path only on success, so a failed copy leaves the old
// image and path in place. settled is emitted either way; after a success the decode started by
// _rebuild can emit it once more.
void ContactPhotoCard::_copy(const QString& folder, const QString& source, bool photo) {
    QPointer<ContactPhotoCard> self(this);
    auto* watcher = new QFutureWatcher<CopyResult>(this);
    connect(watcher, &QFutureWatcher<CopyResult>::finished, this, [this, watcher, photo] {
        watcher->deleteLater();
        const CopyResult result = watcher->result();
        if (!result.error.isEmpty()) _fail(photo, result.error);
        else if (photo) {
            _photoPath = result.path;
            _rebuild();
            // Emitted after _rebuild, so a listener finds the card already showing the new state.
            Q_EMIT photoChanged(_photoPath);
        } else {
            _cardPath = result.path;
            _rebuild();
            Q_EMIT cardChanged(_cardPath);
        }
        Q_EMIT settled();
    });
    // The worker gets a copy of the id because it may still be running when this widget is gone.
    const QString id = _contactId;
    watcher->setFuture(QtConcurrent::run([folder, id, source] { return copyImage(folder, id, source); }));
}

void ContactPhotoCard::_pickPhoto() {
    const QString source = cpcPickOne(photoExtensions(), this);
    if (!source.isEmpty()) _copy(kPhotoFolder, source, true);
}

// Forgets the path but leaves the file on disk. Listeners learn of the removal from the empty
// path; _removeCard works the same way.
void ContactPhotoCard::_removePhoto() {
    _photoPath.clear();
    _rebuild();
    Q_EMIT photoChanged(_photoPath);
}

void ContactPhotoCard::_pickCard() {
    const QString source = cpcPickOne(cardExtensions(), this);
    if (!source.isEmpty()) _setCardFrom(source);
}

// Both the dialog and a drop end up here. A drop has not been filtered by type, so the extension
// is tested before anything is copied.
void ContactPhotoCard::_setCardFrom(const QString& source) {
    if (!cardExtensions().contains(extensionOf(source))) {
        TimedSnackBar::showIn(this, cpcTr("contactsCardOnlyImage"));
        // No copy follows a refusal, so whoever waits for settled must be told here.
        Q_EMIT settled();
        return;
    }
    _copy(kCardFolder, source, false);
}

void ContactPhotoCard::_viewCard() {
    // The file may have gone since _rebuild last showed the button.
    if (_cardPath.isEmpty() || !QFileInfo::exists(_cardPath)) return;
    auto* viewer = new ContactCardViewer(_cardPath, window());
    // open returns at once while the dialog stays up, so the viewer has to live on the heap and
    // delete itself when closed.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
}

void ContactPhotoCard::_removeCard() {
    _cardPath.clear();
    _rebuild();
    Q_EMIT cardChanged(_cardPath);
}

ContactCardViewer::ContactCardViewer(const QString& path, QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("cardViewer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A dialog is placed in screen coordinates, so the parent's rectangle is shrunk by 24 px a
    // side and moved. A 1000 by 700 parent at (100, 50) gives 952 by 652 at (124, 74).
    if (parent) setGeometry(parent->rect().adjusted(24, 24, -24, -24).translated(parent->mapToGlobal(QPoint(0, 0))));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _frame = new QWidget(this);
    _frame->setObjectName(QStringLiteral("cardFrame"));
    _frame->setStyleSheet(QStringLiteral("QWidget#cardFrame{background:#202020;border-radius:8px;}"));
    outer->addWidget(_frame);
    auto* column = new QVBoxLayout(_frame);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = new QToolButton(_frame);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(l10n().tr(QStringLiteral("commonClose")));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    top->addWidget(close);
    column->addLayout(top);
    // Decoded right here, so the constructor returns only once the image is read. The box bounds
    // the shorter side: a 6000 by 4000 picture is read as 3600 by 2400, which leaves detail for
    // zooming in.
    const QImage image = ContactPhotoCard::decode(path, QSize(2400, 2400));
    if (image.isNull()) {
        auto* badge = new QLabel(QStringLiteral("🪪\n") + QFileInfo(path).fileName(), _frame);
        badge->setObjectName(QStringLiteral("undecodable"));
        badge->setTextFormat(Qt::PlainText);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("color:white;font-size:18px;"));
        column->addWidget(badge, 1);
        // Leaves without a view; _fit and zoomBy test for that and do nothing.
        return;
    }
    auto* scene = new QGraphicsScene(this);
    scene->addPixmap(QPixmap::fromImage(image))->setTransformationMode(Qt::SmoothTransformation);
    _view = new QGraphicsView(scene, _frame);
    _view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Zooming keeps the point under the pointer in place.
    _view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setBackgroundBrush(QColor(0x20, 0x20, 0x20));
    _view->setAttribute(Qt::WA_AcceptTouchEvents);
    // Wheel events arrive at the viewport, so a filter on the view alone would miss them before
    // the view scrolls.
    _view->viewport()->installEventFilter(this);
    _view->installEventFilter(this);
    column->addWidget(_view, 1);
}

// Shows the whole image and makes that size zoom 1.0. _zoom is thus relative to the window, not to
// the image's pixels.
void ContactCardViewer::_fit() {
    if (!_view) return;
    _view->resetTransform();
    _view->fitInView(_view->scene()->sceneRect(), Qt::KeepAspectRatio);
    _zoom = 1.0;
}

void ContactCardViewer::zoomBy(double factor) {
    if (!_view || factor <= 0) return;
    // An untouched transform means that nothing has been fitted yet, and _zoom only has a meaning
    // measured from the fitted size.
    if (_zoom == 1.0 && _view->transform().isIdentity()) _fit();
    // Zooming out stops at the fitted size. QGraphicsView::scale multiplies what is there, so it
    // gets the ratio: from 1.2 a factor of 0.5 asks for 0.6, is held at 1.0, and the view scales
    // by 1.0 / 1.2.
    const double next = std::clamp(_zoom * factor, 1.0, kMaxZoom);
    _view->scale(next / _zoom, next / _zoom);
    _zoom = next;
}

bool ContactCardViewer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        // Refits only while the user has not zoomed in, so resizing the window does not throw away
        // a chosen zoom.
        if (_zoom == 1.0) _fit();
    } else if (event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // The usual wheel step of 120 gives about 1.2 and -120 its inverse, so a step in and a
        // step out cancel. Small touchpad deltas give equally small changes.
        if (delta != 0) zoomBy(std::pow(1.0015, delta));
        return true;
    } else if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports the change in scale since its last event: 0.05 means 5 percent
            // larger. A value of -1 or less gives a factor that zoomBy ignores.
            zoomBy(1.0 + g->value());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ContactCardViewer::mousePressEvent(QMouseEvent* event) {
    // Outside the card's frame closes, as a tap beside a dialog does.
    if (!_frame->geometry().contains(event->position().toPoint())) reject();
    else QDialog::mousePressEvent(event);
}

} // namespace zelvora
