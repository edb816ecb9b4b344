#pragma once

// What the map benchmarks share: curl's own time for a list of transfers and the wait for a map
// to fill.
#include "ui/common/map/tile_map_view.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace zelvora::bench {

// curl's time_total of the transfers, one after another in one process, summed, so that its
// process start is not counted; -1 when curl fails.
inline double curlTransferSeconds(const QStringList& urls) {
    QStringList args{QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("%{time_total}\\n")};
    for (const QString& url : urls) args << QStringLiteral("-o") << QStringLiteral("/dev/null") << url;
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    // A stand-in server may answer on this thread: wait with the event loop running.
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (curl.state() != QProcess::NotRunning) loop.exec();
    if (curl.state() != QProcess::NotRunning || curl.exitCode() != 0) return -1;
    double total = 0;
    for (const QByteArray& line : curl.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) total += line.toDouble();
    return total;
}

// Woken by each tile, not by a polling step; false when the map did not settle in 20 s.
inline bool waitMapSettled(TileMapView& map) {
    QEventLoop loop;
    QObject::connect(&map, &TileMapView::tileDone, &loop, [&] {
        if (map.settled()) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QCoreApplication::sendPostedEvents();
    if (!map.settled()) loop.exec();
    return map.settled();
}

} // namespace zelvora::bench
