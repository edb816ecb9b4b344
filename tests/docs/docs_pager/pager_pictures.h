#pragma once

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>
#include <sys/stat.h>

namespace zelvora::test {

// Pictures of every kind the pager meets, written into one folder.
class PagerPictures {
  public:
    explicit PagerPictures(QString folder) : _dir(std::move(folder)) {}

    QString path(const QString& name) const { return _dir.filePath(name); }

    // A landscape with a sun, so that zoom and position can be seen in a shot.
    static QImage scene(int w, int h, QColor sky) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(sky);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xF2, 0xC1, 0x4E));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(w * 7 / 10, h / 4), h / 6, h / 6);
        p.setBrush(QColor(0x2E, 0x5A, 0x3C));
        p.drawPolygon(QPolygon({QPoint(0, h), QPoint(w * 4 / 10, h * 4 / 10), QPoint(w * 9 / 10, h)}));
        return image;
    }

    QString qtPicture(const QString& name, int w, int h, QColor sky = QColor(0x3A, 0x6E, 0x8F)) const {
        return scene(w, h, sky).save(path(name)) ? path(name) : QString();
    }

    // Through ffmpeg's own encoder, as pictures from other programs come.
    QString ffmpegPicture(const QString& name) const {
        QProcess ffmpeg;
        ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                     {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=320x240"),
                      QStringLiteral("-frames:v"), QStringLiteral("1"), path(name)});
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 ? path(name) : QString();
    }

    QString bytes(const QString& name, const QByteArray& data) const {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(data);
        return path(name);
    }

    // The first bytes of a real JPEG and nothing after them.
    QString brokenJpeg(const QString& name) const {
        QByteArray whole;
        {
            QImage small = scene(64, 48, Qt::darkCyan);
            QFile tmp(path(QStringLiteral(".whole.jpg")));
            small.save(tmp.fileName(), "JPG");
            tmp.open(QIODevice::ReadOnly);
            whole = tmp.readAll();
            tmp.close();
            tmp.remove();
        }
        return bytes(name, whole.left(20) + QByteArray(40, '\x55'));
    }

    // A PNG whose header claims 20,000 by 20,000 pixels of colour, with no picture data behind it.
    QString hugeHeaderPng(const QString& name) const {
        QByteArray ihdr;
        ihdr.append("IHDR", 4);
        ihdr.append(be32(20000)).append(be32(20000));
        ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png.append(be32(13)).append(ihdr).append(be32(crc32(ihdr)));
        QByteArray iend("IEND", 4);
        png.append(be32(0)).append(iend).append(be32(crc32(iend)));
        return bytes(name, png);
    }

    // A real JPEG whose frame header is made to claim 20,000 by 20,000 pixels.
    QString hugeHeaderJpeg(const QString& name) const {
        QByteArray data;
        {
            QFile tmp(path(QStringLiteral(".real.jpg")));
            scene(320, 240, Qt::darkCyan).save(tmp.fileName(), "JPG");
            tmp.open(QIODevice::ReadOnly);
            data = tmp.readAll();
            tmp.close();
            tmp.remove();
        }
        const qsizetype sof = data.indexOf(QByteArray("\xFF\xC0", 2));
        if (sof < 0) return {};
        // Marker, length, precision, then height and width.
        qToBigEndian(quint16(20000), data.data() + sof + 5);
        qToBigEndian(quint16(20000), data.data() + sof + 7);
        return bytes(name, data);
    }

    // An HEIC container header: a format no decoder of this machine reads.
    QString heic(const QString& name) const {
        QByteArray box;
        box.append(be32(24)).append("ftypheic", 8).append(be32(0)).append("mif1heic", 8);
        return bytes(name, box + QByteArray(200, '\0'));
    }

    QString fifo(const QString& name) const {
        return ::mkfifo(QFile::encodeName(path(name)).constData(), 0600) == 0 ? path(name) : QString();
    }

  private:
    static QByteArray be32(quint32 v) {
        QByteArray out(4, '\0');
        qToBigEndian(v, out.data());
        return out;
    }
    static quint32 crc32(const QByteArray& data) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : data) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    QDir _dir;
};

} // namespace zelvora::test
