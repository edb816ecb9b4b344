/*
 * Loads an EPUB file whole into memory and turns it into an ordered chapter list and a table of
 * contents, reading page text and resources later from the same in-memory archive. The parse
 * indexes the ZIP entries by normalised path, finds the package document, takes the chapters from
 * its reading order and the titles from the navigation document or the NCX. Each of these steps
 * has a fallback, so a poorly made package still gives a book, while an unreadable, oversized or
 * non-ZIP file throws. Later lookups go through the path index and one locked read, which gives
 * nothing when an entry is missing or damaged.
 */
#include "services/import/epub_book.h"

#include "services/backup/device_backup_zip.h"
#include "services/import/office_xml.h"
#include "services/import/xml_doctype.h"
#include "services/settings/l10n_service.h"
#include "util/capped_read.h"
#include "util/js_text.h"
#include "util/state_error.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

namespace zelvora {

// The reader over the book's bytes. libzip's archive is not safe for two threads at once, and a
// copy of the book may be read from another thread than the one that parsed it.
class EpubArchive {
  public:
    explicit EpubArchive(const QByteArray& bytes) : reader(bytes) {}
    ZipReader reader;
    // Held by _entry around each read. The parse calls count and info without it, because no other
    // thread can have the book yet.
    QMutex lock;
};

namespace {

// Raised inside one guarded step: it ends that step, never the parse.
struct EpubStepFailed {};

// A small element tree: the documents of a book's frame are small, and the steps look at
// descendants and whole texts.
struct EpubXmlNode {
    QString name;                  // empty for a text node
    QXmlStreamAttributes attributes;
    QString text;                  // of a text node
    // The parent owns its children. The bare pointers that collect and all hand out are good only
    // while the root is alive.
    std::vector<std::unique_ptr<EpubXmlNode>> children;

    // The name is compared with its prefix, as written in the document. A missing attribute and an
    // empty one both give an empty string, which callers test with isEmpty.
    QString attribute(const QString& attr) const {
        for (const QXmlStreamAttribute& a : attributes)
            if (a.qualifiedName() == attr) return a.value().toString();
        return {};
    }
    // Every element of the given qualified name beneath this node, in document order.
    void collect(const QString& element, QList<const EpubXmlNode*>* out) const {
        for (const auto& c : children) {
            if (c->name.isEmpty()) continue;
            if (c->name == element) out->append(c.get());
            // A matching element is searched as well, so a navPoint inside a navPoint is found
            // too, the outer one first.
            c->collect(element, out);
        }
    }
    QList<const EpubXmlNode*> all(const QString& element) const {
        QList<const EpubXmlNode*> out;
        collect(element, &out);
        return out;
    }
    // Joins the text nodes in document order and puts nothing between them: "<a>One<b>Two</b></a>"
    // gives "OneTwo".
    void appendText(QString* out) const {
        for (const auto& c : children) {
            if (c->name.isEmpty()) *out += c->text;
            else c->appendText(out);
        }
    }
    QString innerText() const {
        QString out;
        appendText(&out);
        return out;
    }
};

// The document as a tree under a nameless root; none when it is not well-formed. A document type
// declaration is passed over unexpanded, and references to what it declared leave nothing.
std::unique_ptr<EpubXmlNode> parseEpubXml(const QString& text) {
    QXmlStreamReader xml(withoutDocumentType(text));
    configureOfficeXmlReader(xml);
    auto root = std::make_unique<EpubXmlNode>();
    // The path of open elements, innermost last, with the root at the bottom. The bare pointers
    // stay good while the child vectors grow, because each node has its own heap allocation.
    std::vector<EpubXmlNode*> open{root.get()};
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            refuseOfficeXmlEntities(xml);
            break;
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<EpubXmlNode>();
            node->name = xml.qualifiedName().toString();
            node->attributes = xml.attributes();
            // Taken before the move into the parent, which leaves node null.
            EpubXmlNode* raw = node.get();
            open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The root is not popped, so back() is valid for whatever token follows.
            if (open.size() > 1) open.pop_back();
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference: {
            auto node = std::make_unique<EpubXmlNode>();
            node->text = xml.text().toString();
            open.back()->children.push_back(std::move(node));
            break;
        }
        default:
            break;
        }
    }
    // An error also ends the loop, with the tree half built; that part is dropped rather than
    // returned as if it were the document.
    if (xml.hasError()) return nullptr;
    return root;
}

