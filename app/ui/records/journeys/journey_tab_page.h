#pragma once

#include "services/records/journey_data.h"
#include "ui/records/journeys/journey_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zelvora {


// A desk tab's journey page: made at once, it shows a light loading line while the journeys load
// and then becomes the journey screen at the stop; a journey that is not there says so. Its back
// button and Esc leave it at every step.
class JourneyTabPage : public QWidget {
    Q_OBJECT
  public:
    JourneyTabPage(QString journeyId, int stopIndex, QWidget* parent = nullptr);

    // The screen once the journey is there.
    JourneyScreen* screen() const { return _screen; }
    bool missing() const { return _missing; }

  Q_SIGNALS:
    // The journeys have loaded: the screen, or the message that the journey is not there.
    void settled();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QCoro::Task<> _load();
    void _leave();

    QString _journeyId;
    int _stopIndex;
    QVBoxLayout* _col = nullptr;
    QWidget* _waiting = nullptr;
    QLabel* _line = nullptr;
    QPointer<JourneyScreen> _screen;
    bool _missing = false;
};

} // namespace zelvora
