#include "services/library/media_file_kinds.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace zelvora;

namespace {

QString sep() {
    return QString(QDir::separator());
}

} // namespace

TEST(MediaSync, KindsAndTheirFolders) {
    EXPECT_TRUE(MediaSync::handles(QStringLiteral("pil")));
    EXPECT_TRUE(MediaSync::handles(QStringLiteral("rsm")));
    EXPECT_TRUE(MediaSync::handles(QStringLiteral("docs")));
    EXPECT_TRUE(MediaSync::handles(QStringLiteral("pilgrim")));
    EXPECT_FALSE(MediaSync::handles(QStringLiteral("kqz_pkgs")));
    EXPECT_FALSE(MediaSync::handles(QString()));

    EXPECT_EQ(MediaSync::docsDir(), QDir::toNativeSeparators(test::TempHome::current()->documents()));
    const auto folder = MediaSync::dirFor(QStringLiteral("pilgrim"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, MediaSync::docsDir() + sep() + QStringLiteral("Pilgrim"));
    EXPECT_TRUE(QFileInfo(*folder).isDir());
    EXPECT_FALSE(MediaSync::dirFor(QStringLiteral("other")));
}

TEST(MediaSync, ReceivedNamesBecomePathsOnlyWhenSafe) {
    const QString f = QStringLiteral("/base");
    struct Case {
        const char* kind;
        QString name;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"docs", QStringLiteral("Sub|a.pdf"), f + sep() + QStringLiteral("Sub") + sep() + QStringLiteral("a.pdf")},
        {"pilgrim", QStringLiteral("a.pdf"), f + sep() + QStringLiteral("a.pdf")},
        {"docs", QStringLiteral("Sub||a.pdf"), std::nullopt},
        {"docs", QStringLiteral("|a.pdf"), std::nullopt},
        {"docs", QStringLiteral("a.pdf|"), std::nullopt},
        {"docs", QStringLiteral("..|a.pdf"), std::nullopt},
        {"docs", QStringLiteral("Sub|.|a.pdf"), std::nullopt},
        {"docs", QStringLiteral("Sub/..|a.pdf"), std::nullopt},
        {"docs", QStringLiteral("Sub\\a.pdf"), std::nullopt},
        {"docs", QStringLiteral("/etc|passwd"), std::nullopt},
        {"docs", QStringLiteral("a") + QChar(0) + QStringLiteral(".pdf"), std::nullopt},
        {"docs", QString(256, QLatin1Char('x')), std::nullopt},
        {"docs", QString(), std::nullopt},
        {"pil", QStringLiteral("photo.jpg"), f + sep() + QStringLiteral("photo.jpg")},
        // For the one-name kinds a bar is an ordinary character.
        {"pil", QStringLiteral("a|b.jpg"), f + sep() + QStringLiteral("a|b.jpg")},
        {"pil", QStringLiteral("a\\b.jpg"), std::nullopt},
        {"pil", QStringLiteral("a/b.jpg"), std::nullopt},
        {"pil", QStringLiteral(".."), std::nullopt},
        {"rsm", QStringLiteral("."), std::nullopt},
        {"rsm", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name.toStdString());
        EXPECT_EQ(MediaSync::pathIn(f, QString::fromLatin1(c.kind), c.name), c.expected);
    }
}

TEST(MediaSync, NamesOfRelativePaths) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("Sub\\a.pdf"), QStringLiteral("Sub|a.pdf")},
        {QStringLiteral("Sub/deeper/a.pdf"), QStringLiteral("Sub|deeper|a.pdf")},
        {QStringLiteral("\\Sub\\\\a.pdf"), QStringLiteral("Sub|a.pdf")},
        {QStringLiteral(".\\a.pdf"), std::nullopt},
        {QStringLiteral("Sub\\..\\a.pdf"), std::nullopt},
        {QStringLiteral("a|b.pdf"), std::nullopt},
        {QStringLiteral("\\\\"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [rel, expected] : cases) {
        SCOPED_TRACE(rel.toStdString());
        EXPECT_EQ(MediaSync::nameOfRel(rel), expected);
    }
}

TEST(MediaSync, ArrivalsCountUpAndNotify) {
    MediaArrivals& arrived = MediaSync::arrived();
    const int before = arrived.value();
    QSignalSpy spy(&arrived, &MediaArrivals::changed);
    arrived.bump();
    arrived.bump();
    EXPECT_EQ(arrived.value(), before + 2);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), before + 2);
}
