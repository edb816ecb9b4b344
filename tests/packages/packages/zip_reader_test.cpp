/*
 * Checks the archive reader against archives built on the spot, partly by a Python script and
 * partly by changing bytes in a finished file. The cases cover names, limits on entry size, total
 * size and entry count, false size fields, checksums, encryption and files that are no archive.
 * Refusals are expected as ZipError, whichever way the entry is read: as a list, in pieces through
 * a sink, or whole. Several tests also read the same archive successfully, which shows that the
 * refusal comes from the one thing that was changed.
 */
#include "packages/packages/zip_maker.h"

#include "services/backup/device_backup_zip.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QFileInfo>
#include <optional>

namespace zelvora::test {
namespace {

// Gives each test a temporary folder of its own, removed with its contents afterwards, so tests
// can reuse names such as deflated.zip without meeting each other's files.
class ZipReading : public ::testing::Test {
  protected:
    // Only builds the name and creates nothing, which is why it also serves for a file that must
    // be missing.
    QString path(const QString& name) const { return _dir.filePath(name); }
    QTemporaryDir _dir;
};

TEST(SafeEntryFileName, KeepsOnlyOneHarmlessComponent) {
    // Both separators count whatever the platform, so "..\..\win.txt" gives "win.txt". Where the
    // last part is empty, blank, "." or "..", the result is empty, and callers have to be ready
    // for that. Control characters such as the tab are dropped from within a name.
    const std::pair<const char*, const char*> cases[] = {
        {"../x.txt", "x.txt"},        {"/etc/abs.txt", "abs.txt"}, {"..\\..\\win.txt", "win.txt"},
        {"a/b/c.txt", "c.txt"},       {"dir/..", ""},              {"dir/.", ""},
        {"folder/", ""},              {"   ", ""},                 {"tab\tname.txt", "tabname.txt"},
        {"ok.txt", "ok.txt"},         {"..", ""},                  {"C:\\Users\\x\\a.pdf", "a.pdf"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeEntryFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Names are compared by their last component; unlike a file name it is left as stored.
TEST(ZipEntryLastComponent, EitherSeparatorEndsTheFolderPart) {
    // Whichever separator comes last decides: "x\y/z" and "x/y\z" both give "z". Here "dir/.."
    // gives "..", where safeEntryFileName gives an empty string, so this result is for comparing
    // and not for naming a file on disk.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c.txt", "c.txt"}, {"c.txt", "c.txt"},   {"a/", ""},       {"..\\x", "x"},
        {"x\\y/z", "z"},       {"x/y\\z", "z"},     {"dir/..", ".."}, {"a/ b\tc ", " b\tc "},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(zipEntryLastComponent(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(ZipReading, HostileNamesAndDuplicatesComeBackInArchiveOrderAsStored) {
    const QString zip = path(QStringLiteral("names.zip"));
    // Python's zipfile merely warns about the second dup.txt and still writes it, so the script
    // exits with 0 and the archive really holds five entries.
    writeZip(zip, {{QStringLiteral("../x.txt"), "1"},
                   {QStringLiteral("/abs/y.txt"), "2"},
                   {QStringLiteral("..\\z.txt"), "3"},
                   {QStringLiteral("dup.txt"), "first"},
                   {QStringLiteral("dup.txt"), "second"}});
    const QList<ZipFileEntry> entries = readZipFileEntries(zip);
    // Has to be an ASSERT, because the lines below index up to entry 4.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].name, QStringLiteral("../x.txt"));
    EXPECT_EQ(entries[1].name, QStringLiteral("/abs/y.txt"));
    EXPECT_EQ(entries[2].name, QStringLiteral("..\\z.txt"));
    // The two entries share a name, so only their bytes show that neither replaced the other and
    // that their order was kept.
    EXPECT_EQ(entries[3].bytes, QByteArray("first"));
    EXPECT_EQ(entries[4].bytes, QByteArray("second"));
}

TEST_F(ZipReading, ABombIsStoppedWhileInflatingAndSkippedWhenNotWanted) {
    const QString zip = path(QStringLiteral("bomb.zip"));
    // 64 MiB of zeros deflate to a few dozen kilobytes.
    runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("small.txt", b"hello")
    z.writestr("bomb.bin", b"\0" * (64 * 1024 * 1024))
)"),
              {zip});
    // Makes sure the archive itself is below the 1 MiB entry cap set next, so the refusal cannot
    // be put down to the size of the file.
    ASSERT_LT(QFileInfo(zip).size(), 1024 * 1024);
    ZipLimits limits;
    limits.maxEntryBytes = 1024 * 1024;
    EXPECT_THROW(readZipFileEntries(zip, limits), ZipError);
    // The filter sees the names, and an entry it turns down is not held against the cap: the same
    // limits that threw above now let the 5 bytes of small.txt through.
    const QList<ZipFileEntry> only =
        readZipFileEntries(zip, limits, [](const QString& n) { return n == QLatin1String("small.txt"); });
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(only[0].bytes, QByteArray("hello"));
}

TEST_F(ZipReading, TheTotalAndTheEntryCountAreCapped) {
    const QString zip = path(QStringLiteral("many.zip"));
    // Two entries of 600 KiB make 1,228,800 bytes, over the total cap of 1,048,576, though either
    // one alone would fit. The third entry is tiny and is there to exceed the count cap of 2.
    writeZip(zip, {{QStringLiteral("a"), QByteArray(600 * 1024, 'a')},
                   {QStringLiteral("b"), QByteArray(600 * 1024, 'b')},
                   {QStringLiteral("c"), QByteArray(10, 'c')}});
    ZipLimits total;
    total.maxTotalBytes = 1024 * 1024;
    EXPECT_THROW(readZipFileEntries(zip, total), ZipError);
    ZipLimits count;
    count.maxEntries = 2;
    EXPECT_THROW(readZipFileEntries(zip, count), ZipError);
    EXPECT_THROW(zipFileEntryNames(zip, 2), ZipError);
    // The default limits accept the same archive, so the refusals above come from the caps and not
    // from a malformed file.
    EXPECT_EQ(readZipFileEntries(zip).size(), 3);
}

TEST_F(ZipReading, SizesThatLieAreNotBelieved) {
    const QString zip = path(QStringLiteral("lying.zip"));
    // The patch below overwrites the uncompressed size, a little-endian 32-bit field at offset 22
    // of the local header and 24 of the central directory record. With a single entry, the first
    // signature found is the right one.
    writeZip(zip, {{QStringLiteral("big.txt"), QByteArray(100 * 1024, 'x')}});
    // Both headers claim 10 bytes; the stream inflates to 100 KiB.
    runPython(QStringLiteral(R"(
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
lh = data.find(b"PK\x03\x04"); data[lh + 22:lh + 26] = struct.pack("<I", 10)
cd = data.find(b"PK\x01\x02"); data[cd + 24:cd + 28] = struct.pack("<I", 10)
open(sys.argv[1], "wb").write(bytes(data))
)"),
              {zip});
    // The claim is under the cap; what really comes out is not.
    ZipLimits limits;
    limits.maxEntryBytes = 1024;
    EXPECT_THROW(readZipFileEntries(zip, limits), ZipError);
}

TEST_F(ZipReading, ADamagedEntryFailsItsChecksum) {
    const QString zip = path(QStringLiteral("crc.zip"));
    // Stored, not deflated, so the text lies in the file as it is and can be found and changed
    // without breaking a compressed stream.
    writeZip(zip, {{QStringLiteral("plain.txt"), QByteArray("The quick brown fox jumps over the lazy dog")}}, false);
    QByteArray bytes = readAll(zip);
    const qsizetype at = bytes.indexOf("quick");
    ASSERT_GT(at, 0);
    // One byte is swapped for another, so all sizes and offsets still agree and the checksum is
    // the only thing that no longer matches.
    bytes[at] = 'Q';
    writeFileBytes(zip, bytes);
    EXPECT_THROW(readZipFileEntries(zip), ZipError);
}

// Bytes that do not deflate, so a stored and a deflated entry cost the same to read.
QByteArray noise(qsizetype size) {
    // The array starts uninitialized and is filled in 4-byte words, so size must be a multiple of
    // 4 or the last bytes stay undefined. The callers' 1,572,864 bytes make 393,216 words.
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, which keeps a failure repeatable.
    QRandomGenerator rng(11);
    rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

TEST_F(ZipReading, AnEntryStreamsInPiecesUnderTheSameChecksAsARead) {
    const QByteArray big = noise(1536 * 1024);
    const QByteArray text("The quick brown fox jumps over the lazy dog");
    const QString deflated = path(QStringLiteral("deflated.zip"));
    writeZip(deflated, {{QStringLiteral("big.bin"), big}});
    const QString stored = path(QStringLiteral("stored.zip"));
    writeZip(stored, {{QStringLiteral("big.bin"), big}}, false);
    const QString damaged = path(QStringLiteral("damaged.zip"));
    writeZip(damaged, {{QStringLiteral("plain.txt"), text}}, false);
    QByteArray bytes = readAll(damaged);
    bytes[bytes.indexOf("quick")] = 'Q';
    writeFileBytes(damaged, bytes);

    // One row runs one archive through readInto; sinkTakes is what the sink answers to every
    // piece, so false refuses at the first one.
    struct Case {
        const char* name;
        QString zip;
        qint64 cap;
        bool sinkTakes;
        std::optional<QByteArray> whole; // none: refused
    };
    // The cap is inclusive: the entry of 1,572,864 bytes passes with a cap of exactly that and is
    // refused with 1,572,863. The other rows use 4 MiB, which leaves room, so the cap plays no
    // part in them.
    const Case cases[] = {
        {"deflated", deflated, 4 << 20, true, big},
        {"stored", stored, 4 << 20, true, big},
        {"exactly the cap", deflated, big.size(), true, big},
        {"one byte over the cap", deflated, big.size() - 1, true, std::nullopt},
        {"damaged", damaged, 4 << 20, true, std::nullopt},
        {"sink refuses", deflated, 4 << 20, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const ZipReader reader(c.zip);
        QByteArray got;
        int pieces = 0;
        const auto sink = [&](const char* data, qint64 size) {
            got.append(data, size);
            ++pieces;
            return c.sinkTakes;
        };
        if (!c.whole) {
            // A checksum can be judged only after the last byte, so pieces may have reached the
            // sink before the throw. Whoever supplies a sink must discard what it took when
            // readInto throws.
            EXPECT_THROW(reader.readInto(0, c.cap, sink), ZipError) << c.name;
            EXPECT_LE(got.size(), c.cap) << c.name << ": no more than the cap is handed over";
            continue;
        }
        // The return value is the number of bytes handed over, which has to match the full entry.
        EXPECT_EQ(reader.readInto(0, c.cap, sink), c.whole->size()) << c.name;
        EXPECT_EQ(got, *c.whole) << c.name;
        EXPECT_GT(pieces, 1) << c.name << ": never held whole";
        EXPECT_EQ(got, reader.read(0, c.cap)) << c.name;
    }
}

// An entry inflated whole is taken only where what comes out is the size and checksum the archive
// states and within the cap; a stated size is checked against the cap before anything is inflated.
TEST_F(ZipReading, AWholeEntryComesOutOnlyAsLargeAsStatedAndWithinTheCap) {
    const QByteArray big = noise(1536 * 1024);
    const QString deflated = path(QStringLiteral("deflated.zip"));
    writeZip(deflated, {{QStringLiteral("big.bin"), big}});
    const QString stored = path(QStringLiteral("stored.zip"));
    writeZip(stored, {{QStringLiteral("big.bin"), big}}, false);
    const QString damaged = path(QStringLiteral("damaged.zip"));
    writeZip(damaged, {{QStringLiteral("plain.txt"), QByteArray("The quick brown fox jumps over the lazy dog")}}, false);
    QByteArray bytes = readAll(damaged);
    bytes[bytes.indexOf("quick")] = 'Q';
    writeFileBytes(damaged, bytes);
    const QString bomb = path(QStringLiteral("bomb.zip"));
    runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("bomb.bin", b"\0" * (64 * 1024 * 1024))
)"),
              {bomb});
    // 100 KiB of one letter, both headers stating another size.
    const auto stating = [this](const char* name, int size) {
        // Each call needs its own file name, since all the archives are built before the loop
        // reads the first one.
        const QString zip = path(QString::fromLatin1(name));
        writeZip(zip, {{QStringLiteral("x.txt"), QByteArray(100 * 1024, 'x')}});
        // Only the stated size is changed; the compressed size and the checksum stay correct, so a
        // refusal has to come from comparing the stated size with the cap or with the output.
        runPython(QStringLiteral(R"(
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
lh = data.find(b"PK\x03\x04"); data[lh + 22:lh + 26] = struct.pack("<I", int(sys.argv[2]))
cd = data.find(b"PK\x01\x02"); data[cd + 24:cd + 28] = struct.pack("<I", int(sys.argv[2]))
open(sys.argv[1], "wb").write(bytes(data))
)"),
                  {zip, QString::number(size)});
        return zip;
    };

    struct Case {
        const char* name;
        QString zip;
        qint64 cap;
        std::optional<QByteArray> whole;   // none: refused
    };
    // The "stating" rows keep the stated size within the cap, so the cap check on it cannot be
    // what refuses them: 10 is under 1024 and 4 MiB, 200 KiB under 4 MiB, 64 MiB under 256 MiB.
    // For the last row, 100 KiB of one letter deflates to a few hundred bytes, and deflate expands
    // at most about 1032 times, so 64 MiB can never come out.
    const Case cases[] = {
        {"deflated", deflated, 4 << 20, big},
        {"stored", stored, 4 << 20, big},
        {"exactly the cap", deflated, big.size(), big},
        {"one byte over the cap", deflated, big.size() - 1, std::nullopt},
        {"damaged", damaged, 4 << 20, std::nullopt},
        {"a bomb stating its size past the cap", bomb, 1 << 20, std::nullopt},
        {"stating less than comes out, under the cap", stating("less.zip", 10), 1024, std::nullopt},
        {"stating less than comes out, with room", stating("less_room.zip", 10), 4 << 20, std::nullopt},
        {"stating more than comes out", stating("more.zip", 200 * 1024), 4 << 20, std::nullopt},
        {"stating more than deflate can make", stating("past.zip", 64 << 20), 256 << 20, std::nullopt},
    };
    for (const Case& c : cases) {
        const ZipReader reader(c.zip);
        if (!c.whole) {
            // Unlike readInto there is no partial output to look at: the call either returns the
            // full entry or throws.
            EXPECT_THROW(reader.readWhole(0, c.cap), ZipError) << c.name;
            continue;
        }
        const QByteArray got = reader.readWhole(0, c.cap);
        EXPECT_EQ(got, *c.whole) << c.name;
        EXPECT_EQ(got, reader.read(0, c.cap)) << c.name;
    }
}

TEST_F(ZipReading, EncryptedEntriesAndFilesThatAreNoArchiveAreRefused) {
    const QString plain = path(QStringLiteral("secret.txt"));
    writeFileBytes(plain, "secret words");
    const QString zip = path(QStringLiteral("enc.zip"));
    QProcess p;
    // Lets the zip tool find secret.txt by its bare name, so no folder part is stored. The tool
    // must be installed, or the wait below returns false and the test fails.
    p.setWorkingDirectory(_dir.path());
    p.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), zip,
                                    QStringLiteral("secret.txt")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    // A plain EXPECT_THROW would accept any ZipError; catching it here also pins the message,
    // which tells encryption apart from a damaged entry.
    try {
        readZipFileEntries(zip);
        ADD_FAILURE() << "an encrypted entry was read";
    } catch (const ZipError& e) {
        EXPECT_STREQ(e.what(), "encrypted entry");
    }
    const QString notZip = path(QStringLiteral("not.zip"));
    writeFileBytes(notZip, "this is text, not an archive");
    EXPECT_THROW(readZipFileEntries(notZip), ZipError);
    // A file that does not exist raises the same type as one that is no archive, so a caller can
    // handle both in one place.
    EXPECT_THROW(readZipFileEntries(path(QStringLiteral("missing.zip"))), ZipError);
}

} // namespace
} // namespace zelvora::test
