#pragma once

#include "support/temp_home.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace zelvora::test {

// Writes the research database of a fixture's SQL (a path under the source folder) to path, with
// the sqlite3 program, as a research file from outside would come.
inline void writeResearchSql(const QString& sqlFile, const QString& path) {
    QFile sql(sourceDir() + u'/' + sqlFile);
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(p.waitForStarted()) << "sqlite3 is needed";
    p.write(sql.readAll());
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

inline void writeCardsDb(const QString& path) {
    writeResearchSql(QStringLiteral("tests/research/cards/fixtures/cards.sql"), path);
}

} // namespace zelvora::test
