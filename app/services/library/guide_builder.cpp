/*
 * Turns a library snapshot into the finished guide PDF. build() checks the snapshot, counts and
 * tallies its folders, measures each visible piece into a block with a fixed height and a paint
 * function, spreads the blocks over A4 pages and then paints them, noting where links lie.
 * finishPdf() reads the object table of the PDF Qt wrote and appends a second section with link
 * annotations, mended text maps and document information. The order is fixed: heights are needed
 * before pages, and the PDF must be complete before its table can be read.
 */
#include "services/library/guide_builder.h"

#include "services/export/pdf_font_registration.h"
#include "services/export/pdf_font_set.h"
#include "services/export/pdf_text_box.h"
#include "services/library/guide_text.h"
#include "util/slate_colours.h"
#include "util/state_error.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A snapshot is our own file, but the walks still end on a folder nested deeper than this, so a
// "c" list that loops cannot hang the worker.
constexpr int kMaxDepth = 300;

// Lengths are in points, 72 to the inch, matching the resolution build() gives the writer.
constexpr double kMarginX = 40;
constexpr double kMarginY = 32;
constexpr double kHeaderBand = 16; // page header line and its gap, pages after the first
constexpr double kFooterBand = 16;

using slate_colours::kBand;
using slate_colours::kChipFill;
using slate_colours::kChipLine;
using slate_colours::kInk;
using slate_colours::kMuted;
using slate_colours::kRule;
using slate_colours::kShade;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// One piece of the content flow. Blocks never split over pages; long paragraphs are cut into
// one block per line before they get here.
struct Block {
    double spaceBefore = 0;
    // Settled when the block is made. Pagination reserves exactly this much, so it has to equal
    // the sum of the steps the paint function takes.
    double height = 0;
    // Called long after the scope that made the block has ended, so the makers capture their text
    // boxes and numbers by value; a captured reference would dangle.
    std::function<void(QPainter&, const QRectF&)> paint;
    // The target for the block's whole rectangle; empty for a block that is not a link.
    QString link;
};

// Writes a PDF text string as hex, big-endian UTF-16 behind the byte order mark FEFF: "A가" becomes
// <FEFF0041AC00>. A character beyond 16 bits goes out as its two surrogates, the way QString holds
// it.
QString hex16(const QString& text) {
    QByteArray out = "<FEFF";
    for (const QChar c : text) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    out += '>';
    return QString::fromLatin1(out);
}

// Unlike hex16() this writes the UTF-8 bytes without a byte order mark, as a URI string needs:
// "qrv" becomes <717276>.
QByteArray hexAscii(const QString& text) {
    return '<' + text.toUtf8().toHex().toUpper() + '>';
}

// Fixed notation with two decimals, since PDF numbers have no exponent form; 841.889 is written as
// 841.89.
QByteArray num(double v) {
    return QByteArray::number(v, 'f', 2);
}

// The writer's PDF: one classic cross-reference table per section, objects addressed by it.
class PdfStructure {
  public:
    explicit PdfStructure(const QByteArray& pdf) : _pdf(pdf) {
        // The last "startxref" is followed by the byte offset of the table; 9 is the length of the
        // word.
        const qsizetype sx = pdf.lastIndexOf("startxref");
        if (sx < 0) fail();
        _startXref = readInt(sx + 9);
        qsizetype at = _startXref;
        // A classic table begins with the word "xref". A cross-reference stream would begin with
        // an object number and is refused here.
        if (!pdf.mid(at, 4).startsWith("xref")) fail();
        at += 4;
        // The table is a run of sections up to the trailer, each headed by its first object number
        // and its entry count. A head "0 3" is followed by the entries of objects 0, 1 and 2.
        for (;;) {
            skipSpace(at);
            if (pdf.mid(at, 7) == "trailer") break;
            const qint64 first = readInt(at, &at);
            const qint64 count = readInt(at, &at);
            skipSpace(at);
            // An entry is exactly 20 bytes: ten digits of offset, a space, five digits of
            // generation, a space, the letter at index 17 and two closing bytes. That is why it
            // can be read by position.
            for (qint64 i = 0; i < count; ++i, at += 20) {
                if (at + 20 > pdf.size()) fail();
                const QByteArray entry = pdf.mid(at, 20);
                // Free entries, marked with another letter, are passed over, so object() fails for
                // them and objectNumbers() does not list them.
                if (entry.at(17) == 'n') _offsets.insert(first + i, entry.left(10).toLongLong());
            }
        }
        const QByteArray trailer = pdf.mid(at, pdf.size() - at);
        _size = valueInt(trailer, "/Size");
        _root = valueRef(trailer, "/Root");
        // -1 stands for a PDF without an information dictionary, which finishPdf() tests before it
        // asks for the object.
        _info = trailer.contains("/Info") ? valueRef(trailer, "/Info") : -1;
    }

    // Gives the text between "obj" and the next "endobj", without the two words. The search begins
    // at the offset from the table, so the object's own number is skipped too.
    QByteArray object(qint64 number) const {
        const auto it = _offsets.constFind(number);
        if (it == _offsets.cend()) fail();
        const qsizetype start = _pdf.indexOf("obj", *it);
        const qsizetype end = _pdf.indexOf("endobj", start);
        if (start < 0 || end < 0) fail();
        return _pdf.mid(start + 3, end - start - 3);
    }
    // Takes every reference in the root's /Kids list as a page, in page order, which fits a flat
    // page tree. finishPdf() compares the number of them with its link lists.
    QList<qint64> pages() const {
        const QByteArray catalog = object(_root);
        const QByteArray tree = object(valueRef(catalog, "/Pages"));
        const qsizetype kids = tree.indexOf("/Kids");
        const qsizetype open = tree.indexOf('[', kids);
        const qsizetype close = tree.indexOf(']', open);
        if (kids < 0 || open < 0 || close < 0) fail();
        static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+0\\s+R"));
        QList<qint64> out;
        auto it = ref.globalMatch(QString::fromLatin1(tree.mid(open + 1, close - open - 1)));
        while (it.hasNext()) out.append(it.next().captured(1).toLongLong());
        return out;
    }

