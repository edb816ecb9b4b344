/*
 * Steps through one place's photos on the base screen's pager, which is handed file paths while
 * the entries stay here in _photos. _reload() builds the paths from that list, and _refresh() goes
 * the other way, from the pager's position back to the entry, for the title and caption. Deleting
 * and picking from the grid both read the list from the store again and then reload, so that a
 * position means the same photo on both sides.
 */
#include "ui/pilgrimage/photo_slide_screen.h"

#include "services/records/pilgrimage_store.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/pilgrimage/photo_grid_screen.h"
#include "ui/pilgrimage/pil_entry_actions.h"
#include "ui/pilgrimage/pil_dark_bar.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/pilgrimage/stamp.h"

#include <QToolButton>

namespace zelvora {

namespace {

QString psName(const HolyPlace& p) {
    return _journalKo() ? p.nameKo : p.nameEn;
}

} // namespace

PhotoSlideScreen::PhotoSlideScreen(HolyPlace place, std::optional<JEntry> entry, int index, QWidget* parent)
    : PilPhotoScreen(QStringLiteral("photoSlide"), Chrome{40, {Qt::Key_Right, Qt::Key_Down}, {Qt::Key_Left, Qt::Key_Up}}, parent),
      _place(std::move(place)) {
    _photos = _placePhotos(_place.id);
    int start = index;
    if (entry) {
        // An entry takes precedence over the index, and one that is not in the list starts at the
        // first photo.
        start = 0;
        for (int i = 0; i < _photos.size(); ++i)
            if (_photos[i].id == entry->id) start = i;
    }
    // An index outside the list falls back to 0 as well: 7 with 5 photos starts at the first.
    if (start < 0 || start >= _photos.size()) start = 0;
    // addAction() hands back a plain QWidget, so the cast is needed to reach clicked. The returned
    // task can be dropped because a QCoro task starts at once and runs on without it.
    connect(qobject_cast<QToolButton*>(_bar->addAction(QStringLiteral("slideGrid"), QStringLiteral("grid_view"), _t("모두 보기", "All photos"))),
            &QToolButton::clicked, this, [this] { (void)_showGrid(); });
    connect(qobject_cast<QToolButton*>(_bar->addAction(QStringLiteral("slideShare"), QStringLiteral("upload_file"), _t("공유", "Share"))),
            &QToolButton::clicked, this, [this] { (void)_share(); });
    connect(qobject_cast<QToolButton*>(_bar->addAction(QStringLiteral("slideDelete"), QStringLiteral("delete"), _t("지우기", "Delete"))),
            &QToolButton::clicked, this, [this] { (void)_delete(); });
    _reload(start);
}

QWidget* PhotoSlideScreen::page(HolyPlace place, std::optional<JEntry> entry, int index) {
    auto* screen = new PhotoSlideScreen(std::move(place), std::move(entry), index);
    QPointer<PhotoSlideScreen> s(screen);
    EdgeSwipeBackOptions options;
    options.edgeWidth = 28;
    options.rightEdgeWidth = 28;
    options.minDistance = 80;
    // The callback holds the screen weakly: a swipe that comes after the screen is gone does
    // nothing.
    options.onRightEdgeSwipe = [s] {
        if (s) (void)s->_showGrid();
    };
    return new EdgeSwipeBack(screen, options);
}

void PhotoSlideScreen::_reload(int index) {
    QList<PilPhoto> items;
    // An entry without a usable file still adds an item, with an empty path, so that the items
    // keep the indexes of _photos.
    for (const JEntry& e : _photos) items << PilPhoto{_pathOf(e), false};
    setPhotos(items, index);
}

std::optional<JEntry> PhotoSlideScreen::_cur() const {
    if (_photos.isEmpty()) return std::nullopt;
    return _photos.value(current());
}

QString PhotoSlideScreen::_pathOf(const JEntry& e) const {
    return e.file ? PilgrimageStore::instance().fileIn(*e.file).value_or(QString()) : QString();
}

void PhotoSlideScreen::_refresh() {
    const std::optional<JEntry> cur = _cur();
    _pager->setVisible(cur.has_value());
    if (!cur) {
        _bar->setTitle(psName(_place));
        setCaptionText(QString());
        return;
    }
    const int i = current();
    _bar->setTitle(QStringLiteral("%1 / %2 \u00B7 ").arg(i + 1).arg(_photos.size()) + _stampText(cur->time));
    QStringList parts{cur->whenShown()};
    if (!cur->period.isEmpty()) parts << cur->period;
    if (!cur->text.isEmpty()) parts << cur->text;
    setCaptionText(parts.join(QStringLiteral(" \u00B7 ")));
}

QCoro::Task<> PhotoSlideScreen::_delete() {
    const std::optional<JEntry> cur = _cur();
    if (!cur) co_return;
    QPointer<PhotoSlideScreen> self(this);
    QCoro::Task<bool> asking = pilConfirmDelete(this, _t("이 사진을 지울까요?", "Delete this photo?"), QStringLiteral("photo"),
                                                [this](QDialog* d) { Q_EMIT deleteDialogShown(d); });
    // The answer is awaited before self is tested, since the screen can be destroyed while the
    // dialog is open.
    if (!co_await std::move(asking) || !self) co_return;
    QCoro::Task<> removing = pilRemoveEntry(this, *cur);
    co_await std::move(removing);
    if (!self) co_return;
    const int at = current();
    _photos = _placePhotos(_place.id);
    if (_photos.isEmpty()) {
        if (DeskNavigator* nav = DeskNavigator::of(this); nav && nav->holds(DeskNavigator::pageOf(this))) nav->pop();
        co_return;
    }
    // The old index now names the photo after the deleted one: deleting index 1 of 5 photos stays
    // at 1, while deleting the last, 4, gives min(4, 3) = 3.
    _reload(std::min(at, int(_photos.size()) - 1));
}

QCoro::Task<> PhotoSlideScreen::_share() {
    const std::optional<JEntry> cur = _cur();
    if (!cur) co_return;
    QCoro::Task<> sharing = pilShareEntryFile(this, _place, *cur);
    co_await std::move(sharing);
}

QCoro::Task<> PhotoSlideScreen::_showGrid() {
    QPointer<PhotoSlideScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    QCoro::Task<QVariant> picking = nav->push(new PhotoGridScreen(_place, true));
    const QVariant got = co_await std::move(picking);
    // An invalid value means that the grid closed without a pick.
    if (!self || !got.isValid()) co_return;
    _photos = _placePhotos(_place.id);
    _reload(got.toInt());
}

} // namespace zelvora
