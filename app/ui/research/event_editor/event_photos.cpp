/*
 * Builds the photo area of the event editor and applies each edit to the image list and photo
 * state reached through an RsPhotoCopy, where entry 0 is the main photo. rsPhotoEnter takes a
 * snapshot, the edit functions change the list or note quarter turns, and then either
 * rsPhotoCancel puts the snapshot back or rsPhotoDone has the turned pictures rewritten. Widgets
 * are never patched: an edit ends in the rebuild callback, and rsPhotoArea draws anew from the
 * current list and state. Pictures are decoded on a worker thread by RsTurnedPhoto, which shows a
 * plain background until the result arrives.
 */
#include "ui/research/event_editor/event_photos.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

constexpr int kMainPhotoHeight = 260;
// A width above 0 also marks a box as a thumbnail; the main photo passes width 0, since its width
// follows the layout.
const QSize kThumbBox(96, 64);

// The registry is asked on each call, so a plugin registered later still takes over; the static Qt
// one is created only when none is found, and lives on.
FileDialogPlugin& photoFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

// The widest main photo kept; a wider body shows it centred.
constexpr int kMainPhotoMaxWidth = 1600;

// Decoded, turned and scaled to its box on the worker, so painting never scales: a smooth
// scale on the UI thread would hand its work to the same pool and wait for it.
QImage photoPrepare(const QString& path, int turns, QSize box) {
    const bool thumb = box.width() > 0;
    const int onScreen = thumb ? std::max(box.width(), box.height()) : kMainPhotoMaxWidth;
    // Twice the longest side on screen is asked for: 192 for a 96x64 thumbnail, 3200 for a main
    // photo.
    const QImage decoded = rsDecodePicture(path, 2 * onScreen);
    if (decoded.isNull()) return {};
    // Turning must come before scaling, because a quarter turn swaps width and height and the box
    // applies to the turned picture.
    const QImage turned = rsTurned(decoded, turns);
    // The main photo is fitted whole into 1600x260: 4000x3000 is limited by height and becomes
    // 346x260, while 4000x300 is limited by width and becomes 1600x120.
    if (!thumb)
        return turned.scaled(QSize(kMainPhotoMaxWidth, box.height()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A thumbnail covers its box and loses the overhang equally on both sides: 300x300 becomes
    // 96x96, then 16 rows go at the top and 16 at the bottom.
    const QImage filled = turned.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return filled.copy(QRect(QPoint((filled.width() - box.width()) / 2, (filled.height() - box.height()) / 2), box));
}

// QtConcurrent::run copies the arguments, so the job does not depend on the widget that started
// it.
QFuture<QImage> startPhotoPrepare(const QString& path, int turns, QSize box) {
    return QtConcurrent::run(photoPrepare, path, turns, box);
}

// The callback may be unset, and calling an empty std::function would throw.
void photoChanged(const RsPhotoCopy& copy) {
    if (copy.rebuild) copy.rebuild();
}

QPushButton* photoButton(const QString& name, const QString& text, QWidget* parent, std::function<void()> action) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    QObject::connect(b, &QPushButton::clicked, b, [act = std::move(action)] { act(); });
    return b;
}

void photoShowFull(QWidget* context, const QString& entry) { (void)rsShowFullImage(context, entry); }

} // namespace

