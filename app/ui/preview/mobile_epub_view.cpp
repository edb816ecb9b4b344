/*
 * Shows an EPUB one chapter at a time and keeps the chrome's slider, label and chapter buttons in
 * step with it. The book is parsed on a worker. Then _render() sends the current chapter to
 * another worker, which hands back either styled document pieces or, for a chapter too heavy to
 * lay out, plain text, and _shown() puts that on screen. Since results arrive late, _generation
 * tells the newest request from older ones, _pendingPlace holds the scroll place until it can be
 * applied, and _ready says whether the chapter can be scrolled yet. Widgets and settings are used
 * on the view's own thread; the worker gets copies of the book and the look.
 */
#include "ui/preview/mobile_epub_view.h"

#include "platform/preferences.h"
#include "services/reading/viewer_prefs.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/text/batched_plain_text.h"
#include "ui/preview/epub_chapter_view.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// Twice what a 40-megapixel picture takes at four bytes a pixel, in MiB: a lying header costs no more.
constexpr int kEpubImageAllocationMb = 2 * 160;

// Maps the reader's font choice to a font family; a value not listed here, an empty one included,
// falls to the serif face at the end.
QString epubViewFamily() {
    const QString font = ViewerPrefs::i().font();
    if (font == QLatin1String("dotum")) return QStringLiteral("NotoSansKR");
    if (font == QLatin1String("sans")) return QStringLiteral("NotoSans");
    if (font == QLatin1String("garamond")) return QStringLiteral("EBGaramond");
    return QStringLiteral("NotoSerifKR");
}

// The chrome's hooks as types of their own, so the view can tell on its way out which are still its.
struct EpubSeekHook {
    // The pointer turns null when the view is destroyed, so a hook still held by the chrome then
    // does nothing.
    QPointer<MobileEpubView> view;
    void operator()(double f) const {
        if (view) view->_seek(f);
    }
};
struct EpubLeadingHook {
    QPointer<MobileEpubView> view;
    QWidget* operator()(QWidget* context) const { return view ? view->_leading(context) : nullptr; }
};
struct EpubLabelHook {
    QPointer<MobileEpubView> view;
    QString operator()() const { return view ? view->positionLabel() : QString(); }
};

} // namespace

EpubChapterDocument::EpubChapterDocument(QObject* parent) : QTextDocument(parent) {}

// Reads the settings singletons, so EpubChapterLook::current() calls it before the work goes to a
// worker, and the worker gets the finished string.
QString EpubChapterDocument::chapterStyleSheet() {
    const bool dark = ViewerPrefs::i().isDark();
    const double size = AppSettings::instance().readerFontSize() + 3;
    return QStringLiteral("body { margin: 0; padding: 0; color: %1; font-family: '%2'; font-size: %3px; "
                          "line-height: 165%; }\n"
                          "p { margin-bottom: 10px; }\n"
                          "a { color: %4; }\n")
        .arg(dark ? QStringLiteral("#ECECEC") : QStringLiteral("#1F2A2E"), epubViewFamily(),
             QString::number(size), dark ? QStringLiteral("#8AB4F8") : QStringLiteral("#1D6073"));
}

// Returns a null image for whatever it refuses or cannot read. The size comes from the picture's
// header, so an oversized picture is turned down before its pixels are decoded.
QImage EpubChapterDocument::decodeImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kEpubImageAllocationMb);
    const QSize size = reader.size();
    // The product is taken in 64 bits: 65536 by 65536 is 4294967296, which an int cannot hold. A
    // format whose header gives no size is refused too.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

// Gives the picture for `src` as the page draws it, scaled and padded, decoding it at most once
// per chapter.
QImage EpubChapterDocument::_image(const QString& src) {
    const auto cached = _images.constFind(src);
    if (cached != _images.constEnd()) return *cached;
    QImage out;
    // prepare() clears _book once the chapter is built; from then on only the cached pictures can
    // be served, and any other name gives a null image.
    if (_book) {
        if (const auto bytes = _book->resource(_chapter, src)) {
            QImage image = decodeImage(*bytes);
            if (!image.isNull()) {
                // Pictures are only shrunk to the column, never enlarged: at a column of 400, an
                // 800 by 600 picture becomes 400 by 300, while one 200 wide stays as it is.
                if (_width > 0 && image.width() > _width)
                    image = image.scaledToWidth(_width, Qt::SmoothTransformation);
                // The space above and below is part of the picture: inline images have no margins.
                out = QImage(image.width(), image.height() + 2 * kImageSpace, QImage::Format_ARGB32_Premultiplied);
                // A new QImage has undefined pixels, so the padding must be cleared before the
                // picture is drawn kImageSpace below the top.
                out.fill(Qt::transparent);
                QPainter p(&out);
                p.drawImage(0, kImageSpace, image);
            }
        }
    }
    // A null result is stored as well, so a missing or refused picture is not looked up and
    // decoded again each time the document asks for it.
    _images.insert(src, out);
    return out;
}

QVariant EpubChapterDocument::loadResource(int type, const QUrl& name) {
    // Never the file system, never the network: only pictures inside the book.
    if (type != QTextDocument::ImageResource) return {};
    const QImage image = _image(name.toString());
    if (image.isNull()) return {};
    return image;
}

// Takes a snapshot of the settings, to be made on the view's thread and then handed to a worker.
// Both widths are kept at 1 or more, because a page not yet sized can be narrower than its two
// side margins.
EpubChapterLook EpubChapterLook::current(int pageWidth, int topInset) {
    EpubChapterLook look;
    look.family = epubViewFamily();
    look.pixelSize = qRound(AppSettings::instance().readerFontSize() + 3);
    look.styleSheet = EpubChapterDocument::chapterStyleSheet();
    look.pageWidth = std::max(1, pageWidth);
    look.width = std::max(1, pageWidth - 2 * MobileEpubView::kSideMargin);
    look.topInset = topInset;
    return look;
}

