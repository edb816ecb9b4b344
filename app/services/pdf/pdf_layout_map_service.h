#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

namespace zelvora {

class PdfDocument;

// The layout map of a PDF: pages with their text blocks, kept as an ordered tree so that keys a
// reader does not know are written back as they came.
using PdfLayoutJson = nlohmann::ordered_json;
// One tree shared by whoever shows it and the translation job that writes into it (UI thread).
using PdfLayoutMap = std::shared_ptr<PdfLayoutJson>;

// What loadOrBuild found.
struct PdfLayoutMapLoad {
    PdfLayoutMap map;
    bool built = false;
    // Where an existing map that did not load was moved before the rebuild; empty otherwise.
    QString setAsidePath;
    // A localised line for the status bar when the map was set aside; empty otherwise.
    QString notice() const;
};

// One piece of a line during a build: text untrimmed, box in points, origin top-left.
struct PdfMapLine {
    QString text;
    QRectF rect;
    double height() const { return rect.height(); }
    void mergeRight(const PdfMapLine& n);
};

// One block during a build.
struct PdfMapBlock {
    QString text;
    QRectF rect;
    double lineH = 0;
    double fs = 0;
    double firstLeft = 0;
    // The smallest gap between two of its lines so far; negative while it has one line.
    double leading = -1;
    // Its lines in order, for the joins that need the finished block.
    QList<PdfMapLine> lines;
    void add(const PdfMapLine& line);
};

// Owns the ".layout.json" file beside a PDF: reading it, building it from the PDF's words, and
// writing it. Writes go through one ordered writer on a worker; each replaces the file whole.
class PdfLayoutMapService : public QObject {
    Q_OBJECT
  public:
    static constexpr int kVersion = 7;

    static PdfLayoutMapService& instance();

    static QString mapPathFor(const QString& pdfPath);
    // Null when the file is missing, unreadable, not JSON, not an object, of another version, or
    // its "pages" is not an array. Never throws.
    static PdfLayoutMap loadMap(const QString& pdfPath);
    // The stored map, else a new one built and written on a worker. `onProgress(done, count)` runs
    // on the UI thread after each page, while `context` lives. Throws StateError (localised) when
    // the PDF cannot be opened; the write's own failure is not an error.
    QCoro::Task<PdfLayoutMapLoad> loadOrBuild(QString pdfPath, QObject* context,
                                              std::function<void(int done, int count)> onProgress);

    // Serialises the tree now (UI thread) and writes it on the worker after the saves before it;
    // a save of the same file still waiting there is replaced by this one.
    void save(const QString& pdfPath, const PdfLayoutJson& map);
    // The same after a change inside page `changedPage` alone: the other pages' text is reused
    // from the last save of this same tree, so the UI thread's part stays small on long maps.
    void save(const QString& pdfPath, const PdfLayoutJson& map, int changedPage);
    // Completes when every save asked for so far has been written or has failed.
    QCoro::Task<void> settled();
    // Saves asked for and not yet finished.
    int pendingSaves() const;

    // The build itself, on the calling thread. Throws StateError when the PDF cannot be opened;
    // `stop` ends it early with what was read (the result is then not to be stored).
    static PdfLayoutJson _build(const QString& pdfPath, const std::function<void(int, int)>& onProgress,
                                const std::atomic_bool* stop = nullptr);
    // The PDF opened for a build or an export; throws StateError with the localised reason.
    static std::unique_ptr<PdfDocument> _openPdf(const QString& pdfPath);
    // A word of the engine as a piece of a line; none for white space or an empty box.
    static std::optional<PdfMapLine> _pieceOf(const QString& text, const QRectF& box);
    // `words`, when given, holds the words of the pages before and gains this page's: a Hangul
    // word broken at a line end is known by its whole form elsewhere in the document.
    static QList<PdfMapBlock> _group(QList<PdfMapLine> pieces, QSet<QString>* words = nullptr);
    static QString _clean(const QString& text);
    // Whether a block is left untranslated (too short, no letters, tiny print).
    static bool _skipCell(const PdfLayoutJson& block);

    // Reader defaults of map values: numbers also from numeric text; a non-string text by its
    // JSON form.
    static double num(const PdfLayoutJson& obj, const char* key, double fallback);
    static QString text(const PdfLayoutJson& obj, const char* key);
    // The same of one value (a null one reads as a missing one).
    static double numValue(const PdfLayoutJson& value, double fallback);
    static QString textValue(const PdfLayoutJson& value);
    // The bytes of the map file beside `pdfPath` as loadMap reads them; none when missing or too
    // large.
    static std::optional<QByteArray> readMapBytes(const QString& pdfPath);
    // Whether a map's "v" is the version this reader knows.
    static bool knownVersion(const PdfLayoutJson& v);
    // The array under `key`, or null when missing or not an array.
    static const PdfLayoutJson* array(const PdfLayoutJson& obj, const char* key);
    static PdfLayoutJson* array(PdfLayoutJson& obj, const char* key);

    // The bytes of a map as written: compact UTF-8, invalid text replaced.
    static QByteArray serialise(const PdfLayoutJson& map);
    // Replaces the file whole through a temporary copy; false with the reason on failure.
    static bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    // Tests hold the writer: `gate` runs on its thread before each write.
    void setWriteGateForTests(std::function<void()> gate);

  Q_SIGNALS:
    // After each save's write, on the UI thread.
    void saved(const QString& pdfPath, bool ok, const QString& error);

  private:
    PdfLayoutMapService();
    ~PdfLayoutMapService() override;
    void _drain();
    void _enqueue(const QString& pdfPath, QList<QByteArray> parts);

    struct Writer;
    std::shared_ptr<Writer> _writer;
};

inline PdfLayoutMapService& pdfLayoutMapService() {
    return PdfLayoutMapService::instance();
}

} // namespace zelvora
