#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// libFuzzer reads a dictionary entry as printable ASCII between quotes, with only \\, \" and \xNN
// as escapes; one entry it cannot read stops the whole run before its first input.
TEST(ChatFuzzDictionaries, EveryEntryIsOneLibFuzzerReads) {
    const QDir dicts(sourceDir() + QStringLiteral("/fuzz/dict"));
    const QStringList names = dicts.entryList({QStringLiteral("chat_*.dict"), QStringLiteral("http_answer.dict")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << dicts.path().toStdString();
    static const QRegularExpression entry(QStringLiteral(R"(^(?:[A-Za-z0-9_]+=)?"(?:[\x20-\x21\x23-\x5B\x5D-\x7E]|\\\\|\\"|\\x[0-9A-Fa-f]{2})*"$)"));
    for (const QString& name : names) {
        QFile f(dicts.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        int line = 0;
        int entries = 0;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            ++line;
            const QByteArray text = raw.trimmed();
            if (text.isEmpty() || text.startsWith('#')) continue;
            ++entries;
            EXPECT_TRUE(entry.match(QString::fromLatin1(text)).hasMatch()) << name.toStdString() << ":" << line << ": " << raw.toStdString();
        }
        EXPECT_GT(entries, 0) << name.toStdString();
    }
}

} // namespace
} // namespace zelvora::test