// Here `width` is the text column, so both side margins are added to make the page width that
// current() expects. There is no top inset.
void EpubChapterDocument::showChapter(const EpubBook* book, const QString& chapterPath, const QString& html,
                                      int width) {
    EpubChapterLook look = EpubChapterLook::current(width + 2 * MobileEpubView::kSideMargin, 0);
    look.width = std::max(1, width);
    showChapter(book, chapterPath, html, look);
}

// Builds the whole document from one piece of HTML. The book, chapter and width must be set before
// setHtml(), since loading a picture reads them, and so must the style sheet, which Qt applies
// only to HTML inserted after it is set.
void EpubChapterDocument::showChapter(const EpubBook* book, const QString& chapterPath, const QString& html,
                                      const EpubChapterLook& look) {
    _book = book;
    _chapter = chapterPath;
    _width = std::max(1, look.width);
    // The cache is keyed by `src` alone, which is resolved against the chapter and scaled for the
    // width, so pictures of an earlier call must not survive.
    _images.clear();
    setDocumentMargin(0);
    // Qt's rich text does not pass the body's font on to the blocks: the default font carries it.
    QFont font(look.family);
    font.setPixelSize(look.pixelSize);
    setDefaultFont(font);
    setDefaultStyleSheet(look.styleSheet);
    setHtml(html);
    // Pictures the book does not have leave no gap; the others take their scaled size.
    QList<QPair<int, QTextImageFormat>> images;
    // The pictures are gathered first and changed afterwards, because editing the document while
    // walking its blocks would upset the iterators.
    for (QTextBlock block = begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Neighbouring pictures with the same format share one fragment, with one character
            // for each picture. A fragment at position 10 of length 3 therefore gives entries at
            // 10, 11 and 12.
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                for (int i = 0; i < fragment.length(); ++i)
                    images.append({fragment.position() + i, fragment.charFormat().toImageFormat()});
        }
    // From the end, so removing one keeps the positions before it. One edit block: a cursor
    // outside one would lay out its block to know its place.
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    for (auto it = images.crbegin(); it != images.crend(); ++it) {
        cursor.setPosition(it->first);
        // Selects exactly the one character that stands for the picture, so the removal or the new
        // format touches nothing beside it.
        cursor.setPosition(it->first + 1, QTextCursor::KeepAnchor);
        const QImage image = _image(it->second.name());
        if (image.isNull()) {
            cursor.removeSelectedText();
            continue;
        }
        // The size of the prepared image replaces any width or height the HTML gave. The height
        // includes the padding; without it the layout would squeeze the picture.
        QTextImageFormat format = it->second;
        format.setWidth(image.width());
        format.setHeight(image.height());
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
    // The document margin is 0, so the page's margins sit on the root frame. There prepare() can
    // drop the top or bottom one for each piece.
    QTextFrameFormat frame = rootFrame()->frameFormat();
    frame.setLeftMargin(MobileEpubView::kSideMargin);
    frame.setRightMargin(MobileEpubView::kSideMargin);
    frame.setTopMargin(MobileEpubView::kTopMargin + look.topInset);
    frame.setBottomMargin(MobileEpubView::kBottomMargin);
    rootFrame()->setFrameFormat(frame);
}

namespace {

// Accepts ASCII only. The colon keeps a prefixed name such as "svg:image" whole, so it does not
// match an unprefixed one.
bool epubTagNameChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':') || c == QLatin1Char('-');
}

// The lower-case name of the tag whose "<" is at `at` (after a "/" for an end tag).
QString epubTagName(const QString& html, qsizetype at) {
    // Reads at most 16 characters, more than the longest names it is compared with, such as
    // "blockquote". For "</DIV>" it skips the slash and gives "div"; where no name follows it
    // gives an empty string.
    qsizetype i = at + 1;
    if (i < html.size() && html.at(i) == QLatin1Char('/')) ++i;
    const qsizetype start = i;
    while (i < html.size() && i - start < 16 && epubTagNameChar(html.at(i))) ++i;
    return html.mid(start, i - start).toLower();
}

// These elements have no end tag, so counting them as open would make the nesting grow with each
// line break or picture.
bool epubVoidElement(const QString& name) {
    static const QSet<QString> names = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                                        "meta", "param", "source", "track", "wbr"};
    return names.contains(name);
}

bool epubBlockElement(const QString& name) {
    static const QSet<QString> names = {"p", "div", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "table",
                                        "blockquote", "pre", "section", "article", "aside", "header", "footer",
                                        "dt", "dd", "hr", "ul", "ol", "figure", "figcaption", "nav"};
    return names.contains(name);
}

// The character an entity reference names, for the few that chapters use; none for others.
std::optional<QString> epubEntity(QStringView name) {
    if (name == u"amp") return QStringLiteral("&");
    if (name == u"lt") return QStringLiteral("<");
    if (name == u"gt") return QStringLiteral(">");
    if (name == u"quot") return QStringLiteral("\"");
    if (name == u"apos") return QStringLiteral("'");
    if (name == u"nbsp") return QStringLiteral(" ");
    // Decimal and hexadecimal forms both work: "#65" and "#x41" each give "A". Zero, surrogate
    // codes and values beyond Unicode's last code point give none, and the caller then keeps the
    // reference as written.
    if (name.size() > 1 && name.at(0) == QLatin1Char('#')) {
        bool ok = false;
        const uint code = name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X')
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
    }
    return std::nullopt;
}

} // namespace

