/*
 * Saves a chat export over an earlier one under the kill harness and reads the file back.
 * `prepare` and `write` use the same helper with different markers, and `verify` compares the file
 * with the full expected text for each marker. The save dialog is replaced by a fake that answers
 * with a fixed path, so both saves hit the same file.
 */
#include "support/kill_harness.h"
#include "platform/standard_folders.h"
#include "services/chat/ai_chat_export_service.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString chatExportTarget() {
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("chat.md"));
}

// The marker stands at both ends, with 20000 lines of 17 UTF-8 bytes between them, about 340 kB.
// Old text running into new, or a missing tail, matches neither version.
QString chatExportContent(const QString& marker) {
    return QStringLiteral("# ") + marker + QLatin1Char('\n') + QStringLiteral("본문 body line\n").repeated(20000) + marker + QLatin1Char('\n');
}

void chatExportWrite(const QString& marker) {
    QDir().mkpath(QFileInfo(chatExportTarget()).absolutePath());
    // The answer must be in place before the save asks for a location.
    FakeFileDialogs::install().saveAnswer = chatExportTarget();
    const auto written = awaitTask(aiChatExportService().saveToUserChosenLocation(chatExportContent(marker), QStringLiteral("chat.md")));
    // An absent result becomes an empty string, which differs from the target and so fails the
    // assertion.
    ASSERT_EQ(written.value_or(QString()), chatExportTarget());
}

// The older export or the new one, each whole; never a cut-off file.
TEST(KilledWrite, ChatExport) {
    Scenario s;
    s.name = QStringLiteral("chat-export");
    s.prepare = [] {
        startApp();
        chatExportWrite(QStringLiteral("OlderMarker"));
    };
    s.write = [] {
        startApp();
        chatExportWrite(QStringLiteral("NewerMarker"));
        reportStep(QStringLiteral("exported"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        QFile f(chatExportTarget());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text == chatExportContent(QStringLiteral("OlderMarker")) || text == chatExportContent(QStringLiteral("NewerMarker")))
            << text.left(100).toStdString();
        // After a completed write the older text is no longer accepted.
        if (o.completed) {
            EXPECT_EQ(text, chatExportContent(QStringLiteral("NewerMarker")));
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
