#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "services/settings/app_settings.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kSteps = 8;

QString rule(qsizetype chars, int step) { return QString(chars, QChar(u'a' + step)); }

// A keystroke in a strip stores its whole map; the store journals it, folds the journal into the
// file when it has outgrown it, at start and at quit; a value of more than half the file is
// written whole at once. A step reported done stays whatever step of a fold the kill hit.
Scenario journalAndFolds(const QString& name, qsizetype ruleChars) {
    Scenario s;
    s.name = name;
    s.hookedKills = 16;
    s.prepare = [] {
        startApp();
        auto& prefs = Preferences::instance();
        prefs.setString(QStringLiteral("killMarker"), QStringLiteral("kept"));
        prefs.setString(QStringLiteral("killGlossary"), QString(100000, QLatin1Char('g')));
        prefs.flush();
        // Left in the journal as a killed run leaves it: the write's start folds it.
        prefs.setString(QStringLiteral("killJournalled"), QStringLiteral("from the last run"));
        prefs.remove(QStringLiteral("killGlossary"));
        std::fflush(nullptr);
        std::_Exit(0);
    };
    s.write = [ruleChars] {
        startApp();
        auto& prefs = Preferences::instance();
        reportStep(QStringLiteral("started"));
        for (int i = 1; i <= kSteps; ++i) {
            prefs.setString(QStringLiteral("killRule"), rule(ruleChars, i));
            prefs.setInt(QStringLiteral("killStep"), i);
            reportStep(QString::number(i));
        }
        prefs.flush();
        reportStep(QStringLiteral("flushed"));
    };
    s.verify = [ruleChars](const Outcome& o) {
        startApp();
        auto& prefs = Preferences::instance();
        EXPECT_FALSE(prefs.keptAsidePath()) << "the file was damaged";
        EXPECT_EQ(prefs.getString(QStringLiteral("killMarker")), QStringLiteral("kept"));
        EXPECT_EQ(prefs.getString(QStringLiteral("killJournalled")), QStringLiteral("from the last run"));
        EXPECT_FALSE(prefs.contains(QStringLiteral("killGlossary")));
        int done = 0;
        for (int i = 1; i <= kSteps; ++i)
            if (o.reported(QString::number(i))) done = i;
        const int stored = int(prefs.getInt(QStringLiteral("killStep")).value_or(0));
        EXPECT_GE(stored, done);
        EXPECT_LE(stored, done + 1);
        if (o.completed) {
            EXPECT_EQ(stored, kSteps);
        }
        // A step stores its rule before its number: the next step's rule may be there too.
        const std::optional<QString> r = prefs.getString(QStringLiteral("killRule"));
        if (stored == 0) {
            EXPECT_TRUE(!r || *r == rule(ruleChars, 1));
        } else {
            ASSERT_TRUE(r);
            EXPECT_TRUE(*r == rule(ruleChars, stored) || (stored < kSteps && *r == rule(ruleChars, stored + 1)))
                << "rule of step " << int(r->isEmpty() ? 0 : r->at(0).unicode() - u'a') << " at step " << stored;
        }
    };
    return s;
}

// Four rules outgrow the journal's least bound: the journal is folded twice during the write.
TEST(KilledWrite, PreferencesJournalAndItsFolds) {
    run(journalAndFolds(QStringLiteral("prefs_journal"), JsonFilePreferences::minFoldBytes / 4 + 1000));
}

// Each rule is more than half the file: each is written whole, each step's number journalled after it.
TEST(KilledWrite, PreferencesValuesOfMoreThanHalfTheFile) {
    run(journalAndFolds(QStringLiteral("prefs_large_values"), JsonFilePreferences::minFoldBytes * 3 / 4));
}

} // namespace
} // namespace zelvora::test::kill