    // Takes the first place where the key's text occurs and looks at the 32 bytes behind it,
    // enough for white space and a reference such as "123 0 R". A missing key or another kind of
    // value fails.
    static qint64 valueRef(const QByteArray& dict, const char* key) {
        static const QRegularExpression ref(QStringLiteral("^\\s*(\\d+)\\s+0\\s+R"));
        const qsizetype at = dict.indexOf(key);
        if (at < 0) fail();
        const auto m = ref.match(QString::fromLatin1(dict.mid(at + qstrlen(key), 32)));
        if (!m.hasMatch()) fail();
        return m.captured(1).toLongLong();
    }
    static qint64 valueInt(const QByteArray& dict, const char* key) {
        const qsizetype at = dict.indexOf(key);
        if (at < 0) fail();
        return readIntIn(dict, at + qstrlen(key), nullptr);
    }

    // QHash has no order of its own, so the numbers are sorted to visit the objects in a fixed
    // sequence.
    QList<qint64> objectNumbers() const {
        QList<qint64> out = _offsets.keys();
        std::sort(out.begin(), out.end());
        return out;
    }
    qint64 startXref() const { return _startXref; }
    qint64 size() const { return _size; }
    qint64 root() const { return _root; }
    qint64 info() const { return _info; }

    [[noreturn]] static void fail() { throw StateError(QStringLiteral("guide PDF: unexpected structure")); }

  private:
    void skipSpace(qsizetype& at) const {
        while (at < _pdf.size() && std::isspace(static_cast<unsigned char>(_pdf.at(at)))) ++at;
    }
    qint64 readInt(qsizetype at, qsizetype* end = nullptr) const { return readIntIn(_pdf, at, end); }
    // Skips white space and reads digits. No digit is a failure and not a zero. The end position
    // lets the table loop read on: " 12 5" from 0 gives 12 and end 3.
    static qint64 readIntIn(const QByteArray& bytes, qsizetype at, qsizetype* end) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes.at(at)))) ++at;
        const qsizetype start = at;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes.at(at)))) ++at;
        if (at == start) fail();
        if (end) *end = at;
        return bytes.mid(start, at - start).toLongLong();
    }

    // Only a reference: the bytes must outlive this object and stay unchanged while it is used,
    // because the offsets point into them.
    const QByteArray& _pdf;
    QHash<qint64, qsizetype> _offsets;
    qint64 _startXref = 0;
    qint64 _size = 0;
    qint64 _root = 0;
    qint64 _info = -1;
};

// Text maps name the character of each glyph. Fonts that give tab and space one glyph get it
// mapped to the tab, which readers do not take for a space: the space goes in its place. Only
// targets change (range starts, array entries, single targets), never the glyph codes.
std::optional<QByteArray> mendTextMap(const QByteArray& map) {
    // Goes line by line, as each section word and each mapping stands on a line of its own. None
    // as the result tells the caller that the object can stay as it is.
    QList<QByteArray> lines = map.split('\n');
    bool changed = false;
    enum class Section { none, range, single } section = Section::none;
    static const QRegularExpression token(QStringLiteral("<[0-9A-Fa-f]+>"));
    for (QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        // An opening word follows its count, as in "3 beginbfchar", so only the end of the line is
        // compared. The closing words stand alone.
        if (t.endsWith("beginbfrange")) section = Section::range;
        else if (t.endsWith("beginbfchar")) section = Section::single;
        else if (t == "endbfrange" || t == "endbfchar") section = Section::none;
        else if (section != Section::none) {
            const qsizetype open = line.indexOf('[');
            if (open >= 0) {
                // In a range with an array the glyph codes stand before the bracket and the
                // targets behind it. Replacing in the tail alone keeps a code <0009> in the head.
                QByteArray head = line.left(open), tail = line.mid(open);
                if (tail.contains("<0009>")) {
                    tail.replace("<0009>", "<0020>");
                    line = head + tail;
                    changed = true;
                }
                continue;
            }
            QList<qsizetype> starts;
            auto it = token.globalMatch(QString::fromLatin1(line));
            while (it.hasNext()) starts.append(it.next().capturedStart());
            // A range line holds first code, last code and target, so the target is token 2; a
            // single line holds code and target, so it is token 1. "<0003> <0009>" becomes "<0003>
            // <0020>", while "<0009> <0041>" stays.
            const int target = section == Section::range ? 2 : 1;
            if (starts.size() > target && line.mid(starts.at(target), 6) == "<0009>") {
                line.replace(starts.at(target), 6, "<0020>");
                changed = true;
            }
        }
    }
    if (!changed) return std::nullopt;
    return lines.join('\n');
}

} // namespace

GuideBuilder::GuideBuilder(nlohmann::ordered_json snapshot, QByteArray regularFont, QByteArray boldFont,
                           QList<QByteArray> fallbackFonts)
    : _snapshot(std::move(snapshot)), _regular(std::move(regularFont)), _bold(std::move(boldFont)),
      _fallbacks(std::move(fallbackFonts)) {}

