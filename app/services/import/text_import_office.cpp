#include "services/import/text_import_service.h"

#include "services/backup/device_backup_zip.h"
#include "services/import/document_signature.h"
#include "services/import/import_text.h"
#include "services/import/office_xml.h"
#include "services/import/text_import_office_scan.h"
#include "services/import/xml_doctype.h"
#include "services/settings/l10n_service.h"
#include "util/capped_read.h"
#include "util/state_error.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <utility>
#include <vector>

namespace zelvora {

namespace {

// Raw-byte readers and package-folder files read no more than this, and no document's text may
// grow past it (counted in UTF-16 units).
constexpr qint64 kOfficeRawReadCap = 64LL * 1024 * 1024;
constexpr qint64 kOfficeMaxTextChars = 64LL * 1024 * 1024;

const QString kOfficeBlankLine = QStringLiteral("\n\n");

// Normalised texts joined with blank lines, refused once the whole would pass the text cap. The
// join is normalised too (each part is trimmed and has no run of blank lines or spaces to grow),
// so it needs no second pass over what may be many megabytes.
class OfficeTextJoin {
  public:
    void add(const QString& text) {
        if (text.isEmpty()) return;
        _total += text.size() + kOfficeBlankLine.size();
        if (_total > kOfficeMaxTextChars)
            throw StateError(L10nService::instance().tr(QStringLiteral("textImportKeptTooMuchText")));
        _parts << text;
    }
    void addAll(const QStringList& texts) {
        for (const QString& t : texts) add(t);
    }
    bool isEmpty() const { return _parts.isEmpty(); }
    // One part is handed back as it is: a join would copy what may be many megabytes.
    QString joined() const { return _parts.size() == 1 ? _parts.front() : _parts.join(kOfficeBlankLine); }

  private:
    QStringList _parts;
    qint64 _total = 0;
};

// A part that is no XML has no text to take: its markup never goes into a book.
[[noreturn]] void throwOfficeDamaged() {
    throw StateError(L10nService::instance().tr(QStringLiteral("textImportKeptDamaged")));
}

[[noreturn]] void throwOfficeTooLarge() {
    throw StateError(L10nService::instance().tr(QStringLiteral("textImportDocumentTooLarge")));
}

} // namespace

QByteArray TextImportService::_readDocumentBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(L10nService::instance().t(QStringLiteral("textImportUnreadable"),
                                                   {{QStringLiteral("error"), file.errorString()}}));
    if (file.size() > kOfficeRawReadCap) throwOfficeTooLarge();
    QByteArray bytes = readCapped(file, kOfficeRawReadCap);
    if (bytes.size() > kOfficeRawReadCap) throwOfficeTooLarge();
    return bytes;
}

namespace {

// A package-folder file as strict UTF-8; throws on bad bytes so the file is passed over.
QString readOfficeUtf8File(const QString& path) {
    const QByteArray bytes = TextImportService::_readDocumentBytes(path);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw StateError(L10nService::instance().tr(QStringLiteral("textImportNotUtf8")));
    return text;
}

// "a/./b//../c" as "a/c": empty and "." segments dropped, ".." takes back the segment before it
// (kept when there is none, so "../x" never stands for "x").
QString normalizedArchivePath(const QString& name) {
    QStringList parts;
    for (const QString& seg : name.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String(".")) continue;
        if (seg == QLatin1String("..") && !parts.isEmpty() && parts.back() != QLatin1String("..")) {
            parts.removeLast();
            continue;
        }
        parts << seg;
    }
    return parts.join(QLatin1Char('/')).toLower();
}

// Trimming here takes U+FEFF off too, like white space.
QStringView officeTrimmed(QStringView s) {
    auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    while (!s.isEmpty() && blank(s.front())) s = s.mid(1);
    while (!s.isEmpty() && blank(s.back())) s.chop(1);
    return s;
}

// The entry name's extension without its dot, lower-cased; empty when its last component has none.
QString archiveEntryExtension(const QString& name) {
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

QList<const ZipFileEntry*> archiveEntriesByName(const QList<ZipFileEntry>& archive) {
    QList<const ZipFileEntry*> sorted;
    sorted.reserve(archive.size());
    for (const ZipFileEntry& e : archive) sorted << &e;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ZipFileEntry* a, const ZipFileEntry* b) { return a->name < b->name; });
    return sorted;
}