bool epubIsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Percent-escapes decoded as UTF-8; "+" stays. None for a broken escape or bytes that are no UTF-8.
std::optional<QString> epubPercentDecoded(const QString& s) {
    if (!s.contains(QLatin1Char('%'))) return s;
    // Each escape is checked first, since fromPercentEncoding reports no error. In "a%2" the sign
    // is at index 1 and 1 + 2 reaches the size of 3, so the result is none.
    for (qsizetype i = s.indexOf(QLatin1Char('%')); i >= 0; i = s.indexOf(QLatin1Char('%'), i + 1))
        if (i + 2 >= s.size() || !epubIsHexDigit(s[i + 1]) || !epubIsHexDigit(s[i + 2])) return std::nullopt;
    // Going through UTF-8 lets letters written plainly stand beside escaped ones. "%C3%A9" becomes
    // "é"; "%FF" fails in the decoder below.
    const QByteArray bytes = QByteArray::fromPercentEncoding(s.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

QString epubDecodedOrFail(const QString& s) {
    auto decoded = epubPercentDecoded(s);
    // Call this only inside a try that catches EpubStepFailed: it gives up the whole step, not
    // just the one link.
    if (!decoded) throw EpubStepFailed{};
    return *decoded;
}

// "OEBPS/content.opf" gives "OEBPS", "content.opf" gives "." and "/a" gives "/". Trailing slashes
// are dropped first, so "a/b/" gives "a".
QString epubDirName(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

// POSIX join: an absolute part replaces the folder.
QString epubJoin(const QString& folder, const QString& part) {
    if (part.startsWith(QLatin1Char('/')) || folder.isEmpty()) return part;
    if (part.isEmpty()) return folder;
    // Dot segments stay in the result, as in "OEBPS/../img/a.png"; callers pass it through _norm
    // before looking it up.
    return folder.endsWith(QLatin1Char('/')) ? folder + part : folder + QLatin1Char('/') + part;
}

// Runs of JavaScript whitespace as one space, then trimmed.
QString epubOneLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (isJsSpace(c)) {
            inSpace = true;
            continue;
        }
        // A space is written only when another character follows, so trailing whitespace vanishes,
        // and the test on out drops leading whitespace. "  A \n B " becomes "A B".
        if (inSpace && !out.isEmpty()) out += QLatin1Char(' ');
        inSpace = false;
        out += c;
    }
    return out;
}

QString epubUtf8(const QByteArray& bytes) {
    // Malformed sequences become replacement characters; never an error.
    return QString::fromUtf8(bytes);
}

[[noreturn]] void throwEpubTooLarge() {
    throw StateError(L10nService::instance().t(
        QStringLiteral("epubTooLarge"),
        {{QStringLiteral("mb"), QString::number(ZipLimits::document().maxTotalBytes / (1024 * 1024))}}));
}

} // namespace

// Index keys are made here, so a path must have this form to be found. "OEBPS/text/../img/./a.png"
// becomes "OEBPS/img/a.png", "/../a" becomes "/a", and an empty path becomes ".".
QString EpubBook::_norm(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = p.startsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString& seg : p.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String(".")) continue;
        if (seg == QLatin1String("..")) {
            // A kept ".." must not be cancelled by the next one: "../../a" stays as it is instead
            // of becoming "a".
            if (!parts.isEmpty() && parts.back() != QLatin1String("..")) {
                parts.removeLast();
                continue;
            }
            // Above the root there is nothing; above a relative start the ".." stays.
            if (absolute) continue;
        }
        parts << seg;
    }
    const QString joined = parts.join(QLatin1Char('/'));
    if (absolute) return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