// 1023 gives "1023 B", 1536 rounds up to "2 KB" and 1572864 gives "1.5 MB". Just under the last
// limit the rounding gives "1024 KB".
QString GuideBuilder::sizeText(qint64 n) {
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576) return QString::number(qRound64(double(n) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString GuideBuilder::kindOfExtension(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    // A leading dot counts here, unlike in documentExtension(): a file named just ".pdf" is of the
    // kind "pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    // The kind names are also the endings of the "locKind_" texts and are listed again in build()
    // for the chips, so a new kind has to be added in those places too.
    static const QList<std::pair<QString, QStringList>> kinds = {
        {QStringLiteral("pdf"), {QStringLiteral(".pdf")}},
        {QStringLiteral("image"),
         {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif"),
          QStringLiteral(".webp"), QStringLiteral(".bmp"), QStringLiteral(".heic"), QStringLiteral(".tif"),
          QStringLiteral(".tiff")}},
        {QStringLiteral("doc"),
         {QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".hwp"), QStringLiteral(".hwpx"),
          QStringLiteral(".pages"), QStringLiteral(".rtf"), QStringLiteral(".odt"), QStringLiteral(".txt"),
          QStringLiteral(".md"), QStringLiteral(".html"), QStringLiteral(".htm")}},
        {QStringLiteral("sheet"),
         {QStringLiteral(".xls"), QStringLiteral(".xlsx"), QStringLiteral(".csv"), QStringLiteral(".numbers"),
          QStringLiteral(".ods")}},
        {QStringLiteral("slide"),
         {QStringLiteral(".ppt"), QStringLiteral(".pptx"), QStringLiteral(".key"), QStringLiteral(".odp")}},
        {QStringLiteral("media"),
         {QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".m4v"), QStringLiteral(".avi"),
          QStringLiteral(".mkv"), QStringLiteral(".mp3"), QStringLiteral(".m4a"), QStringLiteral(".wav")}},
    };
    if (!ext.isEmpty())
        for (const auto& [kind, exts] : kinds)
            if (exts.contains(ext)) return kind;
    // Tallied like the rest, but without a chip in the guide, as is "text" from _kind().
    return QStringLiteral("other");
}

// --- readings of the snapshot ---------------------------------------------------------------

const nlohmann::ordered_json* GuideBuilder::_node(const QString& id) const {
    // Gives null for an id without an entry, which the callers treat as an empty folder. The
    // pointer leads into _snapshot, so the snapshot must not change while it is used; build()
    // makes its one change before the first lookup.
    const Json& nodes = _snapshot.at("nodes");
    if (!nodes.is_object()) throw Json::type_error::create(302, "nodes is not an object", &nodes);
    const auto it = nodes.find(id.toStdString());
    return it == nodes.end() ? nullptr : &*it;
}

QStringList GuideBuilder::_children(const QString& id) const {
    QStringList out;
    const Json* node = _node(id);
    if (!node || !node->contains("c")) return out;
    // A child id that is not a text throws and ends the whole build; no folder is dropped
    // silently.
    for (const Json& c : node->at("c")) out.append(qs(c.get<std::string>()));
    return out;
}

QList<GuideBuilder::LinkEntry> GuideBuilder::_links(const QString& id) const {
    QList<LinkEntry> out;
    const Json* node = _node(id);
    if (!node || !node->contains("l")) return out;
    for (const Json& e : node->at("l")) {
        // An entry is [book id, title] or [book id, title, placement id]. Anything shorter, or
        // with an id that is not an integer, ends the build.
        if (!e.is_array() || e.size() < 2 || !e.at(0).is_number_integer())
            throw Json::type_error::create(302, "placement entry of the wrong shape", &e);
        LinkEntry entry;
        entry.bookId = e.at(0).get<qint64>();
        entry.title = GuideText::nfc(qs(e.at(1).get<std::string>()));
        if (e.size() == 3) entry.placementId = qs(e.at(2).get<std::string>());
        out.append(entry);
    }
    return out;
}

QString GuideBuilder::_title(const QString& id) const {
    const Json* node = _node(id);
    if (!node || !node->contains("t")) return {};
    return GuideText::nfc(qs(node->at("t").get<std::string>()));
}

QString GuideBuilder::_L(const QString& key) const {
    const Json& table = _snapshot.at("L");
    const auto it = table.find(key.toStdString());
    // A missing text shows up in the guide as its own key.
    if (it == table.end() || !it->is_string()) return key;
    return qs(it->get<std::string>());
}

int GuideBuilder::_countDocs(const QString& id) const {
    // Counts placements and not books: a book placed in two folders below this one counts twice
    // here, while _tally() takes it once.
    std::function<int(const QString&, int)> count = [&](const QString& at, int depth) {
        if (depth > kMaxDepth) return 0;
        int n = int(_links(at).size());
        for (const QString& c : _children(at)) n += count(c, depth + 1);
        return n;
    };
    return count(id, 0);
}

int GuideBuilder::_countFolders(const QString& id) const {
    // The folder itself is not counted. With children B and C, and D inside B, the result is 3.
    std::function<int(const QString&, int)> count = [&](const QString& at, int depth) {
        if (depth > kMaxDepth) return 0;
        int n = 0;
        for (const QString& c : _children(at)) n += 1 + count(c, depth + 1);
        return n;
    };
    return count(id, 0);
}

QString GuideBuilder::_pathOf(qint64 bookId) const {
    const Json& paths = _snapshot.at("paths");
    const auto it = paths.find(std::to_string(bookId));
    if (it == paths.end() || !it->is_string()) return {};
    return qs(it->get<std::string>());
}

std::optional<GuideBuilder::FileFacts> GuideBuilder::_statOf(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    // The answer is kept for the whole build, also when there is no such file. The disk is asked
    // once per path, and the total, the kinds and the document rows all show the same facts.
    if (const auto it = _facts.constFind(path); it != _facts.cend()) return *it;
    std::optional<FileFacts> facts;
    const QFileInfo info(path);
    if (info.exists() && info.isFile())
        facts = FileFacts{info.size(), info.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))};
    _facts.insert(path, facts);
    return facts;
}

// A book without a path, or whose file is not there, is "text" whatever its path ends in.
QString GuideBuilder::_kind(qint64 bookId) {
    const QString path = _pathOf(bookId);
    if (!_statOf(path)) return QStringLiteral("text");
    return kindOfExtension(path);
}

