#pragma once

#include "util/insertion_ordered_map.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace zelvora {

// One language's two glossary texts and its display name.
struct GlossarySlots {
    QString name;
    QString tavir;
    QString refine;

    nlohmann::ordered_json toJson() const;
    bool operator==(const GlossarySlots&) const = default;
};

// All languages' per-language glossaries, in the order they were written or first read.
struct GlossaryPayload {
    InsertionOrderedMap<GlossarySlots> languages;
};

enum class GlossaryFormat { json, markdown, csv, docx };

// How a caller follows and stops a long read: the reader stores how far it got (per mille) and
// stops soon after `cancel` is set. Both are touched from the reading thread.
struct GlossaryReadControl {
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
};

// A file read and decoded on a worker: the payload, or the localised error, or a stop.
struct GlossaryRead {
    std::optional<GlossaryPayload> payload;
    std::optional<QString> error;
    bool cancelled = false;
};

// Turns the per-language glossaries into exchange files and back. Readers raise StateError with
// the localised "glossaryIoError" message; writers never fail.
class GlossaryIoService {
  public:
    // Exchange files come from outside: larger ones are refused before they are decoded.
    static constexpr qsizetype kMaxFileBytes = 32 * 1024 * 1024;
    // The document part of a DOCX, counted as it inflates.
    static constexpr qint64 kMaxDocumentXmlBytes = 64 * 1024 * 1024;

    static QString extensionOf(GlossaryFormat format);
    // "glossary_all_" + UTC stamp without fraction, ":" turned into "-", + "." + extension.
    static QString defaultFileName(GlossaryFormat format);

    static QByteArray _encode(const GlossaryPayload& payload, GlossaryFormat format);
    static GlossaryPayload _decode(const QByteArray& bytes, GlossaryFormat format, GlossaryReadControl* control = nullptr);

    static QString _toJson(const GlossaryPayload& payload);
    static QString _toMarkdown(const GlossaryPayload& payload);
    static QString _toCsv(const GlossaryPayload& payload);
    static QByteArray _toDocx(const GlossaryPayload& payload);
    static QString _buildDocumentXml(const GlossaryPayload& payload);
    static QString _para(const QString& text, int level = 0);
    static QString _stripInvalidXmlChars(const QString& text);
    static QString _xmlEscape(const QString& text);
    static QString _xmlUnescape(const QString& text);

    static GlossaryPayload _fromJson(const QString& text);
    static GlossaryPayload _fromMarkdown(const QString& text);
    static GlossaryPayload _fromCsv(const QString& text, GlossaryReadControl* control = nullptr);
    static GlossaryPayload _fromDocx(const QByteArray& bytes);
    // The paragraphs' texts of a document part, in order: a linear scan, no pattern over the whole.
    static QStringList _docxParagraphs(const QString& documentXml);
    // The row's fields and where the next row begins. Fields past `maxFields` are read over, not kept.
    static std::pair<QStringList, qsizetype> _parseCsvRow(const QString& text, qsizetype start,
                                                          qsizetype maxFields = std::numeric_limits<qsizetype>::max());
    static GlossaryPayload _emptyPayload() { return {}; }

    // Asks the platform's save dialog for a path, then writes the encoded payload there,
    // replacing any file. Nothing when the user cancelled; StateError when writing failed.
    static std::optional<QString> exportToFile(const GlossaryPayload& payload, GlossaryFormat format);
    // Asks the platform's open dialog for one file of the format's extension and decodes it.
    // Nothing when no file was chosen; StateError when it cannot be read or decoded.
    static std::optional<GlossaryPayload> importFromFile(GlossaryFormat format);
    // The open dialog of importFromFile alone: the picked path, or empty.
    static QString pickImportFile(GlossaryFormat format);
    // Reading and decoding of importFromFile, on a worker; never throws.
    static QCoro::Task<GlossaryRead> decodeFileOnWorker(QString path, GlossaryFormat format,
                                                        std::shared_ptr<GlossaryReadControl> control);
    // Reads at most kMaxFileBytes: a larger file is refused before any of it is decoded.
    static QByteArray readImportFile(const QString& path);
    // Writes the export under its default name into `folder` (made when missing) for a share
    // sheet; returns the path. StateError when the folder or the file cannot be written.
    static QString writeShareFile(const GlossaryPayload& payload, GlossaryFormat format, const QString& folder);

    // Log lines of the glossary flows, under a lower-case tag such as "glossary_io".
    static void log(const char* tag, const QString& text);
    // The failure line, then "stack:" and the caller's backtrace.
    static void logFailure(const char* tag, const QString& operation, const QString& error);

    // The time text of the files, settable so tests get fixed bytes.
    static QString (*utcNow)();
};

} // namespace zelvora
