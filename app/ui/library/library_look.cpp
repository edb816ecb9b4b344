/*
 * Turns books, folders and files of the library into what the screen shows: titles in the
 * interface language, glyph names, colours, kind badges and size texts. A picked glyph or colour
 * is tried first, and the fallback comes from the record itself, such as its title, path or stored
 * colour. The badge text taken from a book's path also decides its PDF mark, its badge colour and
 * its attachment glyph. Nothing is kept between calls except constant tables; the language is read
 * anew for each title.
 */
#include "ui/library/library_look.h"

#include "repositories/library_tree_repository.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/library/viewable_attachment.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace zelvora {

// Any index is accepted, negative ones too. With a size of 7, index 9 gives pair 2 and index -1
// gives pair 6.
QPair<QColor, QColor> LibraryLook::palette(qint64 index) {
    static const QRgb pairs[kPaletteSize][2] = {
        {0xFF34576B, 0xFF1D6073}, {0xFF6B4E9B, 0xFF4A3577}, {0xFF9B6B34, 0xFF7A4E1D}, {0xFF2E7D5B, 0xFF1B5E42},
        {0xFF8B3A4A, 0xFF6E2836}, {0xFF3A6B8B, 0xFF264D68}, {0xFF5B5B7D, 0xFF3E3E5C},
    };
    // In C++ the remainder of a negative number is negative or zero, so the size is added and the
    // remainder taken again; without that, -1 would read before the table.
    const int i = int(((index % kPaletteSize) + kPaletteSize) % kPaletteSize);
    return {QColor::fromRgba(pairs[i][0]), QColor::fromRgba(pairs[i][1])};
}

// Maps the key held in an icon choice to a glyph name. The two columns overlap in wording: key
// "book" gives "menu_book", while key "closed" gives "book". Renaming a key sends choices that
// hold the old one to the default glyph.
const QList<QPair<QString, QString>>& LibraryLook::bookGlyphs() {
    static const QList<QPair<QString, QString>> table = {
        {"book", "menu_book"},         {"stories", "auto_stories"},       {"closed", "book"},
        {"open", "import_contacts"},   {"books", "library_books"},        {"shelf", "collections_bookmark"},
        {"class", "class"},            {"bookmark", "bookmark"},          {"reader", "chrome_reader_mode"},
        {"article", "article"},        {"history", "history_edu"},        {"library", "local_library"},
        {"prayer", "self_improvement"}, {"spa", "spa"},                   {"star", "star_rounded"},
        {"light", "lightbulb_outline"}, {"heart", "favorite_rounded"},     {"globe", "public"},
        {"child", "child_care"},       {"pdf", "picture_as_pdf_outlined"},
    };
    return table;
}

// Keys are separate from the book table even where they match: "pdf" exists only there, so a
// folder choice with that key falls back to the plain folder.
const QList<QPair<QString, QString>>& LibraryLook::folderGlyphs() {
    static const QList<QPair<QString, QString>> table = {
        {"folder", "folder_rounded"},  {"special", "folder_special_rounded"}, {"open", "folder_open_rounded"},
        {"shared", "folder_shared_rounded"}, {"copy", "snippet_folder_rounded"}, {"zip", "folder_zip_rounded"},
        {"book", "menu_book"},         {"books", "library_books"},        {"shelf", "collections_bookmark"},
        {"library", "local_library"},  {"history", "history_edu"},        {"prayer", "self_improvement"},
        {"spa", "spa"},                {"star", "star_rounded"},          {"light", "lightbulb_outline"},
        {"heart", "favorite_rounded"}, {"globe", "public"},               {"child", "child_care"},
        {"school", "school"},          {"people", "groups_rounded"},
    };
    return table;
}

namespace {
// No choice and an unknown key both give nullopt, so callers need a single fallback for the two.
std::optional<QString> glyphIn(const QList<QPair<QString, QString>>& table, const std::optional<QString>& key) {
    if (!key) return std::nullopt;
    for (const auto& [k, material] : table)
        if (k == *key) return material;
    return std::nullopt;
}
} // namespace

