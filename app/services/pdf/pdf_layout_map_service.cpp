/*
 * Reduces a PDF to a JSON tree of pages and text blocks, keeps that tree in a file beside the PDF
 * and writes later changes back. loadOrBuild waits for pending saves, then on a worker thread
 * returns the stored tree or builds one: _pieceOf filters the engine's words, _group joins them
 * into lines and blocks, _clean tidies each text. Changes come in through save, which turns the
 * tree into text on the calling thread and hands it to _enqueue; _drain then writes the files one
 * after another and reports back with the saved signal. The queue is shared under a mutex, while
 * the pending count and the cached page texts belong to the UI thread alone.
 */
#include "services/pdf/pdf_layout_map_service.h"

#include "services/pdf/pdf_document.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "util/debug_log.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace zelvora {

namespace {

// A map this large is not one we wrote; it is set aside like any other that does not load.
constexpr qint64 kLayoutMapMaxBytes = 256LL * 1024 * 1024;

// Two decimals are enough for page coordinates and keep the file short: 71.9967 is stored as 72.0.
double layoutRound2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// White space as JavaScript's \s knows it, which QRegularExpression's \s (ASCII) does not.
const QString& layoutJsSpace() {
    // This is one bracketed character class, so the patterns built from it can put a quantifier
    // straight after it.
    static const QString s = QStringLiteral(
        "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");
    return s;
}

// remove() drops every match, so the two alternatives clear both ends in one call; text of nothing
// but white space comes back empty.
QString layoutJsTrim(const QString& text) {
    static const QRegularExpression edges(QStringLiteral("^%1+|%1+$").arg(layoutJsSpace()));
    QString out = text;
    return out.remove(edges);
}

// Covers soft hyphens, zero-width and direction marks, line and paragraph separators, control
// characters and the private use area. Tab and line feed are left out on purpose: _clean later
// folds them into a space, whereas a character listed here vanishes without leaving one.
bool layoutInvisible(char16_t c) {
    return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c <= 0x0008 ||
           (c >= 0x000B && c <= 0x001F) || (c >= 0xE000 && c <= 0xF8FF);
}

// Gives any JSON value as text without throwing. A float with a whole value prints as an integer,
// so 12.0 reads "12"; the 1e15 limit keeps the cast to qint64 exact. Null is empty text.
QString layoutJsonText(const PdfLayoutJson& v) {
    if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string&>());
    if (v.is_null()) return {};
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    // Integers, booleans, arrays and objects fall through to compact JSON; the replace handler
    // keeps invalid UTF-8 from raising an exception.
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A write killed between making its new copy and renaming it leaves "<map>.XXXXXX" behind; the
// map itself is whole, so the copy goes. The name is ours: nothing else is called so beside a PDF.
void layoutRemoveKilledCopies(const QString& mapPath) {
    // The six question marks of the wildcard accept any character, so this pattern narrows the
    // hits to letters and digits. A ".bad" copy has only three characters after its dot and is not
    // touched.
    static const QRegularExpression copy(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QFileInfo map(mapPath);
    for (const QFileInfo& e : map.absoluteDir().entryInfoList({map.fileName() + QStringLiteral(".??????")},
                                                             QDir::Files | QDir::Hidden))
        if (!e.isSymLink() && copy.match(e.fileName()).hasMatch()) QFile::remove(e.absoluteFilePath());
}

// Only the precomposed syllables count; single jamo letters do not.
bool layoutHangul(QChar c) {
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

// A word as the document spells it elsewhere: its letters and digits without the punctuation
// around them.
QString layoutWordCore(QStringView word) {
    // Only the ends are trimmed, so inner punctuation stays: "(well-known)," gives "well-known". A
    // word of punctuation alone gives an empty string, which _group does not record.
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && !word[from].isLetterOrNumber()) ++from;
    while (to > from && !word[to - 1].isLetterOrNumber()) --to;
    return word.mid(from, to - from).toString();
}

// The result is a view into `text`, so the string must outlive it. Blank text gives an empty view.
QStringView layoutLastWord(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = t.size();
    while (i > 0 && !t[i - 1].isSpace()) --i;
    return t.mid(i);
}

QStringView layoutFirstWord(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = 0;
    while (i < t.size() && !t[i].isSpace()) ++i;
    return t.left(i);
}

// Whether two lines of one block meet inside a Hangul word. Korean is written with spaces
// between words, and a line breaker that wraps at spaces leaves nothing to tell its breaks
// from those inside a word; so a break counts as inside one only where the earlier line ran
// full (no syllable more would fit before the block's right edge) and the two halves make a
// word the document writes whole elsewhere.
bool layoutJoinsInsideWord(const PdfMapLine& before, const PdfMapLine& after, double right,
                           const QSet<QString>& words) {
    const QStringView tail = layoutLastWord(before.text);
    const QStringView head = layoutFirstWord(after.text);
    if (tail.isEmpty() || head.isEmpty() || !layoutHangul(tail.back()) || !layoutHangul(head.front())) return false;
    // With a line height of 10 and a right edge at 500, the earlier line must end beyond 492 to
    // count as full.
    if (right - before.rect.right() >= 0.8 * before.height()) return false;
    // Both the recorded words and this joined one go through layoutWordCore, so a trailing full
    // stop or bracket does not spoil the match.
    return words.contains(layoutWordCore(QString(tail.toString() + head.toString())));
}

} // namespace

// An empty string means that no file was set aside and there is nothing to tell.
QString PdfLayoutMapLoad::notice() const {
    if (setAsidePath.isEmpty()) return {};
    return L10nService::instance().t(QStringLiteral("pfvMapSetAside"),
                                     {{QStringLiteral("name"), QFileInfo(setAsidePath).fileName()}});
}

// Appends a piece to the right of this line. The gap has to be measured before the rectangles are
// united. At a height of 10, a gap of 1 joins the texts directly, as for a word drawn in two
// parts, and a gap of 2 puts a space between them.
void PdfMapLine::mergeRight(const PdfMapLine& n) {
    const double gap = n.rect.left() - rect.right();
    if (gap >= 0.15 * n.height()) text += QLatin1Char(' ');
    text += n.text;
    rect = rect.united(n.rect);
}

// Takes a further line into the block. The gap is measured before the box grows, and the smallest
// one seen is kept as the block's leading, where a negative value means not yet known. The line
// height is a running mean that leans to the latest line: 10, then 12, gives 11. The text joined
// here is provisional, since _group composes it anew for blocks of several lines.
void PdfMapBlock::add(const PdfMapLine& line) {
    const double gap = line.rect.top() - rect.bottom();
    leading = leading < 0 ? gap : std::min(leading, gap);
    text += QLatin1Char(' ');
    text += line.text;
    lineH = (lineH + line.height()) / 2.0;
    rect = rect.united(line.rect);
    lines.append(line);
}

// The ordered writer: one save at a time on its own thread, in the order asked; a save not yet
// begun is replaced by a newer one of the same file.
struct PdfLayoutMapService::Writer {
    // The file's text in pieces, joined on the worker.
    struct Job {
        QString pdfPath;
        // Byte arrays share their data, so a queued job does not copy the page texts it has in
        // common with the cache.
        QList<QByteArray> parts;
    };
    std::mutex mutex;
    std::deque<Job> queue;
    // True from the moment a drain is due until it finds the queue empty; read and set under the
    // mutex, so at most one drain runs.
    bool draining = false;
    int pending = 0; // UI thread only
    QThreadPool pool;
    std::function<void()> gate; // under the mutex