// A cancelled dialog, a blank path and a dialog that throws all give nullopt, so callers simply
// change nothing. The catch also keeps the exception from passing through Qt's signal delivery, as
// this runs inside click handlers.
std::optional<QString> rsPickImage() {
    QStringList picked;
    try {
        picked = photoFileDialogs().pickOpenFiles({QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                   QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
                                                   QStringLiteral("heic")},
                                                  false);
    } catch (const std::exception& e) {
        debugLog("RS", QStringLiteral("photo dialog: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (picked.isEmpty() || isJsBlank(picked.first())) return std::nullopt;
    return picked.first();
}

// Call this only from outside edit mode: a second call would overwrite the snapshot with the
// edited list, and Cancel would return to that.
void rsPhotoEnter(const RsPhotoCopy& copy) {
    copy.state.snapshot = copy.images;
    copy.state.turns.clear();
    copy.state.editMode = true;
    photoChanged(copy);
}

// Only entry 0 changes. Turns are kept by path, so those of the replaced photo do not pass to the
// new one.
void rsPhotoReplace(const RsPhotoCopy& copy, const QString& path) {
    if (copy.images.isEmpty()) return;
    copy.images[0] = path;
    photoChanged(copy);
}

// A path already in the list is ignored: turns are looked up by path, so two equal entries would
// turn together.
void rsPhotoAdd(const RsPhotoCopy& copy, const QString& path) {
    if (copy.images.contains(path)) return;
    copy.images.append(path);
    photoChanged(copy);
}

// Only notes the turn for display; the picture itself is rewritten in rsPhotoDone.
void rsPhotoRotate(const RsPhotoCopy& copy) {
    if (copy.images.isEmpty()) return;
    const QString& main = copy.images.first();
    // Turns count from 0 to 3. A fourth press gives (3 + 1) % 4 = 0 and drops the entry, so a full
    // circle causes no rewriting.
    const int turns = (copy.state.turns.value(main) + 1) % 4;
    if (turns == 0) copy.state.turns.remove(main);
    else copy.state.turns.insert(main, turns);
    photoChanged(copy);
}

// The next photo, if there is one, becomes the main photo. Only the list changes, so Cancel can
// bring the entry back.
void rsPhotoRemove(const RsPhotoCopy& copy) {
    if (copy.images.isEmpty()) return;
    copy.images.removeFirst();
    photoChanged(copy);
}

// Index 0 is already the main photo, and an index outside the list is ignored. The rest keep their
// order: index 2 of A, B, C gives C, A, B.
void rsPhotoMakeMain(const RsPhotoCopy& copy, int index) {
    if (index <= 0 || index >= copy.images.size()) return;
    copy.images.move(index, 0);
    photoChanged(copy);
}

// Needs an earlier rsPhotoEnter: without a snapshot the list becomes empty.
void rsPhotoCancel(const RsPhotoCopy& copy) {
    copy.images = copy.state.snapshot.value_or(QStringList());
    copy.state.turns.clear();
    copy.state.snapshot.reset();
    copy.state.editMode = false;
    photoChanged(copy);
}

// Takes the copy by value because the coroutine outlives the click that started it. Returns the
// number of photos that could not be turned.
QCoro::Task<int> rsPhotoDone(RsPhotoCopy copy, QWidget* shownOn) {
    QPointer<QWidget> message(shownOn);
    // Set before the rebuild, so the new area shows the spinner and has Done and Cancel disabled
    // while files are written.
    copy.state.applying = true;
    photoChanged(copy);
    // The work is fixed when Done is pressed: the list may change while the files are written.
    QList<std::pair<QString, int>> work;
    for (const QString& entry : std::as_const(copy.images)) {
        const int turns = copy.state.turns.value(entry) % 4;
        // An entry listed twice is queued once, otherwise its picture would be rotated twice; the
        // result is later put in at both places.
        if (turns != 0 && std::none_of(work.cbegin(), work.cend(), [&](const auto& w) { return w.first == entry; }))
            work.append({entry, turns});
    }
    int failures = 0;
    for (const auto& [entry, turns] : work) {
        QCoro::Task<std::optional<QString>> rotation = rsRotateImage(entry, turns);
        const std::optional<QString> rotated = co_await rotation;
        // The owner may have gone during the wait, so it is checked before the list or state is
        // touched again.
        if (!copy.owner) co_return failures;
        if (!rotated) {
            // A failed photo keeps its old entry, and the remaining ones are still tried.
            ++failures;
            continue;
        }
        // Matched by path, not by position, as the list may have changed during the wait; an entry
        // removed meanwhile just finds no match.
        for (QString& image : copy.images)
            if (image == entry) image = *rotated;
    }
    copy.state.editMode = false;
    copy.state.applying = false;
    copy.state.snapshot.reset();
    // Must be cleared before the rebuild: the finished turns are now in the pictures and must not
    // be added again on screen. Failed turns go too, so those photos appear as stored.
    copy.state.turns.clear();
    photoChanged(copy);
    if (copy.redrawPage) copy.redrawPage();
    // The widget may have been destroyed or hidden during the waits; then only the returned count
    // tells of the failures.
    if (failures > 0 && message && message->isVisible()) {
        const QString text =
            L10nService::instance().uiLanguage() == u"ko"
                ? QStringLiteral("사진 ") + QString::number(failures) + QStringLiteral("장은 돌리지 못했습니다(원래 사진 그대로).")
                : L10nService::instance().tF(QStringLiteral("Could not rotate {0} photo(s) — kept as they were."), {failures});
        SnackBarHost::showMessage(message, text);
    }
    co_return failures;
}

// Reads the list and state once, while building. The button handlers hold their own RsPhotoCopy,
// and later changes show only after a rebuild.
QWidget* rsPhotoArea(const RsPhotoCopy& copy, QWidget* parent) {
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("rsPhotoArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const RsPhotoState& state = copy.state;
    const bool has = !copy.images.isEmpty();
    QPointer<QWidget> context(area);
    if (has) {
        const QString main = copy.images.first();
        std::function<void()> tap;
        // In edit mode the main photo gets no tap action; thumbnails open in full in both modes.
        if (!state.editMode) tap = [context, main] { photoShowFull(context.data(), main); };
        auto* photo = new RsTurnedPhoto(main, state.turns.value(main), QSize(0, kMainPhotoHeight), std::move(tap), area);
        photo->setObjectName(QStringLiteral("rsPhotoMain"));
        column->addWidget(photo);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    if (!state.editMode) {
        buttons->addWidget(photoButton(QStringLiteral("rsPhotoEdit"),
                                       has ? rsKE(QStringLiteral("사진 편집"), QStringLiteral("Edit photos"))
                                           : rsKE(QStringLiteral("사진 넣기"), QStringLiteral("Add photo")),
                                       area, [copy] { rsPhotoEnter(copy); }));
    } else {
        if (has)
            buttons->addWidget(photoButton(QStringLiteral("rsPhotoReplace"), rsKE(QStringLiteral("사진 바꾸기"), QStringLiteral("Replace photo")),
                                           area, [copy] {
                                               if (const std::optional<QString> path = rsPickImage()) rsPhotoReplace(copy, *path);
                                           }));
        buttons->addWidget(photoButton(QStringLiteral("rsPhotoAdd"),
                                       has ? rsKE(QStringLiteral("사진 더하기"), QStringLiteral("Add another"))
                                           : rsKE(QStringLiteral("사진 넣기"), QStringLiteral("Add photo")),
                                       area, [copy] {
                                           if (const std::optional<QString> path = rsPickImage()) rsPhotoAdd(copy, *path);
                                       }));
        if (has) {
            buttons->addWidget(photoButton(QStringLiteral("rsPhotoRotate"), rsKE(QStringLiteral("회전 90°"), QStringLiteral("Rotate 90°")),
                                           area, [copy] { rsPhotoRotate(copy); }));
            buttons->addWidget(photoButton(QStringLiteral("rsPhotoRemove"),
                                           rsKE(QStringLiteral("이 사진 빼기"), QStringLiteral("Remove this photo")), area,
                                           [copy] { rsPhotoRemove(copy); }));
        }
        // The failure message appears on the owner if it is a widget; otherwise the cast gives
        // null and no message is shown. The task is not awaited here.
        QPushButton* done = photoButton(QStringLiteral("rsPhotoDone"), QStringLiteral("✓ ") + rsKE(QStringLiteral("완료"), QStringLiteral("Done")),
                                        area, [copy] { (void)rsPhotoDone(copy, qobject_cast<QWidget*>(copy.owner.data())); });
        done->setFlat(false);
        done->setDefault(true);
        done->setEnabled(!state.applying);
        buttons->addWidget(done);
        if (state.applying) {
            auto* spinner = new QProgressBar(area);
            spinner->setObjectName(QStringLiteral("rsPhotoSpinner"));
            // An empty range makes the bar run without showing a percentage.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(36, 6);
            buttons->addWidget(spinner);
        }
        QPushButton* cancel = photoButton(QStringLiteral("rsPhotoCancel"), rsKE(QStringLiteral("취소"), QStringLiteral("Cancel")), area,
                                          [copy] { rsPhotoCancel(copy); });
        cancel->setEnabled(!state.applying);
        buttons->addWidget(cancel);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    if (copy.images.size() >= 2) {
        auto* scroll = new QScrollArea(area);
        scroll->setObjectName(QStringLiteral("rsPhotoStrip"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(false);
        auto* strip = new QWidget(scroll);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // Starts at 1 because entry 0 is shown above as the main photo.
        for (int i = 1; i < copy.images.size(); ++i) {
            const QString entry = copy.images.at(i);
            auto* thumb = new RsTurnedPhoto(entry, state.turns.value(entry), kThumbBox,
                                            [context, entry] { photoShowFull(context.data(), entry); }, strip);
            thumb->setObjectName(QStringLiteral("rsPhotoThumb"));
            thumb->setProperty("photoIndex", i);
            if (state.editMode) {
                // As a child of the thumbnail the star takes its own clicks, so pressing it does
                // not also open the photo.
                auto* star = new QToolButton(thumb);
                star->setObjectName(QStringLiteral("rsPhotoStar"));
                star->setText(QStringLiteral("★"));
                star->setToolTip(rsKE(QStringLiteral("대표 사진으로"), QStringLiteral("Make main photo")));
                star->setStyleSheet(QStringLiteral("QToolButton{color:#FFC107;background:rgba(0,0,0,110);border-radius:9px;"
                                                   "padding:0px 3px;}"));
                // Sized first, because the next line needs its width to place it 2 pixels from the
                // right edge: a star 20 wide goes to x = 74.
                star->adjustSize();
                star->move(kThumbBox.width() - star->width() - 2, 2);
                // The index stays right because changes to the order or length of the list rebuild
                // the area with new stars.
                QObject::connect(star, &QToolButton::clicked, star, [copy, i] { rsPhotoMakeMain(copy, i); });
            }
            row->addWidget(thumb);
        }
        // The scroll area does not resize the strip, so it is sized here, after the last thumbnail
        // is in: three of them take 3 * 96 + 2 * 6 = 300 pixels, and a narrower body scrolls.
        strip->adjustSize();
        scroll->setWidget(strip);
        scroll->setFixedHeight(kThumbBox.height());
        column->addWidget(scroll);
    }
    return area;
}

// The turn count is fixed for the widget's life, and decoding starts right here; showing another
// turn takes a new widget.
RsTurnedPhoto::RsTurnedPhoto(QString entry, int turns, QSize box, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _turns(turns), _box(box), _onTap(std::move(onTap)),
      _watcher(new QFutureWatcher<QImage>(this)) {
    if (box.width() > 0) setFixedSize(box);
    else {
        setFixedHeight(box.height());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Tests the member, since the parameter has been moved from.
    if (_onTap) setCursor(Qt::PointingHandCursor);
    connect(_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        _image = _watcher->result();
        // A null image is the only sign of failure; settled is emitted either way.
        _state = _image.isNull() ? State::failed : State::shown;
        update();
        Q_EMIT settled();
    });
    // Set after the connection above, so that the finished signal cannot be missed.
    _watcher->setFuture(startPhotoPrepare(rsResolveImagePath(_entry), _turns, _box));
}

RsTurnedPhoto::~RsTurnedPhoto() {
    // The decode keeps its own copies; it only ends unseen.
    _watcher->disconnect(this);
}

void RsTurnedPhoto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(clip);
    p.fillRect(rect(), QColor(0xEC, 0xEF, 0xF1));
    if (_state == State::failed) {
        p.setPen(QColor(0x90, 0xA4, 0xAE));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("⚠"));
        return;
    }
    // Still decoding: the background stays until the watcher asks for a repaint.
    if (_image.isNull()) return;
    // Prepared at its size; only a body narrower than the photo shrinks it, unsmoothed.
    QSizeF size = _image.size();
    // In a body 300 wide, a 346x260 photo is drawn at about 300x225 and centred, with some 17
    // pixels free above and below.
    if (size.width() > width()) size = size.scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), _image);
}

// A tap counts on release of the left button inside the widget, so dragging off before letting go
// cancels it.
void RsTurnedPhoto::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
}

} // namespace zelvora
