#pragma once

#include "services/chat/ai_chat_service.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvora {

struct PdfTextStyle;

// One span of a PDF line.
struct _PdfSeg {
    QString text;
    bool bold = false;
    bool operator==(const _PdfSeg&) const = default;
};

// A piece of a message's PDF, laid out top to bottom. Text and rows wrap at the width left after
// `inset` and go on over a page end line by line.
struct ChatPdfBlock {
    enum class Kind { text, gap, rule, row };
    Kind kind = Kind::text;
    QList<_PdfSeg> segs;
    double size = 11;
    bool bold = false;
    std::optional<QColor> color;
    double inset = 0;   // on the left
    double height = 0;  // a gap's or a rule band's
    QString marker;     // a row's "• " or "7. "
    double pad = 0;     // a row's space above and below
    bool continued = false; // goes on from a cut: leading spaces are not drawn

    QString text() const;
};

// One chat message as plain text, DOCX or an A4 PDF laid out from its Markdown, and the moves of
// such files: saved where the user says, kept as temporary files, opened or printed.
class AiMessageExportService {
  public:
    static AiMessageExportService& instance();

    QString toTxt(const AiChatMessage& message) const;
    QByteArray toDocxBytes(const AiChatMessage& message) const;
    // Throws StateError (localised) when a main font is missing or the PDF cannot be written.
    QCoro::Task<QByteArray> toPdfBytes(AiChatMessage message);

    QCoro::Task<std::optional<QString>> saveText(QString text, QString suggestedName);
    QCoro::Task<std::optional<QString>> saveBytes(QByteArray bytes, QString suggestedName);
    QCoro::Task<QString> writeTempFile(QByteArray bytes, QString name);
    // Only a PDF of ours leaves through the desktop opener. Never throws.
    QCoro::Task<bool> openInDefaultApp(QString path);
    // True when the print spooler took the file (exit code 0). Never throws.
    QCoro::Task<bool> printFile(QString path);

    static QString roleLabel(const AiChatMessage& message);
    static QString timeText(const AiChatMessage& message);
    static QString _mimeFor(const QString& fileName);
    static QList<_PdfSeg> _parseBold(const QString& text);
    static int _pwChunkFor(double size);
    static QString _xmlEscape(const QString& text);
    static QString _heading(const QString& text);
    static QString _para(const QString& text, bool italic = false);
    // The Markdown layout of a message's content, before any font is applied.
    static QList<ChatPdfBlock> _contentBlocks(const QString& content);
    static QList<ChatPdfBlock> _flowText(const QString& text, double size, std::optional<QColor> color, double inset);
    // The Windows print command for a path, its apostrophes doubled inside the quoted literal.
    static QString _powershellPrintCommand(const QString& path);

    // The desktop opener; tests put a recording one in its place (an empty function restores it).
    using Opener = std::function<bool(const QString& path)>;
    static void setOpenerForTests(Opener opener);

  private:
    AiMessageExportService() = default;
};

inline AiMessageExportService& aiMessageExportService() {
    return AiMessageExportService::instance();
}

} // namespace zelvora