// The part is not well-formed XML (or declares entities of its own).
struct OfficeXmlBroken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An element's local name with any "prefix:" taken off (namespaces are not processed).
QStringView officeLocalName(const QXmlStreamReader& xml) {
    const QStringView q = xml.qualifiedName();
    const qsizetype colon = q.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? q : q.mid(colon + 1);
}

// The paragraphs of a WordprocessingML part; throws when the part is no XML.
// An open paragraph takes the text of every paragraph nested in it as well.
WordprocessingText wordprocessingParagraphs(QXmlStreamReader& xml, qsizetype markupSize) {
    configureOfficeXmlReader(xml);
    WordprocessingCollector out(markupSize);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            refuseOfficeXmlEntities(xml);
            break;
        case QXmlStreamReader::StartElement:
            out.start(wordprocessingTag(officeLocalName(xml)));
            break;
        case QXmlStreamReader::EndElement:
            out.end(wordprocessingTag(officeLocalName(xml)));
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isCDATA() && out.inText()) out.text(xml.text());
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) throw OfficeXmlBroken(xml.errorString().toStdString());
    return out.finish();
}

bool isReadableOfficeChar(char16_t u) {
    return u == u'\t' || u == u'\n' || u == u'\r' || (u >= 0x20 && u <= 0x7E) || (u >= 0xAC00 && u <= 0xD7AF) ||
           (u >= 0x3131 && u <= 0x318E) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) ||
           (u >= 0x2000 && u <= 0x206F);
}

// What a deck or workbook without its usual parts still has to say.
QStringList officeFallbackSections(const QList<ZipFileEntry>& archive) {
    return TextImportService::_extractArchiveTextSections(
        archive, {QStringLiteral("xml"), QStringLiteral("txt"), QStringLiteral("html"), QStringLiteral("htm")});
}

bool hasOfficeExtension(const QString& path, QLatin1String ext) {
    return documentExtension(path) == ext;
}

} // namespace

QList<ZipFileEntry> TextImportService::_openZipArchive(const QString& path) {
    // The readers take only markup and text parts; pictures and media are never inflated, so a
    // deck full of video stays under the archive's caps and costs no memory.
    static const QStringList kTextParts = {QStringLiteral("xml"), QStringLiteral("txt"), QStringLiteral("md"),
                                           QStringLiteral("html"), QStringLiteral("htm")};
    return readZipFileEntries(path, ZipLimits::document(),
                              [](const QString& name) { return kTextParts.contains(archiveEntryExtension(name)); });
}

const ZipFileEntry* TextImportService::_findArchiveFile(const QList<ZipFileEntry>& archive, const QString& name) {
    const QString wanted = normalizedArchivePath(name);
    for (const ZipFileEntry& e : archive)
        if (normalizedArchivePath(e.name) == wanted) return &e;
    return nullptr;
}

QString TextImportService::_archiveFileAsString(const ZipFileEntry& entry) {
    return QString::fromUtf8(entry.bytes);
}

QStringList TextImportService::_extractArchiveTextSections(const QList<ZipFileEntry>& archive,
                                                           const QStringList& extensions) {
    QStringList wanted;
    for (const QString& ext : extensions) wanted << ext.toLower();
    QStringList out;
    for (const ZipFileEntry* e : archiveEntriesByName(archive)) {
        const QString ext = archiveEntryExtension(e->name);
        if (ext.isEmpty() || !wanted.contains(ext)) continue;
        const QString raw = _archiveFileAsString(*e);
        QString text;
        if (ext == QLatin1String("xml"))
            text = _extractGenericXmlText(raw);
        else if (ext == QLatin1String("html") || ext == QLatin1String("htm"))
            text = _normalizeExtractedText(_htmlToText(raw));
        else
            text = _normalizeExtractedText(raw);
        if (!text.isEmpty()) out << text;
    }
    return out;
}

QString TextImportService::_extractGenericXmlText(const QString& xmlText) {
    QXmlStreamReader xml(withoutDocumentType(xmlText));
    configureOfficeXmlReader(xml);
    QString out;
    QString node; // adjacent character tokens form one text node
    auto endNode = [&] {
        const QStringView t = officeTrimmed(node);
        if (!t.isEmpty()) {
            out += t;
            out += QLatin1Char('\n');
        }
        node.clear();
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD) refuseOfficeXmlEntities(xml);
        if (token == QXmlStreamReader::Characters && !xml.isCDATA()) {
            node += xml.text();
            if (node.size() > kOfficeMaxTextChars) return {};
            continue;
        }
        endNode();
    }
    if (xml.hasError()) return {};
    endNode();
    return _normalizeExtractedText(out);
}

