#pragma once

#include "services/export/note_export_layout.h"
#include "services/export/pdf_flow_writer.h"
#include "services/export/pdf_font_set.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace zelvora {

class PdfFontRegistration;

// One note to export; either text may be empty.
struct NoteExportEntry {
    QString heading;
    QString body;
};

// One row of a comparison; `third` is used only when the export has a third column.
struct CompareExportRow {
    QString label;
    QString source;
    QString target;
    QString third;
};

enum class NoteExportFormat { docx, rtf, txt, pdf, json, md, mp3, csv };

struct NoteExportFormatX {
    // "docx" … "csv", the file extension.
    static QString extension(NoteExportFormat format);
    // "MP3 🗣" for mp3, the extension in upper case for the others.
    static QString label(NoteExportFormat format);
};

// Writes lists of notes and comparisons to files the user chooses, each built whole in memory
// and written in one go over what was at the path (a failed write leaves that as it was).
// Its only state is the PDF fonts, loaded by the first PDF export and kept.
class NotesExportService {
  public:
    static NotesExportService& instance();

    // The written path, or nothing when the user cancelled the save dialog. Throws StateError.
    // (Named so because `export` is a keyword of the language.)
    QCoro::Task<std::optional<QString>> exportNotes(QList<NoteExportEntry> entries, NoteExportFormat format,
                                                    QString title, QString savePathOverride = {});
    QCoro::Task<std::optional<QString>> exportCompare(NoteExportFormat format, NoteExportLayout layout,
                                                      QString sourceLabel, QString targetLabel,
                                                      QList<CompareExportRow> rows,
                                                      std::optional<QString> thirdLabel, QString title);
    // A path for a PDF to print, in this process's private temporary folder.
    QCoro::Task<QString> tempSharePath(QString name);

    // The text of a text format; docx and pdf throw StateError.
    static QString buildText(const QList<NoteExportEntry>& entries, NoteExportFormat format, const QString& title);

    static QString _buildTxt(const QString& title, const QList<NoteExportEntry>& entries);
    static QString _buildMd(const QString& title, const QList<NoteExportEntry>& entries);
    static QString _buildJson(const QString& title, const QList<NoteExportEntry>& entries);
    static QString _buildCsv(const QString& title, const QList<NoteExportEntry>& entries);
    static QString _buildRtf(const QString& title, const QList<NoteExportEntry>& entries);
    static QByteArray _buildDocx(const QString& title, const QList<NoteExportEntry>& entries,
                                 const NoteExportLayout& layout);
    static QString _paragraph(const QString& text, bool bold = false, double line = 1.0,
                              std::optional<double> sizePt = std::nullopt);

    static QString _rtfEscape(const QString& text);
    static QString _stripInvalidXmlChars(const QString& text);
    static QString _safeFileName(const QString& name);
    static int _nfdBytes(const QString& text);
    static QCoro::Task<std::optional<QString>> _chooseSavePath(QString suggestedName, NoteExportFormat format);

    // The notes PDF.
    QCoro::Task<QByteArray> _buildPdf(QString title, QList<NoteExportEntry> entries, NoteExportLayout layout);
    QCoro::Task<> _ensurePwFonts();
    // The flows of the two PDFs, once the fonts are loaded.
    QList<PdfBlock> _notesPdfBlocks(const QString& title, const QList<NoteExportEntry>& entries,
                                    const NoteExportLayout& layout) const;
    QList<PdfBlock> _comparePdfBlocks(const QString& title, const QString& sourceLabel, const QString& targetLabel,
                                      const QList<CompareExportRow>& rows, const NoteExportLayout& layout,
                                      const std::optional<QString>& thirdLabel) const;
    PdfTextStyle _pwStyle(double size, bool bold = false, std::optional<QColor> color = std::nullopt) const;
    static QString _pdfSafe(const QString& text);
    static NoteExportEntry _sanitizeEntryForPdf(const NoteExportEntry& entry);
    static int _pwChunkFor(double fontSize);
    static QList<PdfBlock> _flowText(const QString& text, const PdfTextStyle& style, double availableWidth,
                                     double availableHeight);
    static PdfPageFormat _pageFormat(const NoteExportLayout& layout);
    static PdfFooter _pageNumberFooter(const PdfTextStyle& style);

    // The comparison's table forms.
    static QString stackedBody(const CompareExportRow& row, const QString& sourceLabel, const QString& targetLabel,
                               const std::optional<QString>& thirdLabel);
    QCoro::Task<QByteArray> _buildPdfCompare(QString title, QString sourceLabel, QString targetLabel,
                                             QList<CompareExportRow> rows, NoteExportLayout layout,
                                             std::optional<QString> thirdLabel);
    static QList<QString> chunkCell(const QString& text, int chunkSize);
    static QString _buildRtfCompare(const QString& title, const QString& sourceLabel, const QString& targetLabel,
                                    const QList<CompareExportRow>& rows, const std::optional<QString>& thirdLabel);
    static QByteArray _buildDocxCompare(const QString& title, const QString& sourceLabel, const QString& targetLabel,
                                        const QList<CompareExportRow>& rows, const NoteExportLayout& layout,
                                        const std::optional<QString>& thirdLabel);

    // The loaded PDF fonts' families (empty before the first load), for tests.
    bool pdfFontsLoaded() const { return _fontsLoaded; }
    // Forgets the loaded fonts, so the next PDF export loads them again.
    void resetPdfFontsForTests();
    QStringList pdfFallbackFamilies() const { return _fonts.fallbacks; }

  private:
    NotesExportService() = default;

    struct PdfFontsRead;
    static PdfFontsRead _readPwFonts();
    static QByteArray _pwLoadFont(const QString& fileName);
    // Writes the bytes over whatever is at the path, creating missing folders; throws StateError.
    static void _writeWhole(const QString& path, const QByteArray& bytes);

    PdfFontSet _fonts;
    bool _fontsLoaded = false;
    std::vector<std::unique_ptr<PdfFontRegistration>> _registrations;
    std::optional<QFuture<std::shared_ptr<PdfFontsRead>>> _fontLoad;
};

NotesExportService& notesExportService();

// The file name the save dialog offers for an export of that title: the title and the format's
// extension as one safe name, cut so that the whole fits in a file name.
QString suggestedExportName(const QString& title, NoteExportFormat format);

} // namespace zelvora