// Tells from a quick scan of the tags, without building a document, whether a chapter is small and
// flat enough for rich text. Size, nesting depth and table nesting each have a limit, and
// prepare() falls back to plain text when one is passed.
bool EpubChapterDocument::laysOut(const QString& html) {
    if (html.size() > kMaxLaidOutChars) return false;
    int depth = 0;
    int tables = 0;
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0 && i + 1 < html.size();
         i = html.indexOf(QLatin1Char('<'), i + 1)) {
        const QChar next = html.at(i + 1);
        if (next == QLatin1Char('/')) {
            const QString name = epubTagName(html, i);
            if (name == QLatin1String("table")) tables = std::max(0, tables - 1);
            // An end tag lowers the depth by one whatever its name. Stopping at 0 keeps stray end
            // tags from hiding later nesting: after "</b></b><div>" the depth is 1, not -1.
            depth = std::max(0, depth - 1);
            continue;
        }
        if (!next.isLetter()) continue;
        const QString name = epubTagName(html, i);
        const qsizetype close = html.indexOf(QLatin1Char('>'), i);
        if (close < 0) break;
        // Void and self-closed elements hold nothing, so they add no depth.
        if (epubVoidElement(name) || html.at(close - 1) == QLatin1Char('/')) continue;
        // The depth is raised before the test, so exactly kMaxLaidOutDepth open elements still
        // pass and one more fails.
        if (++depth > kMaxLaidOutDepth) return false;
        if (name == QLatin1String("table") && ++tables > kMaxLaidOutTableDepth) return false;
    }
    return true;
}

// Strips the markup in one pass over the characters, folding runs of white space into one and
// starting a line at block elements. "<p>a  b</p><p>c</p>" gives "a b", a line break, then "c":
// the end and start tags between the paragraphs ask for two breaks but add one.
QString EpubChapterDocument::plainTextOf(const QString& html) {
    QString out;
    out.reserve(html.size() / 2);
    // The characters written since the last line break. It decides whether a pending space is
    // written and when a long line is cut.
    qsizetype line = 0;
    // White space is only remembered here and written by the next put(), so none ends up before a
    // line break or at the end of the text.
    bool space = false;
    auto newLine = [&] {
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\n');
        line = 0;
        space = false;
    };
    auto put = [&](QStringView text) {
        // A space at the start of a line is dropped. Once the line has kPlainLineChars characters
        // the pending space becomes a line break instead, so long paragraphs are cut between
        // words.
        if (space && line > 0) {
            if (line >= kPlainLineChars) {
                out += QLatin1Char('\n');
                line = 0;
            } else {
                out += QLatin1Char(' ');
                ++line;
            }
        }
        space = false;
        out += text;
        line += text.size();
        // A line with no space in it is cut all the same.
        if (line >= 4 * kPlainLineChars) newLine();
    };
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            // Comments are skipped as a whole, because one may contain ">" or tags that would
            // otherwise be taken for markup. An unclosed comment takes the rest of the text with
            // it.
            if (QStringView(html).mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const qsizetype close = html.indexOf(QLatin1Char('>'), i);
            if (close < 0) break;
            const QString name = epubTagName(html, i);
            const bool closing = html.at(i + 1 < n ? i + 1 : i) == QLatin1Char('/');
            // The content of these elements is not reading text, so the scan jumps past their end
            // tag, found in any letter case. With no end tag, everything after is dropped.
            if (!closing && (name == QLatin1String("script") || name == QLatin1String("style"))) {
                const qsizetype end = html.indexOf(QStringLiteral("</") + name, close, Qt::CaseInsensitive);
                const qsizetype endClose = end < 0 ? -1 : html.indexOf(QLatin1Char('>'), end);
                i = endClose < 0 ? n : endClose + 1;
                continue;
            }
            // Start and end tags both break the line. Table cells only ask for a space, so a row
            // of cells "a" and "b" reads "a b" on one line.
            if (epubBlockElement(name)) newLine();
            else if (name == QLatin1String("td") || name == QLatin1String("th")) space = true;
            i = close + 1;
            continue;
        }
        if (c.isSpace()) {
            space = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype semi = html.indexOf(QLatin1Char(';'), i + 1);
            // The limit leaves room for the longest valid numeric reference, "&#x10FFFF;", whose
            // semicolon is 9 characters after the "&". Without it, a lone "&" would pair with a
            // semicolon far away.
            if (semi > i + 1 && semi - i <= 10) {
                if (const auto text = epubEntity(QStringView(html).mid(i + 1, semi - i - 1))) {
                    // The character goes straight to put(), so an escaped "<" stays text and is
                    // not read as a tag.
                    put(*text);
                    i = semi + 1;
                    continue;
                }
            }
        }
        // Starting one past `i` means at least one character is consumed, so a "&" that is no
        // known reference is written as it stands and the loop moves on. The cap of 256 gives
        // put() regular chances to cut a long run without spaces.
        qsizetype end = i + 1;
        while (end < n && end - i < 256) {
            const QChar d = html.at(end);
            if (d == QLatin1Char('<') || d == QLatin1Char('&') || d.isSpace()) break;
            ++end;
        }
        put(QStringView(html).mid(i, end - i));
        i = end;
    }
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

