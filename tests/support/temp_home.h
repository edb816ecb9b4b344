#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zelvora::test {

// A private HOME for one test process: standard folders, preferences and documents live in it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return _dir.path(); }
    QString documents() const;
    static TempHome* current();

private:
    QTemporaryDir _dir;
    QByteArray _oldHome;
    TempHome* _outer = nullptr;
};

// Path of a file under the source tree's tests/fixtures folder.
QString fixturePath(const QString& relative);
// Folder where tests save pictures for a look (build/test-shots).
QString screenshotFolder();

} // namespace zelvora::test
