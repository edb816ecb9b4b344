/*
 * Records four quotations one by one after a marker row and checks the quote_master table once the
 * run has ended or been killed. Each row is reported after recordLive returns, and verify compares
 * the reported numbers with the rows found by exact source and Korean text.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "services/research/cards/quote_xref_service.h"
#include "services/workspace/database_workspace_service.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString quoteOf(int i) {
    return QStringLiteral("the finished quotation number %1").arg(i);
}

// The where text goes into the statement as it is, with values bound through params; an empty one
// counts the whole table.
qint64 quoteRows(const QString& where, const QVariantList& params = {}) {
    return database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM quote_master ") + where, params).toLongLong();
}

// A translation remembers each finished quotation it masked: a row reported done stays whole,
// the next one is there or not, and the workspace's other rows are untouched.
TEST(KilledWrite, QuotationRecord) {
    Scenario s;
    s.name = QStringLiteral("quote_record");
    s.prepare = [] {
        startApp();
        auto& ws = DatabaseWorkspaceService::instance();
        const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("quotes"));
        QDir().mkpath(folder);
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("quotes"), folder, false).id());
        QuoteXrefService::instance().recordLive(QStringLiteral("the marker quotation, kept"), QStringLiteral("표지 인용"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("quotes"));
        for (int i = 1; i <= 4; ++i) {
            QuoteXrefService::instance().recordLive(quoteOf(i), QStringLiteral("인용 %1").arg(i));
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("quotes"));
        EXPECT_EQ(quoteRows(QStringLiteral("WHERE src = ? AND ko = ?"),
                            {QStringLiteral("the marker quotation, kept"), QStringLiteral("표지 인용")}),
                  1);
        int done = 0;
        for (int i = 1; i <= 4; ++i)
            if (o.reported(QString::number(i))) done = i;
        // Ends as the highest number whose pair is stored exactly once; gaps are left to the total
        // below. With rows 1 and 3 alone it is 3, so 4 rows with the marker are expected and 3
        // found.
        int written = 0;
        for (int i = 1; i <= 4; ++i)
            if (quoteRows(QStringLiteral("WHERE src = ? AND ko = ?"), {quoteOf(i), QStringLiteral("인용 %1").arg(i)}) == 1)
                written = i;
        EXPECT_EQ(quoteRows(QString()), 1 + written) << "rows are written in order, none half-made";
        // After a report of 2, written may be 2 or 3.
        EXPECT_GE(written, done);
        EXPECT_LE(written, done + 1);
        if (o.completed) {
            EXPECT_EQ(written, 4);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
