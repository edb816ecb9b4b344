#include "support/kill_harness.h"

#include "platform/standard_folders.h"
#include "services/analysis/var_analysis_store.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString cacheFile() {
    return QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("var_analysis.json"));
}

// Each write replaces the whole cache file: it is the old one or the new one, never a mix.
TEST(KilledWrite, VariantAnalysisCache) {
    Scenario s;
    s.name = QStringLiteral("var_analysis");
    s.prepare = [] {
        startApp();
        varAnalysisStore().load();
        varAnalysisStore().set(QStringLiteral("varAnalysis_h0"), QStringLiteral("marker"));
        varAnalysisStore().flush();
    };
    s.write = [] {
        startApp();
        varAnalysisStore().load();
        for (int i = 1; i <= 4; ++i) {
            // Records large enough that a write takes more than one block.
            varAnalysisStore().set(QStringLiteral("varAnalysis_h%1").arg(i), QString(200000, QChar(u'가' + i)));
            varAnalysisStore().flush();
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        startApp();
        // The store's first read is the start's own look at the folder.
        varAnalysisStore().load();
        EXPECT_EQ(varAnalysisStore().value(QStringLiteral("varAnalysis_h0")), QStringLiteral("marker"));
        QFile f(cacheFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const nlohmann::ordered_json doc = JsonText::parse(QString::fromUtf8(f.readAll()));
        ASSERT_TRUE(doc.is_object()) << "the cache file is not whole";
        EXPECT_EQ(JsonText::field(doc, "varAnalysis_h0"), QStringLiteral("marker"));
        for (int i = 1; i <= 4; ++i) {
            const std::string key = "varAnalysis_h" + std::to_string(i);
            if (o.reported(QString::number(i))) {
                EXPECT_TRUE(doc.contains(key)) << key;
            }
            if (doc.contains(key)) {
                EXPECT_EQ(JsonText::field(doc, key.c_str()).size(), 200000);
            }
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
