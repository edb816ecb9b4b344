/*
 * Appends answers to the usage log in a process that gets killed, then checks that the lines on
 * disk are whole and that none reported done is lost. The lines read back are the header, the
 * marker from prepare, then the models in the order logged, so model-i stands at index 1 + i.
 */
#include "support/kill_harness.h"

#include "services/ai/usage/translation_usage_log.h"
#include "util/json_text.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QStringList usageLogLines() {
    QFile f(TranslationUsageLog::path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

void logAnswer(const QString& model) {
    TranslationUsageLog::log(model, JsonText::parse(QStringLiteral(R"({"input_tokens":10,"output_tokens":2})")),
                             QStringLiteral("end_turn"));
}

// Each answer is one appended line: a line reported done stays, the next one is whole or absent.
TEST(KilledWrite, TranslationUsageLog) {
    Scenario s;
    s.name = QStringLiteral("usage_log");
    s.prepare = [] {
        startApp();
        logAnswer(QStringLiteral("marker-model"));
    };
    s.write = [] {
        startApp();
        for (int i = 1; i <= 4; ++i) {
            logAnswer(QStringLiteral("model-%1").arg(i));
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        startApp();
        QStringList lines = usageLogLines();
        ASSERT_FALSE(lines.isEmpty());
        // Splitting text that ends in a newline leaves an empty last element. A line cut short
        // would stand there instead, so this is checked before the element is dropped.
        EXPECT_TRUE(lines.last().isEmpty()) << "the last line was cut";
        lines.removeLast();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], TranslationUsageLog::kHeader);
        EXPECT_TRUE(lines[1].contains(QLatin1String(",marker-model,")));
        for (const QString& line : lines)
            EXPECT_EQ(line.count(u','), 8) << line.toStdString();
        int done = 0;
        for (int i = 1; i <= 4; ++i)
            if (o.reported(QString::number(i))) done = i;
        const int written = int(lines.size()) - 2;
        // A kill can fall between the append and its report, so one line more than reported is
        // allowed: with 2 reported, 2 or 3 may be there.
        EXPECT_GE(written, done);
        EXPECT_LE(written, done + 1);
        for (int i = 1; i <= written; ++i)
            EXPECT_TRUE(lines[1 + i].contains(QStringLiteral(",model-%1,").arg(i))) << lines[1 + i].toStdString();
        if (o.completed) {
            EXPECT_EQ(written, 4);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
