/*
 * Creates a research database from a template file and checks that a kill leaves either no file
 * under the final name or a complete one. Verify uses the template's own schema as the reference,
 * so it first checks that the template is intact. If the file is missing, it is created again
 * under the same name and then held to the same checks as one that survived.
 */
#include "support/kill_harness.h"

#include "research/research_db_panel/panel_fixture.h"
#include "services/research/hub/research_db_create.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString templatePath() {
    return home() + QStringLiteral("/picked/world.qrvr");
}

QString madePath() {
    return home() + QStringLiteral("/made/QRV_New.qrvr");
}

RdbNewFields newFields() {
    return {QStringLiteral("새 DB"), QStringLiteral("New"), QStringLiteral("qrvr"), QStringLiteral("custom"),
            QStringLiteral("me"), {}, {}};
}

// A new research database is there whole, with the template's schema, or not there at all.
TEST(KilledWrite, ResearchDatabaseCreate) {
    Scenario s;
    s.name = QStringLiteral("research_create");
    s.prepare = [] {
        startApp();
        rdbpanel::sqliteFile(templatePath(), QStringLiteral("template.sql"));
        // Makes the target folder and not the file, because verify reads the file's existence as
        // the sign of a finished create.
        QDir().mkpath(QFileInfo(madePath()).absolutePath());
    };
    s.write = [] {
        startApp();
        const RdbCreateResult r =
            createResearchDb(templatePath(), QStringLiteral("qrv-world-history"), madePath(), newFields(), RdbMoment::now());
        ASSERT_EQ(r.outcome, RdbCreateResult::Outcome::created) << r.error.toStdString();
        reportStep(QStringLiteral("made"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        const QString templ = rdbpanel::schemaOf(templatePath());
        EXPECT_TRUE(templ.contains(QStringLiteral("CREATE VIEW rs_live")));
        // The template still holds its six events, so creating from it has not emptied or changed
        // that table.
        EXPECT_EQ(rdbpanel::scalarOf(templatePath(), QStringLiteral("SELECT count(*) FROM rs_event")), QStringLiteral("6"));
        // Either sign is enough: the kill may have come after the report but before the step
        // ended.
        const bool done = o.reported(QStringLiteral("made")) || o.completed;
        if (done) {
            EXPECT_TRUE(QFileInfo::exists(madePath()));
        }
        if (!QFileInfo::exists(madePath())) {
            // What a killed create left never blocks the name: making it again works and leaves no part.
            const RdbCreateResult again = createResearchDb(templatePath(), QStringLiteral("qrv-world-history"), madePath(),
                                                           newFields(), RdbMoment::now());
            EXPECT_EQ(again.outcome, RdbCreateResult::Outcome::created) << again.error.toStdString();
        }
        // Asked again because the branch above may just have made the file.
        if (QFileInfo::exists(madePath())) {
            EXPECT_EQ(rdbpanel::schemaOf(madePath()), templ);
            // The count is 2 when both keys have a row, so a database without its own details
            // fails even if its schema matches.
            EXPECT_EQ(rdbpanel::scalarOf(madePath(), QStringLiteral("SELECT count(*) FROM db_info WHERE k IN ('uuid', 'tracks')")),
                      QStringLiteral("2"));
            EXPECT_EQ(rdbpanel::scalarOf(madePath(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
