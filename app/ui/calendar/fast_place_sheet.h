#pragma once

#include "services/calendar/fast_location.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zelvora {

class DeskNavigator;
class FastPlaceBusyRing;

// The sheet in which the user chooses the place of the sunrise and sunset times: the current
// position, a point on the map, or one of the built-in cities. Whatever is chosen is saved
// before the sheet closes with it.
class FastPlaceSheet : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kHeightFraction = 0.78;

    FastPlaceSheet(bool isKo, DeskNavigator* navigator, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _search; }
    QListWidget* cityList() const { return _list; }
    QPushButton* gpsRow() const { return _gps; }
    QPushButton* mapRow() const { return _map; }
    // The English names of the cities the search leaves, in list order.
    QStringList shownCities() const;
    bool busy() const { return _busy; }
    QString errorText() const { return _error; }

    void filter(const QString& text);
    QCoro::Task<> _useGps();
    QCoro::Task<> _pickOnMap();
    QCoro::Task<> _chooseCity(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _rebuild();
    // The error line keeps the room of its longest message, shown or not, so that the rows below
    // it never move under the pointer.
    void _reserveErrorLine();
    QString _deniedText() const;
    QString _noFixText() const;
    void _finish(const FastPlace& place);

    bool _isKo;
    QPointer<DeskNavigator> _navigator;
    bool _busy = false;
    QString _error;

    QPushButton* _gps = nullptr;
    FastPlaceBusyRing* _ring = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _map = nullptr;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
};

// Shows the sheet over `context`'s window; the chosen place (already saved), or none when the
// user dismissed it.
QCoro::Task<std::optional<FastPlace>> showFastPlaceSheet(QWidget* context);

} // namespace zelvora
