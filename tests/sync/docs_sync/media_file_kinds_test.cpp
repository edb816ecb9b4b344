/*
 * Exercises the static functions of MediaSync that turn kinds, received names and research
 * references into folders, paths and travelling names, and that queue missing files or offer local
 * ones. The paths it expects are built from the folders MediaSync itself reports, which lie under
 * the current TempHome. The store binding and the arrivals counter belong to MediaSync, not to a
 * test, so the tests unbind the one and measure the other from its current value. Wanting a file
 * goes through a recording queue in place of a real store, while offering is judged by what lands
 * on disk.
 */
#include "services/library/media_file_kinds.h"
#include "support/temp_home.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace zelvora;

namespace {

QString sep() {
    // Paths are compared as text below, so the expected ones need the platform's own separator.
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
    // Nothing in this test creates the folder: it must be there once dirFor has returned its path.
    EXPECT_TRUE(QFileInfo(*folder).isDir());
    EXPECT_FALSE(MediaSync::dirFor(QStringLiteral("other")));
}

TEST(MediaSync, ReceivedNamesBecomePathsOnlyWhenSafe) {
    // The base folder need not exist, since results are compared as text.
    const QString f = QStringLiteral("/base");
    struct Case {
        const char* kind;
        QString name;
        std::optional<QString> expected;
    };
    // For the folder kinds a bar divides levels, so "Sub|a.pdf" becomes Sub, then a.pdf under the
    // base. An empty part, a dot part, a slash or backslash inside a part, a NUL, 256 characters
    // or an empty name gives no path at all, rather than a cleaned-up one.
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
        // The kind is part of the trace because the empty name occurs under two kinds.
        SCOPED_TRACE(std::string(c.kind) + " " + c.name.toStdString());
        EXPECT_EQ(MediaSync::pathIn(f, QString::fromLatin1(c.kind), c.name), c.expected);
    }
}

TEST(MediaSync, NamesOfRelativePaths) {
    // The reverse of pathIn for "docs" names: both slash styles become bars, and leading or
    // doubled separators vanish. A bar already in the path is refused, because "a|b.pdf" would
    // come back from pathIn as file b.pdf in folder a.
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
    // The counter is shared with whatever ran earlier in the process, so only the difference is
    // checked.
    const int before = arrived.value();
    QSignalSpy spy(&arrived, &MediaArrivals::changed);
    arrived.bump();
    arrived.bump();
    EXPECT_EQ(arrived.value(), before + 2);
    ASSERT_EQ(spy.count(), 2);
    // The signal carries the new total, not the step: starting from 5, the second one must say 7.
    EXPECT_EQ(spy.at(1).at(0).toInt(), before + 2);
}

