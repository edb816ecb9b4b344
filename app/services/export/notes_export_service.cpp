#include "services/export/notes_export_service.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/backup/device_backup_zip.h"
#include "services/export/notes_export_parts.h"
#include "services/export/pdf_font_registration.h"
#include "services/settings/l10n_service.h"
#include "util/xml_text.h"
#include "util/iso_time.h"
#include "util/js_text.h"
#include "util/whole_file.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

const QString kDocxFont = QStringLiteral("Malgun Gothic");

QString xmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

QString notesDocxContentTypes() {
    return QString::fromLatin1(kXmlDeclaration) +
           QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                          "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                          "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                          "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                          "<Override PartName=\"/word/document.xml\" "
                          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                          "</Types>");
}

QString sectionPageXml(const NoteExportLayout& layout) {
    const bool a4 = layout.paper == NoteExportPaper::a4;
    const int shortSide = a4 ? 11906 : 12240;
    const int longSide = a4 ? 16838 : 15840;
    QString out = layout.isLandscape()
                      ? QStringLiteral("<w:pgSz w:w=\"%1\" w:h=\"%2\" w:orient=\"landscape\"/>").arg(longSide).arg(shortSide)
                      : QStringLiteral("<w:pgSz w:w=\"%1\" w:h=\"%2\"/>").arg(shortSide).arg(longSide);
    const QString m = QString::number(layout.marginTwips());
    out += QStringLiteral("<w:pgMar w:top=\"%1\" w:right=\"%1\" w:bottom=\"%1\" w:left=\"%1\"/>").arg(m);
    return out;
}

// Splits after every sentence end, the end staying with its piece.
bool isExportSentenceEnd(QChar c) {
    switch (c.unicode()) {
    case u'.': case u'\u3002': case u'!': case u'?': case u'\uFF01': case u'\uFF1F': case u'\n': return true;
    default: return false;
    }
}

} // namespace

// --- docx package and the sentence split, shared with the PDF and comparison files -----------

QString docxRootRelationships() {
    return QString::fromLatin1(kXmlDeclaration) +
           QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" "
                          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                          "Target=\"word/document.xml\"/></Relationships>");
}

QString docxXmlDeclaration() {
    return QString::fromLatin1(kXmlDeclaration);
}

QString docxPageSection(const NoteExportLayout& layout) {
    return sectionPageXml(layout);
}

