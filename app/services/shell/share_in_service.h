#pragma once

#include <QObject>
#include <QStringList>

namespace zelvora {

// Files the platform shares into the application. This platform offers no such sharing, so
// nothing is ever received; the home page still listens so that a platform which does can feed it.
class ShareInService : public QObject {
    Q_OBJECT
  public:
    static ShareInService& i();

    // Hands over what the platform holds for the application; here there is nothing, so it
    // returns at once.
    void drain();

  Q_SIGNALS:
    // One list of paths shared in together.
    void received(const QStringList& paths);
};

inline ShareInService& shareInService() {
    return ShareInService::i();
}

} // namespace zelvora