    // Per file, the text of each page of the tree saved last (UI thread only).
    struct PageTexts {
        // Serves only as an identity to compare addresses with and is not dereferenced, so it may
        // outlast the tree.
        const PdfLayoutJson* tree = nullptr;
        QList<QByteArray> pages;
    };
    // Keyed by the PDF's path, not the map's.
    QHash<QString, PageTexts> pageTexts;
};

PdfLayoutMapService& PdfLayoutMapService::instance() {
    static PdfLayoutMapService service;
    return service;
}

PdfLayoutMapService::PdfLayoutMapService() : _writer(std::make_shared<Writer>()) {
    // A single thread is what keeps writes in order and two writes of one file from overlapping.
    // Without an expiry the thread stays ready between saves.
    _writer->pool.setMaxThreadCount(1);
    _writer->pool.setExpiryTimeout(-1);
}

PdfLayoutMapService::~PdfLayoutMapService() {
    // The drain uses `this` and runs until the queue is empty, so waiting here both protects that
    // pointer and lets the queued saves reach the disk.
    _writer->pool.waitForDone();
}

QString PdfLayoutMapService::mapPathFor(const QString& pdfPath) {
    return pdfPath + QStringLiteral(".layout.json");
}

// Gives nullopt when the file cannot be opened or exceeds 256 MiB. An empty file yields empty
// bytes, which loadMap then refuses because they do not parse.
std::optional<QByteArray> PdfLayoutMapService::readMapBytes(const QString& pdfPath) {
    QFile f(mapPathFor(pdfPath));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kLayoutMapMaxBytes) return std::nullopt;
    // Read by the size found, one byte more to see a file that grew meanwhile; QFile::read
    // would set aside its whole limit first.
    QByteArray bytes = f.read(f.size() + 1);
    if (bytes.size() > f.size() || bytes.size() > kLayoutMapMaxBytes) return std::nullopt;
    return bytes;
}

