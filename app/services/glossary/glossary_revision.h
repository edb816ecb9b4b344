#pragma once

#include <QObject>

namespace zelvora {

// The glossary revision: raised on every change of a glossary text or of the domain glossaries'
// settings, apart from the settings store's general change signal.
class GlossaryRevision : public QObject {
    Q_OBJECT
  public:
    int value() const { return _value; }
    // Listeners run synchronously, before the change that raised it is in place.
    void raise() {
        ++_value;
        emit changed(_value);
    }

  Q_SIGNALS:
    void changed(int revision);

  private:
    int _value = 0;
};

} // namespace zelvora