void GuideBuilder::_tally(const QString& id, QSet<QString>& onPath) {
    // onPath holds the folders between the root and this one. Meeting one of them again ends a
    // loop, while the same folder reached through another branch is still walked.
    if (onPath.contains(id) || onPath.size() > kMaxDepth) return;
    onPath.insert(id);
    for (const LinkEntry& e : _links(id)) {
        // _tallied lasts over all roots, so a book placed in two of them adds its kind and its
        // size once.
        if (_tallied.contains(e.bookId)) continue;
        _tallied.insert(e.bookId);
        _kindTally[_kind(e.bookId)] += 1;
        if (const auto facts = _statOf(_pathOf(e.bookId))) _totalSize += facts->size;
    }
    for (const QString& c : _children(id)) _tally(c, onPath);
    // Taken off on the way back, so that a sibling branch may enter this folder.
    onPath.remove(id);
}

// --- the build --------------------------------------------------------------------------------

GuideBuilder::Output GuideBuilder::build() {
    // The keys are tested first because the readers above use at(), whose error would not name the
    // snapshot as the cause.
    for (const char* key : {"roots", "nodes", "L"})
        if (!_snapshot.is_object() || !_snapshot.contains(key))
            throw StateError(QStringLiteral("guide snapshot lacks \"%1\"").arg(QLatin1String(key)));
    if (!_snapshot.at("L").is_object()) throw StateError(QStringLiteral("guide snapshot: \"L\" is not an object"));
    // "paths" may be missing. An empty object lets _pathOf() answer with an empty path for each
    // book, and all of them then count as having no file.
    if (!_snapshot.contains("paths")) _snapshot["paths"] = Json::object();

    auto text = [&](const char* key, const QString& fallback = {}) {
        // A missing or null value gives the fallback; a value of another type than text throws.
        if (!_snapshot.contains(key) || _snapshot.at(key).is_null()) return fallback;
        return qs(_snapshot.at(key).get<std::string>());
    };
    // Korean unless "ko" is there as the boolean false; a missing or non-boolean value also means
    // Korean.
    _ko = !(_snapshot.contains("ko") && _snapshot.at("ko").is_boolean() && !_snapshot.at("ko").get<bool>());
    const QString date = text("date");
    const QString stamp = text("stamp");
    const QString app = text("app");
    const QString dbLabel = GuideText::nfc(text("db"));
    const QString scope = GuideText::nfc(text("scope"));
    if (!_snapshot.at("roots").is_array()) throw StateError(QStringLiteral("guide snapshot: \"roots\" is not a list"));
    QStringList roots;
    for (const Json& r : _snapshot.at("roots")) roots.append(qs(r.get<std::string>()));

    Output out;
    for (const QString& r : roots) {
        out.documents += _countDocs(r);
        // _countFolders() leaves out the folder it starts from, hence the 1: a root with three
        // folders below it adds 4.
        out.folders += 1 + _countFolders(r);
    }
    // Has to run before the layout, because the size tile and the kind chips read its sums.
    for (const QString& r : roots) {
        QSet<QString> onPath;
        _tally(r, onPath);
    }
    QStringList listed, empty;
    // A root counts as empty only without documents and without subfolders; one that holds nothing
    // but empty subfolders still gets a section. Both lists keep the order of the roots.
    for (const QString& r : roots) (_countDocs(r) > 0 || _countFolders(r) > 0 ? listed : empty).append(r);

    auto pick = [&](const QString& ko, const QString& en) { return _ko ? ko : en; };

    // Fonts, registered for this build only.
    PdfFontRegistration regular(_regular);
    PdfFontRegistration bold(_bold);
    // Without both main fonts there is no guide, whereas an unusable fallback is only left out of
    // the font set below.
    if (regular.family().isEmpty() || bold.family().isEmpty())
        throw StateError(QStringLiteral("guide fonts cannot be used"));
    std::vector<std::unique_ptr<PdfFontRegistration>> fallbackRegs;
    PdfFontSet fonts{regular.family(), bold.family(), {}};
    for (const QByteArray& bytes : _fallbacks) {
        auto reg = std::make_unique<PdfFontRegistration>(bytes);
        if (!reg->family().isEmpty()) fonts.fallbacks.append(reg->family());
        // Kept until build() ends, since the families named in the font set are needed as long as
        // boxes are measured and drawn.
        fallbackRegs.push_back(std::move(reg));
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // painter units are PDF points
    // The writer gets no margins of its own. The painter's origin is then the corner of the sheet,
    // and block rectangles can be turned into link rectangles without an offset.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(_L(QStringLiteral("locTitle")));
    writer.setCreator(app);
    QPaintDevice* dev = &writer;
    const QRectF page = writer.pageLayout().fullRectPoints();
    const double left = kMarginX;
    // An A4 sheet is 595 points wide, which leaves 515 for the content.
    const double width = page.width() - 2 * kMarginX;

    std::vector<Block> blocks;
    auto addBlock = [&](double before, double height, std::function<void(QPainter&, const QRectF&)> paint,
                        const QString& link = {}) {
        blocks.push_back(Block{before, height, std::move(paint), link});
    };

    // 1. Header card.
    {
        const double pad = 16;
        const double inner = width - 2 * pad;
        const QString asOf = _ko ? QStringLiteral("서재 도서 리스트 · ") + date + QStringLiteral(" 기준")
                                 : QStringLiteral("Library book list · as of %1").arg(date);
        // The scope folder's title comes first, then the workspace label. The label may be empty,
        // as _dbLabel() gives for a Korean title it has no translation for, and then the general
        // name is shown.
        const QString title = !scope.isEmpty() ? scope : !dbLabel.isEmpty() ? dbLabel : pick(QStringLiteral("내 서재"), QStringLiteral("My library"));
        const PdfTextBox first(dev, asOf, fonts.make(9, true), inner, true);
        const PdfTextBox head(dev, title, fonts.make(22, true), inner, true);
        QList<std::pair<QString, QString>> tiles = {
            {QString::number(out.documents), pick(QStringLiteral("문서"), QStringLiteral("Documents"))},
            {QString::number(out.folders), pick(QStringLiteral("폴더"), QStringLiteral("Folders"))},
        };
        // The tile is left out when no file was found, so the card has two or three tiles.
        if (_totalSize > 0) tiles.append({sizeText(_totalSize), pick(QStringLiteral("원본 파일 크기"), QStringLiteral("Original files"))});
        const double gap = 8;
        // With a content width of 515 the inner width is 483, so three tiles get (483 - 16) / 3,
        // about 155.7, and two get 237.5.
        const double tileWidth = (inner - gap * double(tiles.size() - 1)) / double(tiles.size());
        struct Tile {
            PdfTextBox number, label;
        };
        QList<Tile> made;
        double tileHeight = 0;
        for (const auto& [n, label] : tiles) {
            Tile t{PdfTextBox(dev, n, fonts.make(16, true), tileWidth - 16, false),
                   PdfTextBox(dev, label, fonts.make(8, false), tileWidth - 16, false)};
            // The tallest tile sets the height of all; 14 is the 7 above and the 7 below the text.
            tileHeight = std::max(tileHeight, t.number.height() + t.label.height() + 14);
            made.append(t);
        }
        // The same steps as in the paint function below, in the same order; changing a gap in one
        // place only would let the tiles run out of the card or leave a strip under them.
        const double height = pad + first.height() + 4 + head.height() + 12 + tileHeight + pad;
        addBlock(0, height, [=](QPainter& p, const QRectF& r) {
            p.setPen(Qt::NoPen);
            p.setBrush(slate_colours::kNavy);
            p.drawRoundedRect(r, 12, 12);
            double y = r.top() + pad;
            first.draw(p, QPointF(r.left() + pad, y), QColor(255, 255, 255, 190));
            y += first.height() + 4;
            head.draw(p, QPointF(r.left() + pad, y), Qt::white);
            y += head.height() + 12;
            double x = r.left() + pad;
            for (const Tile& t : made) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, 30));
                p.drawRoundedRect(QRectF(x, y, tileWidth, tileHeight), 7, 7);
                t.number.draw(p, QPointF(x + 8, y + 7), Qt::white);
                t.label.draw(p, QPointF(x + 8, y + 7 + t.number.height()), QColor(255, 255, 255, 200));
                x += tileWidth + gap;
            }
        });
    }

    // 2. Kind chips, wrapping onto further lines.
    {
        const QFont chipFont = fonts.make(8.5, true);
        QList<PdfTextBox> chips;
        for (const char* kind : {"pdf", "image", "doc", "sheet", "slide", "media"}) {
            const int n = _kindTally.value(QLatin1String(kind));
            if (n <= 0) continue;
            chips.append(PdfTextBox(dev, _L(QStringLiteral("locKind_") + QLatin1String(kind)) + QStringLiteral("  ") + QString::number(n),
                                 chipFont, width, false));
        }
        QList<QList<PdfTextBox>> lines;
        double x = 0;
        for (const PdfTextBox& c : chips) {
            // 14 is the padding of 7 on each side, and the 6 added below is the gap between chips.
            // The paint function uses the same numbers, which is what makes the wrapping come out
            // right.
            const double w = c.naturalWidth() + 14;
            // At width 515 a chip of 50 at x 470 would end at 520, so it opens the next line.
            // Every line receives a chip as soon as it is opened, so line.first() below has
            // something to read.
            if (lines.isEmpty() || (x > 0 && x + w > width)) {
                lines.append(QList<PdfTextBox>());
                x = 0;
            }
            lines.last().append(c);
            x += w + 6;
        }
        for (int i = 0; i < lines.size(); ++i) {
            const QList<PdfTextBox> line = lines.at(i);
            const double h = line.first().height() + 6;
            addBlock(i == 0 ? 10 : 5, h, [=](QPainter& p, const QRectF& r) {
                double cx = r.left();
                for (const PdfTextBox& c : line) {
                    const QRectF box(cx, r.top(), c.naturalWidth() + 14, h);
                    p.setPen(QPen(kChipLine, 0.6));
                    p.setBrush(kChipFill);
                    p.drawRoundedRect(box, 4, 4);
                    c.draw(p, QPointF(box.left() + 7, box.top() + 3), kInk);
                    cx += box.width() + 6;
                }
            });
        }
    }

    // 3. Contents heading.
    {
        const PdfTextBox heading(dev, pick(QStringLiteral("목차"), QStringLiteral("Contents")), fonts.make(12, true), width, false);
        addBlock(16, heading.height() + 4, [=](QPainter& p, const QRectF& r) { heading.draw(p, r.topLeft(), kInk); });
    }

    // 4. One contents row per listed root.
    for (int i = 0; i < listed.size(); ++i) {
        const QString id = listed.at(i);
        const int n = _countDocs(id), m = _countFolders(id);
        const QString counts = _ko ? QStringLiteral("문서 %1 · 하위 폴더 %2").arg(n).arg(m)
                                   : QStringLiteral("%1 docs · %2 subfolders").arg(n).arg(m);
        // Measured before the title, which gets the width that is left.
        const PdfTextBox right(dev, counts, fonts.make(8.5, false), width / 3, false);
        const double badge = 16;
        const PdfTextBox number(dev, QString::number(i + 1), fonts.make(8, true), badge * 2, false);
        // Takes off the badge, the gap of 10 behind it, the counts and 12 between the two, so that
        // they do not overlap: with counts 90 wide, 515 - 16 - 10 - 90 - 12 leaves 387.
        const PdfTextBox title(dev, _title(id), fonts.make(10.5, true), width - badge - 10 - right.naturalWidth() - 12, false);
        const double h = std::max(badge, title.height()) + 10;
        addBlock(i == 0 ? 4 : 0, h, [=](QPainter& p, const QRectF& r) {
            // Centred in the row without its last point, where the dividing line runs.
            const double mid = r.top() + (h - 1) / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(slate_colours::kNavy);
            p.drawEllipse(QRectF(r.left(), mid - badge / 2, badge, badge));
            number.draw(p, QPointF(r.left() + (badge - number.naturalWidth()) / 2, mid - number.height() / 2), Qt::white);
            title.draw(p, QPointF(r.left() + badge + 10, mid - title.height() / 2), kInk);
            right.draw(p, QPointF(r.right() - right.naturalWidth(), mid - right.height() / 2), kMuted);
            p.setPen(QPen(kRule, 0.6));
            p.drawLine(QPointF(r.left(), r.bottom() - 0.3), QPointF(r.right(), r.bottom() - 0.3));
        }, GuideText::folderUri(id));
    }

    // 5. The empty roots, one paragraph cut into lines.
    if (!empty.isEmpty()) {
        const QString label = pick(QStringLiteral("비어 있는 폴더  "), QStringLiteral("Empty folders  "));
        QStringList titles;
        for (const QString& id : empty) titles.append(_title(id));
        QTextLayout::FormatRange heavy;
        // The bold range covers the label at the front only; the folder titles behind it keep the
        // normal weight.
        heavy.start = 0;
        heavy.length = int(label.size());
        heavy.format.setFontWeight(QFont::Bold);
        const PdfTextBox para(dev, label + titles.join(QStringLiteral("  ·  ")), fonts.make(8.5, false), width, true, {heavy});
        for (int i = 0; i < para.lineCount(); ++i)
            addBlock(i == 0 ? 10 : 0, para.lineHeight(i), [=](QPainter& p, const QRectF& r) {
                para.draw(p, r.topLeft(), kMuted, i, 1);
            });
    }

    // 6. One section per listed root.
    for (int i = 0; i < listed.size(); ++i) {
        const QString root = listed.at(i);
        const int n = _countDocs(root);
        {
            const PdfTextBox count(dev, _ko ? QStringLiteral("문서 %1").arg(n) : QStringLiteral("%1 docs").arg(n),
                                fonts.make(9, true), width / 3, false);
            // 20 is the 12 left of the title plus the 8 right of the count, and 16 keeps the two
            // apart.
            const PdfTextBox title(dev, QString::number(i + 1) + QStringLiteral("  ") + _title(root), fonts.make(13, true),
                                width - 20 - count.naturalWidth() - 16, false);
            const double h = title.height() + 12;
            addBlock(22, h, [=](QPainter& p, const QRectF& r) {
                p.setPen(Qt::NoPen);
                p.setBrush(kBand);
                p.drawRoundedRect(r, 4, 4);
                p.setBrush(slate_colours::kNavy);
                p.drawRect(QRectF(r.left(), r.top(), 3.5, r.height()));
                title.draw(p, QPointF(r.left() + 12, r.top() + 6), kInk);
                count.draw(p,
                           QPointF(r.right() - 8 - count.naturalWidth(), r.top() + (h - count.height()) / 2),
                           slate_colours::kNavy);
            }, GuideText::folderUri(root));
        }

        // The subfolder list.
        QList<std::pair<QString, int>> subfolders;
        // Notes each folder before its own children, so that rows drawn in list order read as a
        // tree.
        std::function<void(const QString&, int)> walk = [&](const QString& id, int depth) {
            if (depth > kMaxDepth) return;
            for (const QString& c : _children(id)) {
                subfolders.append({c, depth});
                walk(c, depth + 1);
            }
        };
        walk(root, 0);
        if (!subfolders.isEmpty()) {
            const PdfTextBox heading(dev, pick(QStringLiteral("하위 폴더"), QStringLiteral("Subfolders")), fonts.make(8.5, true), width, false);
            addBlock(8, heading.height() + 3, [=](QPainter& p, const QRectF& r) { heading.draw(p, r.topLeft(), kMuted); });
            for (const auto& [id, depth] : subfolders) {
                // The root's direct children have depth 0 and start at 8, their children at 20.
                const double indent = 8 + 12 * depth;
                const PdfTextBox marker(dev, QStringLiteral("› "), fonts.make(9, true), 20, false);
                // Covers everything below the folder, so a parent's number includes the documents
                // counted in the rows under it.
                const PdfTextBox count(dev, QString::number(_countDocs(id)), fonts.make(8.5, false), 60, false);
                const PdfTextBox title(dev, _title(id), fonts.make(9, false),
                                    width - indent - marker.naturalWidth() - count.naturalWidth() - 12, false);
                const double h = title.height() + 4;
                addBlock(
                    0, h,
                    [=](QPainter& p, const QRectF& r) {
                        marker.draw(p, QPointF(r.left() + indent, r.top() + 2), slate_colours::kNavy);
                        title.draw(p, QPointF(r.left() + indent + marker.naturalWidth(), r.top() + 2), kInk);
                        count.draw(p,
                                   QPointF(r.right() - count.naturalWidth(),
                                           r.top() + 2 + (title.height() - count.height()) / 2),
                                   kMuted);
                    },
                    GuideText::folderUri(id));
            }
        }

        // The document list.
        if (n < 1) continue;
        // Runs on through all subfolders of the section; the even rows are shaded by it.
        int number = 0;
        const double numberColumn = 24;
        bool firstRow = true;
        // Lists a folder's own documents before those of its subfolders. subPath is empty in the
        // root, then "A", then "A › B", and is printed with the file facts to show where a
        // document lies.
        std::function<void(const QString&, const QString&, int)> docs = [&](const QString& id, const QString& subPath, int depth) {
            if (depth > kMaxDepth) return;
            for (const LinkEntry& e : _links(id)) {
                ++number;
                QStringList facts;
                // Only an existing file gives size and date; for any other book the line holds the
                // folder path, or is left out when that is empty too.
                if (const auto f = _statOf(_pathOf(e.bookId))) {
                    facts.append(sizeText(f->size));
                    facts.append(f->date);
                }
                if (!subPath.isEmpty()) facts.append(subPath);
                const double textWidth = width - numberColumn - 14;
                const PdfTextBox numberBox(dev, QString::number(number), fonts.make(8.5, false), numberColumn, false);
                const PdfTextBox title(dev, e.title, fonts.make(10, true), textWidth, true, {}, 3);
                const PdfTextBox factsBox = facts.isEmpty() ? PdfTextBox()
                                                         : PdfTextBox(dev, facts.join(QStringLiteral("  ·  ")), fonts.make(7.5, false), textWidth, false);
                // 5 above and 5 below the text, and the facts with their gap of 1 only when there
                // are any. A title 12 high with facts 9 high makes 32, without facts 22.
                const double h = 5 + title.height() + (facts.isEmpty() ? 0 : 1 + factsBox.height()) + 5;
                const bool shaded = number % 2 == 0;
                // A document link needs both ids, so a placement entry without its own id leads to
                // the folder.
                const QString link = e.placementId ? GuideText::docUri(id, *e.placementId)
                                                   : GuideText::folderUri(id);
                addBlock(firstRow ? 8 : 0, h, [=](QPainter& p, const QRectF& r) {
                    if (shaded) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(kShade);
                        p.drawRect(r);
                    }
                    numberBox.draw(p, QPointF(r.left() + numberColumn - numberBox.naturalWidth(), r.top() + 5 + 1), kMuted);
                    title.draw(p, QPointF(r.left() + numberColumn + 10, r.top() + 5), kInk);
                    factsBox.draw(p, QPointF(r.left() + numberColumn + 10, r.top() + 5 + title.height() + 1), kMuted);
                }, link);
                firstRow = false;
            }
            for (const QString& c : _children(id)) {
                const QString childTitle = _title(c);
                docs(c, subPath.isEmpty() ? childTitle : subPath + QStringLiteral(" › ") + childTitle, depth + 1);
            }
        };
        docs(root, QString(), 0);
    }

    // Pagination: blocks keep together; the gap before a block is dropped at a page top.
    struct Placed {
        // An index into blocks and the top edge on the page. Positions are settled for all pages
        // before painting, since the footer prints the page count.
        int block;
        double y;
    };
    QList<QList<Placed>> pages{{}};
    // On a sheet 842 high this is 842 - 32 - 16 = 794.
    const double bottom = page.height() - kMarginY - kFooterBand;
    double y = kMarginY;
    for (int i = 0; i < int(blocks.size()); ++i) {
        const Block& b = blocks.at(i);
        const bool atTop = pages.last().isEmpty();
        double top = atTop ? y : y + b.spaceBefore;
        // At y 780 a block with a gap of 8 and a height of 20 would end at 808, past 794, so it
        // moves to the next page. A block already at the top stays even when it is too tall, as
        // another page would not help and would leave an empty one behind.
        if (!atTop && top + b.height > bottom) {
            pages.append(QList<Placed>());
            // Later pages carry a header line, so their blocks start at 48; the first page starts
            // at 32.
            y = kMarginY + kHeaderBand;
            top = y;
        }
        pages.last().append({i, top});
        y = top + b.height;
    }

    QPainter p;
    if (!p.begin(&writer)) throw StateError(QStringLiteral("guide PDF cannot be started"));
    p.setRenderHint(QPainter::Antialiasing);
    const PdfTextBox headLeft(dev, pick(QStringLiteral("서재 도서 리스트"), QStringLiteral("Library book list")), fonts.make(7.5, true), width / 2, false);
    const PdfTextBox headRight(dev, date, fonts.make(7.5, false), width / 2, false);
    const PdfTextBox footLeft(dev, app + QStringLiteral(" · ") + stamp, fonts.make(7, false), width * 2 / 3, false);
    QList<QList<PageLink>> links;
    for (int pi = 0; pi < pages.size(); ++pi) {
        // begin() has already opened the first page, so a new one is asked for from the second on.
        if (pi > 0 && !writer.newPage()) throw StateError(QStringLiteral("guide PDF page cannot be added"));
        if (pi > 0) {
            headLeft.draw(p, QPointF(left, kMarginY - 4), kMuted);
            headRight.draw(p, QPointF(left + width - headRight.naturalWidth(), kMarginY - 4), kMuted);
            p.setPen(QPen(kRule, 0.6));
            p.drawLine(QPointF(left, kMarginY + kHeaderBand - 6), QPointF(left + width, kMarginY + kHeaderBand - 6));
        }
        const double footTop = page.height() - kMarginY - footLeft.height() + 4;
        footLeft.draw(p, QPointF(left, footTop), kMuted);
        const PdfTextBox footRight(dev, QStringLiteral("%1 / %2").arg(pi + 1).arg(pages.size()), fonts.make(7.5, true), width / 3, false);
        footRight.draw(p, QPointF(left + width - footRight.naturalWidth(), footTop), kMuted);

        // One list per page, also when it stays empty, because finishPdf() matches the lists with
        // the pages by position.
        QList<PageLink> pageLinks;
        for (const Placed& placed : pages.at(pi)) {
            const Block& b = blocks.at(placed.block);
            const QRectF r(left, placed.y, width, b.height);
            // The paint functions change pen and brush; restoring keeps that from reaching the
            // next block.
            p.save();
            b.paint(p, r);
            p.restore();
            // PDF measures y from the bottom of the page and the painter from the top. On a page
            // 842 high a block from 100 to 120 becomes 722 to 742.
            if (!b.link.isEmpty())
                pageLinks.append(PageLink{r.left(), page.height() - r.bottom(), r.right(), page.height() - r.top(), b.link});
        }
        links.append(pageLinks);
    }
    // Ending the painter makes the writer complete the file with its object table, which
    // finishPdf() needs.
    if (!p.end()) throw StateError(QStringLiteral("guide PDF cannot be finished"));
    buffer.close();
    out.pdf = finishPdf(buffer.data(), links, _L(QStringLiteral("locTitle")), app);
    return out;
}

