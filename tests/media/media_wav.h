/*
 * Writes a PCM WAV file for tests by streaming a 44-byte header and then the samples through one
 * little-endian QDataStream.
 */
#pragma once

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zelvora::test {

// A mono 16-bit WAV of a quiet tone; its folder is made when missing.
inline void writeMediaWav(const QString& path, double seconds) {
    const int rate = 8000;
    const quint32 samples = quint32(seconds * rate);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes, so one second (8000 samples) gives 36 + 16000 =
    // 16036.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    // Forty samples make one square-wave period, which is 200 Hz at this rate.
    for (quint32 i = 0; i < samples; ++i) out << qint16((i % 40) < 20 ? 800 : -800);
}

} // namespace zelvora::test
