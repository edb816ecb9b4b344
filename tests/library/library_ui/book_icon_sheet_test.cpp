/*
 * Opens the icon sheet for one item and checks two things together: the choice the icon service
 * keeps and what the sheet shows for it. The sheet is given a key and a Rules value, which holds
 * the glyphs on offer and two functions that turn the current choice, or none, into a glyph and a
 * colour. Tests click buttons found by object name and read the service straight after, since a
 * click is stored at once without a confirming step.
 */
#include "platform/preferences.h"
#include "services/library/book_icon_service.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "ui/library/book_icon_sheet.h"
#include "ui/library/library_look.h"
#include "shell/ui_common/await_helpers.h"

#include <QDir>
#include <QLabel>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QFile>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

class IconSheet : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        BookIconService::instance().resetForTests();
        // Loaded up front so that lookups answer at once. Otherwise the first would come back
        // empty and the choices would arrive later, in the middle of a test.
        BookIconService::instance().load();
        BookIconService::imagePicker() = [] { return std::optional<QString>(); };
    }

    static BookIconSheet::Rules bookRules(const Book& book) {
        // Both functions hold their own copy of the book, so the rules stay valid after a
        // temporary such as `book()` is gone.
        return {LibraryLook::bookGlyphs(),
                [book](const std::optional<BookIconChoice>& c) { return LibraryLook::bookGlyphOf(book, c); },
                [book](const std::optional<BookIconChoice>& c) {
                    return LibraryLook::palette(LibraryLook::paletteIndexOf(book, c)).first;
                }};
    }
    static Book book(std::optional<QString> pdf = std::nullopt) {
        Book b;
        b.id = 7;
        b.code = QStringLiteral("okeb");
        b.titleEn = QStringLiteral("Okeb");
        b.titleKo = QStringLiteral("오케브");
        b.pdfPath = pdf;
        return b;
    }
    static QStringList ringed(const BookIconSheet& sheet) {
        QStringList out;
        // A button without the `ringed` property gives an invalid variant, which reads as false,
        // so it is left out.
        for (auto* s : sheet.findChildren<QToolButton*>())
            if (s->property("ringed").toBool()) out << s->objectName();
        return out;
    }
    static void click(BookIconSheet& sheet, const QString& name) {
        auto* b = sheet.findChild<QAbstractButton*>(name);
        // A fatal assertion leaves only this helper: the missing button is reported and the
        // calling test goes on.
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        drainEvents();
    }
};