namespace {

// The paragraphs' trimmed texts joined by blank lines, normalised.
QString wordprocessingJoinedText(const WordprocessingText& parts) {
    qsizetype size = 0;
    for (const auto& [begin, end] : parts.paragraphs) size += end - begin + kOfficeBlankLine.size();
    if (size > kOfficeMaxTextChars) throw StateError(L10nService::instance().tr(QStringLiteral("textImportKeptTooMuchText")));
    // The paragraphs joined by blank lines go to the normaliser as pieces, never copied into one.
    std::vector<QStringView> pieces;
    pieces.reserve(2 * parts.paragraphs.size());
    for (const auto& [begin, end] : parts.paragraphs) {
        const QStringView t = officeTrimmed(QStringView(parts.text).mid(begin, end - begin));
        if (t.isEmpty()) continue;
        if (!pieces.empty()) pieces.push_back(kOfficeBlankLine);
        pieces.push_back(t);
    }
    return normalizedImportText(pieces);
}

// Given a text, the reader reads its UTF-8 form and ignores any declared encoding. Bytes that are
// valid UTF-8, start with no byte-order mark or NUL and declare no encoding but UTF-8 read the same
// when handed over as they are, which spares two conversions of the whole part.
bool officeXmlSameAsBytes(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.left(4).contains('\0')) return false;
    if (!QByteArrayView(bytes).isValidUtf8()) return false;
    if (!bytes.startsWith("<?xml")) return true;
    const qsizetype close = bytes.indexOf("?>");
    if (close < 0) return false;
    const QByteArray declaration = bytes.left(close);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0) return true;
    at += 8;
    auto skipBlanks = [&] {
        while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                           declaration[at] == '\r' || declaration[at] == '\n'))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=') return false;
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return false;
    const char quote = declaration[at++];
    const qsizetype end = declaration.indexOf(quote, at);
    return end >= 0 && declaration.mid(at, end - at).compare("utf-8", Qt::CaseInsensitive) == 0;
}

} // namespace

QString wordprocessingPartText(const QByteArray& part) {
    if (!officeXmlSameAsBytes(part)) return TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(part));
    const QByteArray bytes = withoutDocumentType(part);
    // Most parts are plain enough for the scanner, which takes a fraction of the reader's time.
    if (const std::optional<WordprocessingText> scanned = scanWordprocessingBytes(bytes))
        return wordprocessingJoinedText(*scanned);
    try {
        QXmlStreamReader xml(bytes);
        return wordprocessingJoinedText(wordprocessingParagraphs(xml, bytes.size()));
    } catch (const OfficeXmlBroken&) {
        throwOfficeDamaged();
    }
}

QString TextImportService::_extractWordprocessingXmlText(const QString& part) {
    const QString xml = withoutDocumentType(part);
    try {
        QXmlStreamReader reader(xml);
        return wordprocessingJoinedText(wordprocessingParagraphs(reader, xml.size()));
    } catch (const OfficeXmlBroken&) {
        throwOfficeDamaged();
    }
}

QString TextImportService::extractDocxText(const QString& path) const {
    requireDocumentSignature(path, DocumentSignature::zip);
    const QList<ZipFileEntry> archive = _openZipArchive(path);
    OfficeTextJoin texts;
    for (const char* part : {"word/document.xml", "word/footnotes.xml", "word/endnotes.xml"})
        if (const ZipFileEntry* e = _findArchiveFile(archive, QLatin1String(part)))
            texts.add(wordprocessingPartText(e->bytes));
    return texts.joined();
}