// Cuts a chapter into parts that can each be set as HTML on their own. With a cut before the
// second paragraph, "<div><p>x</p><p>y</p></div>" becomes "<div><p>x</p></div>" and
// "<div><p>y</p></div>". An empty list means some part would pass kMaxPieceChars, and the caller
// then shows plain text.
QStringList EpubChapterDocument::piecesOf(const QString& html) {
    // Elements a cut may fall inside: reopening them draws the same. Not inside a paragraph, a
    // table or a numbered list, whose parts would change.
    static const QSet<QString> containers = {"div", "section", "article", "blockquote", "aside", "nav",
                                             "header", "footer", "main", "ul", "body", "figure"};
    struct Open {
        QString name;
        QString tag;
    };
    // The elements open at the scan's place, outermost first, each with its full start tag, so
    // that reopening one keeps its attributes.
    QList<Open> open;
    QStringList out;
    QString reopen;
    qsizetype start = 0;
    // Puts the tags carried over from the last cut before the source text, and closes what is open
    // now from the innermost outwards.
    auto piece = [&](qsizetype end) {
        QString text = reopen + html.mid(start, end - start);
        for (auto it = open.crbegin(); it != open.crend(); ++it) text += QStringLiteral("</") + it->name + QLatin1Char('>');
        return text;
    };
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0 && i + 1 < html.size();
         i = html.indexOf(QLatin1Char('<'), i + 1)) {
        const QChar next = html.at(i + 1);
        if (next == QLatin1Char('!')) {
            if (QStringView(html).mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                if (end < 0) break;
                i = end;
            }
            continue;
        }
        if (next == QLatin1Char('/')) {
            const QString name = epubTagName(html, i);
            // The nearest open element of that name is closed together with all inside it: with
            // div, p and b open, "</p>" leaves only div. An end tag that matches nothing is
            // ignored.
            for (qsizetype k = open.size() - 1; k >= 0; --k)
                if (open.at(k).name == name) {
                    open.resize(k);
                    break;
                }
            continue;
        }
        if (!next.isLetter()) continue;
        const qsizetype close = html.indexOf(QLatin1Char('>'), i);
        if (close < 0) break;
        const QString name = epubTagName(html, i);
        if (epubVoidElement(name) || html.at(close - 1) == QLatin1Char('/')) continue;
        // The test comes before the new element is put on the stack, so a cut falls right before
        // its start tag and the element opens the next piece. An open paragraph or table puts the
        // cut off, so a piece can grow well past kPieceChars.
        if (i - start >= kPieceChars &&
            std::all_of(open.cbegin(), open.cend(), [](const Open& o) { return containers.contains(o.name); })) {
            QString text = piece(i);
            if (text.size() > kMaxPieceChars) return {};
            out << text;
            start = i;
            reopen.clear();
            for (const Open& o : std::as_const(open)) reopen += o.tag;
        }
        open.append({name, html.mid(i, close - i + 1)});
    }
    // The rest of the source brings its own end tags, so the last piece must not get a second set.
    open.clear();
    const QString last = piece(html.size());
    if (last.size() > kMaxPieceChars) return {};
    out << last;
    return out;
}

// Runs on a worker and fills either `pieces` or `plainText`, never both. `home` is the thread that
// will own and lay out the documents.
EpubPreparedChapter EpubChapterDocument::prepare(const EpubBook& book, const QString& chapterPath,
                                                 const EpubChapterLook& look, QThread* home) {
    QString html = book.chapterHtml(chapterPath);
    if (html.isEmpty()) html = QStringLiteral("<p></p>");
    EpubPreparedChapter out;
    // An empty list stands for both refusals: laysOut() turned the chapter down, or piecesOf()
    // could not keep a piece within its limit.
    const QStringList pieces = laysOut(html) ? piecesOf(html) : QStringList();
    if (pieces.isEmpty()) {
        out.plainText = plainTextOf(html);
        return out;
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Let go on whatever thread the last holder lets go on: the document lives on `home`'s.
        std::shared_ptr<EpubChapterDocument> doc(new EpubChapterDocument, [](EpubChapterDocument* d) { d->deleteLater(); });
        doc->showChapter(&book, chapterPath, pieces.at(i), look);
        // The chapter's space above and below is the first and the last piece's.
        QTextFrameFormat frame = doc->rootFrame()->frameFormat();
        // Of three pieces the first keeps its top margin, the last its bottom one, and the middle
        // has neither, so the pieces join without a gap. A single piece keeps both.
        if (i > 0) frame.setTopMargin(0);
        if (i + 1 < pieces.size()) frame.setBottomMargin(0);
        doc->rootFrame()->setFrameFormat(frame);
        // The book is the caller's copy: the pictures are decoded, the document needs it no more.
        doc->_book = nullptr;
        // Fonts shape text for the thread they are used on: the layout is made on `home`'s.
        doc->setDocumentLayout(nullptr);
        // Qt lets an object be moved only from the thread it lives on, so this happens here, after
        // the last change to the document; from now on it belongs to `home`.
        doc->moveToThread(home);
        out.pieces.append(std::move(doc));
    }
    return out;
}

// Call it on the thread that shows the chapter, since the calling thread becomes the documents'
// home. The book and the look are captured by value, so the worker does not depend on the view
// staying alive.
QFuture<EpubPreparedChapter> EpubChapterDocument::prepareOnWorker(const EpubBook& book, const QString& chapterPath,
                                                                  const EpubChapterLook& look) {
    QThread* home = QThread::currentThread();
    return QtConcurrent::run([book, chapterPath, look, home] { return prepare(book, chapterPath, look, home); });
}

// Before the book is there the value is only stored; the first _render() picks it up.
void MobileEpubView::setTopInset(int pixels) {
    if (_topInset == pixels) return;
    _topInset = pixels;
    if (state() == State::showing) _render();
}