QByteArray zipDocxParts(const QList<std::pair<QString, QString>>& parts) {
    const QString folder = privateTempFolder();
    if (folder.isEmpty()) throw StateError(L10nService::instance().tr(QStringLiteral("notesTempFolderFailed")));
    const QString path = QDir(folder).filePath(
        QStringLiteral("docx_%1.zip").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray bytes;
    try {
        ZipWriter zip(path);
        for (const auto& [name, xml] : parts) zip.addBytes(name, xml.toUtf8(), 6, now);
        zip.close();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw ZipError(f.errorString());
        bytes = f.readAll();
    } catch (const std::exception& e) {
        QFile::remove(path);
        throw StateError(L10nService::instance().t(QStringLiteral("notesDocxFailed"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }
    QFile::remove(path);
    return bytes;
}

QStringList splitAfterSentenceEnds(const QString& text) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isExportSentenceEnd(text.at(i))) {
            pieces.append(text.mid(start, i + 1 - start));
            start = i + 1;
        }
    if (start < text.size()) pieces.append(text.mid(start));
    return pieces;
}

qsizetype cutAtCodePoint(const QString& text, qsizetype at) {
    // Never between the two halves of a surrogate pair: the cut moves back before the pair, or
    // past it when the pair is all there is.
    if (at <= 0 || at >= text.size()) return at;
    if (text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate()) return at > 1 ? at - 1 : at + 1;
    return at;
}

// --- formats and layout ------------------------------------------------------------------------

QString NoteExportFormatX::extension(NoteExportFormat format) {
    switch (format) {
    case NoteExportFormat::docx: return QStringLiteral("docx");
    case NoteExportFormat::rtf: return QStringLiteral("rtf");
    case NoteExportFormat::txt: return QStringLiteral("txt");
    case NoteExportFormat::pdf: return QStringLiteral("pdf");
    case NoteExportFormat::json: return QStringLiteral("json");
    case NoteExportFormat::md: return QStringLiteral("md");
    case NoteExportFormat::mp3: return QStringLiteral("mp3");
    case NoteExportFormat::csv: return QStringLiteral("csv");
    }
    return {};
}

QString NoteExportFormatX::label(NoteExportFormat format) {
    if (format == NoteExportFormat::mp3) return QStringLiteral("MP3 \U0001F5E3");
    return extension(format).toUpper();
}

int NoteExportLayout::marginTwips() const {
    if (marginMm) return int(std::lround(*marginMm * 1440.0 / 25.4));
    switch (margin) {
    case NoteExportMargin::narrow: return 720;
    case NoteExportMargin::normal: return 1440;
    case NoteExportMargin::wide: return 2160;
    }
    return 1440;
}

double NoteExportLayout::marginPt() const {
    if (marginMm) return *marginMm * 72.0 / 25.4;
    switch (margin) {
    case NoteExportMargin::narrow: return 28;
    case NoteExportMargin::normal: return 40;
    case NoteExportMargin::wide: return 64;
    }
    return 40;
}

// --- the service -------------------------------------------------------------------------------

NotesExportService& NotesExportService::instance() {
    static NotesExportService service;
    return service;
}

NotesExportService& notesExportService() {
    return NotesExportService::instance();
}

QString suggestedExportName(const QString& title, NoteExportFormat format) {
    // The extension is counted in the length the name is cut to.
    return NotesExportService::_safeFileName(title + QLatin1Char('.') + NoteExportFormatX::extension(format));
}

namespace {

[[noreturn]] void throwNoSpeechFile() {
    throw StateError(L10nService::instance().tr(QStringLiteral("notesExportNoSpeech")));
}

} // namespace

QCoro::Task<std::optional<QString>> NotesExportService::exportNotes(QList<NoteExportEntry> entries, NoteExportFormat format,
                                                                    QString title, QString savePathOverride) {
    if (format == NoteExportFormat::mp3) throwNoSpeechFile();
    const QString suggested = suggestedExportName(title, format);
    std::optional<QString> path;
    if (!savePathOverride.isEmpty()) path = savePathOverride;
    else path = co_await _chooseSavePath(suggested, format);
    if (!path) co_return std::nullopt;

    QByteArray bytes;
    switch (format) {
    case NoteExportFormat::docx: bytes = _buildDocx(title, entries, NoteExportLayout{}); break;
    case NoteExportFormat::pdf: bytes = co_await _buildPdf(title, entries, NoteExportLayout{}); break;
    default: bytes = buildText(entries, format, title).toUtf8(); break;
    }
    _writeWhole(*path, bytes);
    co_return path;
}

QCoro::Task<QString> NotesExportService::tempSharePath(QString name) {
    const QString folder = privateTempFolder();
    if (folder.isEmpty()) throw StateError(L10nService::instance().tr(QStringLiteral("notesTempFolderFailed")));
    co_return QDir(folder).filePath(_safeFileName(name + QStringLiteral(".pdf")));
}

QString NotesExportService::buildText(const QList<NoteExportEntry>& entries, NoteExportFormat format, const QString& title) {
    switch (format) {
    case NoteExportFormat::rtf: return _buildRtf(title, entries);
    case NoteExportFormat::txt: return _buildTxt(title, entries);
    case NoteExportFormat::csv: return _buildCsv(title, entries);
    case NoteExportFormat::json: return _buildJson(title, entries);
    case NoteExportFormat::md: return _buildMd(title, entries);
    case NoteExportFormat::mp3: throwNoSpeechFile();
    case NoteExportFormat::docx:
    case NoteExportFormat::pdf: break;
    }
    throw StateError(L10nService::instance().tr(QStringLiteral("notesBinaryUseBytes")));
}

void NotesExportService::_writeWhole(const QString& path, const QByteArray& bytes) {
    auto& l10n = L10nService::instance();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw StateError(l10n.t(QStringLiteral("notesExportFolderFailed"), {{QStringLiteral("path"), folder}}));
    const QString error = writeWholeFile(path, bytes, "notes.file");
    if (!error.isEmpty())
        throw StateError(l10n.t(QStringLiteral("notesExportWriteFailed"),
                                {{QStringLiteral("path"), path}, {QStringLiteral("error"), error}}));
}

// --- text formats --------------------------------------------------------------------------------

QString NotesExportService::_buildTxt(const QString& title, const QList<NoteExportEntry>& entries) {
    QString out;
    out += title + QLatin1Char('\n') + QString(40, QLatin1Char('=')) + QStringLiteral("\n\n");
    for (const NoteExportEntry& e : entries)
        out += e.heading + QLatin1Char('\n') + QString(20, QLatin1Char('-')) + QLatin1Char('\n') + e.body + QStringLiteral("\n\n\n");
    return out;
}

QString NotesExportService::_buildMd(const QString& title, const QList<NoteExportEntry>& entries) {
    QString out = QStringLiteral("# ") + title + QStringLiteral("\n\n");
    for (const NoteExportEntry& e : entries)
        out += QStringLiteral("## ") + e.heading + QStringLiteral("\n\n") + e.body + QStringLiteral("\n\n");
    return out;
}

QString NotesExportService::_buildJson(const QString& title, const QList<NoteExportEntry>& entries) {
    nlohmann::ordered_json doc;
    doc["title"] = title.toStdString();
    doc["exportedAt"] = isoLocalNow(3).toStdString();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const NoteExportEntry& e : entries) {
        nlohmann::ordered_json item;
        item["heading"] = e.heading.toStdString();
        item["body"] = e.body.toStdString();
        list.push_back(std::move(item));
    }
    doc["entries"] = std::move(list);
    return QString::fromStdString(doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString NotesExportService::_buildCsv(const QString&, const QList<NoteExportEntry>& entries) {
    auto field = [](const QString& text) {
        QString quoted = text;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    };
    QString out = QStringLiteral("\"heading\",\"body\"\r\n");
    for (const NoteExportEntry& e : entries) out += field(e.heading) + QLatin1Char(',') + field(e.body) + QStringLiteral("\r\n");
    return out;
}

QString NotesExportService::_rtfEscape(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\') out += QLatin1String("\\\\");
        else if (u == u'{' || u == u'}') out += QLatin1Char('\\') + c;
        else if (u == u'\n') out += QLatin1String("\\par\n");
        else if (u == u'\r') continue;
        else if (u >= 0x20 && u <= 0x7F) out += c;
        else out += QStringLiteral("\\u") + QString::number(u > 32767 ? int(u) - 65536 : int(u)) + QLatin1Char('?');
    }
    return out;
}

QString NotesExportService::_buildRtf(const QString& title, const QList<NoteExportEntry>& entries) {
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Malgun Gothic;}}\\f0\\fs22 ");
    out += QStringLiteral("\\b\\fs28 ") + _rtfEscape(title) + QStringLiteral("\\b0\\fs22\\par\\par\n");
    for (const NoteExportEntry& e : entries) {
        out += QStringLiteral("\\b ") + _rtfEscape(e.heading) + QStringLiteral("\\b0\\par\n");
        out += _rtfEscape(e.body) + QStringLiteral("\\par\\par\n");
    }
    out += QLatin1Char('}');
    return out;
}

