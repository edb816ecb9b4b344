#pragma once

#include <QDateTime>
#include <QString>

namespace zelvora {

// A device of the own group seen on the local network.
struct SyncPeer {
    QString deviceId;
    QString name;
    QString platform;
    QString host;
    int port = 0;
};

// One line of the exchange log.
struct SyncLogEntry {
    QDateTime time;
    QString peer;
    QString via; // "wifi" or "cloud"
    QString status;
    int pulled = 0;
    int pushed = 0;
    int files = 0;
    QString note;
};

} // namespace zelvora
