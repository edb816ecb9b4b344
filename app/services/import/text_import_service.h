#pragma once

#include "repositories/scripture_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/library/file_format.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

using ParagraphDraft = NewParagraph;

struct ChapterDraft {
    QString code;
    QString titleEn;
    QString titleKo;
    QList<ParagraphDraft> paragraphs;
};

// Turns documents into text and text into the chapters and paragraphs of a book, and stores
// such a book. Extraction and parsing are pure and safe on a worker thread; importBook and
// copySourceFileToAppDir write the session database and the workspace and belong on the UI thread.
class TextImportService {
  public:
    static TextImportService& instance();

    // Thrown by extractTextByFormat for a format this build has no extractor for.
    struct Unsupported : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The document's plain text, normalised. Plain text and Markdown are read as strict UTF-8;
    // images, audio, video and unknown files give "" without being read.
    QString extractTextByFormat(const QString& path, FileFormat format) const;
    // An HTML file (strict UTF-8) as text: scripts and styles dropped, blocks and breaks kept as
    // line breaks, list items bulleted, the basic character references decoded; normalised.
    QString extractHtmlText(const QString& path) const;
    static QString _htmlToText(const QString& html);
    // Throws for a numeric reference beyond U+10FFFF; one that names a surrogate gives U+FFFD.
    static QString _decodeHtmlEntities(const QString& text);
    // An EPUB book's chapters in spine order (every HTML entry by name when the spine gives
    // nothing), joined and normalised. Read through the capped ZIP reader; a StateError when the
    // text, every repeat of a page counted, would be larger than a text file may be.
    QString extractEpubText(const QString& path) const;
    // SubRip and WebVTT cues as "[mm:ss] text" paragraphs; not normalised.
    static QString extractSubtitleText(const QString& text);
    // The whole file as strict UTF-8 (a leading byte-order mark dropped); throws on bad bytes.
    static QString readTextFile(const QString& path);
    // Line ends, control runs, bullets, quotes, private-use characters, blank-line and space runs.
    static QString _normalizeExtractedText(const QString& text);

    // Office, archive and RTF extraction
    // Word, PowerPoint, spreadsheet, Hangul and iWork documents as plain text, normalised. Archives
    // go through the capped ZIP reader and fail as it does (a ZipError); a part that is missing
    // adds nothing. A StateError when a raw file is over 64 MiB or the text would be.
    QString extractDocxText(const QString& path) const;
    QString extractPptxText(const QString& path) const;
    QString extractSpreadsheetText(const QString& path) const;
    QString extractHwpText(const QString& path) const;
    // A package folder, or an archive's XML, text and HTML; readable runs of the bytes otherwise.
    QString extractIWorkText(const QString& path) const;
    // A legacy Word file through `antiword`; "" when it is missing, fails or outlives the limit.
    QString extractDocText(const QString& path) const;
    static QString _extractDocTextWithin(const QString& path, int timeLimitMs);
    static constexpr int kDocTimeLimitMs = 30'000;
    // An RTF file's bytes as Latin-1 through _rtfToText, normalised; fails only when the file cannot
    // be read or is over 64 MiB.
    QString extractRtfText(const QString& path) const;
    // Any RTF text; never fails. Charset 129 fonts decode as CP949, the others as Latin-1.
    static QString _rtfToText(const QString& rtf);

    // The archive's markup and text entries (xml, txt, md, html, htm), inflated under the document caps.
    static QList<ZipFileEntry> _openZipArchive(const QString& path);
    // Names compare as "/"-separated paths with ".", ".." and doubled separators resolved, case-blind.
    static const ZipFileEntry* _findArchiveFile(const QList<ZipFileEntry>& archive, const QString& name);
    static QString _archiveFileAsString(const ZipFileEntry& entry);
    // One normalised text per entry of a wanted extension, by name (UTF-16 order); empty ones left out.
    static QStringList _extractArchiveTextSections(const QList<ZipFileEntry>& archive, const QStringList& extensions);
    // Every trimmed text node on a line of its own, normalised; "" when the XML does not parse.
    static QString _extractGenericXmlText(const QString& xml);
    // WordprocessingML paragraphs separated by blank lines; the raw part when it does not parse.
    static QString _extractWordprocessingXmlText(const QString& xml);
    // A package folder's XML, HTML, text and PDF files, links passed over.
    QString _extractTextFromDirectory(const QString& folder) const;
    // The readable runs of the bytes read as UTF-8, Latin-1 and UTF-16LE, 20 characters or more each.
    static QString _extractReadableBinaryText(const QByteArray& bytes);
    // Runs of readable characters (ASCII, Hangul, CJK, punctuation) of 12 characters or more.
    static QString _extractReadableRuns(const QString& text);
    // A document's bytes for the readers that take them whole: a StateError past 64 MiB.
    static QByteArray _readDocumentBytes(const QString& path);

    // The reflowed paragraphs as one chapter "ch1" numbered from 1; empty when no paragraph results.
    QList<ChapterDraft> parseText(const QString& text) const;
    // The one-chapter stand-in for a document that gives no text.
    QList<ChapterDraft> fallbackAttachmentChapters(const QString& formatLabel) const;

    // Paragraphs rebuilt from hard-wrapped lines: page numbers and running heads dropped, a
    // blank line ends a paragraph only after a sentence end, heading lines stand alone.
    static QStringList _reflowToParagraphs(const QString& text);
    static bool _isHeaderLine(const QString& line);

    // Stores the chapters as a new book (collection "user-tree", kind "tavir"), writes its
    // sidecar into the workspace's "sources" and places it; returns the book id. The rows are
    // written in one transaction, so a failure leaves no partial book.
    qint64 importBook(const QList<ChapterDraft>& chapters, const QString& code, const std::optional<QString>& sourcePath,
                      const QString& folderNodeId, const QString& titleEn, const QString& titleKo);
    // Copies the source next to the sidecar as "book_<id><ext>" and returns the copy's path.
    QString copySourceFileToAppDir(const QString& sourcePath, qint64 bookId);

    // "user-" and the current time in microseconds.
    static QString newBookCode();

  private:
    TextImportService() = default;
    QString _writeBookJsonSidecar(qint64 bookId, const QByteArray& bytes);
};

TextImportService& textImportService();

} // namespace zelvora
