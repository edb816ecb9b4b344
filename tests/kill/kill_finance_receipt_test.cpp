/*
 * Checks that a receipt attached to a finance entry is whole or absent after a kill, and that no
 * saved entry names a missing file. The write step stores a copy, reports it, saves an entry
 * holding the returned path and reports again. Before the first report the receipt may or may not
 * exist, after it the receipt must exist, and after the second the entry must exist too.
 */
#include "support/kill_harness.h"
#include "support/patterned_bytes.h"

#include "models/app_database.h"
#include "repositories/biz_repository.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString fbReceiptSource() {
    return QDir(home()).filePath(QStringLiteral("scan source.pdf"));
}

// 8 << 20 is 8 × 1,048,576 = 8,388,608 bytes. Preparation and check each call this, and the
// comparison relies on both getting the same bytes.
QByteArray fbReceiptBytes() { return patternedBytes(8 << 20, 0); }

// Attaching a receipt copies it into the receipts folder and then saves the entry naming it: a
// kill leaves either no receipt or a whole one, and an entry names only a whole receipt.
TEST(KilledWrite, FinanceReceiptCopy) {
    Scenario s;
    s.name = QStringLiteral("finance-receipt");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("finance-receipt"));
        BizRepository::instance().reload();
        database().sql().exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES ('kill_marker', 'kept')"));
        QFile f(fbReceiptSource());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fbReceiptBytes());
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("finance-receipt"));
        BizRepository& store = BizRepository::instance();
        store.reload();
        // The copy has to be finished before the entry is saved. In the other order a kill could
        // leave an entry whose receipt does not exist.
        const QString copy = awaitTask(store.storeReceipt(fbReceiptSource()), 60000);
        reportStep(QStringLiteral("stored"));
        FinanceEntry e;
        e.date = QStringLiteral("2026-05-01");
        e.kind = QStringLiteral("expense");
        e.category = QStringLiteral("huququllah");
        e.amount = 12;
        e.memo = QStringLiteral("with receipt");
        e.receipts = {copy};
        store.saveEntry(e);
        reportStep(QStringLiteral("saved"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("finance-receipt"));
        BizRepository& store = BizRepository::instance();
        store.reload();
        EXPECT_EQ(store.setting(QStringLiteral("kill_marker")), QStringLiteral("kept"));
        const QString folder = DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("receipts"));
        // Hidden and system entries are listed too, so a partial copy under such a name fails the
        // prefix or content check below.
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        const QByteArray whole = fbReceiptBytes();
        for (const QString& name : files) {
            EXPECT_TRUE(name.startsWith(QStringLiteral("rcpt_"))) << "a stray file: " << name.toStdString();
            QFile f(QDir(folder).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == whole) << "a receipt that is not whole: " << name.toStdString();
        }
        if (o.reported(QStringLiteral("stored"))) {
            EXPECT_EQ(files.size(), 1);
        }
        // Holds with or without a report: preparation stores no receipt and the write step stores
        // one.
        EXPECT_LE(files.size(), 1);
        // With no entry saved there is nothing to follow, which is right for a kill before the
        // save. A receipt without an entry is accepted; an entry without its receipt is not.
        for (const FinanceEntry& e : store.entries())
            for (const QString& r : e.receipts) EXPECT_TRUE(QFile::exists(r)) << r.toStdString();
        if (o.reported(QStringLiteral("saved"))) {
            ASSERT_EQ(store.entries().size(), 1);
            EXPECT_EQ(store.entries().first().receipts.size(), 1);
            // The entry names its receipt inside the workspace, wherever the workspace lies.
            ASSERT_EQ(files.size(), 1);
            // The table holds a relative path, so a file rcpt_1.pdf must appear as
            // ["receipts/rcpt_1.pdf"], while the paths in the repository's entries must exist on
            // disk as they stand.
            EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT receipts_json FROM finance_entries")).toString(),
                      QStringLiteral("[\"receipts/%1\"]").arg(files.first()));
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