// Searches the text instead of parsing it, so a page that is not well-formed XML still yields its
// body. In "<body>Hi</body>" the ">" is at 5 and the end tag at 8, so two characters are taken
// from 6.
std::optional<QString> EpubBook::bodyContent(const QString& html) {
    const qsizetype start = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (start < 0) return std::nullopt;
    const qsizetype close = html.indexOf(QLatin1Char('>'), start + 5);
    if (close < 0) return std::nullopt;
    // A later "<body" has its ">" no earlier than this one and so no end tag after it either:
    // the first start tag decides.
    const qsizetype end = html.indexOf(QLatin1String("</body>"), close + 1, Qt::CaseInsensitive);
    if (end < 0) return std::nullopt;
    return html.mid(close + 1, end - close - 1);
}

bool EpubBook::hasFile(const QString& normalisedPath) const { return _index.contains(normalisedPath); }

std::optional<QByteArray> EpubBook::_entry(const QString& normalisedPath) const {
    const auto it = _index.constFind(normalisedPath);
    // A book that did not come from parse may have no archive. The index is filled before parse
    // returns the book, so only the archive read below needs the lock.
    if (it == _index.constEnd() || !_archive) return std::nullopt;
    QMutexLocker guard(&_archive->lock);
    try {
        return _archive->reader.read(*it, ZipLimits::document().maxEntryBytes);
    } catch (const ZipError&) {
        // Encrypted, damaged or inflating past the cap: as good as not there.
        return std::nullopt;
    }
}

QString EpubBook::_entryText(const QString& path) const {
    const auto bytes = _entry(_norm(path));
    // A missing entry gives empty text, which parseEpubXml rejects like any document that is not
    // well-formed, so callers need one check for both cases.
    return bytes ? epubUtf8(*bytes) : QString();
}

// The path must already be normalised, as the chapter and contents paths are. A missing entry
// gives an empty string, and a page without a complete body element is returned whole.
QString EpubBook::chapterHtml(const QString& chapterPath) const {
    const auto bytes = _entry(chapterPath);
    if (!bytes) return {};
    const QString html = htmlWithoutDocumentType(epubUtf8(*bytes));
    auto body = bodyContent(html);
    return htmlWithoutUnknownReferences(body ? *body : html);
}

// Looks beside the chapter first, then from the archive's root. For chapter "OEBPS/text/c1.xhtml",
// "../img/a%20b.png" is read from "OEBPS/img/a b.png".
std::optional<QByteArray> EpubBook::resource(const QString& chapterPath, const QString& src) const {
    if (src.startsWith(QLatin1String("data:"))) return std::nullopt;
    // The fragment is cut before decoding, so an escaped "%23" in a file name is not mistaken for
    // the start of one.
    const qsizetype hash = src.indexOf(QLatin1Char('#'));
    // A broken escape cannot name a file beside the chapter; the name as written may still.
    if (const auto decoded = epubPercentDecoded(hash < 0 ? src : src.left(hash))) {
        if (auto bytes = _entry(_norm(epubJoin(epubDirName(chapterPath), *decoded)))) return bytes;
    }
    return _entry(_norm(src));
}