// Compared as a double, so a version written as a float with the same value is accepted too; a
// string is not.
bool PdfLayoutMapService::knownVersion(const PdfLayoutJson& v) {
    return v.is_number() && v.get<double>() == kVersion;
}

// Null covers every reason not to use the file: absent, unreadable, not JSON, another version, no
// page list. Only "v" and the presence of the "pages" array are checked here, so readers go
// through num, text and array, which tolerate missing or mistyped members.
PdfLayoutMap PdfLayoutMapService::loadMap(const QString& pdfPath) {
    try {
        const std::optional<QByteArray> bytes = readMapBytes(pdfPath);
        if (!bytes) return nullptr;
        // The last argument turns parse exceptions off, so malformed text comes back as a
        // discarded value, tested just below.
        auto tree = std::make_shared<PdfLayoutJson>(
            PdfLayoutJson::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false));
        if (tree->is_discarded() || !tree->is_object()) return nullptr;
        const auto v = tree->find("v");
        if (v == tree->end() || !knownVersion(*v)) return nullptr;
        const auto pages = tree->find("pages");
        if (pages == tree->end() || !pages->is_array()) return nullptr;
        return tree;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Call this on the UI thread, since settled reads the pending count. The arguments are taken by
// value because the coroutine outlives the caller's expression. Without a `context`, no progress
// is reported.
QCoro::Task<PdfLayoutMapLoad> PdfLayoutMapService::loadOrBuild(QString pdfPath, QObject* context,
                                                               std::function<void(int, int)> onProgress) {
    // A save still on its way would make the file read here older than the tree it came from.
    co_await settled();
    struct Outcome {
        PdfLayoutMapLoad load;
        QString error;
    };
    // Turns null when the context is destroyed, which the posted progress calls test before using
    // the callback.
    QPointer<QObject> ctx(context);
    // Progress crosses to the UI thread through the service, which outlives every build; the
    // caller's context is looked at only there.
    auto report = [this, ctx, onProgress](int done, int count) {
        QMetaObject::invokeMethod(
            this,
            [ctx, onProgress, done, count] {
                if (ctx && onProgress) onProgress(done, count);
            },
            Qt::QueuedConnection);
    };
    // The worker returns its failure as text in the Outcome; it is thrown again only after the
    // posted reports have been delivered.
    QFuture<Outcome> work = QtConcurrent::run([pdfPath, report]() -> Outcome {
        Outcome o;
        try {
            layoutRemoveKilledCopies(mapPathFor(pdfPath));
            // A stored map ends the work here with `built` still false and no progress reported.
            if (PdfLayoutMap stored = loadMap(pdfPath)) {
                o.load.map = std::move(stored);
                return o;
            }
            auto built = std::make_shared<PdfLayoutJson>(_build(pdfPath, report));
            o.load.map = built;
            o.load.built = true;
            const QString path = mapPathFor(pdfPath);
            // A map that did not load may still hold paid translations: it is kept beside the new one.
            bool clear = !QFileInfo::exists(path);
            if (!clear) {
                const QString bad = path + QStringLiteral(".bad");
                // QFile::rename does not overwrite, so an earlier ".bad" has to go first. Thus
                // only the file set aside last is kept.
                QFile::remove(bad);
                // Where renaming fails, copying and then deleting is tried. If that fails as well,
                // `clear` stays false: the old file is not overwritten and the new map exists only
                // in memory.
                clear = QFile::rename(path, bad) || (QFile::copy(path, bad) && QFile::remove(path));
                if (clear) o.load.setAsidePath = bad;
                else logStepFailure(QStringLiteral("PDF layout map"), QStringLiteral("cannot set aside %1").arg(path));
            }
            QString why;
            // A failed write is logged and not thrown, as the caller can still work with the built
            // map.
            if (clear && !writeFile(path, serialise(*built), &why))
                logStepFailure(QStringLiteral("PDF layout map"), why);
        } catch (const StateError& e) {
            o.error = e.message();
        } catch (const std::exception& e) {
            o.error = QString::fromUtf8(e.what());
        }
        return o;
    });
    Outcome o = co_await work;
    // A build that ends before this thread turns has its reports still posted: the result goes
    // behind them, so the caller never hears of a page after the map.
    auto drained = std::make_shared<QPromise<void>>();
    QFuture<void> reportsIn = drained->future();
    drained->start();
    QMetaObject::invokeMethod(this, [drained] { drained->finish(); }, Qt::QueuedConnection);
    co_await reportsIn;
    if (!o.error.isEmpty()) throw StateError(o.error);
    PdfLayoutMapLoad load = o.load;
    co_return load;
}

// Returns a document or throws a StateError with a message in the user's language, never null.
// Starting from `damaged` gives the default message if open sets no status.
std::unique_ptr<PdfDocument> PdfLayoutMapService::_openPdf(const QString& pdfPath) {
    PdfDocument::Status status = PdfDocument::Status::damaged;
    std::unique_ptr<PdfDocument> doc = PdfDocument::open(pdfPath, &status);
    if (doc) return doc;
    const QVariantMap args{{QStringLiteral("name"), QFileInfo(pdfPath).fileName()}};
    auto& l10n = L10nService::instance();
    switch (status) {
    case PdfDocument::Status::missing: throw StateError(l10n.t(QStringLiteral("pdfViewerMissing"), args));
    case PdfDocument::Status::locked: throw StateError(l10n.t(QStringLiteral("pdfViewerLocked"), args));
    case PdfDocument::Status::noEngine: throw StateError(l10n.tr(QStringLiteral("pdfImportNoEngine")));
    default: throw StateError(l10n.t(QStringLiteral("pdfViewerDamaged"), args));
    }
}

// Builds the whole tree in memory and writes nothing. `stop` is looked at between pages, and a
// stopped build returns a well-formed map with just the pages finished so far.
PdfLayoutJson PdfLayoutMapService::_build(const QString& pdfPath, const std::function<void(int, int)>& onProgress,
                                          const std::atomic_bool* stop) {
    const std::unique_ptr<PdfDocument> doc = _openPdf(pdfPath);
    const int count = doc->pageCount();
    PdfLayoutJson pages = PdfLayoutJson::array();
    // Grows from page to page, so a word broken on page 5 can be recognised from pages 1 to 5 but
    // not from page 6.
    QSet<QString> words;
    for (int i = 0; i < count; ++i) {
        if (stop && stop->load()) break;
        QSizeF size = doc->pageSize(i);
        // A page without a usable size is taken as A4 in points.
        if (size.isEmpty()) size = QSizeF(595, 842);
        // The engine's word boxes already have their origin at the page's top-left corner.
        QList<PdfMapLine> pieces;
        for (const PdfWord& w : doc->words(i))
            if (auto piece = _pieceOf(w.text, w.box)) pieces.append(std::move(*piece));
        PdfLayoutJson blocks = PdfLayoutJson::array();
        for (const PdfMapBlock& b : _group(std::move(pieces), &words)) {
            PdfLayoutJson o = PdfLayoutJson::object();
            o["x"] = layoutRound2(b.rect.left());
            o["y"] = layoutRound2(b.rect.top());
            o["w"] = layoutRound2(b.rect.width());
            o["h"] = layoutRound2(b.rect.height());
            o["fs"] = layoutRound2(b.fs);
            // The first line's indent from the block's left edge: 90 against 72 gives 18. It is
            // limited to 60, and a first line that sets the left edge itself gives 0.
            o["ind"] = layoutRound2(std::clamp(b.firstLeft - b.rect.left(), 0.0, 60.0));
            o["t"] = _clean(b.text).toStdString();
            blocks.push_back(std::move(o));
        }
        PdfLayoutJson page = PdfLayoutJson::object();
        page["w"] = double(size.width());
        page["h"] = double(size.height());
        page["blocks"] = std::move(blocks);
        pages.push_back(std::move(page));
        if (onProgress) onProgress(i + 1, count);
    }
    PdfLayoutJson map = PdfLayoutJson::object();
    map["v"] = kVersion;
    map["src"] = pdfPath.toStdString();
    map["pages"] = std::move(pages);
    return map;
}

// Drops pieces that carry no text or no area. Later steps divide by heights and compare edges, so
// zero, NaN and infinite sizes must not get past this point.
std::optional<PdfMapLine> PdfLayoutMapService::_pieceOf(const QString& text, const QRectF& box) {
    if (layoutJsTrim(text).isEmpty()) return std::nullopt;
    const QRectF r = box.normalized();
    const bool finite = std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
                        std::isfinite(r.bottom());
    if (!finite || !(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    return PdfMapLine{text, r};
}

// Works in passes: pieces into rows by their tops, recurring wide gaps into column gutters, rows
// into lines cut at those gutters, lines into blocks, and last the text of each block. With
// `words` null, only words from these pieces are known.
QList<PdfMapBlock> PdfLayoutMapService::_group(QList<PdfMapLine> pieces, QSet<QString>* words) {
    QSet<QString> ownWords;
    QSet<QString>& known = words ? *words : ownWords;
    for (const PdfMapLine& p : pieces)
        if (const QString core = layoutWordCore(QStringView(p.text).trimmed()); !core.isEmpty()) known.insert(core);

    // Tops are compared exactly. A tolerance here would not be transitive, which sorting requires;
    // the tolerance is applied when rows are formed.
    std::stable_sort(pieces.begin(), pieces.end(), [](const PdfMapLine& a, const PdfMapLine& b) {
        if (a.rect.top() != b.rect.top()) return a.rect.top() < b.rect.top();
        return a.rect.left() < b.rect.left();
    });
    QList<QList<PdfMapLine>> rows;
    for (const PdfMapLine& p : pieces) {
        if (!rows.isEmpty()) {
            const PdfMapLine& first = rows.last().first();
            // Measured against the row's first piece, so small shifts cannot add up and chain rows
            // together. With a first piece at 100 and of height 10, a top of 105 joins and 106
            // starts a new row.
            if (std::abs(p.rect.top() - first.rect.top()) < 0.6 * first.height()) {
                rows.last().append(p);
                continue;
            }
        }
        rows.append({p});
    }
    // Counts wide gaps by their middle in steps of 8 points. A gap from 290 to 310 has its middle
    // at 300; 300 / 8 = 37.5 rounds to 38, which stands for 304.
    QMap<qint64, int> gaps;
    for (QList<PdfMapLine>& row : rows) {
        // The first sort went by top, so pieces in a row whose tops differ slightly may still be
        // out of order from left to right.
        std::stable_sort(row.begin(), row.end(),
                         [](const PdfMapLine& a, const PdfMapLine& b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = 1; i < row.size(); ++i) {
            const PdfMapLine& a = row[i - 1];
            const PdfMapLine& b = row[i];
            if (b.rect.left() - a.rect.right() > 0.6 * a.height())
                ++gaps[qint64(std::round(((a.rect.right() + b.rect.left()) / 2.0) / 8.0))];
        }
    }
    // A gap must recur to count as a gutter: 3 times on a page with fewer than 12 rows, otherwise
    // in about 22 percent of them, so 9 times for 40 rows.
    const int minCount = rows.size() >= 12 ? int(std::round(rows.size() * 0.22)) : 3;
    QList<double> gutters;
    for (auto it = gaps.cbegin(); it != gaps.cend(); ++it)
        if (it.value() >= minCount) gutters.append(double(it.key()) * 8.0);

    QList<PdfMapLine> lines;
    for (const QList<PdfMapLine>& row : rows) {
        PdfMapLine current = row.first();
        for (qsizetype i = 1; i < row.size(); ++i) {
            const PdfMapLine& n = row[i];
            const double gap = n.rect.left() - current.rect.right();
            // The 4 points of slack on each side make up for the rounding to steps of 8, which can
            // move a gutter by up to 4.
            const bool column = gap > 0.6 * current.height() &&
                                std::any_of(gutters.cbegin(), gutters.cend(), [&](double g) {
                                    return current.rect.right() - 4 <= g && g <= n.rect.left() + 4;
                                });
            const double hi = std::max(current.height(), n.height());
            const double lo = std::min(current.height(), n.height());
            // Neighbours of very different size stay apart even without a gutter: heights 18 and
            // 10 give 1.8 and split, 14 and 10 give 1.4 and merge.
            if (column || hi / lo > 1.6) {
                lines.append(current);
                current = n;
            } else {
                current.mergeRight(n);
            }
        }
        lines.append(current);
    }

    // Whether line `l` may continue text of this box and line height: close below, overlapping,
    // of the same size and not indented.
    const auto continues = [](const QRectF& box, double lineH, const PdfMapLine& l) {
        // For a line height of 10, the next line may start from just under 2 above the box's
        // bottom to just under 8 below it, differ by less than 2.8 in height and begin at most 80
        // percent of its own height to the right of the box.
        const double v = l.rect.top() - box.bottom();
        const double o = std::min(l.rect.right(), box.right()) - std::max(l.rect.left(), box.left());
        return v > -2 && v < 0.8 * lineH && o > 0 && o > 0.45 * std::min(l.rect.width(), box.width()) &&
               std::abs(l.height() - lineH) < 0.28 * lineH && !(l.rect.left() - box.left() > 0.8 * l.height());
    };
    QList<PdfMapBlock> blocks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PdfMapLine& l = lines[i];
        const double lh = l.height();
        PdfMapBlock* into = nullptr;
        // Lines of neighbouring columns alternate in this order, so the block a line belongs to
        // may not be the last one. Looking back four blocks, nearest first, finds it.
        for (qsizetype k = blocks.size() - 1; k >= 0 && k >= blocks.size() - 4; --k) {
            PdfMapBlock& b = blocks[k];
            if (!continues(b.rect, b.lineH, l)) continue;
            // A paragraph's own line spacing is known from its lines, or for a block of one line
            // from the line after this one: a gap clearly wider than that is the space between
            // two paragraphs (word processors add a few points there, under a line's height).
            double leading = b.leading;
            if (leading < 0 && i + 1 < lines.size() && continues(l.rect, lh, lines[i + 1]))
                leading = lines[i + 1].rect.top() - l.rect.bottom();
            // With a leading of 2, a line height of 10 and a gap of 6, the excess of 4 is over the
            // limit of 2, so the line starts a new paragraph.
            if (leading >= 0 && l.rect.top() - b.rect.bottom() - leading > 0.2 * b.lineH) continue;
            into = &b;
            break;
        }
        if (into) {
            into->add(l);
        } else {
            // The font size is the first line's height held between 4 and 28; the leading of -1
            // marks it as unknown until a second line arrives.
            blocks.append(PdfMapBlock{l.text, l.rect, lh, std::clamp(lh, 4.0, 28.0), l.rect.left(), -1, {l}});
        }
    }
    // This waits until all blocks are complete, because the test for a full line needs the block's
    // final right edge.
    for (PdfMapBlock& b : blocks) {
        if (b.lines.size() < 2) continue;
        QString text = b.lines.first().text;
        for (qsizetype i = 1; i < b.lines.size(); ++i) {
            const QString& next = b.lines[i].text;
            if (layoutJoinsInsideWord(b.lines[i - 1], b.lines[i], b.rect.right(), known)) {
                while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
                text += QStringView(next).trimmed();
            } else {
                text += QLatin1Char(' ');
                text += next;
            }
        }
        b.text = text;
    }
    return blocks;
}

// The order of steps matters: ligatures and hyphens are brought to plain characters and invisible
// ones removed before broken words are joined, and spaces are collapsed last.
QString PdfLayoutMapService::_clean(const QString& text) {
    static const QRegularExpression hyphenBreak(QStringLiteral("[-\\x{2010}\\x{2011}]%1+(?=[a-z])").arg(layoutJsSpace()));
    static const QRegularExpression spaceRun(layoutJsSpace() + QStringLiteral("+"));
    static const std::pair<QChar, QLatin1StringView> ligatures[] = {
        {QChar(0xFB00), QLatin1StringView("ff")},  {QChar(0xFB01), QLatin1StringView("fi")},
        {QChar(0xFB02), QLatin1StringView("fl")},  {QChar(0xFB03), QLatin1StringView("ffi")},
        {QChar(0xFB04), QLatin1StringView("ffl")},
    };
    QString s = text;
    // Ligatures followed by a space go first, and the space goes with them, so "ﬁ nd" becomes
    // "find"; the plain replacement below would leave the space inside the word.
    for (const auto& [lig, letters] : ligatures) s.replace(QString(lig) + QLatin1Char(' '), letters);
    for (const auto& [lig, letters] : ligatures) s.replace(lig, letters);
    s.replace(QChar(0x2010), QLatin1Char('-'));
    s.replace(QChar(0x2011), QLatin1Char('-'));
    s.remove(QChar(0xFFFD));
    s.removeIf([](QChar c) { return layoutInvisible(c.unicode()); });
    // The lookahead asks for a lower-case letter, so "infor- mation" becomes "information" while
    // "Franco- German" keeps its hyphen and space.
    s.remove(hyphenBreak);
    s.replace(spaceRun, QStringLiteral(" "));
    return layoutJsTrim(s);
}

// True for a block with too little text to count: under two characters, no two adjacent letters of
// the listed scripts ("12.5 %", "a 1"), or fewer than 12 characters at a font size below 6. A
// block without "fs" is taken as size 10.
bool PdfLayoutMapService::_skipCell(const PdfLayoutJson& block) {
    static const QRegularExpression letters(
        QStringLiteral("[A-Za-z\\x{00C0}-\\x{024F}\\x{0400}-\\x{04FF}\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{AC00}-\\x{D7A3}]{2,}"));
    const QString t = layoutJsTrim(text(block, "t"));
    if (t.size() < 2) return true;
    if (!letters.match(t).hasMatch()) return true;
    return num(block, "fs", 10) < 6 && t.size() < 12;
}

double PdfLayoutMapService::num(const PdfLayoutJson& obj, const char* key, double fallback) {
    if (!obj.is_object()) return fallback;
    const auto it = obj.find(key);
    return it == obj.end() ? fallback : numValue(*it, fallback);
}

double PdfLayoutMapService::numValue(const PdfLayoutJson& value, double fallback) {
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? d : fallback;
    }
    if (value.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(value.get_ref<const std::string&>()).trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : fallback;
    }
    return fallback;
}

QString PdfLayoutMapService::text(const PdfLayoutJson& obj, const char* key) {
    if (!obj.is_object()) return {};
    const auto it = obj.find(key);
    return it == obj.end() ? QString() : layoutJsonText(*it);
}

QString PdfLayoutMapService::textValue(const PdfLayoutJson& value) {
    return layoutJsonText(value);
}

// The pointer leads into the tree and lives only as long as that array does. Null means absent or
// of another type; an empty array is returned as such.
const PdfLayoutJson* PdfLayoutMapService::array(const PdfLayoutJson& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_array() ? &*it : nullptr;
}

PdfLayoutJson* PdfLayoutMapService::array(PdfLayoutJson& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_array() ? &*it : nullptr;
}

// Compact text; invalid UTF-8 is replaced instead of making dump throw.
QByteArray PdfLayoutMapService::serialise(const PdfLayoutJson& map) {
    return QByteArray::fromStdString(map.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// QSaveFile writes to a temporary file and puts it in place on commit, so any failure before that
// leaves the old map as it was. `error` may be null.
bool PdfLayoutMapService::writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    f.flush();
    killPoint("layout_map.commit");
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    killPoint("layout_map.committed");
    return true;
}

namespace {

// Must use the same settings as serialise, or a file put together from pieces would differ from
// one written whole.
QByteArray layoutDump(const PdfLayoutJson& v) {
    return QByteArray::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The file's text as pieces: every member as serialise() writes it, "pages" from `pages`.
QList<QByteArray> layoutParts(const PdfLayoutJson& map, const QList<QByteArray>& pages) {
    // Two pages p0 and p1 give the pieces `{"pages":[`, p0, `,`, p1 and a tail that begins with
    // `]`. Members before or after "pages" join the head or the tail, and the page pieces are
    // passed on unchanged.
    QList<QByteArray> parts;
    parts.reserve(pages.size() * 2 + 16);
    QByteArray head("{");
    bool first = true;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!first) head += ',';
        first = false;
        head += layoutDump(PdfLayoutJson(it.key())) + ':';
        if (it.key() != "pages") {
            head += layoutDump(it.value());
            continue;
        }
        head += '[';
        parts.append(head);
        head.clear();
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0) parts.append(QByteArrayLiteral(","));
            parts.append(pages[i]);
        }
        head += ']';
    }
    head += '}';
    parts.append(head);
    return parts;
}

} // namespace

