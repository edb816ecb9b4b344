/*
 * Runs the built program as a separate process in a temporary HOME and checks that a staged
 * restore is applied, or refused, while it starts. Each test starts it once to create its folders,
 * puts a staged restore into the documents folder, starts it again and reads the files, the
 * preferences and the log output. A last start shows that nothing is left to do. The test and the
 * program share only the disk, so whatever the test writes must be flushed and closed before the
 * next start.
 */
#include "platform/preferences.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/device_backup_zip.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The program itself, started in a HOME of its own until its first content is out.
int runProgramOnce(const QString& home, QString* output) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    // Makes the program end by itself once its first content is out; otherwise the wait below
    // would run to its limit.
    env.insert(QStringLiteral("ZELVORA_FIRST_CONTENT"), QStringLiteral("exit"));
    // These two variables take precedence over HOME. If they stayed set, the program would use the
    // tester's real folders and not the temporary ones.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    p.setProcessEnvironment(env);
    // Log lines are searched in the output, so both channels are read as one.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(buildDir() + QStringLiteral("/Zelvora"), {});
    // After two minutes the process is killed and -1 is returned, with *output left as it was. A
    // crash gives -2, as an exit code means something only after a normal exit. The tests expect
    // 0, so both count as failures.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// An unreadable file gives a marker text, so a comparison can tell it from an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(RestoreProgram, TheSecondStartFindsTheStagedBackupInPlace) {
    ASSERT_TRUE(QFile::exists(buildDir() + QStringLiteral("/Zelvora"))) << "build the Zelvora target first";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString docs = QDir(home.path()).filePath(QStringLiteral("Documents"));
    // Follows from the environment above: without XDG_DATA_HOME, application data goes to
    // .local/share under HOME.
    const QString prefsPath = QDir(home.path()).filePath(QStringLiteral(".local/share/com.Vantrel/Zelvora/shared_preferences.json"));
    QString output;
    ASSERT_EQ(runProgramOnce(home.path(), &output), 0) << output.toStdString();
    {
        // The block ends this object before the program starts, and flush() puts the values on
        // disk, where the program will read them.
        JsonFilePreferences prefs(prefsPath);
        prefs.setString(QStringLiteral("sync_device_id"), QStringLiteral("this-device"));
        prefs.setString(QStringLiteral("e2e_marker"), QStringLiteral("before"));
        prefs.flush();
    }

    const QString archive = QDir(home.path()).filePath(QStringLiteral("picked.qrvbak"));
    {
        ZipWriter zip(archive);
        const QDateTime now = QDateTime::currentDateTime();
        zip.addBytes(QStringLiteral("manifest.json"), R"({"kind":"qrv-mobile-backup","v":1,"docs":"/old/Docs","files":2})", 1, now);
        // One key for each rule: the marker is replaced, the device id is kept,
        // /old/Docs/Elsewhere turns into Elsewhere in the new documents folder, and n arrives as
        // the whole number 7.
        zip.addBytes(QStringLiteral("prefs.json"),
                     R"({"e2e_marker":"restored","sync_device_id":"theirs","backup_dir_custom":"/old/Docs/Elsewhere","n":7})", 1, now);
        // The data/ part is dropped and the rest is relative to the documents folder, so this
        // lands in Documents/Documents/note.txt under the temporary HOME.
        zip.addBytes(QStringLiteral("data/Documents/note.txt"), "from the backup", 1, now);
        zip.addBytes(QStringLiteral("data/Morwen_Desktop/extra.txt"), "extra", 1, now);
        // A zip's directory is written at its end, so the archive has to be closed before it is
        // extracted.
        zip.close();
    }
    const DeviceBackupTexts texts = DeviceBackupService::texts();
    // Extracts straight into the folder that the next start looks in, without a running service.
    ASSERT_EQ(DeviceBackupService::_extract(archive, QDir(docs).filePath(QStringLiteral("_restore_pending")), texts),
              QStringLiteral("ok"));

    ASSERT_EQ(runProgramOnce(home.path(), &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[RST] apply: done"))) << output.toStdString();
    EXPECT_EQ(readAll(QDir(docs).filePath(QStringLiteral("Documents/note.txt"))), QByteArray("from the backup"));
    EXPECT_EQ(readAll(QDir(docs).filePath(QStringLiteral("Morwen_Desktop/extra.txt"))), QByteArray("extra"));
    // Not part of the archive, so a start of the program wrote it. Restoring extra.txt into the
    // same folder must not cost it.
    EXPECT_TRUE(QFileInfo::exists(QDir(docs).filePath(QStringLiteral("Morwen_Desktop/workspace.json"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(docs).filePath(QStringLiteral("_restore_pending"))));
    // Opened only after the program has ended, so it loads what that run left on disk.
    JsonFilePreferences prefs(prefsPath);
    EXPECT_EQ(prefs.getString(QStringLiteral("e2e_marker")), QStringLiteral("restored"));
    EXPECT_EQ(prefs.getString(QStringLiteral("sync_device_id")), QStringLiteral("this-device"));
    EXPECT_EQ(prefs.getString(QStringLiteral("backup_dir_custom")), QDir(docs).filePath(QStringLiteral("Elsewhere")));
    EXPECT_EQ(prefs.getInt(QStringLiteral("n")), 7);

    // A third start has nothing left to apply.
    ASSERT_EQ(runProgramOnce(home.path(), &output), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[RST] apply"))) << output.toStdString();
}

TEST(RestoreProgram, ARefusedRestoreIsToldAtTheNextStartAndNotTriedAgain) {
    ASSERT_TRUE(QFile::exists(buildDir() + QStringLiteral("/Zelvora"))) << "build the Zelvora target first";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString docs = QDir(home.path()).filePath(QStringLiteral("Documents"));
    QString output;
    ASSERT_EQ(runProgramOnce(home.path(), &output), 0) << output.toStdString();
    // Staged by a program that did not look at the version: this one refuses it at the start.
    const QString pending = QDir(docs).filePath(QStringLiteral("_restore_pending"));
    QDir().mkpath(QDir(pending).filePath(QStringLiteral("data/Documents")));
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this lambda: it is
    // recorded, but the test goes on. The QFile is closed on return, so the bytes are on disk
    // before the program starts.
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QDir(pending).filePath(QStringLiteral("manifest.json")), R"({"kind":"qrv-mobile-backup","v":99})");
    put(QDir(pending).filePath(QStringLiteral("prefs.json")), R"({"e2e_marker":"restored"})");
    put(QDir(pending).filePath(QStringLiteral("data/Documents/note.txt")), "from the backup");
    // Needed for a refusal: without READY the folder would be dropped as unfinished and its
    // manifest would not matter.
    put(QDir(pending).filePath(QStringLiteral("READY")), "2026-03-05T14:07:09.250000");

    // A refused restore does not stop the program; it still starts and ends with 0.
    ASSERT_EQ(runProgramOnce(home.path(), &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[RST] apply: manifest refused"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[NOTICE] key=restore-refused"))) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(docs).filePath(QStringLiteral("Documents/note.txt"))));
    EXPECT_FALSE(QFileInfo::exists(pending));
    // The staged tree is kept whole under _restore_refused, with the same layout as before.
    EXPECT_EQ(readAll(QDir(docs).filePath(QStringLiteral("_restore_refused/data/Documents/note.txt"))), QByteArray("from the backup"));

    ASSERT_EQ(runProgramOnce(home.path(), &output), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[RST] apply"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("restore-refused"))) << output.toStdString();
}

} // namespace
} // namespace zelvora::test
