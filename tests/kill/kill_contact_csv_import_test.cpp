/*
 * Checks what a workspace holds after a CSV import of four batches is killed part way. Preparation
 * makes a workspace with one contact and writes the CSV, the write step imports that file, and the
 * check counts rows in the contacts table. The steps meet through the workspace title and the file
 * path, which must be the same in all of them. Row names carry zero-padded numbers in file order,
 * so SQL counts and text comparisons are enough to tell which rows survived.
 */
#include "support/kill_harness.h"

#include "db/database.h"
#include "models/app_database.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_file_import.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// A whole multiple of the batch size, so a full import also passes the remainder check, and more
// than one batch, so a kill can fall between two.
constexpr int kCsvRows = 4 * ContactFileImport::kBatch;

QString contactCsvFile() {
    return QDir(home()).filePath(QStringLiteral("people.csv"));
}

// A large contacts CSV stored in batches: a kill keeps whole batches from the file's start and
// nothing of the batch it cut, and the marker stays.
TEST(KilledWrite, ContactCsvImport) {
    Scenario s;
    s.name = QStringLiteral("contact-csv-import");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("contacts"));
        Contact marker;
        marker.displayName = QStringLiteral("Marker");
        ContactRepository::instance().insertContact(marker);
        QFile f(contactCsvFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Name,Email\n");
        // Both %1 places get the same number. Five digits with leading zeros make text order match
        // number order: "Person 00007" sorts before "Person 00010", which the check's display_name
        // < ? relies on.
        for (int i = 0; i < kCsvRows; ++i) f.write(QStringLiteral("Person %1,p%1@example.org\n").arg(i, 5, 10, QLatin1Char('0')).toUtf8());
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("contacts"));
        ContactImportControl control;
        const ContactStoreOutcome outcome = ContactFileImport::importCsv(database().sql(), contactCsvFile(), control);
        ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
        ASSERT_EQ(outcome.stored, kCsvRows);
        reportStep(QStringLiteral("stored"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("contacts"));
        Database& db = database().sql();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE display_name = 'Marker'")).toInt(), 1);
        const int imported = db.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE display_name LIKE 'Person %'")).toInt();
        // Zero rows pass as well: a kill before the first batch is stored leaves a remainder of 0.
        EXPECT_EQ(imported % ContactFileImport::kBatch, 0) << imported << " rows: a batch was cut";
        // Numbering starts at 0, so the first N rows are those below "Person N". With 200 rows
        // kept, a gap at 150 made up by row 200 would count 199 here.
        const int first = db.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE display_name LIKE 'Person %' AND display_name < ?"),
                                    {QStringLiteral("Person %1").arg(imported, 5, 10, QLatin1Char('0'))}).toInt();
        EXPECT_EQ(first, imported) << "the rows kept are the file's first";
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE emails_json NOT LIKE '%@example.org%' AND display_name <> 'Marker'")).toInt(), 0);
        if (o.completed || o.reported(QStringLiteral("stored"))) { EXPECT_EQ(imported, kCsvRows); }
        ContactRepository::instance().reload();
        EXPECT_EQ(ContactRepository::instance().contacts().size(), imported + 1);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