MobileEpubView::MobileEpubView(const QString& path, WqmReaderChrome* chrome, QWidget* parent)
    : QWidget(parent), _path(path), _chrome(chrome) {
    _clock = [] {
        // One timer serves all views and starts at the first call. Only differences between two
        // readings are used, so the starting point does not matter.
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
    auto* content = new QWidget;
    _content = content;
    // The chapter is laid out for the width of this page, whichever of its pages shows.
    content->installEventFilter(this);
    _stack = new QStackedLayout(content);
    _busy = new QWidget(content);
    auto* busyLayout = new QVBoxLayout(_busy);
    auto* spinner = new QProgressBar(_busy);
    spinner->setObjectName(QStringLiteral("epubLoading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(_busy);

    _message = new QLabel(content);
    _message->setObjectName(QStringLiteral("epubMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _stack->addWidget(_message);

    _text = new EpubChapterView(content);
    _text->setObjectName(QStringLiteral("epubChapter"));
    _text->setFrameShape(QFrame::NoFrame);
    // The chrome's slider shows the place; a bar of its own would change the width laid out for.
    _text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse events reach the viewport while key presses reach the text widget itself, so the
    // filter goes on both.
    _text->viewport()->installEventFilter(this);
    _text->installEventFilter(this);
    _stack->addWidget(_text);

    // A chapter too large to lay out: a line that says so above its plain text, which fills in
    // piece by piece.
    _plainPage = new QWidget(content);
    auto* plainColumn = new QVBoxLayout(_plainPage);
    plainColumn->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, 0);
    _plainNotice = new QLabel(_plainPage);
    _plainNotice->setObjectName(QStringLiteral("epubPlainNotice"));
    _plainNotice->setWordWrap(true);
    plainColumn->addWidget(_plainNotice);
    _plain = new QPlainTextEdit(_plainPage);
    _plain->setObjectName(QStringLiteral("epubPlainText"));
    _plain->setReadOnly(true);
    _plain->setFrameShape(QFrame::NoFrame);
    _plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _plain->viewport()->installEventFilter(this);
    _plain->installEventFilter(this);
    plainColumn->addWidget(_plain, 1);
    _stack->addWidget(_plainPage);

    auto* wake = new WqmTapWake(chrome, content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wake);

    // Both views report, but _report() reads the bar of the page on show.
    connect(_text->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _report(); });
    connect(_plain->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _report(); });
    // Fonts, colours and sizes are built into the prepared documents, so a changed setting means
    // preparing the chapter again.
    connect(&ViewerPrefs::i(), &ViewerPrefs::changed, this, [this] { _render(); });
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] { _render(); });

    if (_chrome) {
        QPointer<MobileEpubView> self(this);
        _chrome->setOnSeek(EpubSeekHook{self});
        _chrome->setLeadingBuilder(EpubLeadingHook{self});
        _chrome->setLabelBuilder(EpubLabelHook{self});
    }
    _sync();
    _load();
}

// target() yields the stored hook only when its type matches exactly, which tells this view's
// hooks from others. If a newer view has already set its own on the same chrome, those point
// elsewhere and stay.
MobileEpubView::~MobileEpubView() {
    if (!_chrome) return;
    // Only the hooks no one has replaced since are taken back.
    if (const auto* h = _chrome->onSeek().target<EpubSeekHook>(); h && (!h->view || h->view == this))
        _chrome->setOnSeek({});
    if (const auto* h = _chrome->leadingBuilder().target<EpubLeadingHook>(); h && (!h->view || h->view == this))
        _chrome->setLeadingBuilder({});
    if (const auto* h = _chrome->labelBuilder().target<EpubLabelHook>(); h && (!h->view || h->view == this))
        _chrome->setLabelBuilder({});
}

MobileEpubView::State MobileEpubView::state() const {
    // The error is tested first, so a failed parse does not read as still loading.
    if (!_error.isEmpty()) return State::failed;
    return _book ? State::showing : State::loading;
}

void MobileEpubView::setClock(Clock clock) { _clock = std::move(clock); }

// The key uses the file's name without its folder, so a file that is moved keeps its place.
QString MobileEpubView::_prefKey() const {
    return QStringLiteral("wqm_epub_pos:") + QFileInfo(_path).fileName();
}

// Counts from one: chapter index 2 of 12 shows "3 / 12". It is empty until the book is loaded.
QString MobileEpubView::positionLabel() const {
    if (!_book) return {};
    return QStringLiteral("%1 / %2").arg(_index + 1).arg(_book->chapters().size());
}

