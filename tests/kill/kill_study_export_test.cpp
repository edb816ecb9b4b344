/*
 * Kills the export of a study document whose title collides with a file the user already has in
 * the export folder. The prepare step writes the user's "Dawn.json", the write step exports "Dawn"
 * to out.rtf through a faked save dialog, and verify compares what is on disk with a freshly built
 * copy of the same document.
 */
#include "support/kill_harness.h"
#include "platform/standard_folders.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "ui/study/study_export.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString studyExportFolder() {
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("exports"));
}

// Gives the same document on every call, so verify can rebuild the expected content without
// anything handed over from the write step. The numbers start at 1 and the texts at 0: the first
// paragraph is "1" with "verse 0 of the text".
QJsonObject studyExportDoc() {
    QJsonArray paras;
    for (int i = 0; i < 3000; ++i)
        paras.append(QJsonObject{{"num", QString::number(i + 1)}, {"en", QStringLiteral("verse %1 of the text").arg(i)},
                                 {"done", QStringLiteral("번역 %1").arg(i)}, {"term", ""}});
    return QJsonObject{{"title", "Dawn"}, {"paragraphs", paras}};
}

// The user's own "Dawn.json" (another JSON file) stays as it was; the copy beside the export is whole or absent.
TEST(KilledWrite, StudyScriptureExport) {
    Scenario s;
    s.name = QStringLiteral("study-export");
    s.prepare = [] {
        startApp();
        QDir().mkpath(studyExportFolder());
        QFile f(QDir(studyExportFolder()).filePath("Dawn.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"mine\": true}");
    };
    s.write = [] {
        startApp();
        FakeFileDialogs::install().saveAnswer = QDir(studyExportFolder()).filePath("out.rtf");
        const QJsonObject doc = studyExportDoc();
        studyexport::Options options = studyexport::defaultOptions(studyexport::columnList(doc));
        options.format = NoteExportFormat::rtf;
        (void)awaitTask(studyexport::exportDocument(doc, QStringLiteral("Dawn"), options), 120000);
        reportStep(QStringLiteral("exported"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        QFile mine(QDir(studyExportFolder()).filePath("Dawn.json"));
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        EXPECT_EQ(mine.readAll(), "{\"mine\": true}");
        QFile copy(QDir(studyExportFolder()).filePath("Dawn (2).json"));
        // A missing copy is fine after a kill. One that exists must equal the whole document; a
        // file cut short would not parse, would give an empty object and so fail here.
        if (copy.exists()) {
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(QJsonDocument::fromJson(copy.readAll()).object(), studyExportDoc());
        }
        if (o.completed) {
            EXPECT_TRUE(copy.exists());
            EXPECT_TRUE(QFileInfo::exists(QDir(studyExportFolder()).filePath("out.rtf")));
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
