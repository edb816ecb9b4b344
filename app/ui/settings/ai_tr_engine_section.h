#pragma once

#include "services/ai/tr_engine.h"

#include <QList>
#include <QWidget>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zelvora {

// The first-pass engine of the AI settings dialog: stored at once on every choice and keystroke,
// not on the dialog's Save. Its list follows the dialog's draft.
class AiTrEngineSection : public QWidget {
    Q_OBJECT
  public:
    explicit AiTrEngineSection(QWidget* parent = nullptr);

    // Re-reads the choices and rebuilds; runs at each draft tick.
    void _live();
    void setNarrow(bool narrow);

    QComboBox* combo() const { return _combo; }
    QLineEdit* modelField() const { return _model; }
    QLabel* nowLine() const { return _now; }
    const QString& selected() const { return _selected; }
    const QList<TrEngineChoice>& choices() const { return _choices; }

  private:
    void _rebuild();
    void _picked(int index);

    QList<TrEngineChoice> _choices;
    QString _selected;
    QComboBox* _combo = nullptr;
    QWidget* _modelBox = nullptr;
    QLineEdit* _model = nullptr;
    QLabel* _now = nullptr;
    QBoxLayout* _row = nullptr;
    bool _filling = false;
};

} // namespace zelvora
