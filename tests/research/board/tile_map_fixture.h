#pragma once

#include "ui/common/map/tile_map_view.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace zelvora::test {

// The colour a drawn tile is filled with: its numbers, so a pixel tells which tile shows.
inline QColor tileColour(const TileKey& key) {
    return QColor(40 + key.x % 200, 40 + key.y % 200, 30 + key.z * 10);
}

inline QByteArray tileImageBytes(const QImage& image, const char* format = "png") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray drawnTile(const TileKey& key, int side = TileMapView::kTileSize, const char* format = "png") {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(tileColour(key));
    return tileImageBytes(image, format);
}

// Python's http.server on 127.0.0.1 over a folder of tiles the test draws, made long ago.
//
// It answers one connection at a time. The module's own command starts a thread for every
// connection under one interpreter lock: six requests at once took it twice as long as the same
// six one after another, so a map asking in parallel waited on the stand-in's lock, the more so
// on a busy machine, where a real tile server serves them side by side. A connection that sends
// nothing is dropped after a few seconds, so that it cannot hold the others.
class PyTileServer {
  public:
    PyTileServer() = default;
    ~PyTileServer() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }
    QString folder() const { return _dir.path(); }
    void put(const TileKey& key, const QByteArray& bytes) const {
        const QString dir = QStringLiteral("%1/%2/%3").arg(_dir.path()).arg(key.z).arg(key.x);
        QDir().mkpath(dir);
        QFile file(QStringLiteral("%1/%2.png").arg(dir).arg(key.y));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        // A tile server's tiles were made long before they are asked for. Drawn a moment ago,
        // their Last-Modified would keep a cached tile fresh for a tenth of that moment, and a
        // map opened again would ask the server again or not by how soon it opens.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-365), QFileDevice::FileModificationTime));
    }
    // Draws every tile of zoom z within `reach` of the given one.
    void drawAround(const TileKey& middle, int reach) const {
        const int n = 1 << middle.z;
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy) {
                const TileKey key{middle.z, ((middle.x + dx) % n + n) % n, middle.y + dy};
                if (key.y >= 0 && key.y < n) put(key, drawnTile(key));
            }
    }
    // Starts the server; the base address, or empty with the reason in the test's failure.
    QString start() {
        static const QString script = QStringLiteral(
            "import functools, http.server, sys\n"
            "class Tiles(http.server.SimpleHTTPRequestHandler):\n"
            "    timeout = 5\n"
            "    def log_message(self, *args):\n"
            "        pass\n"
            "class Server(http.server.HTTPServer):\n"
            "    request_queue_size = 128\n"
            "server = Server(('127.0.0.1', 0), functools.partial(Tiles, directory=sys.argv[1]))\n"
            "print('serving on port', server.server_address[1], flush=True)\n"
            "server.serve_forever()\n");
        _process.setProgram(QStringLiteral("python3"));
        _process.setArguments({QStringLiteral("-u"), QStringLiteral("-c"), script, _dir.path()});
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // A benchmark that ends without running destructors must not leave the server running.
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        _process.start();
        if (!_process.waitForStarted(15000)) return {};
        static const QRegularExpression portRe(QStringLiteral("port (\\d+)"));
        QByteArray seen;
        const bool up = QTest::qWaitFor(
            [&] {
                seen += _process.readAll();
                return portRe.match(QString::fromUtf8(seen)).hasMatch() || _process.state() == QProcess::NotRunning;
            },
            20000);
        const auto m = portRe.match(QString::fromUtf8(seen));
        if (!up || !m.hasMatch()) {
            ADD_FAILURE() << "http.server did not start: " << seen.toStdString();
            return {};
        }
        return QStringLiteral("http://127.0.0.1:") + m.captured(1);
    }

  private:
    QTemporaryDir _dir;
    QProcess _process;
};

// The published tile numbers as python3 computes them, one "z/x/y" per position.
inline QStringList pythonTileNumbers(const QList<std::pair<double, double>>& positions, int z) {
    QString script = QStringLiteral(
        "import math,sys\n"
        "z=%1\n"
        "for a in sys.argv[1:]:\n"
        "  lat,lon=map(float,a.split(','))\n"
        "  n=2**z\n"
        "  x=int((lon+180.0)/360.0*n)\n"
        "  r=math.radians(lat)\n"
        "  y=int((1.0-math.asinh(math.tan(r))/math.pi)/2.0*n)\n"
        "  print('%d/%d/%d'%(z,x,y))\n").arg(z);
    QStringList args{QStringLiteral("-c"), script};
    for (const auto& [lat, lng] : positions) args << QString::number(lat, 'g', 17) + QLatin1Char(',') + QString::number(lng, 'g', 17);
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    if (!python.waitForFinished(30000)) return {};
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace zelvora::test
