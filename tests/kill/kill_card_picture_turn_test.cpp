/*
 * Turns a stored picture by a quarter under the kill harness and checks both the source and the
 * copy. `prepare` saves p.png in the workspace's research folder, `write` rotates it into a
 * separate rot_ file, and `verify` looks at whatever such files exist. All three phases find the
 * folder through the active workspace, so a workspace must be open before `turnFolder` is called.
 */
#include "support/kill_harness.h"
#include "services/research/board/card_pictures.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString turnFolder() {
    return DatabaseWorkspaceService::instance().activeWorkspace()->rootPath() + QStringLiteral("/research");
}

// Has pngcheck read the file, which covers chunk checksums as well as the header. A tool that
// cannot start, times out after 30 seconds or crashes also counts as a failed check.
bool turnPngWhole(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), path});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The old picture stays as it was; a turned copy is there whole or not at all.
TEST(KilledWrite, CardPictureQuarterTurn) {
    Scenario s;
    s.name = QStringLiteral("card-picture-turn");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("pics"));
        ASSERT_TRUE(QDir().mkpath(turnFolder()));
        // The sides differ on purpose: a quarter turn makes 1200x800 into 800x1200, so the size
        // alone tells a turned copy from the source.
        QImage img(1200, 800, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
        ASSERT_TRUE(img.save(turnFolder() + QStringLiteral("/p.png")));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("pics"));
        const std::optional<QString> out = awaitTask(rsRotateImage(QStringLiteral("p.png"), 1), 60000);
        ASSERT_TRUE(out);
        reportStep(QStringLiteral("turned"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("pics"));
        // An unreadable picture loads as a null image of size 0x0, so this also fails if the
        // source was damaged.
        EXPECT_EQ(QImage(turnFolder() + QStringLiteral("/p.png")).size(), QSize(1200, 800));
        const QStringList turned = QDir(turnFolder()).entryList({QStringLiteral("rot_*.png")}, QDir::Files);
        for (const QString& name : turned) {
            const QString path = turnFolder() + QLatin1Char('/') + name;
            EXPECT_TRUE(turnPngWhole(path)) << name.toStdString();
            EXPECT_EQ(QImage(path).size(), QSize(800, 1200)) << name.toStdString();
        }
        // No copy is a valid result of an early kill; one is required only when the write phase
        // completed.
        EXPECT_LE(turned.size(), 1);
        if (o.completed) {
            EXPECT_EQ(turned.size(), 1);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