// --- names ---------------------------------------------------------------------------------------

QString NotesExportService::_stripInvalidXmlChars(const QString& text) { return stripInvalidXmlChars(text); }

int NotesExportService::_nfdBytes(const QString& text) {
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            cp = QChar::surrogateToUcs4(c, text.at(++i));
        if (cp >= 0xAC00 && cp <= 0xD7A3) bytes += (cp - 0xAC00) % 28 != 0 ? 9 : 6;
        else if (cp < 0x80) bytes += 1;
        else if (cp < 0x800) bytes += 2;
        else if (cp < 0x10000) bytes += 3;
        else bytes += 4;
    }
    return bytes;
}

QString NotesExportService::_safeFileName(const QString& name) {
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]+"));
    QString cleaned = name;
    cleaned.replace(forbidden, QStringLiteral("_"));
    const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
    QString stem = cleaned;
    QString ext;
    if (dot >= 1) {
        stem = cleaned.left(dot);
        ext = cleaned.mid(dot);
    }
    const int extBytes = _nfdBytes(ext);
    int sum = extBytes + _nfdBytes(stem);
    if (sum < 236) return cleaned;
    while (!stem.isEmpty() && sum > 235) {
        stem.chop(1);
        sum = extBytes + _nfdBytes(stem);
    }
    return stem + ext;
}