QString TextImportService::extractPptxText(const QString& path) const {
    requireDocumentSignature(path, DocumentSignature::zip);
    static const QRegularExpression slideName(QStringLiteral("^ppt/slides/slide[0-9]+\\.xml$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QList<ZipFileEntry> archive = _openZipArchive(path);
    OfficeTextJoin texts;
    for (const ZipFileEntry* e : archiveEntriesByName(archive))
        if (slideName.match(e->name).hasMatch()) texts.add(_extractGenericXmlText(_archiveFileAsString(*e)));
    if (texts.isEmpty()) texts.addAll(officeFallbackSections(archive));
    return texts.joined();
}

QString TextImportService::extractSpreadsheetText(const QString& path) const {
    if (hasOfficeExtension(path, QLatin1String(".tsv"))) return _normalizeExtractedText(readTextFile(path));
    const bool legacy = hasOfficeExtension(path, QLatin1String(".xls"));
    requireDocumentSignature(path, legacy ? DocumentSignature::legacyExcel : DocumentSignature::zip);
    if (legacy || hasOfficeExtension(path, QLatin1String(".xlsb")))
        return _normalizeExtractedText(_extractReadableBinaryText(TextImportService::_readDocumentBytes(path)));
    const QList<ZipFileEntry> archive = _openZipArchive(path);
    if (hasOfficeExtension(path, QLatin1String(".ods"))) {
        const ZipFileEntry* content = _findArchiveFile(archive, QStringLiteral("content.xml"));
        return content ? _normalizeExtractedText(_extractGenericXmlText(_archiveFileAsString(*content))) : QString();
    }
    // JavaScript's "." stops at line terminators, so a name with one is no sheet.
    static const QRegularExpression sheetName(QStringLiteral("^xl/worksheets/[^\\n\\r\\x{2028}\\x{2029}]+\\.xml$"),
                                              QRegularExpression::CaseInsensitiveOption);
    OfficeTextJoin texts;
    if (const ZipFileEntry* shared = _findArchiveFile(archive, QStringLiteral("xl/sharedStrings.xml")))
        texts.add(_extractGenericXmlText(_archiveFileAsString(*shared)));
    for (const ZipFileEntry* e : archiveEntriesByName(archive))
        if (sheetName.match(e->name).hasMatch()) texts.add(_extractGenericXmlText(_archiveFileAsString(*e)));
    if (texts.isEmpty()) texts.addAll(officeFallbackSections(archive));
    return texts.joined();
}

QString TextImportService::extractHwpText(const QString& path) const {
    const bool zipped = hasOfficeExtension(path, QLatin1String(".hwpx"));
    requireDocumentSignature(path, zipped ? DocumentSignature::zip : DocumentSignature::legacyHwp);
    if (!zipped) return _normalizeExtractedText(_extractReadableBinaryText(TextImportService::_readDocumentBytes(path)));
    const QList<ZipFileEntry> archive = _openZipArchive(path);
    OfficeTextJoin texts;
    for (const ZipFileEntry& e : archive)
        if (e.name.toLower().endsWith(QLatin1String(".xml")))
            texts.add(_extractGenericXmlText(_archiveFileAsString(e)).trimmed());
    return texts.joined();
}

QString TextImportService::extractIWorkText(const QString& path) const {
    const QFileInfo info(path);
    if (info.isDir()) return _normalizeExtractedText(_extractTextFromDirectory(path));
    requireDocumentSignature(path, DocumentSignature::zip);
    try {
        OfficeTextJoin texts;
        texts.addAll(_extractArchiveTextSections(_openZipArchive(path),
                                                 {QStringLiteral("xml"), QStringLiteral("txt"), QStringLiteral("md"),
                                                  QStringLiteral("html"), QStringLiteral("htm")}));
        if (!texts.isEmpty()) return texts.joined();
    } catch (const std::exception&) {
        // Newer documents keep their text in a binary form: the readable runs below are what is left.
    }
    return _normalizeExtractedText(_extractReadableBinaryText(TextImportService::_readDocumentBytes(path)));
}

QString TextImportService::_extractTextFromDirectory(const QString& folder) const {
    if (!QFileInfo(folder).isDir())
        throw StateError(L10nService::instance().t(QStringLiteral("textImportUnreadable"),
                                                   {{QStringLiteral("error"), folder}}));
    // Links are listed but never entered or read: a package from outside must not reach elsewhere.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    OfficeTextJoin texts;
    while (it.hasNext()) {
        it.next();
        const QFileInfo file = it.fileInfo();
        if (file.isSymLink() || !file.isFile()) continue;
        const QString ext = file.suffix().toLower();
        const QString path = file.filePath();
        QString text;
        try {
            if (ext == QLatin1String("xml"))
                text = _extractGenericXmlText(readOfficeUtf8File(path));
            else if (ext == QLatin1String("html") || ext == QLatin1String("htm"))
                text = _normalizeExtractedText(_htmlToText(readOfficeUtf8File(path)));
            else if (ext == QLatin1String("txt") || ext == QLatin1String("md"))
                text = _normalizeExtractedText(readOfficeUtf8File(path));
            else if (ext == QLatin1String("pdf"))
                text = extractTextByFormat(path, FileFormat::pdf);
            else
                continue;
        } catch (const std::exception&) {
            continue; // one unreadable file does not spoil the package
        }
        texts.add(text);
    }
    return _normalizeExtractedText(texts.joined());
}

QString TextImportService::_extractReadableRuns(const QString& text) {
    QString out;
    qsizetype runStart = -1;
    auto endRun = [&](qsizetype end) {
        if (runStart < 0) return;
        const QString run = text.mid(runStart, end - runStart).trimmed();
        runStart = -1;
        if (run.size() < 12) return;
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += run;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (isReadableOfficeChar(u)) {
            if (runStart < 0) runStart = i;
            continue;
        }
        endRun(i);
        // A surrogate pair is one character, and no readable one.
        if (QChar::isHighSurrogate(u) && i + 1 < n && text.at(i + 1).isLowSurrogate()) ++i;
    }
    endRun(n);
    return out;
}

QString TextImportService::_extractReadableBinaryText(const QByteArray& bytes) {
    QStringList kept;
    auto consider = [&](const QString& decoded) {
        const QString t = _normalizeExtractedText(_extractReadableRuns(decoded));
        if (t.size() >= 20 && !kept.contains(t)) kept << t;
    };
    consider(QString::fromUtf8(bytes));
    consider(QString::fromLatin1(bytes));
    QString units(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        units[i / 2] = QChar(char16_t(quint8(bytes.at(i)) | (quint8(bytes.at(i + 1)) << 8)));
    consider(units);
    return kept.join(kOfficeBlankLine);
}

QString TextImportService::extractDocText(const QString& path) const {
    return _extractDocTextWithin(path, kDocTimeLimitMs);
}

QString TextImportService::_extractDocTextWithin(const QString& path, int timeLimitMs, QString* whyNone) {
    requireDocumentSignature(path, DocumentSignature::legacyWord);
    auto& l10n = L10nService::instance();
    auto none = [&](const QString& why) {
        if (whyNone) *whyNone = why;
        return QString();
    };
    const QString program = QStandardPaths::findExecutable(QStringLiteral("antiword"));
    if (program.isEmpty()) return none(l10n.tr(QStringLiteral("textImportDocNoReader")));
    if (!QFileInfo(path).isFile())
        return none(l10n.t(QStringLiteral("textImportUnreadable"), {{QStringLiteral("error"), path}}));
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    // An argument list and an absolute path: no shell, and no name is taken for an option.
    proc.start(program, {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), QFileInfo(path).absoluteFilePath()});
    if (!proc.waitForStarted(timeLimitMs)) return none(l10n.tr(QStringLiteral("textImportDocNoReader")));
    QByteArray output;
    QByteArray complaint; // what antiword says on its error channel, kept short
    auto readErrors = [&] {
        complaint += proc.readAllStandardError();
        if (complaint.size() > 4096) complaint.truncate(4096);
    };
    QDeadlineTimer deadline(timeLimitMs);
    bool tooMuch = false;
    while (proc.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        proc.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        output += proc.readAllStandardOutput();
        readErrors();
        if (output.size() > kOfficeRawReadCap) {
            tooMuch = true;
            break;
        }
    }
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(5000);
        return none(l10n.tr(tooMuch ? QStringLiteral("textImportKeptTooMuchText") : QStringLiteral("textImportDocTimedOut")));
    }
    output += proc.readAllStandardOutput();
    readErrors();
    if (output.size() > kOfficeRawReadCap) return none(l10n.tr(QStringLiteral("textImportKeptTooMuchText")));
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        const QString said = QString::fromUtf8(complaint).section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
        return none(l10n.t(QStringLiteral("textImportDocUnreadable"),
                           {{QStringLiteral("detail"), said.isEmpty() ? QString::number(proc.exitCode()) : said}}));
    }
    const QString text = QString::fromUtf8(output);
    if (text.trimmed().isEmpty()) return none(QString());
    return _normalizeExtractedText(text);
}

} // namespace zelvora
