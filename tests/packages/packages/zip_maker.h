#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <utility>

namespace zelvora::test {

using ZipEntries = QList<std::pair<QString, QByteArray>>;

// Runs a Python snippet with arguments; the test fails when Python fails.
inline void runPython(const QString& script, const QStringList& args = {}) {
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
    // No limit of its own: on a busy machine the suite's time-out is the one that counts.
    ASSERT_TRUE(p.waitForFinished(-1));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// An archive written by Python's zipfile with the names exactly as given (no cleaning), in order.
inline void writeZip(const QString& path, const ZipEntries& entries, bool deflate = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonArray list;
    for (const auto& [name, bytes] : entries)
        list.append(QJsonObject{{QStringLiteral("n"), name}, {QStringLiteral("b"), QString::fromLatin1(bytes.toBase64())}});
    QTemporaryFile listing;
    ASSERT_TRUE(listing.open());
    listing.write(QJsonDocument(list).toJson());
    listing.flush();
    runPython(QStringLiteral(R"(
import base64, json, sys, zipfile
entries = json.load(open(sys.argv[1]))
method = zipfile.ZIP_DEFLATED if sys.argv[3] == "1" else zipfile.ZIP_STORED
with zipfile.ZipFile(sys.argv[2], "w") as z:
    for e in entries:
        info = zipfile.ZipInfo(e["n"], date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = method
        z.writestr(info, base64.b64decode(e["b"]))
)"),
              {listing.fileName(), path, deflate ? QStringLiteral("1") : QStringLiteral("0")});
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A book package manifest: two chapters (the second a child of the first), three paragraphs
// (one without a chapter), a history row, a key word, a user translation and a bookmark.
inline QByteArray sampleManifest(const QString& code, const QString& titleKo, const QString& extraJson = {}) {
    QString m = QStringLiteral(R"({"format":1,"app":"Zelvora","origin":"desktop",
 "book":{"code":"%1","titleEn":"Sample","titleKo":"%2","collection":"solvard","author":"A","year":"1999",
         "description":null,"displaySettings":null,"orderIndex":3},
 "chapters":[{"id":10,"code":"c1","titleEn":"One","titleKo":"하나","parentId":null,"level":0,"orderIndex":0},
             {"id":"11","code":"c2","titleEn":"Two","titleKo":"둘","parentId":10,"level":1,"orderIndex":1},
             {"id":12,"code":"c3","titleEn":"Orphan","titleKo":"고아","parentId":99,"level":0,"orderIndex":2}],
 "paragraphs":[{"id":100,"chapterId":10,"number":"1","bodyEn":"First","bodyKo":"\u2800\u2800첫째","orderIndex":0,"updatedAt":"2025-02-03T04:05:06"},
               {"id":"101","chapterId":11,"number":"2","bodyEn":"Second","bodyKo":"둘째","orderIndex":1},
               {"id":102,"chapterId":77,"number":null,"bodyEn":"Loose","bodyKo":"","orderIndex":2}],
 "histories":[{"id":5,"paragraphId":100,"fieldName":"bodyKo","oldValue":"a","newValue":"b","note":null,"changedAt":"2025-01-01T00:00:00"},
              {"id":6,"paragraphId":555,"fieldName":"bodyKo","oldValue":"x","newValue":"y"}],
 "keywords":[{"paragraphId":101,"word":"빛","meaning":"light","orderIndex":0},{"paragraphId":999,"word":"없음"}],
 "extras":{"userNote":{"100":"내 번역","999":"dropped"},"bookmarks":{"101":"표시"}}%3})")
                    .arg(code, titleKo, extraJson);
    return m.toUtf8();
}

} // namespace zelvora::test
