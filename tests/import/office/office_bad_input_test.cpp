/*
 * Feeds the office readers damaged, oversized and malformed files and pins down how each outcome
 * differs: an exception, an empty or partial text, or the full text because the bad part is never
 * read. Most inputs start as small archives from the fixture whose bytes are then altered, by a
 * flag, a changed letter or a cut. Archives that cannot be read fail as a whole, while a malformed
 * XML part inside a sound archive merely adds nothing. Sizes sit just above or below 64 MiB to
 * show on which side of the limit a file falls.
 */
#include "import/office/office_fixture.h"

#include "support/qstring_print.h"

#include <QFile>
#include <functional>

namespace zelvora::test {
namespace {

using OfficeBadInput = OfficeFiles;

// Sets the "encrypted" flag of every entry in both the local and the central headers.
QByteArray markEncrypted(QByteArray zip) {
    // The general purpose flags stand 6 bytes into a local header but 8 into a central one, which
    // has an extra two-byte field before them; bit 0 means encrypted. The data itself stays as it
    // was. The search goes by raw signature, so the archive's contents must not hold those four
    // bytes, as the plain XML used here does not.
    for (const auto& [signature, flagsAt] : {std::pair{QByteArray("PK\x03\x04"), 6}, std::pair{QByteArray("PK\x01\x02"), 8}})
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4))
            zip[at + flagsAt] = char(zip.at(at + flagsAt) | 0x01);
    return zip;
}

// A sparse file one byte over the 64 MiB that raw readers take.
QString writeOverCap(const QString& p) {
    // Growing the file by resize sets its length to 67,108,865 bytes without writing them. The
    // file closes when f goes out of scope, and returning the path lets the call stand directly
    // inside an extractor's argument.
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(64LL * 1024 * 1024 + 1));
    return p;
}

TEST_F(OfficeBadInput, DamagedEncryptedAndBombArchivesFail) {
    const QByteArray body = "<w:document><w:p><w:t>Hello there</w:t></w:p></w:document>";
    // Level 0 stores the entry uncompressed, so "Hello" stands readable in the archive's bytes and
    // can be changed in place.
    const QByteArray stored = readAll(writeZip(QStringLiteral("stored.zip"), {{QStringLiteral("word/document.xml"), body}}, 0));
    // "Hello" becomes "Jello": same length, still well-formed XML, so the recorded checksum is the
    // one thing that no longer fits.
    QByteArray badCrc = stored;
    badCrc[badCrc.indexOf("Hello")] = 'J';
    // Half of the file is cut off below, and with it the central directory, which a ZIP archive
    // keeps at its end.
    const QByteArray fixtureBytes = readAll(fixture("footnote.docx"));
    // The spaces pack down to a small file but inflate to 16 bytes more than 64 MiB. The small
    // content.xml is the part an ODS reader looks for, and yet that reader must fail as well: the
    // oversized entry beside it is enough.
    const QByteArray bomb = readAll(writeZip(QStringLiteral("bomb.zip"),
                                             {{QStringLiteral("word/document.xml"), QByteArray(64 * 1024 * 1024 + 16, ' ')},
                                              {QStringLiteral("content.xml"), "<a>x</a>"}}));
    const std::pair<const char*, QByteArray> archives[] = {
        {"no archive", "PK\x03\x04 not really"},
        {"truncated", fixtureBytes.left(fixtureBytes.size() / 2)},
        {"checksum wrong", badCrc},
        {"encrypted entry", markEncrypted(stored)},
        {"inflates past the entry cap", bomb},
    };
    using Extract = std::function<QString(const QString&)>;
    // The file name matters as much as the function: three of these go through
    // extractSpreadsheetText and differ only by extension.
    const std::pair<const char*, Extract> extractors[] = {
        {"x.docx", [this](const QString& p) { return svc().extractDocxText(p); }},
        {"x.pptx", [this](const QString& p) { return svc().extractPptxText(p); }},
        {"x.xlsx", [this](const QString& p) { return svc().extractSpreadsheetText(p); }},
        {"x.xlsm", [this](const QString& p) { return svc().extractSpreadsheetText(p); }},
        {"x.ods", [this](const QString& p) { return svc().extractSpreadsheetText(p); }},
        {"x.hwpx", [this](const QString& p) { return svc().extractHwpText(p); }},
        {"x.epub", [this](const QString& p) { return svc().extractEpubText(p); }},
    };
    for (const auto& [what, bytes] : archives) {
        for (const auto& [name, extract] : extractors) {
            const QString p = write(QLatin1String(name), bytes);
            // Five archives against seven readers. Any exception will do, so the test fixes that
            // no text comes back, not which error is raised.
            EXPECT_ANY_THROW(extract(p)) << what << " " << name;
        }
        // iWork documents fall back to the file's readable runs instead.
        const QString keynote = write(QStringLiteral("x.key"), bytes);
        EXPECT_NO_THROW(svc().extractIWorkText(keynote)) << what;
    }
    // The unaltered archive reads well, so the failures above come from the changes made to it and
    // not from the document they started from.
    EXPECT_EQ(svc().extractDocxText(write(QStringLiteral("good.docx"), stored)), QStringLiteral("Hello there"));
}

