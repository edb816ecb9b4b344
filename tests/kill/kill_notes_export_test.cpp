/*
 * Exports one note to the same PDF path twice and cuts off the second export. verify first looks
 * at the raw bytes for the start and end of a PDF, then at the extracted text for the marker that
 * names the export it came from. The helpers give an empty string on failure, which matches
 * neither the target path nor a marker.
 */
#include "support/kill_harness.h"
#include "platform/standard_folders.h"
#include "services/export/notes_export_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString notesExportTarget() {
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("Exports/notes.pdf"));
}

QString notesExportWrite(const QString& marker) {
    const QList<NoteExportEntry> entries = {{marker, QStringLiteral("\uBCF8\uBB38 body of the note. ").repeated(400)}};
    const std::optional<QString> written = awaitTask(
        notesExportService().exportNotes(entries, NoteExportFormat::pdf, QStringLiteral("Notes"), notesExportTarget()), 120000);
    // This helper returns a value, so it can't use ASSERT itself; an export without a file becomes
    // an empty path, and the ASSERT_EQ in the caller stops before the step is reported.
    return written.value_or(QString());
}

QString notesExportText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(60000)) return {};
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// The older export or the new one, each whole; never a cut-off file.
TEST(KilledWrite, NotesExport) {
    Scenario s;
    s.name = QStringLiteral("notes-export");
    s.prepare = [] {
        startApp();
        ASSERT_EQ(notesExportWrite(QStringLiteral("OlderMarker")), notesExportTarget());
    };
    s.write = [] {
        startApp();
        ASSERT_EQ(notesExportWrite(QStringLiteral("NewerMarker")), notesExportTarget());
        reportStep(QStringLiteral("exported"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        QFile f(notesExportTarget());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // trimmed() drops a line end after %%EOF; a file cut short would lack that last mark.
        EXPECT_TRUE(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"));
        const QString text = notesExportText(notesExportTarget());
        EXPECT_TRUE(text.contains(QStringLiteral("OlderMarker")) || text.contains(QStringLiteral("NewerMarker"))) << text.left(200).toStdString();
        if (o.completed) {
            EXPECT_TRUE(text.contains(QStringLiteral("NewerMarker")));
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