void MobileEpubView::_load() {
    // A watcher owned by the view: it reports even a parse that ended before it was watched, and
    // nothing once the view is gone.
    auto* watcher = new QFutureWatcher<EpubParsed>(this);
    connect(watcher, &QFutureWatcher<EpubParsed>::finished, this, [this, watcher] {
        _loaded(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(parseEpubOnWorker(_path));
}

void MobileEpubView::_loaded(const EpubParsed& parsed) {
    if (!parsed.book) {
        _error = parsed.error;
        _sync();
        Q_EMIT loaded();
        return;
    }
    // A value of another type counts as missing.
    const qint64 saved = Preferences::instance().getInt(_prefKey()).value_or(0);
    _book = parsed.book;
    const qint64 n = _book->chapters().size();
    // A saved index the book does not have, for instance because the file now has fewer chapters,
    // starts at the first chapter. The range is tested in 64 bits, before the value is narrowed to
    // int.
    _index = saved < 0 || saved >= n ? 0 : int(saved);
    _sync();
    QTimer::singleShot(0, this, [this] { _report(); });
    if (_chrome) Q_EMIT _chrome->changed();
    Q_EMIT loaded();
}

void MobileEpubView::_sync() {
    if (!_error.isEmpty()) {
        QFont f = _message->font();
        f.setPixelSize(13);
        _message->setFont(f);
        _message->setText(L10nService::instance().tr(QStringLiteral("wqmErrorLabel")) + QStringLiteral(": ") + _error);
        _stack->setCurrentWidget(_message);
        return;
    }
    if (!_book) {
        _stack->setCurrentWidget(_busy);
        return;
    }
    if (_book->chapters().isEmpty()) {
        _message->setText(L10nService::instance().tr(QStringLiteral("wqmNoContent")));
        _stack->setCurrentWidget(_message);
        return;
    }
    // The busy page stays until the first chapter is ready.
    if (_ready) _stack->setCurrentWidget(_pieces.isEmpty() ? _plainPage : static_cast<QWidget*>(_text));
    _render();
}

// While the busy or message page shows, this falls to the chapter view's bar.
QScrollBar* MobileEpubView::_bar() const {
    return _stack->currentWidget() == _plainPage ? _plain->verticalScrollBar() : _text->verticalScrollBar();
}

// Starts preparing the chapter at _index; the screen changes later, in _shown(). `place` is a
// fraction of the scroll range from 0 to 1, and none means keep the current one.
void MobileEpubView::_render(std::optional<double> place) {
    if (!_book || _book->chapters().isEmpty()) return;
    if (!place) {
        // A new look keeps the reader's place; a chapter still being prepared keeps the place asked of it.
        const QScrollBar* bar = _bar();
        // A fraction survives a new layout where a pixel value would not: 300 of 1200 is 0.25,
        // which becomes 400 if the larger font makes the range 1600. A chapter that fits the page
        // has a range of 0 and counts as place 0.
        place = _pendingPlace ? *_pendingPlace : bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0;
    }
    _pendingPlace = place;
    QPalette pal = _text->palette();
    pal.setColor(QPalette::Base, ViewerPrefs::i().bgColor());
    // Nor its colour: text without one of its own is drawn in the palette's.
    pal.setColor(QPalette::Text, ViewerPrefs::i().isDark() ? QColor(0xEC, 0xEC, 0xEC) : QColor(0x1F, 0x2A, 0x2E));
    _text->setPalette(pal);
    _plainPage->setPalette(pal);
    _plainPage->setAutoFillBackground(true);
    const int index = std::clamp(_index, 0, int(_book->chapters().size()) - 1);
    const QString chapter = _book->chapters().at(index).path;
    _ready = false;
    // Requests can overlap when chapters are turned quickly. If requests 5 and 6 are both running,
    // the result of 5 is dropped even when it arrives last.
    const quint64 generation = ++_generation;
    // Decompressing, parsing and laying out a chapter may take seconds: a worker does it, and the
    // screen shows the chapter before until it is ready.
    auto* watcher = new QFutureWatcher<EpubPreparedChapter>(this);
    connect(watcher, &QFutureWatcher<EpubPreparedChapter>::finished, this, [this, watcher, generation] {
        // Asked for before the check, so outdated watchers are freed too. Deletion waits for the
        // event loop, so the result can still be read below.
        watcher->deleteLater();
        if (generation != _generation) return;
        // Read now and not captured at the start, because _jumpTo() may have stored a newer place
        // while the worker ran.
        const double at = _pendingPlace.value_or(0);
        _pendingPlace.reset();
        _shown(watcher->result(), at);
    });
    watcher->setFuture(EpubChapterDocument::prepareOnWorker(
        *_book, chapter, EpubChapterLook::current(_content->width(), _topInset)));
}

void MobileEpubView::_shown(const EpubPreparedChapter& prepared, double place) {
    if (prepared.plainText) {
        // The view lets go of its document pointers before _pieces, which owns the documents, is
        // cleared.
        _text->setPieces({}, 1);
        _pieces.clear();
        QFont font(epubViewFamily());
        font.setPixelSize(qRound(AppSettings::instance().readerFontSize() + 3));
        _plain->setFont(font);
        _plainNotice->setText(L10nService::instance().tr(QStringLiteral("epubChapterTooLarge")));
        _stack->setCurrentWidget(_plainPage);
        BatchedPlainText::set(_plain, *prepared.plainText);
        if (BatchedPlainText* filling = BatchedPlainText::of(_plain))
            connect(filling, &BatchedPlainText::filled, this, [this, place] { _jumpTo(place); });
        else
            _jumpTo(place);
        _ready = true;
        Q_EMIT chapterShown(_index);
        return;
    }
    BatchedPlainText::set(_plain, QString());
    // The documents replaced here go through deleteLater(), so the pointers the view still holds
    // remain valid until setPieces() swaps them below.
    _pieces = prepared.pieces;
    QList<QTextDocument*> pieces;
    for (const auto& piece : std::as_const(_pieces)) pieces.append(piece.get());
    _stack->setCurrentWidget(_text);
    // Stored again because layout may still be going on: a seek or a new look in the meantime then
    // finds this place or replaces it.
    _pendingPlace = place;
    const quint64 generation = _generation;
    {
        // New pieces move the scroll bar, and without the blocker those passing values would reach
        // the chrome as reading progress.
        const QSignalBlocker quiet(_text->verticalScrollBar());
        _text->setPieces(pieces, _content->width());
    }
    // The place is known once the whole chapter is laid out.
    auto whole = [this, generation] {
        // The connection below may still be waiting for a chapter that has since been replaced;
        // its turn then passes without effect.
        if (generation != _generation) return;
        // Set before the jump, since _jumpTo() only stores the place while this is false.
        _ready = true;
        const double at = _pendingPlace.value_or(0);
        _pendingPlace.reset();
        _jumpTo(at);
        Q_EMIT chapterShown(_index);
    };
    // Layout may already be complete when setPieces() returns, in which case there is no later
    // signal to wait for.
    if (_text->isLaidOut()) whole();
    else connect(_text, &EpubChapterView::laidOut, this, whole, Qt::SingleShotConnection);
}

void MobileEpubView::_jumpTo(double place) {
    if (!_ready) {
        // The chapter is still being prepared: it opens at this place.
        _pendingPlace = place;
        return;
    }
    QScrollBar* bar = _bar();
    bar->setValue(int(std::lround(std::clamp(place, 0.0, 1.0) * bar->maximum())));
    // Called directly because the bar sends no valueChanged when the new value equals the old one.
    _report();
}

// Opens a chapter at its top. An index outside the book is ignored, so callers may pass _index - 1
// or _index + 1 without a check.
void MobileEpubView::_go(int index) {
    if (!_book || index < 0 || index >= _book->chapters().size()) return;
    // Must come before _render(), which takes the chapter from _index.
    _index = index;
    _render(0.0);
    Preferences::instance().setInt(_prefKey(), index);
    QTimer::singleShot(0, this, [this] { _report(); });
    Q_EMIT chapterChanged(index);
    if (_chrome) _chrome->wake();
}

// Turns the slider's fraction into a chapter and a place in it. With 10 chapters, 0.37 gives 3.7:
// chapter index 3 at place 0.7. The end, 1.0, gives 10, which is clamped to index 9 at place 1,
// the end of the last chapter.
void MobileEpubView::_seek(double fraction) {
    if (!_book || _book->chapters().isEmpty()) return;
    const int n = int(_book->chapters().size());
    const double x = fraction * n;
    const int target = std::clamp(int(std::floor(x)), 0, n - 1);
    const double place = std::clamp(x - target, 0.0, 1.0);
    // Within the same chapter only the scroll place changes, so dragging the slider there prepares
    // nothing anew.
    if (target == _index) {
        _jumpTo(place);
        return;
    }
    _index = target;
    _render(place);
    Preferences::instance().setInt(_prefKey(), target);
    Q_EMIT chapterChanged(target);
}

// The inverse of _seek(): index 3 at place 0.7 of 10 chapters reports 0.37. Each chapter takes an
// equal share of the slider, whatever its length.
void MobileEpubView::_report() {
    if (!_book || _book->chapters().isEmpty() || !_chrome) return;
    const double n = double(_book->chapters().size());
    const QScrollBar* bar = _bar();
    const double place = bar->maximum() > 0 ? std::clamp(double(bar->value()) / bar->maximum(), 0.0, 1.0) : 0.0;
    _chrome->setProgress((_index + place) / n);
}

// Builds the contents, previous and next buttons as a row under `context`. The row may outlive the
// view, so the handlers go through a guarded pointer; the connections end with the row.
QWidget* MobileEpubView::_leading(QWidget* context) {
    auto* row = new QWidget(context);
    row->setObjectName(QStringLiteral("epubLeading"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor primary = row->palette().color(QPalette::Highlight);
    auto button = [row, layout](const QString& name, const QString& glyph, const QString& tip) {
        auto* b = new QToolButton(row);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    L10nService& l10n = L10nService::instance();
    QToolButton* contents = button(QStringLiteral("epubContents"), QStringLiteral("☰"), l10n.tr(QStringLiteral("wqmContents")));
    QFont cf = contents->font();
    cf.setPixelSize(22);
    contents->setFont(cf);
    contents->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name()));
    QToolButton* prev = button(QStringLiteral("epubPrev"), QStringLiteral("‹"), l10n.tr(QStringLiteral("epubPrevChapter")));
    QToolButton* next = button(QStringLiteral("epubNext"), QStringLiteral("›"), l10n.tr(QStringLiteral("epubNextChapter")));
    for (QToolButton* chevron : {prev, next}) {
        QFont f = chevron->font();
        f.setPixelSize(24);
        chevron->setFont(f);
    }
    QPointer<MobileEpubView> self(this);
    connect(contents, &QToolButton::clicked, row, [self] {
        if (self) self->_openToc();
    });
    connect(prev, &QToolButton::clicked, row, [self] {
        if (self) self->_go(self->chapterIndex() - 1);
    });
    connect(next, &QToolButton::clicked, row, [self] {
        if (self) self->_go(self->chapterIndex() + 1);
    });
    // Run once now and again on each chapter change and when the book is loaded, so the buttons
    // are right even if the row was built before the book arrived. Previous is off at the first
    // chapter and next at the last.
    auto refresh = [self, prev, next, primary] {
        const bool hasBook = self && self->book();
        const int n = hasBook ? int(self->book()->chapters().size()) : 0;
        const int i = self ? self->chapterIndex() : 0;
        prev->setEnabled(hasBook && i >= 1);
        next->setEnabled(hasBook && i < n - 1);
        // The colour is chosen by hand because a plain style sheet colour applies to enabled and
        // disabled buttons alike.
        for (QToolButton* b : {prev, next})
            b->setStyleSheet(QStringLiteral("color: %1;").arg(b->isEnabled() ? primary.name() : QStringLiteral("#BDBDBD")));
    };
    refresh();
    connect(this, &MobileEpubView::chapterChanged, row, refresh);
    connect(this, &MobileEpubView::loaded, row, refresh);
    return row;
}

void MobileEpubView::_openToc() {
    if (!_book || _book->chapters().isEmpty()) return;
    // Contents entries and chapters are separate lists, so the current entry is found by path and
    // not by index.
    const QString current = _book->chapters().at(_index).path;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("epubToc"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#epubToc { background: white; border-top-left-radius: 16px; "
                                        "border-top-right-radius: 16px; }"));
    sheet->setFixedHeight(int(window()->height() * 0.7));
    auto* column = new QVBoxLayout(sheet);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("wqmContents")), sheet);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::ExtraBold);
    title->setFont(tf);
    header->addWidget(title, 1);
    auto* close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("epubTocClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    header->addWidget(close);
    column->addLayout(header);
    auto* rule = new QFrame(sheet);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    auto* list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("epubTocList"));
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideRight);
    list->setFrameShape(QFrame::NoFrame);
    for (const EpubChapter& entry : _book->toc()) {
        auto* item = new QListWidgetItem(entry.title, list);
        QFont f = list->font();
        f.setPixelSize(14);
        const bool selected = entry.path == current;
        f.setWeight(selected ? QFont::Bold : QFont::Medium);
        item->setFont(f);
        item->setData(Qt::UserRole, entry.path);
        item->setData(Qt::UserRole + 1, selected);
        // Two lines at most.
        item->setSizeHint(QSize(0, std::min(QFontMetrics(f).lineSpacing() * 2, QFontMetrics(f).boundingRect(
            QRect(0, 0, std::max(1, window()->width() - 48), 10000), Qt::TextWordWrap, entry.title).height()) + 12));
    }
    column->addWidget(list, 1);
    auto* overlay = new BottomSheet(window(), sheet);
    connect(close, &QToolButton::clicked, overlay, [overlay] { overlay->finish(); });
    connect(list, &QListWidget::itemClicked, overlay, [overlay](QListWidgetItem* item) {
        overlay->finish(item->data(Qt::UserRole).toString());
    });
    QPointer<MobileEpubView> self(this);
    connect(overlay, &ModalOverlay::finished, this, [self](const QVariant& result) {
        // An invalid result means the sheet closed without a choice, and the chapter stays as it
        // is.
        if (!self || !self->_book || !result.isValid()) return;
        const QString target = result.toString();
        const auto& chapters = self->_book->chapters();
        // Turns the chosen path back into an index, taking the first chapter that matches. A path
        // no chapter has does nothing.
        for (int i = 0; i < chapters.size(); ++i)
            if (chapters.at(i).path == target) {
                self->_go(i);
                return;
            }
    });
}