namespace {

FileDialogPlugin& exportFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

} // namespace

QCoro::Task<std::optional<QString>> NotesExportService::_chooseSavePath(QString suggestedName, NoteExportFormat format) {
    const QString chosen =
        exportFileDialogs().pickSaveFile(suggestedName, L10nService::instance().tr(QStringLiteral("notesCompleteExportDialog")));
    if (jsTrimmed(chosen).isEmpty()) co_return std::nullopt;
    const QString ext = NoteExportFormatX::extension(format);
    if (!chosen.toLower().endsWith(QLatin1Char('.') + ext)) co_return chosen + QLatin1Char('.') + ext;
    co_return chosen;
}

// --- DOCX ----------------------------------------------------------------------------------------

QString NotesExportService::_paragraph(const QString& text, bool bold, double line, std::optional<double> sizePt) {
    QString clean = _stripInvalidXmlChars(text);
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = clean.split(QLatin1Char('\n'));
    const QString size = sizePt ? QStringLiteral("<w:sz w:val=\"%1\"/>").arg(std::lround(*sizePt * 2)) : QString();
    const QString spacing = line != 1.0
                                ? QStringLiteral("<w:spacing w:line=\"%1\" w:lineRule=\"auto\"/>").arg(std::lround(line * 240))
                                : QString();
    const QString b = bold ? QStringLiteral("<w:b/>") : QString();
    const QString runProps = QStringLiteral("<w:rPr>") + b + size +
                             QStringLiteral("<w:rFonts w:ascii=\"%1\" w:eastAsia=\"%1\" w:hAnsi=\"%1\"/></w:rPr>").arg(kDocxFont);
    QString runs;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        runs += QStringLiteral("<w:r>") + runProps;
        if (i > 0) runs += QStringLiteral("<w:br/>");
        const QStringList pieces = lines.at(i).split(QLatin1Char('\t'));
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            if (k > 0) runs += QStringLiteral("<w:tab/>");
            if (!pieces.at(k).isEmpty())
                runs += QStringLiteral("<w:t xml:space=\"preserve\">") + xmlEscaped(_stripInvalidXmlChars(pieces.at(k))) +
                        QStringLiteral("</w:t>");
        }
        runs += QStringLiteral("</w:r>");
    }
    return QStringLiteral("<w:p><w:pPr>") + spacing + QStringLiteral("<w:rPr>") + b + size + QStringLiteral("</w:rPr></w:pPr>") +
           runs + QStringLiteral("</w:p>");
}

QByteArray NotesExportService::_buildDocx(const QString& title, const QList<NoteExportEntry>& entries,
                                          const NoteExportLayout& layout) {
    QString body;
    if (layout.showTitle) body += _paragraph(title, true, 1.0, layout.titleSize);
    for (const NoteExportEntry& e : entries) {
        body += _paragraph(e.heading, true, layout.lineSpacing, layout.fontSize);
        body += _paragraph(e.body, false, layout.lineSpacing, layout.fontSize);
        body += _paragraph(QString());
    }
    QString section = QStringLiteral("<w:sectPr>") + sectionPageXml(layout);
    if (layout.columns >= 2) section += QStringLiteral("<w:cols w:num=\"2\" w:space=\"708\"/>");
    section += QStringLiteral("</w:sectPr>");
    const QString document =
        QString::fromLatin1(kXmlDeclaration) +
        QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                       "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>") +
        body + section + QStringLiteral("</w:body></w:document>");
    return zipDocxParts({{QStringLiteral("[Content_Types].xml"), notesDocxContentTypes()},
                         {QStringLiteral("_rels/.rels"), docxRootRelationships()},
                         {QStringLiteral("word/document.xml"), document}});
}

} // namespace zelvora
