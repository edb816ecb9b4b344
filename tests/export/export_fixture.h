/*
 * Gives the export tests a base class with a temporary folder and a fake file dialog for each
 * test, along with helpers to read and write files and to run outside tools. The plugin registry
 * and the font source are shared by the process, so both are reset after each test.
 */
#pragma once

#include "platform/font_asset.h"
#include "platform/plugin_registry.h"
#include "services/export/notes_export_service.h"
#include "services/settings/l10n_service.h"
#include "support/fake_file_dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {

// What an outside tool said.
struct ToolRun {
    // Stays -1 when the tool didn't start, crashed or ran out of time.
    int exitCode = -1;
    QString out;
    QString err;
};

// The limit holds for the start and for the run separately, so a call can take up to twice ms.
inline ToolRun runTool(const QString& program, const QStringList& args, int ms = 60000) {
    ToolRun r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(ms)) {
        r.err = QStringLiteral("%1 did not start").arg(program);
        return r;
    }
    // With its input closed, a tool that reads from it meets the end at once and doesn't wait.
    p.closeWriteChannel();
    if (!p.waitForFinished(ms)) {
        p.kill();
        // Lets the killed process end before its QProcess is destroyed.
        p.waitForFinished();
        r.err = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline QString repeated(const QString& s, int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

inline QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Makes missing parent folders first; a partial write counts as failure.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(bytes) == bytes.size();
}

// A fresh fake dialog and a private folder for each test; English texts.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        dialogs = &FakeFileDialogs::install();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        setFontFileSourceForTests(nullptr);
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    FakeFileDialogs* dialogs = nullptr;
};

} // namespace zelvora::test