// Turns the chapter after a fast enough sideways drag, in paged mode only. A drag to the left has
// negative velocity and goes forward; no velocity counts as 0 and turns nothing.
void MobileEpubView::_dragEnded(std::optional<double> velocityX) {
    if (!ViewerPrefs::i().paged()) return;
    const double v = velocityX.value_or(0);
    if (v < -kSwipeVelocity) _go(_index + 1);
    else if (v > kSwipeVelocity) _go(_index - 1);
}

// Keeps only recent samples, so the speed is that of the drag's end and not its average. Two
// always stay once there are two: after a pause before the release they are far apart in time,
// which gives a low speed.
void MobileEpubView::_track(double x) {
    const qint64 now = _clock();
    _dragTrail.append({now, x});
    while (_dragTrail.size() > 2 && now - _dragTrail.front().first > kVelocityWindowMs) _dragTrail.removeFirst();
}

// Returns true only when it turned a chapter. On false the key goes on to the widget, which is how
// Space and the page keys still scroll within a chapter.
bool MobileEpubView::_pageKey(const QKeyEvent* event) {
    if (!_book || _book->chapters().isEmpty() || event->modifiers() != Qt::NoModifier) return false;
    const QScrollBar* bar = _bar();
    const int last = int(_book->chapters().size()) - 1;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Right:
        target = _index + 1;
        break;
    case Qt::Key_Left:
        target = _index - 1;
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        // Moves on only from the bottom of the chapter; higher up the target stays -1 and the view
        // scrolls.
        if (bar->value() >= bar->maximum()) target = _index + 1;
        break;
    case Qt::Key_PageUp:
        if (bar->value() <= bar->minimum()) target = _index - 1;
        break;
    default:
        break;
    }
    // Covers both the key that asks for no turn and a turn past the first or last chapter.
    if (target < 0 || target > last) return false;
    _go(target);
    return true;
}

