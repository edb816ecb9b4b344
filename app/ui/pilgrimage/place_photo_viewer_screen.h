#pragma once

#include "services/records/holy_place.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;

namespace zelvora {

class PilDarkBar;
class PilPhotoPager;

// The main pictures of a list of places, one page each, with a side list and a way into the place.
class PlacePhotoViewerScreen : public QWidget {
    Q_OBJECT
  public:
    PlacePhotoViewerScreen(QList<HolyPlace> places, int index, QWidget* parent = nullptr);
    static QWidget* page(QList<HolyPlace> places, int index);

    int _i() const;
    QString title() const;
    PilPhotoPager* pager() const { return _pager; }
    QCoro::Task<> _showList();
    void openPlace();

  Q_SIGNALS:
    void listShown(QWidget* list);

  private:
    void _refresh();

    QList<HolyPlace> _places;
    PilDarkBar* _bar = nullptr;
    PilPhotoPager* _pager = nullptr;
    QLabel* _name = nullptr;
    QLabel* _city = nullptr;
};

} // namespace zelvora