EpubBook EpubBook::parse(const QString& path) {
    const ZipLimits limits = ZipLimits::document();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(L10nService::instance().t(QStringLiteral("epubUnreadable"),
                                                   {{QStringLiteral("error"), file.errorString()}}));
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (file.size() > limits.maxTotalBytes) throwEpubTooLarge();
    // One read of the size the file gives; a file that grew meanwhile goes on under the cap.
    QByteArray bytes(file.size(), Qt::Uninitialized);
    const qint64 got = bytes.isEmpty() ? 0 : file.read(bytes.data(), bytes.size());
    if (got < 0)
        throw StateError(L10nService::instance().t(QStringLiteral("epubUnreadable"),
                                                   {{QStringLiteral("error"), file.errorString()}}));
    // A short read leaves uninitialised bytes at the end of the buffer; they must go before
    // anything is appended or parsed.
    bytes.truncate(got);
    if (!file.atEnd()) bytes += readCapped(file, limits.maxTotalBytes - bytes.size());
    if (bytes.size() > limits.maxTotalBytes) throwEpubTooLarge();

    EpubBook book;
    try {
        // libzip opens an empty file as an empty archive; a book it is not.
        if (bytes.isEmpty()) throw ZipError(QStringLiteral("Not a zip archive"));
        book._archive = std::make_shared<EpubArchive>(bytes);
        const ZipReader& zip = book._archive->reader;
        // Thrown as a ZipError, so the catch below reports it as a file that is no usable archive.
        if (zip.count() > limits.maxEntries) throw ZipError(QStringLiteral("too many entries"));
        for (qint64 i = 0; i < zip.count(); ++i) {
            const ZipEntryInfo info = zip.info(i);
            if (info.directory) continue;
            // One that says it is over the cap would be refused at its read anyway.
            if (info.size > limits.maxEntryBytes) continue;
            const QString key = _norm(info.name);
            // When two entries normalise to one path, the list names it once, at its first
            // position, while the index points to the later entry.
            if (!book._index.contains(key)) book._files << key;
            book._index.insert(key, i);
        }
    } catch (const ZipError& e) {
        throw StateError(L10nService::instance().t(QStringLiteral("epubNotArchive"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }

    // The package document.
    QString opfPath;
    // The first rootfile with a path decides. The search for an ".opf" name below runs only when
    // the container gives no path at all.
    if (const auto container = parseEpubXml(book._entryText(QStringLiteral("META-INF/container.xml")))) {
        for (const EpubXmlNode* rootfile : container->all(QStringLiteral("rootfile"))) {
            const QString full = rootfile->attribute(QStringLiteral("full-path"));
            if (!full.isEmpty()) {
                opfPath = full;
                break;
            }
        }
    }
    if (opfPath.isEmpty()) {
        for (const QString& key : std::as_const(book._files))
            if (key.toLower().endsWith(QLatin1String(".opf"))) {
                opfPath = key;
                break;
            }
    }
    const QString opfFolder = opfPath.isEmpty() ? QStringLiteral(".") : epubDirName(opfPath);

    QList<EpubChapter> chapters;
    QString navPath;
    QString ncxPath;
    try {
        const auto opf = parseEpubXml(book._entryText(opfPath));
        if (!opf) throw EpubStepFailed{};
        QHash<QString, QString> manifest;
        for (const EpubXmlNode* item : opf->all(QStringLiteral("item"))) {
            const QString id = item->attribute(QStringLiteral("id"));
            const QString href = item->attribute(QStringLiteral("href"));
            if (id.isEmpty() || href.isEmpty()) continue;
            // A broken escape here ends the step before the reading order is looked at, so the
            // chapters come from the page files below.
            const QString decoded = epubDecodedOrFail(href);
            const QString itemPath =
                _norm(opfFolder == QLatin1String(".") ? decoded : epubJoin(opfFolder, decoded));
            manifest.insert(id, itemPath);
            if (item->attribute(QStringLiteral("properties")).contains(QLatin1String("nav"))) navPath = itemPath;
            if (item->attribute(QStringLiteral("media-type")) == QLatin1String("application/x-dtbncx+xml"))
                ncxPath = itemPath;
        }
        for (const EpubXmlNode* ref : opf->all(QStringLiteral("itemref"))) {
            const auto it = manifest.constFind(ref->attribute(QStringLiteral("idref")));
            // A skipped reference uses up no number: if the second of three files is missing, the
            // other two are titled "1" and "2".
            if (it == manifest.constEnd() || !book.hasFile(*it)) continue;
            chapters.append({*it, QString::number(chapters.size() + 1)});
        }
    } catch (const EpubStepFailed&) {
    }

    if (chapters.isEmpty()) {
        // With no usable reading order, the page files stand in, in path order. The comparison is
        // by character, so "c10.html" comes before "c2.html".
        QStringList pages;
        for (const QString& key : std::as_const(book._files))
            if (key.endsWith(QLatin1String(".xhtml")) || key.endsWith(QLatin1String(".html")) ||
                key.endsWith(QLatin1String(".htm")))
                pages << key;
        // QString's < compares UTF-16 code units.
        std::sort(pages.begin(), pages.end());
        for (const QString& p : std::as_const(pages)) chapters.append({p, QString::number(chapters.size() + 1)});
    }

    QList<EpubChapter> toc;
    // Resolves a link against the folder of the document that holds it. A bare "#x" resolves to
    // the folder, which is no indexed file, so it gives none; a broken escape throws and ends the
    // contents step.
    const auto target = [&book](const QString& folder, const QString& href) -> std::optional<QString> {
        const qsizetype hash = href.indexOf(QLatin1Char('#'));
        QString joined = epubJoin(folder, epubDecodedOrFail(hash < 0 ? href : href.left(hash)));
        joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString normal = _norm(joined);
        if (!book.hasFile(normal)) return std::nullopt;
        return normal;
    };
    try {
        if (!navPath.isEmpty()) {
            const auto nav = parseEpubXml(book._entryText(navPath));
            if (!nav) throw EpubStepFailed{};
            const QString base = epubDirName(navPath);
            // Nested lists come out flat, in document order. Links without a label or without a
            // file in the archive are left out.
            for (const EpubXmlNode* a : nav->all(QStringLiteral("a"))) {
                const QString href = a->attribute(QStringLiteral("href"));
                const QString label = epubOneLine(a->innerText());
                if (href.isEmpty() || label.isEmpty()) continue;
                if (const auto t = target(base, href)) toc.append({*t, label});
            }
        }
        // Reached with an empty list when there is no navigation document or it gave no entry. If
        // it could not be parsed, the throw above has already left this block.
        if (toc.isEmpty() && !ncxPath.isEmpty()) {
            const auto ncx = parseEpubXml(book._entryText(ncxPath));
            if (!ncx) throw EpubStepFailed{};
            const QString base = epubDirName(ncxPath);
            for (const EpubXmlNode* point : ncx->all(QStringLiteral("navPoint"))) {
                QString label;
                // The search goes into nested points too, so a point whose own label is blank
                // takes the first non-blank one beneath it.
                for (const EpubXmlNode* t : point->all(QStringLiteral("text"))) {
                    label = jsTrimmed(t->innerText());
                    if (!label.isEmpty()) break;
                }
                QString src;
                for (const EpubXmlNode* c : point->all(QStringLiteral("content"))) {
                    src = c->attribute(QStringLiteral("src"));
                    if (!src.isEmpty()) break;
                }
                if (label.isEmpty() || src.isEmpty()) continue;
                if (const auto t = target(base, src)) toc.append({*t, label});
            }
        }
    } catch (const EpubStepFailed&) {
    }

    QHash<QString, QString> titles;
    // Fragments are gone by now, so several entries can share a path, and the last one inserted
    // gives the chapter its title.
    for (const EpubChapter& entry : std::as_const(toc)) titles.insert(entry.path, entry.title);
    // A chapter that the contents do not mention keeps its number as title.
    for (EpubChapter& c : chapters) c.title = titles.value(c.path, c.title);
    book._chapters = chapters;
    book._toc = toc.isEmpty() ? chapters : toc;
    return book;
}

// Turns exceptions into a result: either a book and an empty message, or no book and the message.
// A StateError gives its own message, other exceptions their what() text.
EpubParsed parseEpubQuietly(const QString& path) {
    try {
        return {EpubBook::parse(path), {}};
    } catch (const StateError& e) {
        return {std::nullopt, e.message()};
    } catch (const std::exception& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

QFuture<EpubParsed> parseEpubOnWorker(const QString& path) {
    // run keeps its own copy of the path for the worker, so the caller's string may go away before
    // the parse starts.
    return QtConcurrent::run(&parseEpubQuietly, path);
}

} // namespace zelvora