// Handles keys while the view itself has the focus; when one of its text pages has it,
// eventFilter() makes the same test.
void MobileEpubView::keyPressEvent(QKeyEvent* event) {
    if (_pageKey(event)) event->accept();
    else QWidget::keyPressEvent(event);
}

void MobileEpubView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The reader takes the keyboard, so its keys turn chapters; Esc and the keys it leaves go on
    // to the page that holds it.
    const QWidget* focused = QApplication::focusWidget();
    // Focus already inside the view is left where it is, so showing the view again does not take
    // it from a text page.
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
}

bool MobileEpubView::eventFilter(QObject* watched, QEvent* event) {
    if (_text && (watched == _text || watched == _plain) && event->type() == QEvent::KeyPress &&
        _pageKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == _content && event->type() == QEvent::Resize) {
        // The chapter is laid out for the page's width: another width needs it laid out again.
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A change of height alone leaves the line breaks as they are, so it starts no new
        // preparation.
        if (resize->size().width() != resize->oldSize().width() && state() == State::showing) _render();
    }
    // The filter is installed on the content widget before the text views are created, so events
    // can arrive while these are still null.
    if (!_text || !_plain) return QWidget::eventFilter(watched, event);
    if (watched == _text->viewport() || watched == _plain->viewport()) {
        const QEvent::Type type = event->type();
        // The mouse events are only watched and then passed on, so selecting text keeps working
        // during a drag.
        if (type == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            _dragTrail.clear();
            _dragging = true;
            _track(e->position().x());
        } else if (type == QEvent::MouseMove && _dragging) {
            _track(static_cast<QMouseEvent*>(event)->position().x());
        } else if (type == QEvent::MouseButtonRelease && _dragging) {
            _dragging = false;
            _track(static_cast<QMouseEvent*>(event)->position().x());
            std::optional<double> v;
            if (_dragTrail.size() >= 2) {
                const auto& [t0, x0] = _dragTrail.front();
                const auto& [t1, x1] = _dragTrail.back();
                // Pixels per second: 90 pixels in 60 ms give 1500. Samples with the same time give
                // no velocity, which also avoids dividing by zero.
                if (t1 > t0) v = (x1 - x0) * 1000.0 / double(t1 - t0);
            }
            _dragTrail.clear();
            // The filter runs before the text view sees the release, so the chapter is turned from
            // the event loop, once the view has finished with the event.
            QTimer::singleShot(0, this, [this, v] { _dragEnded(v); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
