#include "services/settings/l10n_service.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_look.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(LibraryLook, SizeTexts) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0KB"},           {1, "1KB"},           {1023, "1KB"},           {1024, "1KB"},
        {1025, "2KB"},        {1048575, "1024KB"},  {1048576, "1.0MB"},      {5767168, "5.5MB"},
        {1073741823, "1024.0MB"}, {1073741824, "1.0GB"}, {qint64(3) << 30, "3.0GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryLook::fileSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(LibraryLook, FileGlyphsGoByTheLowerCasedExtension) {
    const struct {
        const char* name;
        const char* glyph;
    } cases[] = {
        {"photo.JPEG", "image"},       {"clip.mkv", "movie"},          {"talk.flac", "audiotrack"},
        {"Scan.PDF", "picture_as_pdf"}, {"book.qrvpkg", "folder_zip"},  {"notes.hwpx", "description"},
        {"sheet.numbers", "table_chart"}, {"deck.key", "slideshow"},    {"README", "insert_drive_file"},
        {"archive.tar.gz", "insert_drive_file"}, {"trailing.", "insert_drive_file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryLook::fileGlyph(QString::fromLatin1(c.name)), QString::fromLatin1(c.glyph)) << c.name;
}

TEST(LibraryLook, BookTitlesFollowTheUiLanguageAndReadUnderscoresAsSpaces) {
    auto& l10n = L10nService::instance();
    l10n.ensureLoaded();
    Book b;
    b.titleEn = QStringLiteral("Night_Notes");
    b.titleKo = QStringLiteral("  ");
    l10n.setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("Night Notes"));
    b.titleKo = QStringLiteral("밤_노트");
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("밤 노트"));
    l10n.setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("Night Notes"));
    b.titleEn.clear();
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("밤 노트"));
}

TEST(LibraryLook, PaletteColoursComeFromTheChoiceOrAStableHashOfTheEnglishTitle) {
    Book b;
    b.titleEn = QString();
    const int empty = LibraryLook::paletteIndexOf(b, std::nullopt);
    EXPECT_GE(empty, 0);
    EXPECT_LT(empty, 7);
    EXPECT_EQ(LibraryLook::stableHash(QString()), 2166136261u) << "the same value on every run";
    b.titleEn = QStringLiteral("Genesis");
    EXPECT_EQ(LibraryLook::paletteIndexOf(b, std::nullopt), LibraryLook::paletteIndexOf(b, std::nullopt));
    BookIconChoice nine;
    nine.colour = 9;
    EXPECT_EQ(LibraryLook::paletteIndexOf(b, nine), 2);
    LibraryNode n;
    n.color = 0x80112233;
    EXPECT_EQ(LibraryLook::folderColour(n, nine), LibraryLook::palette(2).first);
    const QColor own = LibraryLook::folderColour(n, std::nullopt);
    EXPECT_EQ(own.alpha(), 0x80);
    EXPECT_EQ(own.red(), 0x11);
    EXPECT_EQ(own.green(), 0x22);
    EXPECT_EQ(own.blue(), 0x33);
    EXPECT_EQ(LibraryLook::palette(-1).first, LibraryLook::palette(6).first);
}

TEST(LibraryLook, AttachmentBooksGetThePdfGlyphAndOnlyPdfFilesTheMark) {
    const struct {
        const char* path;
        bool pdfGlyph;
        bool mark;
    } cases[] = {
        {"", false, false},
        {"/x/book.epub", true, false},
        {"/x/Scan.PDF", true, true},
        {"  /x/notes.md  ", true, false},
        {"/ws/sources/book_7.TXT", false, false}, // a text file's text is the book's paragraphs
        {"/x/data.bin", false, false},
    };
    for (const auto& c : cases) {
        Book b;
        b.pdfPath = QString::fromLatin1(c.path);
        EXPECT_EQ(LibraryLook::bookGlyphOf(b, std::nullopt) == u"picture_as_pdf_outlined", c.pdfGlyph) << c.path;
        EXPECT_EQ(LibraryLook::hasPdfMark(b), c.mark) << c.path;
    }
    Book b;
    BookIconChoice choice;
    choice.glyph = QStringLiteral("heart");
    EXPECT_EQ(LibraryLook::bookGlyphOf(b, choice), QStringLiteral("favorite_rounded"));
    choice.glyph = QStringLiteral("no-such-glyph");
    EXPECT_EQ(LibraryLook::bookGlyphOf(b, choice), QStringLiteral("menu_book"));
    EXPECT_EQ(LibraryLook::folderGlyphOf(choice), QStringLiteral("folder_rounded"));
    choice.glyph = QStringLiteral("people");
    EXPECT_EQ(LibraryLook::folderGlyphOf(choice), QStringLiteral("groups_rounded"));
}

TEST(LibraryLook, TileColumnsByWidth) {
    const struct {
        int width;
        int columns;
    } cases[] = {{320, 3}, {599, 3}, {600, 4}, {899, 4}, {900, 5}, {1099, 5}, {1100, 6}, {2000, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(BookBrowser::tileColumns(c.width), c.columns) << c.width;
}

} // namespace
} // namespace zelvora::test
