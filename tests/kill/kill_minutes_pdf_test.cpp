/*
 * Prints the same minutes PDF twice to one path, with a different marker word in the body, and
 * cuts off the second print. The marker that pdftotext finds afterwards tells which print is on
 * disk, so prepare has to finish the older one first.
 */
#include "support/kill_harness.h"
#include "platform/standard_folders.h"
#include "services/agenda/minutes_pdf.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString minutesPdfTarget() {
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("Exports/Kill_KO.pdf"));
}

void minutesPdfWrite(const QString& marker) {
    const QString body = (marker + QStringLiteral(" 회의 내용 line\n")).repeated(400);
    const QString path = awaitTask(buildMinutesPdf({}, body, QStringLiteral("7"), QStringLiteral("Kill"), {}, {}, QStringLiteral("ko")), 120000);
    ASSERT_EQ(path, minutesPdfTarget());
}

QString minutesPdfText() {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {minutesPdfTarget(), QStringLiteral("-")});
    // A missing tool, a timeout or a failed exit gives a text with neither marker, which the check
    // in verify counts as a failure.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QStringLiteral("(unreadable)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The earlier print or the new one, each whole and readable; never a cut-off PDF.
TEST(KilledWrite, MinutesPdf) {
    Scenario s;
    s.name = QStringLiteral("minutes-pdf");
    s.prepare = [] {
        startApp();
        minutesPdfWrite(QStringLiteral("OlderMarker"));
    };
    s.write = [] {
        startApp();
        minutesPdfWrite(QStringLiteral("NewerMarker"));
        reportStep(QStringLiteral("printed"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        const QString text = minutesPdfText();
        const bool older = text.contains(QStringLiteral("OlderMarker")), newer = text.contains(QStringLiteral("NewerMarker"));
        // Just one marker may be there: none gives false != false and both give true != true, so
        // either case fails.
        EXPECT_TRUE(older != newer) << text.left(200).toStdString();
        if (o.completed) {
            EXPECT_TRUE(newer);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
