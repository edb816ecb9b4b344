#pragma once

#include "services/records/holy_place.h"
#include "ui/pilgrimage/pil_photo_screen.h"

#include <QCoro/QCoroTask>
#include <QList>

class QLabel;

namespace zelvora {

// The main pictures of a list of places, one page each, with a side list and a way into the place.
class PlacePhotoViewerScreen : public PilPhotoScreen {
    Q_OBJECT
  public:
    PlacePhotoViewerScreen(QList<HolyPlace> places, int index, QWidget* parent = nullptr);
    static QWidget* page(QList<HolyPlace> places, int index);

    int _i() const { return current(); }
    QCoro::Task<> _showList();
    void openPlace();

  Q_SIGNALS:
    void listShown(QWidget* list);

  protected:
    void _refresh() override;

  private:
    QList<HolyPlace> _places;
    QLabel* _name = nullptr;
    QLabel* _city = nullptr;
};

} // namespace zelvora