namespace {

// Records what is queued, as the sync store's missing-file queue would take it.
struct MediaQueue : MissingFileQueue {
    QList<QPair<QString, QString>> queued;
    void addMissingFile(const QString& kind, const QString& name) override {
        // A pair already queued is dropped, so asking twice for one file leaves a single entry.
        if (!queued.contains(QPair<QString, QString>{kind, name})) queued.append({kind, name});
    }
};

// Creates the parent folders first, since opening a QFile does not, and replaces a file already
// there. The bytes are flushed when the QFile goes out of scope, so callers can read them back at
// once.
void writeMedia(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The first bytes of a PNG file: enough for a content check.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000");

} // namespace

TEST(MediaSync, ResearchReferencesTravelUnderStableNames) {
    // A reference under "research/" travels as its bare last part, after trimming. Another path
    // gets a prefix, pinned here as a literal so that a change in how it is made shows up. No name
    // means the reference does not travel.
    const struct {
        const char* ref;
        std::optional<const char*> name;
    } cases[] = {
        {"abc", "x1a47e90b_abc"},
        {"research/photos/a.jpg", "a.jpg"},
        {"  research/a.jpg  ", "a.jpg"},
        {"rdb:12/a.jpg", std::nullopt},
        {"assets/img/a.png", std::nullopt},
        {"https://example.org/a.jpg", std::nullopt},
        {"HTTP://example.org/a.jpg", std::nullopt},
        {"photos/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        const auto got = MediaSync::rsName(QString::fromUtf8(c.ref));
        // The expected text is made a QString first, so contents are compared and not pointers.
        EXPECT_EQ(got, c.name ? std::optional<QString>(QString::fromUtf8(*c.name)) : std::nullopt);
    }
    // Two files of one name in different folders travel under different names; a bar in the last
    // part cannot become a path separator of a "docs" name.
    const auto one = MediaSync::rsName(QStringLiteral("/a/p.jpg"));
    const auto two = MediaSync::rsName(QStringLiteral("/b/p.jpg"));
    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two);
    EXPECT_TRUE(one->endsWith(QStringLiteral("_p.jpg")));
    EXPECT_TRUE(MediaSync::rsName(QStringLiteral("/a/b|c.jpg"))->endsWith(QStringLiteral("_b_c.jpg")));

    // Videos come first in the input and ordered_json keeps that order, so the images-first result
    // is rsRefsOf's own. The number 3 is taken as the text "3", and a value that is not an object
    // yields an empty list.
    const nlohmann::ordered_json item = nlohmann::ordered_json::parse(R"({"videos":["v.mp4"],"images":["i.jpg",3]})");
    EXPECT_EQ(MediaSync::rsRefsOf(item), (QStringList{QStringLiteral("i.jpg"), QStringLiteral("3"), QStringLiteral("v.mp4")}));
    EXPECT_TRUE(MediaSync::rsRefsOf(nlohmann::ordered_json::array({"i.jpg"})).isEmpty());
}

TEST(MediaSync, WantedFilesAreQueuedOnlyWhenMissingAndAStoreIsBound) {
    MediaSync::setStore(nullptr);
    // With no store bound, even a missing file is not reported as wanted.
    EXPECT_FALSE(MediaSync::want(QStringLiteral("rsm"), QStringLiteral("gone.jpg")));
    auto queue = std::make_shared<MediaQueue>();
    MediaSync::setStore(queue);
    writeMedia(*MediaSync::dirFor(QStringLiteral("rsm")) + sep() + QStringLiteral("here.jpg"), kPng);
    EXPECT_FALSE(MediaSync::want(QStringLiteral("rsm"), QStringLiteral("here.jpg")));
    EXPECT_FALSE(MediaSync::want(QStringLiteral("rsm"), QStringLiteral("../x.jpg")));
    EXPECT_FALSE(MediaSync::want(QStringLiteral("other"), QStringLiteral("x.jpg")));
    EXPECT_TRUE(MediaSync::want(QStringLiteral("rsm"), QStringLiteral("gone.jpg")));
    // The result says that the file is missing, not that it was newly queued, so a repeat is still
    // true.
    EXPECT_TRUE(MediaSync::want(QStringLiteral("rsm"), QStringLiteral("gone.jpg")));
    EXPECT_EQ(queue->queued.size(), 1);

    // A reference whose file is here locally is not wanted; one received under its name is.
    writeMedia(MediaSync::docsDir() + sep() + QStringLiteral("local/pic.jpg"), kPng);
    // Of the four references just one counts: the first two have files on disk, and the web
    // address has no travelling name.
    const int n = MediaSync::wantRs({QStringLiteral("local/pic.jpg"), QStringLiteral("research/here.jpg"),
                                     QStringLiteral("/elsewhere/missing.jpg"), QStringLiteral("https://x.org/a.jpg")});
    EXPECT_EQ(n, 1);
    // The entry holds the travelling name, not the reference it came from.
    EXPECT_EQ(queue->queued.last().second, *MediaSync::rsName(QStringLiteral("/elsewhere/missing.jpg")));
    EXPECT_EQ(MediaSync::rsReceived(QStringLiteral("research/here.jpg")),
              *MediaSync::dirFor(QStringLiteral("rsm")) + sep() + QStringLiteral("here.jpg"));
    EXPECT_EQ(MediaSync::rsReceived(QStringLiteral("research/nothere.jpg")), std::nullopt);
    // Unbinds the local queue so that later tests do not start with it.
    MediaSync::setStore(nullptr);
}

TEST(MediaSync, OnlyPicturesAndVideosOutsideHiddenFoldersAreOffered) {
    const QString home = test::TempHome::current()->path();
    const QString picture = home + QStringLiteral("/pics/photo.png");
    // The extension is right but the bytes are not, so this one must be turned down by content.
    const QString disguised = home + QStringLiteral("/pics/notes.jpg");
    // Real picture bytes, so only the hidden folder can rule it out.
    const QString hidden = home + QStringLiteral("/.ssh/key.png");
    writeMedia(picture, kPng);
    writeMedia(disguised, QByteArray("plain words, not a picture"));
    writeMedia(hidden, kPng);
    MediaSync::offerRs({picture, disguised, hidden, QStringLiteral("rdb:1/x.png"), home + QStringLiteral("/none.png")});
    const QString research = *MediaSync::dirFor(QStringLiteral("rsm"));
    // Looked for straight after the call, so offerRs must have finished copying when it returns.
    EXPECT_TRUE(QFileInfo::exists(research + sep() + *MediaSync::rsName(picture)));
    EXPECT_FALSE(QFileInfo::exists(research + sep() + *MediaSync::rsName(disguised)));
    EXPECT_FALSE(QFileInfo::exists(research + sep() + *MediaSync::rsName(hidden)));

    // Offered again, the copy there stays as it is.
    writeMedia(picture, kPng + QByteArray("changed"));
    MediaSync::offerRs({picture});
    QFile copy(research + sep() + *MediaSync::rsName(picture));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), kPng);
}
