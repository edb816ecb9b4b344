#pragma once

#include <QObject>
#include <QString>

namespace zelvora {

// The user's writings folder and the counter the writings views reload on.
class MyWritingsService : public QObject {
    Q_OBJECT
  public:
    static MyWritingsService& instance();

    // "MyWritings" in the application's own support folder, created when missing; a folder left in
    // the unscoped support folder by an older version is moved there when it is the only one.
    static QString root();

    int revision() const { return _revision; }
    void bump();

  Q_SIGNALS:
    void changed();

  private:
    MyWritingsService() = default;
    int _revision = 0;
};

// Adds 1 to the writings revision; the writings views reload.
void bumpMyWritingsRevision();

} // namespace zelvora