// Serialises every page and renews the cache that the one-page save builds on. The text is made
// before returning, so the caller may change the tree straight away.
void PdfLayoutMapService::save(const QString& pdfPath, const PdfLayoutJson& map) {
    const PdfLayoutJson* pages = array(map, "pages");
    if (!map.is_object() || !pages) {
        // Without a page list there is nothing to reuse, and an older cache must not serve a later
        // one-page save.
        _writer->pageTexts.remove(pdfPath);
        _enqueue(pdfPath, {serialise(map)});
        return;
    }
    Writer::PageTexts& cache = _writer->pageTexts[pdfPath];
    cache.tree = &map;
    cache.pages.clear();
    cache.pages.reserve(qsizetype(pages->size()));
    for (const PdfLayoutJson& page : *pages) cache.pages.append(layoutDump(page));
    _enqueue(pdfPath, layoutParts(map, cache.pages));
}

// Dumps only the changed page again. The caller vouches that no other page has changed since the
// last save, because their cached texts are written as they are; members outside "pages" are
// always dumped afresh.
void PdfLayoutMapService::save(const QString& pdfPath, const PdfLayoutJson& map, int changedPage) {
    const PdfLayoutJson* pages = array(map, "pages");
    const auto it = _writer->pageTexts.find(pdfPath);
    // Only pieces of this very tree, of as many pages, are reused; anything else writes whole.
    if (!pages || it == _writer->pageTexts.end() || it->tree != &map || it->pages.size() != qsizetype(pages->size()) ||
        changedPage < 0 || changedPage >= it->pages.size()) {
        save(pdfPath, map);
        return;
    }
    it->pages[changedPage] = layoutDump((*pages)[changedPage]);
    _enqueue(pdfPath, layoutParts(map, it->pages));
}

