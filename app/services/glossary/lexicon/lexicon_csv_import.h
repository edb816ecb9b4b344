#pragma once

#include "services/glossary/lexicon/lexicon_writer.h"

#include <QCoro/QCoroTask>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

// What a term table gives before anything is written.
struct LexCsvPlan {
    enum class Stop { none, empty, noGlossary, nothing };
    Stop stop = Stop::none;
    QList<LexImportRow> rows; // filled by plan(), not by scan()
    qint64 rowCount = 0;       // the rows the text gives
    int skipped = 0;       // data lines without a term or a value
    bool header = false;
    QChar separator = QLatin1Char(',');
};

// A picked table as a worker read and planned it (rows counted, not kept).
struct LexCsvRead {
    std::optional<QString> text; // none when the file could not be read or is no table
    QString refusal;             // why, for a file that was read but is no table
    LexCsvPlan plan;
};

// Reading and splitting of the term tables (CSV, TSV, text) that the lexicon editor imports.
class LexCsvImport {
  public:
    // Files above this size are refused before they are read.
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

    // One line's cells, each trimmed; quotes may open anywhere in a cell and "" inside quotes is one quote.
    static QStringList _csvSplit(const QString& line, QChar separator);

    // The file's text: UTF-8 when it decodes as such, else Latin-1, without a leading byte-order
    // mark. None when the file cannot be read; `refusal` then holds a message for files that were
    // read but are no text table (binary or too large), and stays empty when the read failed.
    static std::optional<QString> readText(const QString& path, QString* refusal = nullptr);
    static std::optional<QString> decode(const QByteArray& bytes, QString* refusal = nullptr);

    // The rows a text gives with the page's default glossary (empty when it has none).
    static LexCsvPlan plan(const QString& text, const QString& defaultGlossary);
    // The same plan, handing each row to `row` instead of keeping it: one pass, and memory for one
    // line, whatever the size of the table.
    static LexCsvPlan scan(const QString& text, const QString& defaultGlossary,
                           const std::function<void(const LexImportRow&)>& row);
    // Writes the rows of `text` into the lexicon at `dbPath` in one transaction (the writer's import).
    static LexImportResult importText(const QString& dbPath, const QString& text, const QString& defaultGlossary,
                                      const QString& author, LexImportControl* control = nullptr);
    // readText and scan, and importText, each on a worker: the caller's thread keeps turning.
    static QCoro::Task<LexCsvRead> readOnWorker(QString path, QString defaultGlossary);
    static QCoro::Task<LexImportResult> importOnWorker(QString dbPath, QString text, QString defaultGlossary, QString author,
                                                       std::shared_ptr<LexImportControl> control);

    // Whether a header cell names a column.
    static bool isTermName(const QString& cell);
    static bool isValueName(const QString& cell);
    static bool isGlossaryName(const QString& cell);
    static bool isNoteName(const QString& cell);
    static bool isTermName(QStringView cell);
    static bool isValueName(QStringView cell);
    static bool isGlossaryName(QStringView cell);
    static bool isNoteName(QStringView cell);
};

} // namespace zelvora