// --- links and document information ------------------------------------------------------------

QByteArray GuideBuilder::finishPdf(const QByteArray& pdf, const QList<QList<PageLink>>& linksPerPage,
                                         const QString& title, const QString& author) {
    // Appends an incremental update: changed objects are written again under their old number, new
    // ones get fresh numbers, and a second table names just these. The bytes of pdf stay as they
    // are, so the first table's offsets remain valid.
    const PdfStructure s(pdf);
    const QList<qint64> pages = s.pages();
    // The link lists are matched with the pages by position, so a different count would put links
    // on the wrong page.
    if (pages.size() != linksPerPage.size()) PdfStructure::fail();

    QByteArray update = pdf.endsWith('\n') ? QByteArray() : QByteArray("\n");
    QList<std::pair<qint64, qint64>> written; // object number, offset
    // /Size is one above the highest object number, which makes it the first free one.
    qint64 next = s.size();
    auto begin = [&](qint64 number) {
        // Offsets count from the start of the joined file: with 5000 bytes in pdf and 120 already
        // in update the object starts at 5120. The offset must be noted before the object's head
        // is appended.
        written.append({number, pdf.size() + update.size()});
        update += QByteArray::number(number) + " 0 obj\n";
    };

    for (const qint64 number : s.objectNumbers()) {
        const QByteArray object = s.object(number);
        // /CIDInit stands at the start of the character map program of a font, so together with a
        // stream it marks the text maps.
        if (!object.contains("/CIDInit") || !object.contains("stream")) continue;
        const qsizetype body = object.indexOf("stream") + 6;
        const qsizetype end = object.lastIndexOf("endstream");
        // A stream with a filter is encoded and cannot be edited as text. It is left as written.
        if (object.left(body).contains("/Filter") || end < body) continue;
        QByteArray map = object.mid(body, end - body);
        while (map.startsWith('\r') || map.startsWith('\n')) map.remove(0, 1);
        if (const auto mended = mendTextMap(map)) {
            begin(number);
            // The new dictionary needs only the length of the mended map. The line break before
            // "endstream" is not part of that length.
            update += "<< /Length " + QByteArray::number(mended->size()) + " >>\nstream\n" + *mended +
                      "\nendstream\nendobj\n";
        }
    }

    for (int i = 0; i < pages.size(); ++i) {
        QList<qint64> annots;
        for (const PageLink& l : linksPerPage.at(i)) {
            const qint64 number = next++;
            annots.append(number);
            begin(number);
            // The URI goes in as a hex string: no byte of it can end the string early.
            update += "<<\n/Type /Annot\n/Subtype /Link\n/Rect [" + num(l.x1) + ' ' + num(l.y1) + ' ' + num(l.x2) + ' ' +
                      num(l.y2) + "]\n/Border [0 0 0]\n/F 4\n/A << /Type /Action /S /URI /URI " + hexAscii(l.uri) +
                      " >>\n>>\nendobj\n";
        }
        // The page refers to its annotation list as an object of its own. Writing that object
        // again under the same number adds the links without touching the page; a page without
        // links gets an empty list.
        const qint64 array = PdfStructure::valueRef(s.object(pages.at(i)), "/Annots");
        begin(array);
        update += '[';
        for (const qint64 a : annots) update += ' ' + QByteArray::number(a) + " 0 R";
        update += " ]\nendobj\n";
    }

    QByteArray created;
    if (s.info() >= 0) {
        const QByteArray old = s.object(s.info());
        const qsizetype at = old.indexOf("/CreationDate");
        if (at >= 0) {
            const qsizetype open = old.indexOf('(', at), close = old.indexOf(')', open);
            // Copied together with its parentheses. When there is no such entry, the new
            // dictionary goes without a creation date.
            if (open >= 0 && close > open) created = old.mid(open, close - open + 1);
        }
    }
    // The last number taken: the trailer writes next as /Size, so any further object has to be
    // numbered before that.
    const qint64 info = next++;
    begin(info);
    update += "<<\n/Title " + hex16(title).toLatin1() + "\n/Author " + hex16(author).toLatin1() + "\n/Creator " +
              hex16(author).toLatin1() + "\n/Producer (Qt " QT_VERSION_STR ")\n";
    if (!created.isEmpty()) update += "/CreationDate " + created + '\n';
    update += ">>\nendobj\n";

    // The objects were written as maps, then annotations and lists page by page, so their numbers
    // are mixed. The table needs them ascending.
    std::sort(written.begin(), written.end());
    const qint64 xref = pdf.size() + update.size();
    update += "xref\n";
    // Consecutive numbers share one section: the objects 5, 6 and 9 give the heads "5 2" and "9
    // 1".
    for (int i = 0; i < written.size();) {
        int j = i;
        while (j + 1 < written.size() && written.at(j + 1).first == written.at(j).first + 1) ++j;
        update += QByteArray::number(written.at(i).first) + ' ' + QByteArray::number(j - i + 1) + '\n';
        // Ten digits and the ten characters behind them make the 20 bytes a table entry must have,
        // the same layout PdfStructure reads.
        for (int k = i; k <= j; ++k)
            update += QByteArray::number(written.at(k).second).rightJustified(10, '0') + " 00000 n \n";
        i = j + 1;
    }
    // /Prev leads a reader to the first table for all objects not written again, and /Root keeps
    // the same catalog. Only /Info points to a new object.
    update += "trailer\n<<\n/Size " + QByteArray::number(next) + "\n/Root " + QByteArray::number(s.root()) +
              " 0 R\n/Info " + QByteArray::number(info) + " 0 R\n/Prev " + QByteArray::number(s.startXref()) +
              "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    // The update must follow directly behind pdf, because every offset in it was counted with that
    // length.
    return pdf + update;
}

} // namespace zelvora