TEST_F(OfficeBadInput, PicturesAndMediaAreNeverInflated) {
    // A damaged picture and a bomb of a video: neither is read, so the text still comes out.
    QByteArray zip = readAll(writeZip(QStringLiteral("media.zip"),
                                      {{QStringLiteral("word/document.xml"), "<w:p><w:t>Words</w:t></w:p>"},
                                       {QStringLiteral("word/media/image1.png"), "PNGDATAPNGDATA"}},
                                      0));
    // The picture is stored, so this one byte breaks its checksum; inflating the entry would fail
    // just as the altered document did in the test above.
    zip[zip.indexOf("PNGDATA")] = 'X';
    EXPECT_EQ(svc().extractDocxText(write(QStringLiteral("media.docx"), zip)), QStringLiteral("Words"));
    const QString video = writeZip(QStringLiteral("video.pptx"),
                                   {{QStringLiteral("ppt/media/clip.mp4"), QByteArray(64 * 1024 * 1024 + 16, '\0')},
                                    {QStringLiteral("ppt/slides/slide1.xml"), "<p>Slide words</p>"}});
    EXPECT_EQ(svc().extractPptxText(video), QStringLiteral("Slide words"));
}

TEST_F(OfficeBadInput, RawReadersRefuseFilesOverTheirCap) {
    // detectFormat gets the bare name while the extractor gets the full path, so the format
    // follows from the extension and not from the file's zero bytes.
    for (const char* name : {"big.xls", "big.xlsb", "big.hwp", "big.key", "big.pages"})
        expectStateError([&] { svc().extractTextByFormat(writeOverCap(path(QLatin1String(name))), detectFormat(QLatin1String(name))); },
                         "textImportDocumentTooLarge");
    expectStateError([&] { svc().extractSpreadsheetText(writeOverCap(path(QStringLiteral("big.tsv")))); }, "textImportTooLarge");
    // A file just under the cap is read.
    const QString under = path(QStringLiteral("under.xls"));
    QFile f(under);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Resizing does not move the write position, so the signature written next lands at offset 0.
    // The zero bytes between it and offset 1024 keep it apart from the text.
    ASSERT_TRUE(f.resize(64LL * 1024 * 1024 - 64));
    f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)); // a compound file, as an XLS is
    ASSERT_TRUE(f.seek(1024));
    f.write("p q r s t u v w x y z and more");
    // Closing flushes the buffered text to disk before the extractor opens the file by its path.
    f.close();
    EXPECT_EQ(svc().extractSpreadsheetText(under), QStringLiteral("p q r s t u v w x y z and more"));
}

TEST_F(OfficeBadInput, MalformedPartsAddNothingButDoNotFail) {
    const QString pptx = writeZip(QStringLiteral("m.pptx"), {{QStringLiteral("ppt/slides/slide1.xml"), "<p>One</p>"},
                                                             {QStringLiteral("ppt/slides/slide2.xml"), "<p>Two<p>"},
                                                             {QStringLiteral("ppt/slides/slide3.xml"), "<p>Th\xffree</p>"}});
    // Slide 2 never closes its paragraphs and drops out whole, "Two" included. A stray byte in
    // slide 3 costs one character, not the slide.
    EXPECT_EQ(svc().extractPptxText(pptx), QStringLiteral("One\n\nTh\uFFFDree"));
    const QString xlsx = writeZip(QStringLiteral("m.xlsx"), {{QStringLiteral("xl/sharedStrings.xml"), "<sst><t>a</sst>"},
                                                             {QStringLiteral("xl/worksheets/sheet1.xml"), "<<<"}});
    EXPECT_EQ(svc().extractSpreadsheetText(xlsx), QString());
    const QString hwpx = writeZip(QStringLiteral("m.hwpx"), {{QStringLiteral("a.xml"), "<a>&lol;</a>"},
                                                             {QStringLiteral("b.XML"), "<b>Kept</b>"}});
    // The undeclared entity empties a.xml, while b.XML is still found despite its capitals.
    EXPECT_EQ(svc().extractHwpText(hwpx), QStringLiteral("Kept"));
}

TEST_F(OfficeBadInput, AnEpubPackageWithEntitiesOfItsOwnIsReadWithoutExpandingThem) {
    // A few hundred kilobytes that would expand to some hundred million characters.
    const QByteArray opf = QStringLiteral(R"(<!DOCTYPE package [<!ENTITY x "%1">]><package><metadata>%2</metadata>)"
                                          R"(<manifest><item id="a" href="a.xhtml"/></manifest><spine><itemref idref="a"/></spine></package>)")
                               .arg(QString(4000, QLatin1Char('x')), QStringLiteral("&x;").repeated(100'000))
                               .toUtf8();
    // Expanded, the metadata would hold 100,000 times 4,000, or 400 million, characters. The
    // manifest and spine come after it, so they have to survive it for the chapter to be found.
    // There is no META-INF/container.xml here; the package is found without one.
    const QString epub = writeZip(QStringLiteral("e.epub"), {{QStringLiteral("content.opf"), opf},
                                                            {QStringLiteral("a.xhtml"), "<p>Chapter</p>"}});
    EXPECT_EQ(svc().extractEpubText(epub), QStringLiteral("Chapter"));
}

} // namespace
} // namespace zelvora::test
