/*
 * Checks how a file name or path is turned into an extension, and how that extension picks an icon
 * and a colour. Both tests run a table of cases and print the input on failure, so a new rule
 * needs just a new row.
 */
#include "ui/common/doc_type.h"

#include <gtest/gtest.h>

using namespace zelvora;

TEST(DocType, ExtensionOfLastPathPart) {
    struct Case {
        const char* input;
        const char* ext;
    };
    // Blanks are trimmed, both slash kinds split the path, and the text after the last dot is
    // lowercased: "C:\Docs\Report.Final.PDF " gives "pdf". A dot in a folder name does not count,
    // so "a/b.c/readme" gives "".
    const Case cases[] = {
        {"C:\\Docs\\Report.Final.PDF ", "pdf"},
        {"notes", ""},
        {"archive.", ""},
        {"a/b.c/readme", ""},
        {"a\\b.c/readme.md", "md"},
        {"/home/u/x.y\\clip.MOV", "mov"},
        {"   ", ""},
        {"", ""},
        {".hidden", "hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docTypeExt(QString::fromUtf8(c.input)), QString::fromUtf8(c.ext)) << c.input;
}

TEST(DocType, IconAndColourByExtension) {
    struct Case {
        const char* name;
        DocTypeIcon icon;
        QRgb color;
    };
    // No extension gives MenuBook, while an unlisted one such as "zip" gives InsertDriveFile.
    const Case cases[] = {
        {"a.MDX", DocTypeIcon::Description, 0x16A34A},
        {"guide.markdown", DocTypeIcon::Description, 0x16A34A},
        {"C:\\Docs\\Report.Final.PDF ", DocTypeIcon::PictureAsPdf, 0xEA580C},
        {"page.xhtml", DocTypeIcon::Html, 0x2563EB},
        {"photo.heic", DocTypeIcon::Image, 0x475569},
        {"clip.m4v", DocTypeIcon::Movie, 0x475569},
        {"sheet.numbers", DocTypeIcon::TableChart, 0x475569},
        {"deck.key", DocTypeIcon::Slideshow, 0x475569},
        {"letter.hwpx", DocTypeIcon::Article, 0x475569},
        {"notes", DocTypeIcon::MenuBook, 0x475569},
        {"archive.", DocTypeIcon::MenuBook, 0x475569},
        {"bundle.zip", DocTypeIcon::InsertDriveFile, 0x475569},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(docTypeIcon(name), c.icon) << c.name;
        // rgb() carries alpha in its top byte, so the mask leaves the 24 colour bits the table
        // holds.
        EXPECT_EQ(docTypeColor(name).rgb() & 0xFFFFFF, c.color) << c.name;
    }
    EXPECT_EQ(docTypeIconName(docTypeIcon(QStringLiteral("x.pdf"))),
              QStringLiteral("picture_as_pdf_outlined"));
    EXPECT_EQ(docTypeIconName(docTypeIcon(QStringLiteral("book"))), QStringLiteral("menu_book_outlined"));
}
