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

// The build folder and the source tree, from ZELVORA_BUILD_DIR and ZELVORA_SOURCE_DIR (set by
// CTest) or else from where the test program sits (build/tests/, build/bench/).
QString buildDir();
QString sourceDir();
// Path of a file under the source tree's tests/fixtures folder.
QString fixturePath(const QString& relative);
// Folder where tests save pictures for a look (build/test-shots).
QString screenshotFolder();

} // namespace zelvora::test
