#pragma once

#include "services/records/holy_place.h"
#include "ui/pilgrimage/pil_photo_pager.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zelvora {

// The covers and journal photos of every place of an order, one after another, opening on the
// cover of the place that was open.
class PlaceCoverViewerScreen : public QWidget {
    Q_OBJECT
  public:
    struct ViewerItem {
        PilPhotoPager::Item image;
        QString caption;
    };
    PlaceCoverViewerScreen(HolyPlace place, QList<HolyPlace> order, QWidget* parent = nullptr);
    static QWidget* page(HolyPlace place, QList<HolyPlace> order);

    // The items of `order` (or of the place alone when the order lacks it), their names and the
    // start.
    static QList<ViewerItem> itemsFor(const HolyPlace& place, const QList<HolyPlace>& order, QStringList* names, int* start);

    const QList<ViewerItem>& _items() const { return _list; }
    const QStringList& _names() const { return _nameList; }
    int current() const { return _pager->current(); }
    PilPhotoPager* pager() const { return _pager; }
    QString title() const;
    QString caption() const;
    void _go(int step);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _refresh();

    QList<ViewerItem> _list;
    QStringList _nameList;
    PilPhotoPager* _pager = nullptr;
    class PilDarkBar* _bar = nullptr;
    QLabel* _caption = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
};

// The chevrons of a viewer: white at 70 % on the pager's sides.
QToolButton* pilChevron(QWidget* parent, bool left, int size);

} // namespace zelvora