namespace {
// Without making a trimmed copy: rows ask for thousands of titles.
bool blank(const QString& text) {
    // An empty text counts as blank, since all_of over no characters is true.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}
} // namespace

// A blank title gives way to the other language's, which is returned even if it is blank as well.
// Underscores become spaces in the returned copy only; the book keeps its own.
QString LibraryLook::bookTitle(const Book& book) {
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    QString title = ko ? book.titleKo : book.titleEn;
    if (blank(title)) title = ko ? book.titleEn : book.titleKo;
    if (title.contains(QLatin1Char('_'))) title.replace(QLatin1Char('_'), QLatin1Char(' '));
    return title;
}

bool LibraryLook::isAttachmentBook(const Book& book) {
    return opensAsDocument(book.pdfPath);
}

bool LibraryLook::hasPdfMark(const Book& book) { return kindBadge(book) == QLatin1String("PDF"); }

QString LibraryLook::kindBadge(const Book& book) {
    // The kept source's extension says what the book was made from; a plain text file's book
    // reads like any other and wears nothing.
    static const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral("pdf"), QStringLiteral("PDF")},   {QStringLiteral("epub"), QStringLiteral("EPUB")},
        {QStringLiteral("docx"), QStringLiteral("DOCX")}, {QStringLiteral("doc"), QStringLiteral("DOC")},
        {QStringLiteral("html"), QStringLiteral("HTML")}, {QStringLiteral("htm"), QStringLiteral("HTML")},
        {QStringLiteral("rtf"), QStringLiteral("RTF")},   {QStringLiteral("md"), QStringLiteral("MD")},
        {QStringLiteral("pptx"), QStringLiteral("PPTX")}, {QStringLiteral("xlsx"), QStringLiteral("XLSX")},
        {QStringLiteral("csv"), QStringLiteral("CSV")},
    };
    const QString name = book.pdfPath.value_or(QString()).trimmed();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A slash after the last dot means the dot belongs to a directory: "a.b/c" has no extension
    // and gets no badge.
    if (dot < 0 || name.lastIndexOf(QLatin1Char('/')) > dot) return {};
    const QString ext = name.mid(dot + 1).toLower();
    for (const auto& [e, label] : kinds)
        if (e == ext) return label;
    return {};
}

QColor LibraryLook::kindBadgeColour(const Book& book) {
    // The name before :: is looked up among namespaces and types only, so the method palette()
    // does not hide the namespace. A book without a badge gets the brand colour too.
    return hasPdfMark(book) ? palette::kRed800 : palette::kBrand;
}

// Gives the same value in every run, which a seeded hash would not; book colours depend on it. The
// multiplication wraps modulo 2^32, as unsigned arithmetic does.
quint32 LibraryLook::stableHash(const QString& text) {
    // FNV-1a over the UTF-16 units.
    quint32 h = 2166136261u;
    for (const QChar ch : text) {
        h ^= ch.unicode();
        h *= 16777619u;
    }
    return h;
}

// The English title is hashed whatever the interface language, so switching language keeps a
// book's colour, while editing that title may change it.
int LibraryLook::paletteIndexOf(const Book& book, const std::optional<BookIconChoice>& choice) {
    // The hash is read as signed and widened to 64 bits before abs, because the lowest 32-bit
    // value has no positive counterpart in 32 bits: -2147483648 becomes 2147483648, which modulo 7
    // is 2.
    const qint64 raw = choice && choice->colour ? qint64(*choice->colour)
                                                : std::abs(qint64(qint32(stableHash(book.titleEn))));
    return int(((raw % kPaletteSize) + kPaletteSize) % kPaletteSize);
}

QString LibraryLook::bookGlyphOf(const Book& book, const std::optional<BookIconChoice>& choice) {
    // A picked glyph wins over the kind of book; a key missing from the table counts as no pick.
    if (auto g = glyphIn(bookGlyphs(), choice ? choice->glyph : std::nullopt)) return *g;
    if (!isAttachmentBook(book)) return QStringLiteral("menu_book");
    // The PDF glyph says "PDF": only a PDF's book wears it.
    return hasPdfMark(book) ? QStringLiteral("picture_as_pdf_outlined") : QStringLiteral("article");
}

QString LibraryLook::folderGlyphOf(const std::optional<BookIconChoice>& choice) {
    if (auto g = glyphIn(folderGlyphs(), choice ? choice->glyph : std::nullopt)) return *g;
    return QStringLiteral("folder_rounded");
}

