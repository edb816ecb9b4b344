#pragma once

#include "repositories/scripture_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/pdf_text_reader.h"
#include "services/library/file_format.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvora {

using ParagraphDraft = NewParagraph;

struct ChapterDraft {
    QString code;
    QString titleEn;
    QString titleKo;
    QList<ParagraphDraft> paragraphs;
};

// How a text is cut into units before chapters are built: one per line, the reflowed paragraphs,
// every paragraph's sentences, or the sentences of long paragraphs only.
enum class ImportSplitMode { line, page, sentence, longSentence };

// What the line breaks of an extracted text say. `reflowed`: lines hard-wrapped at the page's
// edge, a blank line ends a paragraph only after a sentence end, page numbers and running heads
// go. `pagedBlocks`: the same, but every blank line is a paragraph end the document made.
// `blocks`: a document without pages whose blank lines end its paragraphs and whose short lines
// are all text. `lines`: the same, each line a paragraph of its own.
enum class DocumentParagraphs { reflowed, pagedBlocks, blocks, lines };

// One text run of a PDF page as the book's sidecar records it: page from 0, column 0 or 1, the
// box in whole points measured from the page's top, the run's height as its font size.
struct PdfLayoutBlock {
    int page = 0;
    int col = 0;
    qint64 x = 0;
    qint64 y = 0;
    qint64 w = 0;
    qint64 h = 0;
    double fs = 0;
    QString text;
    bool operator==(const PdfLayoutBlock&) const = default;
};

// A file the picker gave: its path and its name as the dialog tells them.
struct PickedFile {
    QString path;
    QString name;
};

// Turns documents into text and text into the chapters and paragraphs of a book, and stores
// such a book. Extraction and parsing are pure and safe on a worker thread; importBook and
// copySourceFileToAppDir write the session database and the workspace and belong on the UI thread.
class TextImportService {
  public:
    static TextImportService& instance();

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
    // A Markdown document (CommonMark with GitHub's tables, strike-through and task lists) as the
    // text a reader sees: each heading, paragraph, list item, table row and code block one block,
    // blocks separated by a blank line, soft line breaks kept for the reflow to join. Markup, link
    // targets, pictures and raw HTML tags leave nothing; a leading YAML front matter is no text of
    // the document. Not normalised.
    static QString _markdownToText(const QString& markdown);
    // SubRip and WebVTT cues as "[mm:ss] text" paragraphs; not normalised.
    static QString extractSubtitleText(const QString& text);
    // The whole file as strict UTF-8 (a leading byte-order mark dropped); throws on bad bytes.
    static QString readTextFile(const QString& path);
    // Line ends, control runs, bullets, quotes, private-use characters, blank-line and space runs.
    static QString _normalizeExtractedText(const QString& text);

    // The units of the text as chapters: one chapter "ch1" numbered from 1, or with detection on,
    // a chapter at every chapter heading (text before the first one forms its own chapter).
    // Empty when the text gives no unit. The book import takes the defaults.
    QList<ChapterDraft> parseText(const QString& text, bool detectChapters = false,
                                  ImportSplitMode mode = ImportSplitMode::page,
                                  DocumentParagraphs layout = DocumentParagraphs::reflowed) const;
    // How the text that the format's extractor gives marks its paragraphs.
    static DocumentParagraphs paragraphsOf(const QString& path, FileFormat format);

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
    // A legacy Word file through `antiword`; "" when it is missing, fails or outlives the limit, and
    // then `whyNone` (when given) says why, localised (empty for a document without text). A
    // StateError when the file is no Word file, whatever its name.
    QString extractDocText(const QString& path) const;
    static QString _extractDocTextWithin(const QString& path, int timeLimitMs, QString* whyNone = nullptr);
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

    // The one-chapter stand-in for a document that gives no text; its paragraph names `reason`, the
    // reason no text could be read, when there is one.
    QList<ChapterDraft> fallbackAttachmentChapters(const QString& formatLabel, const QString& reason = {}) const;

    // Paragraphs rebuilt from hard-wrapped lines: page numbers and running heads dropped, a
    // blank line ends a paragraph only after a sentence end, heading lines stand alone.
    static QStringList _reflowToParagraphs(const QString& text,
                                           DocumentParagraphs layout = DocumentParagraphs::reflowed);
    static bool _isHeaderLine(const QString& line);
    static QStringList _splitUnits(const QString& text, ImportSplitMode mode,
                                   DocumentParagraphs layout = DocumentParagraphs::reflowed);
    // A paragraph's sentences; abbreviations and initials do not end one.
    static QStringList _splitSentences(const QString& paragraph);
    // A short parenthesised unit joins the unit before it.
    static QStringList _attachCitations(const QStringList& units);
    static ParagraphDraft _classifyParagraph(const QString& unit, qsizetype index);

