/*
 * Flattens one or more places into a single run of pictures, each place's cover first and its
 * photos after it, and shows them in the photo screen it derives from. The constructor builds the
 * run through itemsFor() and passes the images and the opening index to setPhotos(). _list and
 * _nameList run parallel to those images, so _refresh() can look up title and caption by
 * current().
 */
#include "ui/pilgrimage/place_cover_viewer_screen.h"

#include "services/records/pilgrimage_store.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/pilgrimage/pil_dark_bar.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/pilgrimage/stamp.h"

#include <QFileInfo>

namespace zelvora {

QList<PlaceCoverViewerScreen::ViewerItem> PlaceCoverViewerScreen::itemsFor(const HolyPlace& place, const QList<HolyPlace>& order,
                                                                           QStringList* names, int* start) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    // A place missing from `order`, or an empty `order`, is shown alone, so the run still contains
    // it.
    const bool inOrder = std::any_of(order.begin(), order.end(), [&](const HolyPlace& h) { return h.id == place.id; });
    const QList<HolyPlace> places = inOrder ? order : QList<HolyPlace>{place};
    QList<ViewerItem> items;
    for (const HolyPlace& p : places) {
        // Taken before the cover is added, so the viewer opens on the cover: after a first place
        // with two photos, the second place starts at 3.
        if (p.id == place.id && start) *start = int(items.size());
        const QString name = _journalKo() ? p.nameKo : p.nameEn;
        const qsizetype before = items.size();
        ViewerItem cover;
        const std::optional<QString> file = p.cover.isEmpty() ? std::nullopt : store.fileIn(p.cover);
        // A cover that is unset or whose file is gone falls back to the place's asset, so a place
        // without photos still has one page.
        if (file && QFileInfo(*file).isFile())
            cover.image = {*file, false};
        else
            cover.image = {p.photoAsset(), true};
        cover.caption = _t("표지", "Cover");
        items << cover;
        for (const JEntry& e : _placePhotos(p.id)) {
            QString caption = _stampText(e.time);
            if (!e.text.isEmpty()) caption += QStringLiteral(" \u00B7 ") + e.text;
            items << ViewerItem{{*store.fileIn(*e.file), false}, caption};
        }
        // The name is repeated for each item just added, cover included: two photos give three
        // copies, which keeps names and items aligned.
        if (names)
            for (qsizetype i = before; i < items.size(); ++i) *names << name;
    }
    return items;
}

PlaceCoverViewerScreen::PlaceCoverViewerScreen(HolyPlace place, QList<HolyPlace> order, QWidget* parent)
    : PilPhotoScreen(QStringLiteral("placeCoverViewer"), Chrome{44, {Qt::Key_Right}, {Qt::Key_Left}}, parent) {
    int start = 0;
    _list = itemsFor(place, order, &_nameList, &start);
    QList<PilPhoto> images;
    for (const ViewerItem& i : _list) images << i.image;
    setPhotos(images, start);
}

QWidget* PlaceCoverViewerScreen::page(HolyPlace place, QList<HolyPlace> order) {
    auto* screen = new PlaceCoverViewerScreen(std::move(place), std::move(order));
    EdgeSwipeBackOptions options;
    options.edgeWidth = 28;
    options.minDistance = 80;
    return new EdgeSwipeBack(screen, options);
}

void PlaceCoverViewerScreen::_refresh() {
    const int i = current();
    const int n = int(_list.size());
    // The position counts across all places, from one: index 3 of 5 reads "4 / 5". The name is
    // joined after arg() has run, so a "%1" inside it stays untouched.
    _bar->setTitle(n == 0 ? QString() : _nameList.value(i) + QStringLiteral(" \u00B7 %1 / %2").arg(i + 1).arg(n));
    setCaptionText(n == 0 ? QString() : _list[i].caption);
}

} // namespace zelvora