QColor LibraryLook::folderColour(const LibraryNode& node, const std::optional<BookIconChoice>& choice) {
    if (choice && choice->colour) return palette(*choice->colour).first;
    // The stored number is read as ARGB: 0xFF34576B gives red 52, green 87, blue 107 and alpha
    // 255. QColor takes alpha last.
    const quint32 argb = quint32(node.color);
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

QString LibraryLook::folderTitle(const LibraryNode& node) {
    auto& l10n = L10nService::instance();
    // The fixed folders are named by id before any stored title is looked at, so their names
    // follow the interface language.
    if (node.id == LibraryTreeRepository::inboxId) return l10n.tr(QStringLiteral("folderInbox"));
    if (node.id == LibraryTreeRepository::trashId) return l10n.tr(QStringLiteral("folderTrash"));
    if (node.id == LibraryTreeRepository::defaultId) return l10n.tr(QStringLiteral("folderMyBooks"));
    const bool ko = l10n.uiLanguage() == QLatin1String("ko");
    const QString first = ko ? node.titleKo : node.titleEn;
    return first.trimmed().isEmpty() ? (ko ? node.titleEn : node.titleKo) : first;
}

QString LibraryLook::folderTitle(const QString& folderId) {
    if (auto node = LibraryTreeRepository::instance().nodeById(folderId)) return folderTitle(*node);
    if (folderId == LibraryTreeRepository::trashId || folderId == LibraryTreeRepository::inboxId) {
        // A node with nothing but its id is enough here, because the other overload returns on
        // these ids before it reads a title. Other ids without a node give an empty string.
        LibraryNode n;
        n.id = folderId;
        return folderTitle(n);
    }
    return QString();
}

// Only the text after the last dot counts, in any case: "photo.JPG" gives "image". A name without
// a dot, or ending in one, gets the general file glyph.
QString LibraryLook::fileGlyph(const QString& name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    struct Row {
        std::initializer_list<const char*> exts;
        const char* glyph;
    };
    static const Row rows[] = {
        {{"jpg", "jpeg", "png", "gif", "heic", "webp", "bmp"}, "image"},
        {{"mp4", "mov", "m4v", "avi", "mkv", "webm"}, "movie"},
        {{"mp3", "m4a", "wav", "aac", "flac", "ogg"}, "audiotrack"},
        {{"pdf"}, "picture_as_pdf"},
        {{"zip", "qrvpkg", "xrpkg", "7z", "rar"}, "folder_zip"},
        {{"doc", "docx", "txt", "md", "rtf", "pages", "hwp", "hwpx"}, "description"},
        {{"xls", "xlsx", "csv", "numbers"}, "table_chart"},
        {{"ppt", "pptx", "key"}, "slideshow"},
    };
    if (!ext.isEmpty())
        for (const Row& r : rows)
            for (const char* e : r.exts)
                if (ext == QLatin1String(e)) return QString::fromLatin1(r.glyph);
    return QStringLiteral("insert_drive_file");
}

QString LibraryLook::bookListTitle() { return koOrE("서재 도서 리스트 보기", "Library book list"); }

QString LibraryLook::fileSizeText(qint64 bytes) {
    constexpr qint64 kGb = qint64(1) << 30;
    constexpr qint64 kMb = qint64(1) << 20;
    if (bytes >= kGb) return QString::number(double(bytes) / double(kGb), 'f', 1) + QStringLiteral("GB");
    if (bytes >= kMb) return QString::number(double(bytes) / double(kMb), 'f', 1) + QStringLiteral("MB");
    // Kilobytes round up, so a file of 1 byte shows 1KB and only an empty one 0KB; a negative size
    // counts as 0. One byte short of a megabyte shows 1024KB.
    const qint64 kb = (std::max<qint64>(bytes, 0) + 1023) / 1024;
    return QString::number(kb) + QStringLiteral("KB");
}

std::optional<QString> LibraryLook::livePicture(const std::optional<BookIconChoice>& choice) {
    // The disk is asked on each call, so a picture deleted after it was picked yields nullopt and
    // the caller can fall back to glyph and colour.
    if (choice && choice->picture && !choice->picture->isEmpty() && QFileInfo::exists(*choice->picture))
        return choice->picture;
    return std::nullopt;
}

} // namespace zelvora
