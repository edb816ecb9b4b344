#include "support/kill_harness.h"

#include "services/workspace/tavir_scripture_store.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

using Json = TavirScriptureStore::Json;

QString scriptureFile() {
    return QDir(tavirScriptureStore().libraryFolder()).filePath(QStringLiteral("Psalms/Songs.json"));
}

// Large enough that a kill at a random delay can land inside the write (about a tenth of a
// second); five times as many verses only made every start of the path five times as slow.
constexpr int kNewVerses = 8000;

Json edition(const char* word, int verses) {
    Json verseList = Json::array();
    for (int i = 0; i < verses; ++i)
        verseList.push_back(Json{{"n", i}, {"ko", std::string("노래 ") + word + " " + std::to_string(i)}, {"en", word}});
    return Json{{"title", word}, {"verses", std::move(verseList)}};
}

void save(const char* word, int verses) {
    awaitTask(tavirScriptureStore().saveScripture(QStringLiteral("Psalms"), QStringLiteral("Songs"), edition(word, verses)),
              60000);
}

// Saving over a scripture file leaves the old file or the new one, whole.
TEST(KilledWrite, ScriptureSave) {
    Scenario s;
    s.name = QStringLiteral("scripture_save");
    s.prepare = [] {
        startApp();
        save("old", 2000);
    };
    s.write = [] {
        startApp();
        save("new", kNewVerses);
        reportStep(QStringLiteral("saved"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        QProcess jq;
        jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".title, (.verses | length)"), scriptureFile()});
        ASSERT_TRUE(jq.waitForFinished(60000));
        EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
        const QString read = QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
        if (o.reported(QStringLiteral("saved")) || o.completed) {
            EXPECT_EQ(read, QStringLiteral("new\n%1").arg(kNewVerses));
        } else {
            EXPECT_TRUE(read == QStringLiteral("old\n2000") || read == QStringLiteral("new\n%1").arg(kNewVerses)) << read.toStdString();
        }
        const std::optional<QJsonObject> loaded = tavirScriptureStore().loadScripture(QStringLiteral("Psalms"), QStringLiteral("Songs"));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(QDir(QFileInfo(scriptureFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Songs.json")});
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
