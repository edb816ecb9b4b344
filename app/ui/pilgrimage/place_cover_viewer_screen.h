#pragma once

#include "services/records/holy_place.h"
#include "ui/pilgrimage/pil_photo_screen.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvora {

// The covers and journal photos of every place of an order, one after another, opening on the
// cover of the place that was open.
class PlaceCoverViewerScreen : public PilPhotoScreen {
    Q_OBJECT
  public:
    struct ViewerItem {
        PilPhoto image;
        QString caption;
    };
    PlaceCoverViewerScreen(HolyPlace place, QList<HolyPlace> order, QWidget* parent = nullptr);
    static QWidget* page(HolyPlace place, QList<HolyPlace> order);

    // The items of `order` (or of the place alone when the order lacks it), their names and the
    // start.
    static QList<ViewerItem> itemsFor(const HolyPlace& place, const QList<HolyPlace>& order, QStringList* names, int* start);

    const QList<ViewerItem>& _items() const { return _list; }
    const QStringList& _names() const { return _nameList; }

  protected:
    void _refresh() override;

  private:
    QList<ViewerItem> _list;
    QStringList _nameList;
};

} // namespace zelvora