    // PDF text: the page runs in reading order (one or two columns), their layout recorded under
    // the path, normalised; the pages' raw text when the runs give none. Throws StateError for a
    // missing, damaged or encrypted file. Safe on a worker.
    QString extractPdfText(const QString& path) const;
    // One page's layout blocks from its runs, each in its column, in the engine's order.
    static QList<PdfLayoutBlock> _pdfPageBlocks(int page, double width, double height, const QList<PdfTextRun>& runs);
    // Looks like glyph garbage: enough text, hardly a common English word and hardly any CJK.
    static bool _isPdfExtractionGarbled(const QString& text);
    static double _cjkRatio(const QString& text);
    static int _commonEnglishWordCount(const QString& text);
    // The chapters of a proofreading PDF ("Front matter", then "Part N" by the paragraph numbers,
    // English and Korean lines paired); none when the file is no such PDF or cannot be read.
    // Never throws; safe on a worker.
    std::optional<QList<ChapterDraft>> tryProofreadingPdf(const QString& path) const;
    // The chapters that the pages' "§" paragraphs make, the pages asked for one at a time; none
    // below three paragraphs. Throws when a part number is past any integer.
    static std::optional<QList<ChapterDraft>> _proofreadingChapters(int pageCount,
                                                                    const std::function<PdfRawText(int)>& page);
    // The file's name cleaned of its "Proofreading" lead, marked as proofread in the UI language.
    static QString proofreadingBookTitle(const QString& path);
    // The layout blocks recorded for the path by its last extraction; empty when none.
    QList<PdfLayoutBlock> layoutOf(const QString& path) const;
    // Takes the path's record out of the map: an extraction that makes no book leaves none behind.
    std::optional<QList<PdfLayoutBlock>> _takeLayout(const QString& path);

    // Images carry no text for an import.
    static QString extractImageText();
    // One text file picked through the platform's file dialog ("txt", "rtf", "md", "markdown",
    // "text"); none when the user cancels.
    static std::optional<PickedFile> pickFile();

    // Stores the chapters as a new book (collection "user-tree", kind "tavir"), writes its
    // sidecar into the workspace's "sources" and places it; returns the book id. The rows are
    // written in one transaction, so a failure leaves no partial book.
    // A PDF's recorded layout goes into the sidecar and leaves the map, whatever becomes of the
    // sidecar.
    qint64 importBook(const QList<ChapterDraft>& chapters, const QString& code, const std::optional<QString>& sourcePath,
                      const QString& folderNodeId, const QString& titleEn, const QString& titleKo,
                      const std::optional<QString>& author = std::nullopt, std::optional<qint64> year = std::nullopt);
    // The same for a document with its kept source: `keptCopy`, a copy made beforehand, takes the
    // kept-source name in the transaction of the rows, so the book and its source are there
    // together or not at all.
    qint64 importBookWithSource(const QList<ChapterDraft>& chapters, const QString& code, const QString& sourcePath,
                                const QString& keptCopy, const QString& folderNodeId, const QString& titleEn,
                                const QString& titleKo);
    // A copy of the file or package folder in the private temporary folder. Throws StateError.
    static QString keepTemporaryCopy(const QString& sourcePath);
    // Copies the source next to the sidecar as "book_<id><ext>" (a package folder whole) and
    // returns the copy's path.
    QString copySourceFileToAppDir(const QString& sourcePath, qint64 bookId);
    // Copies the folder's files and folders below the target without following links; links and
    // other entries stay behind. Throws StateError when a copy fails.
    static void _copyDirectoryRecursive(const QString& sourceFolder, const QString& targetFolder);

    // "user-" and the current time in microseconds.
    static QString newBookCode();

  private:
    TextImportService() = default;
    QString _writeBookJsonSidecar(qint64 bookId, const QByteArray& bytes);
    qint64 _storeBook(const QList<ChapterDraft>& chapters, const QString& code, const std::optional<QString>& sourcePath,
                      const std::optional<QString>& keptCopy, const QString& folderNodeId, const QString& titleEn,
                      const QString& titleKo, const std::optional<QString>& author, std::optional<qint64> year);

    // A record beside each extraction, not the service's state proper: reading a PDF sets it, so
    // it is mutable; extractions run on workers, so it has a lock.
    mutable QMutex _layoutLock;
    mutable QHash<QString, QList<PdfLayoutBlock>> _layoutsByPath;
};

TextImportService& textImportService();

} // namespace zelvora
