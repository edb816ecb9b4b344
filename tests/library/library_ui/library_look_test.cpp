/*
 * These tests pin down the texts, glyphs and colours the library shows for books, folders and
 * files, plus the tile columns for a given width. Most are tables of inputs with expected results,
 * and the streamed input names the row that failed. The cases sit at the edges where a result
 * flips: unit limits, blank titles, unknown glyph names and out-of-range colour numbers. The title
 * test switches the language of the shared L10nService, which lives on after the test and is left
 * at "en".
 */
#include "services/settings/l10n_service.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_look.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(LibraryLook, SizeTexts) {
    // Kilobytes round up, so 1 byte reads 1KB and 1025 bytes read 2KB. The unit is chosen from the
    // byte count before rounding: 1048575 is still below a megabyte and reads 1024KB, and
    // 1073741823 reads 1024.0MB rather than 1.0GB. The cast in the last case makes the shift 64
    // bits wide, since 3 << 30 does not fit an int.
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
    // A name with no dot, with nothing after its last dot, or with an extension outside the known
    // ones gets the plain file glyph.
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
    // A title of nothing but spaces counts as missing, so the Korean interface falls back to the
    // English title.
    b.titleKo = QStringLiteral("  ");
    l10n.setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("Night Notes"));
    b.titleKo = QStringLiteral("밤_노트");
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("밤 노트"));
    l10n.setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("Night Notes"));
    // The fallback works the other way too: with no English title, the English interface shows the
    // Korean one.
    b.titleEn.clear();
    EXPECT_EQ(LibraryLook::bookTitle(b), QStringLiteral("밤 노트"));
}

TEST(LibraryLook, PaletteColoursComeFromTheChoiceOrAStableHashOfTheEnglishTitle) {
    Book b;
    b.titleEn = QString();
    // A book without a title must still land on one of the seven colours, 0 to 6.
    const int empty = LibraryLook::paletteIndexOf(b, std::nullopt);
    EXPECT_GE(empty, 0);
    EXPECT_LT(empty, 7);
    EXPECT_EQ(LibraryLook::stableHash(QString()), 2166136261u) << "the same value on every run";
    b.titleEn = QStringLiteral("Genesis");
    EXPECT_EQ(LibraryLook::paletteIndexOf(b, std::nullopt), LibraryLook::paletteIndexOf(b, std::nullopt));
    BookIconChoice nine;
    // Colour numbers wrap around the seven entries: 9 mod 7 is 2.
    nine.colour = 9;
    EXPECT_EQ(LibraryLook::paletteIndexOf(b, nine), 2);
    LibraryNode n;
    // The stored colour has its alpha in the top byte, then red, green and blue. A chosen colour
    // wins over it.
    n.color = 0x80112233;
    EXPECT_EQ(LibraryLook::folderColour(n, nine), LibraryLook::palette(2).first);
    const QColor own = LibraryLook::folderColour(n, std::nullopt);
    EXPECT_EQ(own.alpha(), 0x80);
    EXPECT_EQ(own.red(), 0x11);
    EXPECT_EQ(own.green(), 0x22);
    EXPECT_EQ(own.blue(), 0x33);
    // Negative numbers wrap as well, so -1 means entry 6. A plain C++ remainder would give -1 and
    // index outside the palette.
    EXPECT_EQ(LibraryLook::palette(-1).first, LibraryLook::palette(6).first);
}

// Each kind of document wears its own badge; only a PDF's book wears the PDF glyph, which reads "PDF".
TEST(LibraryLook, EachDocumentKindWearsItsOwnBadgeAndOnlyPdfsThePdfGlyph) {
    // Spaces around a path are ignored and the extension is matched without regard to case.
    const struct {
        const char* path;
        const char* glyph;
        const char* badge;
    } cases[] = {
        {"", "menu_book", ""},
        {"/x/Scan.PDF", "picture_as_pdf_outlined", "PDF"},
        {"/ws/sources/book_3.epub", "article", "EPUB"},
        {"/ws/sources/book_4.html", "article", "HTML"},
        {"/ws/sources/book_5.htm", "article", "HTML"},
        {"/ws/sources/book_6.rtf", "article", "RTF"},
        {"  /x/notes.md  ", "article", "MD"},
        {"/ws/sources/book_8.docx", "article", "DOCX"},
        {"/ws/sources/book_7.TXT", "menu_book", ""}, // a text file's text is the book's paragraphs
        {"/x/data.bin", "menu_book", ""},
        {"/x/a.pdf/inside", "menu_book", ""}, // a folder named like a file is no PDF
    };
    for (const auto& c : cases) {
        Book b;
        b.pdfPath = QString::fromLatin1(c.path);
        EXPECT_EQ(LibraryLook::bookGlyphOf(b, std::nullopt), QString::fromLatin1(c.glyph)) << c.path;
        EXPECT_EQ(LibraryLook::kindBadge(b), QString::fromLatin1(c.badge)) << c.path;
        // The QByteArray makes this a comparison of characters; comparing the two const char
        // pointers would compare addresses.
        EXPECT_EQ(LibraryLook::hasPdfMark(b), QByteArray(c.badge) == "PDF") << c.path;
    }
    Book none;
    EXPECT_EQ(LibraryLook::kindBadge(none), QString()) << "no kept source at all";
    Book pdf, epub;
    pdf.pdfPath = QStringLiteral("/x/a.pdf");
    epub.pdfPath = QStringLiteral("/x/a.epub");
    EXPECT_EQ(LibraryLook::kindBadgeColour(pdf), palette::kRed800);
    EXPECT_NE(LibraryLook::kindBadgeColour(epub), LibraryLook::kindBadgeColour(pdf));
    Book b;
    BookIconChoice choice;
    // A choice stores a short name that is mapped to a glyph. An unknown name falls back to the
    // default of whatever wears it, a book or a folder.
    choice.glyph = QStringLiteral("heart");
    EXPECT_EQ(LibraryLook::bookGlyphOf(b, choice), QStringLiteral("favorite_rounded"));
    choice.glyph = QStringLiteral("no-such-glyph");
    EXPECT_EQ(LibraryLook::bookGlyphOf(b, choice), QStringLiteral("menu_book"));
    EXPECT_EQ(LibraryLook::folderGlyphOf(choice), QStringLiteral("folder_rounded"));
    choice.glyph = QStringLiteral("people");
    EXPECT_EQ(LibraryLook::folderGlyphOf(choice), QStringLiteral("groups_rounded"));
}

TEST(LibraryLook, TileColumnsByWidth) {
    // Each limit belongs to the wider layout: 599 still gives 3 columns and 600 gives 4.
    const struct {
        int width;
        int columns;
    } cases[] = {{320, 3}, {599, 3}, {600, 4}, {899, 4}, {900, 5}, {1099, 5}, {1100, 6}, {2000, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(BookBrowser::tileColumns(c.width), c.columns) << c.width;
}

} // namespace
} // namespace zelvora::test
