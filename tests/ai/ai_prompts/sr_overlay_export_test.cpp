/*
 * Checks the export of the sr_overlay table to a JSON file whose name carries the minute of the
 * export. Tests put rows into an in-memory database, export into a temporary folder with a fixed
 * time, and compare the returned path and the written text. Failures are expected as
 * std::runtime_error, with no file left behind when a row cannot be decoded.
 */
#include "models/app_database.h"
#include "services/research/grid/sr_overlay.h"
#include "services/research/grid/sr_overlay_export.h"
#include "util/json_text.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

class SrOverlayExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = AppDatabase::inMemory();
        SrOverlay::ensure(*db);
    }
    // The INSERT names no columns, so the eight values must follow the table's column order.
    // QVariant parameters let a test store NULL. The hash is built from the uid, and the last two
    // values are fixed run and undo data that the export must leave out.
    void put(const QVariant& uid, const QVariant& version, const QVariant& fields, const QVariant& model, const QString& at) {
        db->sql().exec(QStringLiteral("INSERT INTO sr_overlay VALUES (?,?,?,?,?,?,?,?)"),
                       {uid, version, fields, QStringLiteral("h-") + uid.toString(), model, at, QStringLiteral("run-1"),
                        QStringLiteral("{\"old\":1}")});
    }
    static QByteArray read(const QString& path) {
        // A file that cannot be opened reads as empty bytes, so a missing export fails the
        // comparison that follows.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::shared_ptr<AppDatabase> db;
    QTemporaryDir dir;
    // Month, day, hour and minute all have one digit, so missing zero padding would show in the
    // file name.
    const QDateTime when = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
};

TEST_F(SrOverlayExportTest, TheNameCarriesTheLocalMinuteWithLeadingZeros) {
    EXPECT_EQ(srOverlayFileName(when), QStringLiteral("sr_overlay_20260307_0905.json"));
    // Year 987 must be padded to four digits, 0987, to keep the date part eight characters long.
    EXPECT_EQ(srOverlayFileName(QDateTime(QDate(987, 12, 31), QTime(23, 59))), QStringLiteral("sr_overlay_09871231_2359.json"));
}

TEST_F(SrOverlayExportTest, RowsAreWrittenOldestFirstWithTheirFieldsDecodedAndWithoutUndoOrRun) {
    // The later row goes in first, so the expected order can only come from the "at" time and not
    // from the order of insertion.
    put(QStringLiteral("p-2"), QStringLiteral("v3"), QStringLiteral(R"({"kw_ko":"말씀","n":2})"), QStringLiteral("m2"),
        QStringLiteral("2026-01-02T00:00:00Z"));
    // A missing version and model come out as JSON null, while blank fields text becomes an empty
    // object.
    put(QStringLiteral("p-1"), QVariant(), QString(), QVariant(), QStringLiteral("2026-01-01T00:00:00Z"));
    const QString path = srOverlayExportTo(*db, dir.path(), when);
    EXPECT_EQ(path, QDir::toNativeSeparators(dir.filePath(QStringLiteral("sr_overlay_20260307_0905.json"))));
    const QByteArray bytes = read(path);
    // Compares the whole text, which fixes the key order, the one-space indent, Korean written as
    // plain UTF-8 and the lack of a final newline.
    EXPECT_EQ(QString::fromUtf8(bytes), QStringLiteral(
        "{\n \"format\": \"qrv_sr_overlay\",\n \"version\": 1,\n \"count\": 2,\n \"items\": [\n  {\n"
        "   \"para_uid\": \"p-1\",\n   \"db_version\": null,\n   \"fields\": {},\n   \"base_ko_hash\": \"h-p-1\",\n"
        "   \"model\": null,\n   \"at\": \"2026-01-01T00:00:00Z\"\n  },\n  {\n"
        "   \"para_uid\": \"p-2\",\n   \"db_version\": \"v3\",\n   \"fields\": {\n    \"kw_ko\": \"말씀\",\n    \"n\": 2\n   },\n"
        "   \"base_ko_hash\": \"h-p-2\",\n   \"model\": \"m2\",\n   \"at\": \"2026-01-02T00:00:00Z\"\n  }\n ]\n}"));
}

TEST_F(SrOverlayExportTest, AnEmptyOverlayWritesNoItemsAndASecondExportInTheSameMinuteReplacesTheFirst) {
    const QString first = srOverlayExportTo(*db, dir.path(), when);
    const Json empty = JsonText::parse(QString::fromUtf8(read(first)));
    EXPECT_EQ(empty["count"], 0);
    EXPECT_TRUE(empty["items"].is_array() && empty["items"].empty());
    put(QStringLiteral("p-9"), QStringLiteral("v1"), QStringLiteral("{}"), QStringLiteral("m"), QStringLiteral("2026-02-01T00:00:00Z"));
    // 09:05:00 plus 40 seconds is still 09:05, so the name is the same and the count of 1 shows
    // that the new content replaced the old.
    const QString second = srOverlayExportTo(*db, dir.path(), when.addSecs(40));
    EXPECT_EQ(second, first);
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(read(second)))["count"], 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("sr_overlay_20260307_0905.json")});
}

TEST_F(SrOverlayExportTest, FieldsThatDoNotDecodeOrAFolderThatCannotBeWrittenReachTheCaller) {
    put(QStringLiteral("p-bad"), QStringLiteral("v1"), QStringLiteral("{not json"), QStringLiteral("m"), QStringLiteral("2026-02-01T00:00:00Z"));
    EXPECT_THROW(srOverlayExportTo(*db, dir.path(), when), std::runtime_error);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "nothing half written";
    // Removes the undecodable row, so the next throw can only come from the folder.
    db->sql().exec(QStringLiteral("DELETE FROM sr_overlay"));
    // A plain file passed as the folder makes every path below it impossible to create, without
    // relying on permissions.
    QFile blocker(dir.filePath(QStringLiteral("plain_file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(srOverlayExportTo(*db, blocker.fileName(), when), std::runtime_error);
}

TEST_F(SrOverlayExportTest, TheTableIsMadeWhenMissing) {
    // The test does not call ensure() on this database; all() must return an empty list instead of
    // failing, and sqlite_master then shows that the table exists.
    auto fresh = AppDatabase::inMemory();
    EXPECT_TRUE(SrOverlay::all(*fresh).isEmpty());
    EXPECT_TRUE(fresh->sql().queryOne(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sr_overlay'")).has_value());
}

} // namespace
} // namespace zelvora::test
