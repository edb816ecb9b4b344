#pragma once

#include "services/pdf/pdf_layout_map_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QObject;

namespace zelvora {

// The choices every layout export shares.
struct PdfLayoutExportOptions {
    QString lang;     // a block's translation counts only in this language
    int fromPage = 0; // 0-based, inclusive
    int toPage = 0;
    bool multi = false;   // source with the translation
    bool stacked = true;  // with multi: source above, else side by side
    bool boxes = false;   // outline every block
    double scale = 1.0;   // the viewer's text scale
    // The file to write, as the user chose it; empty writes beside the PDF under the next free
    // name of `_outPathExt`.
    QString outPath;
};

// Writes a PDF's translated layout map in the layout of its pages: a PDF (over the page images if
// asked), a DOCX of body paragraphs placed by their indents and spacing, an HTML page of placed
// boxes. The
// map is read from disk. Failures are StateErrors: "no-map", "no-translation", or the reason.
class PdfLayoutExportService {
  public:
    static PdfLayoutExportService& instance();

    // `onProgress(done, count)` on the UI thread after each page, while `context` lives.
    QCoro::Task<QString> exportTranslated(QString pdfPath, PdfLayoutExportOptions options, bool onImage,
                                          QObject* context = nullptr,
                                          std::function<void(int done, int count)> onProgress = {});
    QCoro::Task<QString> exportDocxAsSeen(QString pdfPath, PdfLayoutExportOptions options);
    QCoro::Task<QString> exportHtml(QString pdfPath, PdfLayoutExportOptions options);

    // The same with the choices one by one.
    QCoro::Task<QString> exportTranslated(QString pdfPath, QString lang, int fromPage, int toPage, bool multi,
                                          bool stacked, bool boxes, bool onImage, double scale,
                                          std::function<void(int done, int count)> onProgress, QObject* context = nullptr);
    QCoro::Task<QString> exportDocxAsSeen(QString pdfPath, QString lang, int fromPage, int toPage, bool multi,
                                          bool stacked, bool boxes, double scale);
    QCoro::Task<QString> exportHtml(QString pdfPath, QString lang, int fromPage, int toPage, bool multi, bool stacked,
                                    bool boxes, double scale);
    static PdfLayoutExportOptions options(QString lang, int fromPage, int toPage, bool multi, bool stacked, bool boxes,
                                          double scale);

    // Beside the PDF: "<name>_fmt_<lang>.<ext>", then "(2)", "(3)", ... while taken.
    static QString _outPath(const QString& pdfPath, const QString& lang);
    static QString _outPathExt(const QString& pdfPath, const QString& lang, const QString& ext);

    // The parts, from a loaded map (also for the benchmarks).
    static QByteArray _docxDocumentXml(const PdfLayoutJson& map, const PdfLayoutExportOptions& options);
    // The same from the map file beside the PDF, read as the export reads it; "no-map" as
    // loadMap would refuse it.
    static QByteArray _docxDocumentXmlOfFile(const QString& pdfPath, const PdfLayoutExportOptions& options);
    // The package of the map file beside the PDF, as the export writes it.
    static QByteArray _docxPackageOfFile(const QString& pdfPath, const PdfLayoutExportOptions& options,
                                         const QDateTime& modified);
    static QByteArray _docxPackage(const QByteArray& documentXml, const QDateTime& modified);
    static QByteArray _html(const PdfLayoutJson& map, const PdfLayoutExportOptions& options);

    static inline const char* kContentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    static inline const char* kRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";

  private:
    PdfLayoutExportService() = default;
};

inline PdfLayoutExportService& pdfLayoutExportService() {
    return PdfLayoutExportService::instance();
}

} // namespace zelvora