TEST_F(IconSheet, ABookWithoutAChoiceTintsItsDefaultGlyph) {
    BookIconSheet plain(BookIconService::keyBook(7), bookRules(book()));
    EXPECT_EQ(plain.tintedGlyph(), QStringLiteral("book"));
    // A ring marks something chosen. The default glyph is tinted but not ringed.
    EXPECT_TRUE(ringed(plain).isEmpty());
    const QString pdf = QDir(TempHome::current()->path()).filePath(QStringLiteral("a.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    // The key says 8 while the book's id is 7, which does no harm: the look comes from the book
    // held in the rules, and the key only names the stored choice.
    BookIconSheet attached(BookIconService::keyBook(8), bookRules(book(pdf)));
    EXPECT_EQ(attached.tintedGlyph(), QStringLiteral("pdf"));
}

TEST_F(IconSheet, ItsTextsComeFromTheLocalisationTables) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    BookIconSheet sheet(BookIconService::keyBook(7), bookRules(book()));
    QStringList texts;
    for (const QLabel* l : sheet.findChildren<QLabel*>())
        texts << l->text();
    // Were `tr` to hand back the key itself, this check could pass on an untranslated title, which
    // is why the next one rules the key out.
    EXPECT_TRUE(texts.contains(L10nService::instance().tr(QStringLiteral("bicTitle"))));
    EXPECT_FALSE(texts.contains(QStringLiteral("bicTitle"))) << "a key is not a title";
}

TEST_F(IconSheet, GlyphsAndColoursAreStoredAtOnceAndAColourTakesThePictureAway) {
    const QString key = BookIconService::keyBook(7);
    BookIconSheet sheet(key, bookRules(book()));
    sheet.show();
    click(sheet, QStringLiteral("bookIconGlyph-star"));
    click(sheet, QStringLiteral("bookIconColour-3"));
    // The clicks add up: the colour joins the star instead of replacing it.
    EXPECT_EQ(BookIconService::instance().of(key), (BookIconChoice{QStringLiteral("star"), 3, std::nullopt}));
    EXPECT_EQ(ringed(sheet), QStringList{QStringLiteral("bookIconColour-3")});

    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString source = QDir(TempHome::current()->path()).filePath(QStringLiteral("me.png"));
    ASSERT_TRUE(img.save(source));
    // The service holds the picker beyond this test, so the path is captured by value; a reference
    // would dangle.
    BookIconService::imagePicker() = [source] { return std::optional<QString>(source); };
    click(sheet, QStringLiteral("bookIconPhoto"));
    const auto withPicture = BookIconService::instance().of(key);
    ASSERT_TRUE(withPicture && withPicture->picture);
    // The glyph stays in the choice beneath the picture, so it can show again once the picture is
    // gone.
    EXPECT_EQ(withPicture->glyph, QStringLiteral("star"));
    EXPECT_FALSE(sheet.tintedGlyph().has_value());
    const QString copy = *withPicture->picture;
    EXPECT_TRUE(QFile::exists(copy));

    // Colour 3 is chosen already, so the click must not be passed over as no change: it still has
    // to clear the picture and delete its file.
    click(sheet, QStringLiteral("bookIconColour-3"));
    EXPECT_FALSE(BookIconService::instance().of(key)->picture.has_value());
    EXPECT_EQ(sheet.tintedGlyph(), QStringLiteral("star"));
    EXPECT_FALSE(QFile::exists(copy)) << "the picture no longer named is deleted";
}

TEST_F(IconSheet, AFolderShowsItsOwnColourUntilOneIsChosenAndAfterReset) {
    LibraryNode folder;
    folder.id = QStringLiteral("node-1");
    // Opaque alpha first, then 33, 66 and 99, the colour expected before a choice and again after
    // the reset.
    folder.color = 0xFF336699;
    const QString key = BookIconService::keyFolder(folder.id);
    // The colour the sheet last drew its glyphs in.
    QColor shown;
    // The colour function writes to `shown` through a reference, so `shown` is declared before the
    // sheet and outlives it.
    BookIconSheet::Rules rules{LibraryLook::folderGlyphs(),
                               [](const std::optional<BookIconChoice>& c) { return LibraryLook::folderGlyphOf(c); },
                               [folder, &shown](const std::optional<BookIconChoice>& c) {
                                   shown = LibraryLook::folderColour(folder, c);
                                   return shown;
                               }};
    BookIconSheet sheet(key, rules);
    sheet.show();
    // The sheet must have asked for a colour by now, or `shown` would still be an invalid QColor.
    EXPECT_EQ(shown, QColor(0x33, 0x66, 0x99));
    click(sheet, QStringLiteral("bookIconColour-1"));
    EXPECT_EQ(shown, LibraryLook::palette(1).first);
    click(sheet, QStringLiteral("bookIconReset"));
    // Reset leaves no choice at all, which differs from an empty one and lets the folder's own
    // colour return.
    EXPECT_FALSE(BookIconService::instance().of(key).has_value());
    EXPECT_EQ(shown, QColor(0x33, 0x66, 0x99));
    // Reset on an item without a choice leaves the look as it was.
    click(sheet, QStringLiteral("bookIconReset"));
    EXPECT_TRUE(sheet.working().isEmpty());
    EXPECT_EQ(sheet.tintedGlyph(), QStringLiteral("folder"));
}

} // namespace
} // namespace zelvora::test