void PdfLayoutMapService::_enqueue(const QString& pdfPath, QList<QByteArray> parts) {
    bool start = false;
    {
        const std::lock_guard lock(_writer->mutex);
        auto same = std::find_if(_writer->queue.begin(), _writer->queue.end(),
                                 [&](const Writer::Job& j) { return j.pdfPath == pdfPath; });
        // A waiting job for the same file keeps its place and takes the newer text. The pending
        // count stays, since one write still ends in one signal.
        if (same != _writer->queue.end()) {
            same->parts = std::move(parts);
        } else {
            _writer->queue.push_back(Writer::Job{pdfPath, std::move(parts)});
            ++_writer->pending;
        }
        // Whoever finds no drain running claims the start under the lock; the drain itself is
        // started after the lock is released.
        if (!_writer->draining) start = _writer->draining = true;
    }
    if (start) _drain();
}

void PdfLayoutMapService::_drain() {
    // The lambda holds its own share of the Writer, so the queue and mutex stay valid for as long
    // as it runs.
    _writer->pool.start([this, w = _writer] {
        for (;;) {
            Writer::Job job;
            std::function<void()> gate;
            {
                const std::lock_guard lock(w->mutex);
                if (w->queue.empty()) {
                    // Cleared under the same lock that found the queue empty. Otherwise a job
                    // added in between would see a drain still running and wait with nobody to
                    // write it.
                    w->draining = false;
                    return;
                }
                job = std::move(w->queue.front());
                w->queue.pop_front();
                // Copied out and called without the lock, so a gate that blocks the worker does
                // not block _enqueue.
                gate = w->gate;
            }
            if (gate) gate();
            QString why;
            qsizetype size = 0;
            for (const QByteArray& part : job.parts) size += part.size();
            QByteArray bytes;
            bytes.reserve(size);
            for (const QByteArray& part : job.parts) bytes += part;
            // Lets go of the pieces before the write, so the joined text is not held next to them.
            job.parts.clear();
            const bool ok = writeFile(mapPathFor(job.pdfPath), bytes, &why);
            if (!ok) logStepFailure(QStringLiteral("PDF layout map"), why);
            QMetaObject::invokeMethod(
                this,
                [this, w, path = job.pdfPath, ok, why] {
                    // Counted down before the signal, so that whoever wakes on saved, such as
                    // settled, already sees the new number. This also happens after a failed
                    // write, or waiting would not end.
                    --w->pending;
                    Q_EMIT saved(path, ok, why);
                },
                Qt::QueuedConnection);
        }
    });
}

void PdfLayoutMapService::setWriteGateForTests(std::function<void()> gate) {
    const std::lock_guard lock(_writer->mutex);
    _writer->gate = std::move(gate);
}

// Includes the write in progress and finished ones whose signal is not yet delivered. UI thread
// only.
int PdfLayoutMapService::pendingSaves() const {
    return _writer->pending;
}

QCoro::Task<void> PdfLayoutMapService::settled() {
    // One signal stands for one finished job, so the count is tested again after each; saves added
    // during the wait prolong it.
    while (_writer->pending > 0) {
        SignalWait next;
        next.endOn(this, &PdfLayoutMapService::saved);
        co_await next;
    }
}

} // namespace zelvora
