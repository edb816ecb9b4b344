/*
 * Kills a process while a Markdown file is imported as a new writing, then looks at what the
 * writings folder holds. Verify accepts an empty folder or the one finished file, and reads that
 * file back to compare its text with the source.
 */
#include "support/kill_harness.h"
#include "services/writing/my_writings_service.h"
#include "services/writing/writing_transfer_service.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString importSource() {
    return QDir(home()).filePath(QStringLiteral("Notes.md"));
}

// Comes to 340,016 bytes in UTF-8, a 16-byte heading and 20000 lines of 17 bytes, so the import
// has a sizeable file to write.
QString importedText() {
    return QStringLiteral("# 가져온 글\n") + QStringLiteral("본문 body line\n").repeated(20000);
}

// A writing imported as new is there whole or not at all: never an empty or cut-off file.
TEST(KilledWrite, WritingImportAsNew) {
    Scenario s;
    s.name = QStringLiteral("writing-import");
    s.prepare = [] {
        startApp();
        QFile f(importSource());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(importedText().toUtf8());
        f.close();
        QDir().mkpath(MyWritingsService::root());
    };
    s.write = [] {
        startApp();
        const QString text = WritingTransferService::readImportText(importSource());
        WritingTransferService::createImported(MyWritingsService::root(), WritingTransferService::importTitle(QStringLiteral("Notes.md")), text);
        reportStep(QStringLiteral("imported"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        // Hidden files are listed too, so a leftover working file with a dot name would fail the
        // test as well as a wrongly named writing.
        const QStringList names = QDir(MyWritingsService::root()).entryList(QDir::Files | QDir::Hidden);
        if (o.completed || o.reported(QStringLiteral("imported"))) ASSERT_EQ(names, QStringList{QStringLiteral("Notes.qdelta")});
        else ASSERT_TRUE(names.isEmpty() || names == QStringList{QStringLiteral("Notes.qdelta")}) << names.join(QLatin1Char(',')).toStdString();
        if (names.isEmpty()) return;
        const auto ops = JsonText::parse(MyWritingsService::read(QDir(MyWritingsService::root()).filePath(names.first())));
        ASSERT_TRUE(ops.is_array());
        // The whole text must sit in a single insert operation; a shortened text would fail the
        // comparison below.
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(JsonText::field(ops[0], "insert"), importedText());
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
