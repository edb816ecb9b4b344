/*
 * Tests StudyPack from the manifest to the installed files, with a local server in place of the
 * site. Most tests serve files, get an offer from check() or straight from _readManifest(), pass
 * it to download() and then look at the pack folder, the installed revision and the error text. A
 * download that succeeds yields no text, while a failed one yields a short reason and must leave
 * the old revision in force. Time limits, the disk flush and the asset root are settings shared by
 * the whole process, so TearDown puts them back.
 */
#include "packages/library_feed/feed_fixture.h"
#include "study_fixture.h"

#include "platform/asset_bundle.h"
#include "platform/standard_folders.h"
#include "services/study/study_pack.h"
#include "services/study/study_pack_file_writer.h"
#include "util/state_error.h"
#include "util/whole_file.h"

#include <QProcess>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Lets sha256sum, gzip and jq judge the results independently of the code under test. Only
// standard output is returned, so a command that fails outright gives an empty text and the
// comparison fails. Paths are put in single quotes by the callers and must not contain one.
QString shell(const QString& command) {
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Disks that say only at the flush that they did not keep what was written, and a file system
// that cannot flush at all.
int syncFailsWithEio(int) {
    // Reports failure as fsync does, with -1 and the reason in errno, which is where the download
    // takes its error text from.
    errno = EIO;
    return -1;
}
int syncFailsWithEnospc(int) {
    errno = ENOSPC;
    return -1;
}
// EINVAL is how fsync says that a descriptor does not support flushing. It tells nothing about
// lost data, so the download is expected to carry on, unlike with the two errors above.
int syncUnsupported(int) {
    errno = EINVAL;
    return -1;
}

class StudyPackTest : public FeedFixture {
  protected:
    // An empty pack folder and no asset root of the test's own mean that each test begins with
    // nothing installed.
    void SetUp() override {
        FeedFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        QDir(StudyPack::_dir()).removeRecursively();
        AssetBundle::setRootFolderForTests({});
    }
    // These settings outlive the fixture object. Without the reset a failing flush, a limit of
    // 1500 ms or a shipped asset folder would carry over into the next test.
    void TearDown() override {
        setDiskFlushForTests(nullptr);
        StudyPack::setTimeoutsForTests(std::chrono::milliseconds(15000), std::chrono::milliseconds(300000));
        AssetBundle::setRootFolderForTests({});
        FeedFixture::TearDown();
    }
    QString pack(const QString& relative) const { return QDir(StudyPack::_dir()).filePath(relative); }

    // Serves a file under the pack's base and returns its manifest entry.
    QJsonObject serve(const QString& file, const QByteArray& bytes, const QString& path, qint64 size = -1) {
        server.routes.insert("/library/study/" + file.toUtf8(), {200, bytes, {}, true});
        // The digest is listed in upper case on purpose, so each successful download also shows
        // that the case of the hex digits does not matter. A negative size stands for the real
        // length; any other value lets the manifest announce something else.
        return {{"path", path}, {"file", file}, {"sha256", sha(bytes).toUpper()}, {"size", size < 0 ? bytes.size() : size}};
    }
    void serveManifest(const QJsonObject& manifest) {
        server.routes.insert("/library/study/manifest.json", {200, QJsonDocument(manifest).toJson(), {}, true});
    }
    // Passing Undefined leaves the revision out altogether, which is different from a revision of
    // the wrong type; both are tried in the manifest test.
    static QJsonObject manifest(const QJsonArray& files, const QJsonValue& rev = 3) {
        QJsonObject m{{"format", "zeq-study-pack"}, {"files", files}};
        if (!rev.isUndefined()) m.insert("rev", rev);
        return m;
    }
    // One plain and one packed file. For the packed one, digest and size describe the bytes as
    // sent, while the pack stores the unpacked text.
    QJsonArray bothFiles() {
        return {serve("ety.json", R"({"a":"origin"})", "study/word_ety.json"),
                serve("links.json.gz", gzipBytes(R"({"t":"https://x/t"})"), "study/ref_links.json")};
    }
    std::optional<StudyPackOffer> check() { return awaitTask(StudyPack::check(), 30000); }
    // Gives the message of the StateError that check() raises, or an empty text when the check
    // ends normally, with or without an offer.
    QString checkError() {
        try {
            awaitTask(StudyPack::check(), 30000);
        } catch (const StateError& e) {
            return e.message();
        }
        return {};
    }
    // Turns the byte counts into fractions, with a total of zero recorded as 0 instead of being
    // divided by. The result is empty on success and otherwise holds the reason.
    std::optional<QString> download(const StudyPackOffer& offer, QList<double>* progress = nullptr) {
        return awaitTask(StudyPack::download(offer, [progress](qint64 done, qint64 total) {
                             if (progress) progress->append(total ? double(done) / double(total) : 0);
                         }),
                         60000);
    }
    // An asset folder of the test's own, with the real localisation tables.
    void shipAssets(const QStringList& studyFiles) {
        // From the last line on, assets are looked up under this root, so only the names passed in
        // count as shipped study files. A second call adds to the same folder.
        const QString root = file("assets-root");
        QDir().mkpath(root + "/assets/study");
        for (const QString& name : studyFiles) writeFile(root + "/assets/" + name, R"({"shipped":"yes"})");
        AssetBundle::setRootFolderForTests(root);
    }
};

TEST_F(StudyPackTest, AFirstDownloadInstallsVerifiedFilesWithProgressAndTheRevision) {
    const QByteArray big(3 * 1024 * 1024, 'a');
    // The quotes bring the unpacked text to exactly 1024 * 1024 bytes, and that is also the size
    // announced, although the gzip body sent is far smaller. A body below its announced size is
    // thus accepted; a longer one is refused in the test of failed files.
    const QJsonArray files{serve("ety.json", big, "study/word_ety.json"),
                           serve("links.json.gz", gzipBytes(QByteArray(1024 * 1024 - 2, 'b').prepend('"').append('"')),
                                 "study/ref_links.json", 1024 * 1024)};
    serveManifest(manifest(files, 3));
    EXPECT_FALSE(StudyPack::ready());
    EXPECT_EQ(StudyPack::installedRev(), 0);
    const auto offer = check();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->rev, 3);
    EXPECT_EQ(offer->size(), 4 * 1024 * 1024);
    const int changes = StudyPack::instance().changeCount();
    QList<double> progress;
    EXPECT_EQ(download(*offer, &progress), std::nullopt);
    // Progress goes by announced sizes, one step per file here: 3 of 4 MiB give 0.75, then 4 of 4
    // give 1.0.
    EXPECT_EQ(progress, (QList<double>{0.75, 1.0}));
    // Listeners are told once for the whole download, not once per file.
    EXPECT_EQ(StudyPack::instance().changeCount(), changes + 1);
    EXPECT_TRUE(StudyPack::ready());
    EXPECT_EQ(StudyPack::installedRev(), 3);
    EXPECT_EQ(shell("sha256sum < '" + pack("study/word_ety.json") + "' | cut -d' ' -f1"), sha(big));
    EXPECT_EQ(readAll(pack("study/ref_links.json")).size(), 1024 * 1024);
    EXPECT_EQ(shell("jq -r .rev '" + pack("installed.json") + "'"), "3");
    // Hidden files are listed too, so a temporary copy left beside the two files would show up
    // here.
    EXPECT_EQ(QDir(pack("study")).entryList(QDir::Files | QDir::Hidden), (QStringList{"ref_links.json", "word_ety.json"}));
    // The same revision with both files present offers nothing; a lost file is offered again.
    EXPECT_EQ(check(), std::nullopt);
    // The revision still matches, so only the absent file can be the cause of the new offer.
    QFile::remove(pack("study/ref_links.json"));
    EXPECT_TRUE(check());
}

TEST_F(StudyPackTest, TheGzipFileMatchesGzipsOwnInflate) {
    const QByteArray raw = QByteArray("{\"k\":\"") + QByteArray(200000, 'z') + "\"}";
    const QByteArray packed = gzipBytes(raw);
    // The same packed bytes go to the server and to a file for the gzip tool, and the two unpacked
    // results are compared by digest.
    writeFile(file("x.gz"), packed);
    serveManifest(manifest({serve("x.json.gz", packed, "study/ref_links.json")}));
    const auto offer = check();
    ASSERT_TRUE(offer);
    EXPECT_EQ(download(*offer), std::nullopt);
    EXPECT_EQ(shell("gzip -dc '" + file("x.gz") + "' | sha256sum | cut -d' ' -f1"),
              shell("sha256sum < '" + pack("study/ref_links.json") + "' | cut -d' ' -f1"));
}

TEST_F(StudyPackTest, ManifestsAreReadAsThePackFormatSaysAndHostilePathsAreLeftOut) {
    // The valid entry from which the rows are built. with() changes a single key in a copy, so
    // each odd entry differs from it in one respect.
    const QJsonObject good{{"path", "study/a.json"}, {"file", "a.json"}, {"sha256", "AB"}, {"size", 5}};
    auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject e = good;
        e.insert(key, v);
        return e;
    };
    QJsonObject noPath = good;
    noPath.remove("path");
    struct Case {
        QByteArray body;
        QString error;     // empty: an offer
        qint64 rev = 0;
        int files = 0;
    };
    auto doc = [](const QJsonObject& o) { return QJsonDocument(o).toJson(); };
    // Two kinds of trouble are kept apart. An entry that is no object, lacks a path or has an
    // unusable name is left out and the rest still count; if none remain the answer is "empty". A
    // value of the wrong type, such as a size of "5" or a revision of "3", spoils the whole
    // manifest with "format". A missing revision counts as 1.
    const QList<Case> cases{
        {doc(manifest({good}, QJsonValue::Undefined)), "", 1, 1},
        {doc(manifest({good, 7, "x", with("file", "a/b")}, 9)), "", 9, 1},
        {doc(manifest({noPath, with("path", QJsonValue()), good})), "", 3, 1},
        {doc(manifest({noPath})), "empty"},
        {doc(manifest({with("size", QJsonValue())})), "format"},
        {doc(manifest({good}, "3")), "format"},
        {doc(manifest({with("size", "5")})), "format"},
        {doc(manifest({with("rawSize", "5")})), "format"},
        {doc(manifest({with("rawSize", 50)})), "", 3, 1},
        {doc(QJsonObject{{"format", "other"}, {"files", QJsonArray{good}}}), "format"},
        {doc(QJsonObject{{"format", "zeq-study-pack"}}), "empty"},
        {doc(QJsonObject{{"format", "zeq-study-pack"}, {"files", "x"}}), "format"},
        {"[1]", "format"},
        {"{not json", "format"},
        {"\xff\xfe{}", "format"},
        {doc(manifest({with("path", "../etc/x"), with("path", "/abs"), with("path", "a\\b"), with("path", "C:x"),
                       with("path", "study/../../x"), with("path", "./a"), with("path", ""),
                       with("file", "sub/a.json"), with("file", ".."), with("file", "")})),
         "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(200).toStdString());
        const StudyPack::Manifest m = StudyPack::_readManifest(c.body);
        EXPECT_EQ(m.error, c.error);
        // Revision and file count are compared only for rows that expect an offer, so the error
        // rows can leave them at 0.
        if (c.error.isEmpty()) {
            ASSERT_TRUE(m.offer);
            EXPECT_EQ(m.offer->rev, c.rev);
            EXPECT_EQ(m.offer->files.size(), c.files);
            // However many bad entries surround it, the good one is what survives, with its digest
            // "AB" turned to lower case.
            EXPECT_EQ(m.offer->files.first(), (StudyPackFile{"study/a.json", "a.json", "ab", 5}));
        }
    }
}

TEST_F(StudyPackTest, FailedFilesStopTheDownloadAndKeepTheOldRevision) {
    // This file is good in every row, so each download gets past it and fails at the second.
    const QJsonObject first = serve("one.json", "{}", "study/word_ety.json");
    struct Case {
        QJsonObject second;
        QString error;
    };
    QJsonObject wrongDigest = serve("bad.json", "{}", "study/ref_links.json");
    wrongDigest.insert("sha256", sha("other"));
    QJsonObject missing{{"path", "study/ref_links.json"}, {"file", "gone.json"}, {"sha256", sha("x")}, {"size", 1}};
    // The entry for this route carries the right digest and length of the body "no", so the status
    // 500 alone must cause the refusal.
    server.routes.insert("/library/study/fails.json", {500, "no", {}, true});
    QJsonObject failing{{"path", "study/ref_links.json"}, {"file", "fails.json"}, {"sha256", sha("no")}, {"size", 2}};
    // The target is this same server and holds the expected bytes, but the address is plain http.
    // It is refused as "host", whereas the https redirect in the next test is followed.
    server.routes.insert("/library/study/away.json",
                         {302, {}, "http://127.0.0.1:" + QByteArray::number(port) + "/library/study/one.json", true});
    QJsonObject away{{"path", "study/ref_links.json"}, {"file", "away.json"}, {"sha256", sha("{}")}, {"size", 2}};
    // One byte more than the limit for unpacked data. Zeros pack very well, so the body itself
    // stays small and only the unpacking can reveal its true size.
    const QByteArray bomb = gzipBytes(QByteArray(StudyPack::kMaxInflated + 1, 0));
    const QJsonObject bombEntry = serve("bomb.gz", bomb, "study/ref_links.json");
    const QJsonObject badGzip = serve("bad.gz", "not gzip", "study/ref_links.json");
    // The last four bytes of a gzip stream hold the unpacked length. Without them the data still
    // unpacks, so the refusal shows that the end of the stream is checked as well. The digest is
    // taken after the cut and therefore fits.
    const QJsonObject cut = serve("cut.gz", gzipBytes("{\"a\":1}").chopped(4), "study/ref_links.json");
    // The server sends 200 KiB where the manifest announces 10 bytes.
    const QJsonObject oversize = serve("long.json", QByteArray(200 * 1024, ' '), "study/ref_links.json", 10);
    const QList<Case> cases{{wrongDigest, "sha256 bad.json"}, {missing, "http 404 gone.json"}, {failing, "http 500 fails.json"},
                            {away, "host"},                   {bombEntry, "gzip bomb.gz"},    {badGzip, "gzip bad.gz"},
                            {cut, "gzip cut.gz"},             {oversize, "size"}};
    // An older revision and an older copy of the second file, so that it can be seen whether a
    // failed download touches them.
    writeFile(pack("installed.json"), R"({"rev":2,"at":"x"})");
    writeFile(pack("study/ref_links.json"), R"({"old":"kept"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        const StudyPack::Manifest m = StudyPack::_readManifest(QJsonDocument(manifest({first, c.second}, 5)).toJson());
        ASSERT_TRUE(m.offer);
        EXPECT_EQ(download(*m.offer), c.error);
        EXPECT_EQ(StudyPack::installedRev(), 2);
        EXPECT_EQ(readAll(pack("study/ref_links.json")), R"({"old":"kept"})");
        // Files are installed one at a time, so the first one stays although the download failed.
        // The revision remains 2 rather than 5, and a later check against a newer manifest can
        // still offer the rest.
        EXPECT_TRUE(QFile::exists(pack("study/word_ety.json")));
        // A busy flag left set would turn the next row's download into "busy".
        EXPECT_FALSE(StudyPack::instance().busy());
    }
}

// The body is written while it arrives: only the final answer's is the file, and a file that
// cannot be installed leaves no folder made for it and nothing outside the pack.
TEST_F(StudyPackTest, OnlyTheFinalAnswersBodyIsInstalledAndAFailedFileLeavesNothingBehind) {
    const QByteArray body = QByteArray(300 * 1024, 'r').prepend('"').append('"');
    // The redirect has a body of its own, 100 KiB of another letter. Were any of it to reach the
    // file, the result would not match the digest or the final comparison.
    server.routes.insert("/library/study/moved.json",
                         {302, QByteArray(100 * 1024, 'j'), "https://127.0.0.1:" + QByteArray::number(port) + "/library/study/real.json", true});
    server.routes.insert("/library/study/real.json", {200, body, {}, true});
    const QJsonObject moved{{"path", "study/word_ety.json"}, {"file", "moved.json"}, {"sha256", sha(body)}, {"size", body.size()}};
    serveManifest(manifest({moved}));
    auto offer = check();
    ASSERT_TRUE(offer);
    EXPECT_EQ(download(*offer), std::nullopt);
    EXPECT_TRUE(readAll(pack("study/word_ety.json")) == body);

    const QString outside = file("outside");
    QDir().mkpath(outside);
    struct Case {
        const char* name;
        QString path;
        QString error;
        std::function<void()> arrange;
    };
    // The first row needs new folders, deep and deep/er, which must be gone again after the
    // failure. The other two block the target: a folder stands where the file goes, and a link
    // would carry the write outside the pack.
    const QList<Case> cases{
        {"a wrong digest", "deep/er/links.json", "sha256 bad.json", [] {}},
        {"a folder where the file goes", "study/ref_links.json", "path study/ref_links.json",
         [this] { QDir().mkpath(pack("study/ref_links.json")); }},
        {"a link that leads out", "away/links.json", "path away/links.json",
         [&] { ASSERT_TRUE(QFile::link(outside, pack("away"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the listing, since arranging a case adds entries to the pack folder
        // itself.
        c.arrange();
        const QStringList before = QDir(StudyPack::_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QJsonObject entry = serve("bad.json", QByteArray(200 * 1024, 'b'), c.path);
        // The other rows keep a fitting digest, so their refusal can come only from the path.
        if (c.error.startsWith("sha256")) entry.insert("sha256", sha("other"));
        const StudyPack::Manifest m = StudyPack::_readManifest(QJsonDocument(manifest({entry})).toJson());
        ASSERT_TRUE(m.offer);
        EXPECT_EQ(download(*m.offer), c.error);
        // The same names before and after mean that no new folder and no partial file stayed at
        // the top of the pack.
        EXPECT_EQ(QDir(StudyPack::_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_TRUE(QDir(outside).isEmpty());
    }
    // The folder in the way was not cleared to make room, and the file installed earlier came
    // through the failures intact.
    EXPECT_TRUE(QFileInfo(pack("study/ref_links.json")).isDir());
    EXPECT_TRUE(readAll(pack("study/word_ety.json")) == body);
}

TEST_F(StudyPackTest, AFileTheDiskDidNotKeepIsNotInstalled) {
    struct Case {
        const char* name;
        DiskFlush sync;
        std::optional<QString> error;
    };
    // An empty error means that the download must succeed. The expected texts come from strerror,
    // so they match the system's own wording.
    const QList<Case> cases{
        {"a failed flush", syncFailsWithEio, QString::fromLocal8Bit(std::strerror(EIO))},
        {"a full disk", syncFailsWithEnospc, QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {"a file system that cannot flush", syncUnsupported, std::nullopt},
    };
    const QByteArray body = QByteArray(300 * 1024, 'n').prepend('"').append('"');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each row, so that each one starts from revision 2 with an old file.
        writeFile(pack("installed.json"), R"({"rev":2,"at":"x"})");
        writeFile(pack("study/word_ety.json"), R"({"old":"kept"})");
        setDiskFlushForTests(c.sync);
        const StudyPack::Manifest m = StudyPack::_readManifest(
            QJsonDocument(manifest({serve("ety.json", body, "study/word_ety.json"),
                                    serve("links.json.gz", gzipBytes(R"({"t":"https://x/t"})"), "study/ref_links.json")},
                                   5))
                .toJson());
        ASSERT_TRUE(m.offer);
        EXPECT_EQ(download(*m.offer), c.error);
        EXPECT_FALSE(StudyPack::instance().busy());
        if (c.error) {
            // The old copy is still whole, so the new bytes cannot have been written over it in
            // place, and the listing below shows that no temporary copy stays either.
            EXPECT_EQ(readAll(pack("study/word_ety.json")), R"({"old":"kept"})");
            EXPECT_EQ(StudyPack::installedRev(), 2);
            EXPECT_EQ(QDir(pack("study")).entryList(QDir::Files | QDir::Hidden), QStringList{"word_ety.json"});
        } else {
            // When flushing is not supported the file is installed all the same, and the revision
            // moves on to 5.
            EXPECT_TRUE(readAll(pack("study/word_ety.json")) == body);
            EXPECT_EQ(StudyPack::installedRev(), 5);
            EXPECT_TRUE(StudyPack::ready());
        }
    }
}

// A kill between a write's link of its new copy and the rename leaves that copy beside the file;
// the next write of the file takes it away, and nothing else.
TEST_F(StudyPackTest, AWriteRemovesTheCopiesAKilledWriteOfItsFileLeft) {
    const QString outside = file("outside.json");
    writeFile(outside, "outside");
    // Leftovers are the file's name, a dot and exactly six letters or digits. The last one belongs
    // to a file whose name has wildcard characters in it, which must be taken literally.
    const QStringList gone{"extra.json.AbCdEf", "extra.json.qwerty", "extra.json.Q1w2E3", "[x]*.json.ZyXwVu"};
    // Each name misses the pattern by one detail: three or seven characters after the dot, a
    // hyphen, another character or nothing where a dot belongs. "xa.json.QwErTy" would match if
    // "[x]*" were read as a wildcard, and "other.json.AbCdEf" belongs to a file that is not
    // written here.
    const QStringList kept{"extra.json.bak",    "extra.json.AbCdEfG", "extra.json.Ab-dEf", "extraAjson.AbCdEf",
                           "extra.jsonAbCdEfG", "xa.json.QwErTy",     "other.json.AbCdEf"};
    for (const QString& name : gone + kept) writeFile(pack("study/" + name), "left");
    // The link and the folder below have names that fit the pattern, but they are not plain files,
    // so they must stay. The link's target is read again at the end to show that it was not
    // touched through the link.
    ASSERT_TRUE(QFile::link(outside, pack("study/extra.json.LiNkEd")));
    ASSERT_TRUE(QDir().mkpath(pack("study/extra.json.FoLdEr")));

    // Both files are written in one download, because the cleaning goes with the write of the file
    // concerned.
    const StudyPack::Manifest m = StudyPack::_readManifest(
        QJsonDocument(manifest({serve("extra.json", "{}", "study/extra.json"), serve("x.json", "[]", "study/[x]*.json")}))
            .toJson());
    ASSERT_TRUE(m.offer);
    EXPECT_EQ(download(*m.offer), std::nullopt);
    // All that may be left is what should be kept, the two new files, the link and the folder.
    // Both lists are sorted the same way before comparison, since QDir has an order of its own.
    QStringList expected = kept + QStringList{"extra.json", "[x]*.json", "extra.json.LiNkEd", "extra.json.FoLdEr"};
    expected.sort();
    QStringList listed = QDir(pack("study")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(readAll(outside), "outside");
    EXPECT_EQ(readAll(pack("study/extra.json")), "{}");
}

TEST_F(StudyPackTest, ASecondDownloadWhileOneRunsIsBusyAndARefusedServerIsNet) {
    serveManifest(manifest(bothFiles()));
    const auto offer = check();
    ASSERT_TRUE(offer);
    // The task is not awaited yet, so the download is still under way when the next line asks for
    // another. An empty progress callback is allowed.
    auto running = StudyPack::download(*offer, {});
    EXPECT_EQ(download(*offer), "busy");
    // The refused second attempt does not disturb the first, which still ends well.
    EXPECT_EQ(awaitTask(std::move(running), 60000), std::nullopt);

    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    // The offer is still valid and only the server is gone. A download reports this as "net" in
    // its result, while a check raises an error that says "manifest".
    pointSiteAt(refused.port());
    EXPECT_EQ(download(*offer), "net");
    EXPECT_EQ(checkError(), "manifest");
}

// A server that answers and then falls silent, and one that ends the body before its announced length.
TEST_F(StudyPackTest, AStalledServerEndsAtTheTimeLimitAndACutBodyIsRefused) {
    const QByteArray body(256 * 1024, 'q');
    struct Case {
        const char* name;
        FeedServer::Route route;
        QString error;
        // Short where the server never ends, long where a busy machine must not turn a cut into a time-out.
        int limitMs;
    };
    // The last two values of a route are how much of the body is sent and whether the connection
    // then stays open in silence. Half of the body is 131072 bytes. Silence can be ended only by
    // the time limit, whereas a closed connection is noticed at once and reported as "net".
    const QList<Case> cases{
        {"silent after the head", {200, body, {}, true, 0, true}, "timeout", 1500},
        {"silent midway", {200, body, {}, true, body.size() / 2, true}, "timeout", 1500},
        {"cut midway", {200, body, {}, true, body.size() / 2, false}, "net", 120000},
        {"cut before the body", {200, body, {}, true, 0, false}, "net", 120000},
    };
    writeFile(pack("installed.json"), R"({"rev":2,"at":"x"})");
    writeFile(pack("study/word_ety.json"), R"({"old":"kept"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the second limit varies; the first stays at the 15 seconds that TearDown also sets.
        StudyPack::setTimeoutsForTests(std::chrono::milliseconds(15000), std::chrono::milliseconds(c.limitMs));
        server.routes.insert("/library/study/slow.json", c.route);
        const QJsonObject entry{{"path", "study/word_ety.json"}, {"file", "slow.json"}, {"sha256", sha(body)}, {"size", body.size()}};
        // This file is complete and correct, but it comes after the one that fails. Its absence
        // below shows that the download stops at the first failure.
        const QJsonObject second = serve("links.json", "{}", "study/ref_links.json");
        const StudyPack::Manifest m = StudyPack::_readManifest(QJsonDocument(manifest({entry, second}, 5)).toJson());
        ASSERT_TRUE(m.offer);
        EXPECT_EQ(download(*m.offer), c.error);
        EXPECT_EQ(readAll(pack("study/word_ety.json")), R"({"old":"kept"})");
        EXPECT_FALSE(QFile::exists(pack("study/ref_links.json")));
        EXPECT_EQ(StudyPack::installedRev(), 2);
        // The half that did arrive must not remain beside the old file, under a hidden name or
        // otherwise.
        EXPECT_EQ(QDir(pack("study")).entryList(QDir::Files | QDir::Hidden), QStringList{"word_ety.json"});
        EXPECT_FALSE(StudyPack::instance().busy());
    }
}

TEST_F(StudyPackTest, ShippedAssetsWinAndNeedNoRequest) {
    writeFile(pack("study/ref_links.json"), R"({"from":"pack"})");
    // The pack folder answers for an asset that is not shipped, and a file found in neither place
    // gives no text. The path with ".." gives none either, although study/ref_links.json does
    // exist in the pack.
    EXPECT_EQ(awaitTask(StudyPack::loadString("assets/study/ref_links.json")), R"({"from":"pack"})");
    EXPECT_EQ(awaitTask(StudyPack::loadString("assets/study/word_ety.json")), std::nullopt);
    EXPECT_EQ(awaitTask(StudyPack::loadString("assets/../study/ref_links.json")), std::nullopt);
    // A revision that is a string, or a file that is not valid JSON, counts as nothing installed
    // and raises no error.
    writeFile(pack("installed.json"), R"({"rev":"3"})");
    EXPECT_EQ(StudyPack::installedRev(), 0);
    writeFile(pack("installed.json"), "{");
    EXPECT_EQ(StudyPack::installedRev(), 0);

    // Now one file is shipped and the other lies in the pack. Together they make the data ready,
    // so each file may come from either source. The revision reads -1, which no longer reflects
    // installed.json.
    shipAssets({"study/word_ety.json"});
    EXPECT_EQ(StudyPack::installedRev(), -1);
    EXPECT_TRUE(StudyPack::ready());
    EXPECT_EQ(check(), std::nullopt);
    // Covers everything up to here: neither the loads nor the check sent a request.
    EXPECT_TRUE(server.hits.isEmpty());
    // Without its pack copy the second file is in neither place, and one shipped file alone is not
    // enough.
    QFile::remove(pack("study/ref_links.json"));
    EXPECT_FALSE(StudyPack::ready());
    shipAssets({"study/word_ety.json", "study/ref_links.json"});
    EXPECT_EQ(awaitTask(StudyPack::loadString("assets/study/ref_links.json")), R"({"shipped":"yes"})");
}

} // namespace
