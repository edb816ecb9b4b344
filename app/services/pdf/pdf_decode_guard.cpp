/*
 * Finds the streams of a PDF that would decode to too much memory, and writes a copy in which they
 * are replaced by tiny ones. The scan works on the raw bytes: it lists the "N G obj" places,
 * parses the dictionary at each, and judges a stream by its declared pixels or by inflating it
 * with a counter that stops past a limit. The replacement takes the resulting list and appends an
 * incremental update: new objects, a cross-reference table and a trailer pointing back to the old
 * table. Both steps parse the bytes afresh and share no state, so the list must be used with the
 * same bytes it was made from.
 */
#include "services/pdf/pdf_decode_guard.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>
#include <zlib.h>

namespace zelvora {

namespace {

// What a hostile file may nest or list before the reading of one value gives up.
constexpr int kPdfValueDepth = 32;
// Deflate gives at most about 1032 bytes for one: a stream shorter than the limit over this
// cannot inflate past it and is not inflated to find out.
constexpr qint64 kDeflateMaxRatio = 1100;
// A string longer than this in a dictionary is taken for a file that has lost its closing
// parenthesis: the reading of that object stops, so no run of such starts makes the scan quadratic.
constexpr qsizetype kPdfStringSpan = 64 * 1024;

bool pdfWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool pdfDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// A token runs over these characters and ends at the first other one, so "/Type/Page" reads as two
// names without a space between them.
bool pdfRegular(char c) {
    return !pdfWhite(c) && !pdfDelimiter(c);
}

bool pdfDigit(char c) {
    return c >= '0' && c <= '9';
}

// One value of the file's object syntax, as much of it as the guard reads.
struct PdfValue {
    // `none` stands for a failed parse as well as for a stray delimiter that was stepped over.
    // Callers tell them apart by whether `end` moved forward.
    enum class Type { none, number, name, string, array, dict, ref, keyword };
    Type type = Type::none;
    double number = 0;
    QByteArray text; // a name without its slash, or a keyword
    int refObject = 0;
    int refGeneration = 0;
    QList<QByteArray> keys; // a dictionary's, beside its values in `items`
    QList<PdfValue> items;
    // Offsets into the file, `end` just past the value. A default-made value has `end` 0, which
    // the container loops read as failure.
    qsizetype begin = 0;
    qsizetype end = 0;

    // The search runs from the back, so the last of duplicate keys wins. The pointer refers into
    // `items` and lasts only as long as this value is unchanged.
    const PdfValue* get(const char* key) const {
        if (type != Type::dict) return nullptr;
        for (qsizetype i = keys.size() - 1; i >= 0; --i)
            if (keys[i] == key) return &items[i];
        return nullptr;
    }
};

// Parses on demand at any offset and keeps no position between calls. It holds a view, so the
// bytes must outlive the reader.
class PdfReader {
  public:
    explicit PdfReader(QByteArrayView d) : _d(d) {}

    // A comment counts as white space: it is skipped up to its line break, which the next round
    // takes as white.
    qsizetype skipWhite(qsizetype at) const {
        while (at < _d.size()) {
            if (pdfWhite(_d[at])) {
                ++at;
            } else if (_d[at] == '%') {
                while (at < _d.size() && _d[at] != '\n' && _d[at] != '\r') ++at;
            } else {
                break;
            }
        }
        return at;
    }

    // Matches a whole word only at its end: "R" is found in "R>>" but not in "RG". What stands
    // before `at` is the caller's concern.
    bool keywordAt(qsizetype at, QByteArrayView word) const {
        return at + word.size() <= _d.size() && _d.sliced(at, word.size()) == word &&
               (at + word.size() == _d.size() || !pdfRegular(_d[at + word.size()]));
    }

    // Reads unsigned digits only. At most 18 are taken, which always fit a qint64; a 19th digit is
    // then a regular character right after the number, so the result is empty rather than cut
    // short. "12.5" is refused the same way, and `after` is set only on success.
    std::optional<qint64> integerAt(qsizetype at, qsizetype* after) const {
        qsizetype i = at;
        qint64 v = 0;
        while (i < _d.size() && pdfDigit(_d[i]) && i - at < 18) v = v * 10 + (_d[i++] - '0');
        if (i == at || (i < _d.size() && pdfRegular(_d[i]))) return std::nullopt;
        if (after) *after = i;
        return v;
    }

    // Recursive descent over one value, with `depth` counting the containers around it. A broken
    // inner value makes the container around it fail too, so a caller gets a whole dictionary or
    // none.
    PdfValue value(qsizetype at, int depth = 0) const {
        PdfValue v;
        at = skipWhite(at);
        v.begin = at;
        v.end = at;
        // Here `end` stays at the value's own start. A container that reads again from that place
        // sees no progress and gives up instead of looping.
        if (at >= _d.size() || depth > kPdfValueDepth) return v;
        const char c = _d[at];
        if (c == '/') {
            qsizetype i = at + 1;
            while (i < _d.size() && pdfRegular(_d[i])) ++i;
            v.type = PdfValue::Type::name;
            v.text = decodeName(_d.sliced(at + 1, i - at - 1));
            v.end = i;
        } else if (c == '(') {
            // Only the extent of a string is kept, not its content; it is parsed so that brackets
            // and slashes inside it are not taken for syntax.
            v.type = PdfValue::Type::string;
            int open = 0;
            qsizetype i = at;
            const qsizetype stop = std::min(_d.size(), at + kPdfStringSpan);
            for (; i < stop; ++i) {
                // An escaped character is jumped over, so "\)" closes nothing. Unescaped
                // parentheses nest: "(a(b)c)" counts 1, 2, 1, 0 and ends at the last one.
                if (_d[i] == '\\') {
                    ++i;
                } else if (_d[i] == '(') {
                    ++open;
                } else if (_d[i] == ')' && --open == 0) {
                    ++i;
                    break;
                }
            }
            if (open > 0) return PdfValue{};
            v.end = i;
        } else if (c == '<' && at + 1 < _d.size() && _d[at + 1] == '<') {
            v.type = PdfValue::Type::dict;
            qsizetype i = skipWhite(at + 2);
            while (i < _d.size() && !(_d[i] == '>' && i + 1 < _d.size() && _d[i + 1] == '>')) {
                const PdfValue key = value(i, depth + 1);
                if (key.end <= i) return PdfValue{};
                // Something other than a name in a key's place is dropped and reading goes on: "<<
                // 5 /Width 7 >>" still gives Width 7.
                if (key.type != PdfValue::Type::name) {
                    i = skipWhite(key.end);
                    continue;
                }
                PdfValue item = value(key.end, depth + 1);
                if (item.end <= key.end) return PdfValue{};
                i = skipWhite(item.end);
                // Key and value are added together, and only once the value has parsed, which
                // keeps the two lists the same length for `get`.
                v.keys.append(key.text);
                v.items.append(std::move(item));
            }
            if (i >= _d.size()) return PdfValue{};
            v.end = i + 2;
        } else if (c == '<') {
            const qsizetype close = _d.sliced(at, std::min(_d.size() - at, kPdfStringSpan)).indexOf('>');
            if (close < 0) return PdfValue{};
            v.type = PdfValue::Type::string;
            v.end = at + close + 1;
        } else if (c == '[') {
            v.type = PdfValue::Type::array;
            qsizetype i = skipWhite(at + 1);
            while (i < _d.size() && _d[i] != ']') {
                PdfValue item = value(i, depth + 1);
                if (item.end <= i) return PdfValue{};
                i = skipWhite(item.end);
                v.items.append(std::move(item));
            }
            if (i >= _d.size()) return PdfValue{};
            v.end = i + 1;
        } else if (pdfDigit(c) || c == '-' || c == '+' || c == '.') {
            qsizetype i = at + 1;
            while (i < _d.size() && (pdfDigit(_d[i]) || _d[i] == '.')) ++i;
            v.type = PdfValue::Type::number;
            // Text that is no number, such as a lone "-", converts to 0.
            v.number = QByteArray(_d.sliced(at, i - at).data(), i - at).toDouble();
            v.end = i;
            // "12 0 R" is a reference.
            qsizetype g = skipWhite(i), afterGen = 0;
            // Looks ahead for a generation and an "R". In "[1 2 3]" the 2 passes as a generation
            // but 3 is no "R", so this stays the number 1, with `end` just after it, and the 2 is
            // read next as its own value.
            if (pdfDigit(c) && g > i) {
                if (const auto gen = integerAt(g, &afterGen)) {
                    const qsizetype r = skipWhite(afterGen);
                    if (r > afterGen && keywordAt(r, "R") && v.number <= INT_MAX && *gen <= INT_MAX) {
                        v.type = PdfValue::Type::ref;
                        v.refObject = int(v.number);
                        v.refGeneration = int(*gen);
                        v.end = r + 1;
                    }
                }
            }
        } else if (pdfRegular(c)) {
            qsizetype i = at;
            while (i < _d.size() && pdfRegular(_d[i])) ++i;
            v.type = PdfValue::Type::keyword;
            v.text = QByteArray(_d.sliced(at, i - at).data(), i - at);
            // The words that end an object end any value still open: a dictionary never runs on
            // into the next object.
            if (v.text == "obj" || v.text == "endobj" || v.text == "stream" || v.text == "endstream") return PdfValue{};
            v.end = i;
        } else {
            // A stray ">" or "]" or "}": read past it.
            v.end = at + 1;
        }
        return v;
    }

    // The exact source bytes of a value, so that a trailer entry can be copied into a new trailer
    // without being rebuilt.
    QByteArrayView raw(const PdfValue& v) const { return _d.sliced(v.begin, v.end - v.begin); }

  private:
    // Undoes the "#xx" escapes, so that a name written "#49mage" compares equal to "Image". A "#"
    // without two hex digits after it is kept as it is.
    static QByteArray decodeName(QByteArrayView n) {
        QByteArray out;
        out.reserve(n.size());
        for (qsizetype i = 0; i < n.size(); ++i) {
            if (n[i] == '#' && i + 2 < n.size() && std::isxdigit(uchar(n[i + 1])) && std::isxdigit(uchar(n[i + 2]))) {
                out.append(char(QByteArray(n.sliced(i + 1, 2).data(), 2).toInt(nullptr, 16)));
                i += 2;
            } else {
                out.append(n[i]);
            }
        }
        return out;
    }

    QByteArrayView _d;
};

struct PdfObjectAt {
    int object = 0;
    int generation = 0;
    qsizetype body = 0; // just after "obj"
};

// Every "N G obj" of the file, in file order.
QList<PdfObjectAt> pdfObjects(QByteArrayView d, const PdfReader& reader) {
    // Looks for each "obj" and reads backwards from it: in "12 0 obj" first the 0, then the 12.
    // Stream data is searched too, so a match inside it is listed like a real object.
    QList<PdfObjectAt> out;
    for (qsizetype at = d.indexOf("obj"); at >= 0; at = d.indexOf("obj", at + 3)) {
        // "endobj" fails on the character before, "object" on the one after.
        if (at == 0 || !pdfWhite(d[at - 1]) || (at + 3 < d.size() && pdfRegular(d[at + 3]))) continue;
        qsizetype i = at - 1;
        while (i >= 0 && pdfWhite(d[i])) --i;
        const qsizetype genEnd = i + 1;
        while (i >= 0 && pdfDigit(d[i])) --i;
        const qsizetype genStart = i + 1;
        if (genStart == genEnd) continue;
        const qsizetype space = i;
        while (i >= 0 && pdfWhite(d[i])) --i;
        if (i == space) continue;
        const qsizetype numEnd = i + 1;
        while (i >= 0 && pdfDigit(d[i])) --i;
        const qsizetype numStart = i + 1;
        // The number must start a token: "x12 0 obj" is refused.
        if (numStart == numEnd || (i >= 0 && pdfRegular(d[i]))) continue;
        const auto num = reader.integerAt(numStart, nullptr);
        const auto gen = reader.integerAt(genStart, nullptr);
        // The bound on the generation lets `scan` pack it into 16 bits of its key.
        if (!num || !gen || *num > INT_MAX || *gen > 65535) continue;
        out.append(PdfObjectAt{int(*num), int(*gen), at + 3});
    }
    return out;
}

// The number an object holds, for a length or a size given by reference.
std::optional<double> pdfNumber(const PdfValue* v, const PdfReader& reader, const QHash<int, qsizetype>& lastBody) {
    // Follows one reference, to the last definition of the object in the file. A reference to
    // another reference gives nothing.
    if (!v) return std::nullopt;
    if (v->type == PdfValue::Type::number) return v->number;
    if (v->type != PdfValue::Type::ref) return std::nullopt;
    const auto at = lastBody.constFind(v->refObject);
    if (at == lastBody.cend()) return std::nullopt;
    const PdfValue held = reader.value(*at);
    if (held.type != PdfValue::Type::number) return std::nullopt;
    return held.number;
}

// The names stay in the order in which the filters are undone, which the count of leading Deflate
// layers relies on.
QList<QByteArray> pdfFilters(const PdfValue& dict) {
    QList<QByteArray> out;
    const PdfValue* f = dict.get("Filter");
    if (!f) return out;
    if (f->type == PdfValue::Type::name) out.append(f->text);
    if (f->type == PdfValue::Type::array)
        for (const PdfValue& item : f->items)
            if (item.type == PdfValue::Type::name) out.append(item.text);
    return out;
}

// The caller must have checked that four bytes exist at `at`.
quint32 pdfBigEndian32(QByteArrayView d, qsizetype at) {
    return (quint32(uchar(d[at])) << 24) | (quint32(uchar(d[at + 1])) << 16) | (quint32(uchar(d[at + 2])) << 8) |
           quint32(uchar(d[at + 3]));
}

// The pixels a wavelet codestream declares in its size marker, which the decoder makes whatever
// the dictionary says.
double jpxPixels(QByteArrayView data) {
    // The codestream may sit behind file headers, so its start is searched for. From there the
    // width is at 8, the height at 12 and the image offsets at 16 and 20, hence the 24 bytes
    // needed.
    const qsizetype siz = data.first(std::min<qsizetype>(data.size(), 64 * 1024)).indexOf("\xFF\x4F\xFF\x51");
    if (siz < 0 || siz + 24 > data.size()) return 0;
    // The offset is taken off the extent: 1000 with an offset of 200 is 800 pixels wide. In
    // doubles an offset beyond the extent turns negative and counts as 0, where unsigned numbers
    // would wrap.
    const double w = double(pdfBigEndian32(data, siz + 8)) - double(pdfBigEndian32(data, siz + 16));
    const double h = double(pdfBigEndian32(data, siz + 12)) - double(pdfBigEndian32(data, siz + 20));
    return w > 0 && h > 0 ? w * h : 0;
}

// The largest page or region a JBIG2 stream's segment headers declare: the decoder makes a bitmap
// of each.
double jbig2Pixels(QByteArrayView data) {
    double most = 0;
    qsizetype at = 0;
    // Eleven bytes are the shortest segment header: number 4, flags 1, references 1, page 1,
    // length 4. The cap on segments bounds the walk.
    for (int segment = 0; segment < 256 && at + 11 <= data.size(); ++segment) {
        const quint32 number = pdfBigEndian32(data, at);
        const uchar flags = uchar(data[at + 4]);
        const int type = flags & 0x3F;
        qsizetype i = at + 5;
        int referred = uchar(data[i]) >> 5;
        // A count of 7 marks the long form: four bytes with the count in the low 29 bits, then one
        // bit per referred segment plus one, in whole bytes. Eight references take 4 + 16 / 8 = 6
        // bytes.
        if (referred == 7) {
            if (i + 4 > data.size()) break;
            referred = int(pdfBigEndian32(data, i) & 0x1FFFFFFF);
            i += 4 + (referred + 8) / 8;
        } else {
            i += 1;
        }
        // The width of each reference depends on this segment's own number: segment 300 with three
        // references spends 6 bytes on them. The page number after them takes 1 or 4 bytes.
        const int refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        i += qsizetype(referred) * refSize + ((flags & 0x40) ? 4 : 1);
        if (i + 4 > data.size()) break;
        const quint32 length = pdfBigEndian32(data, i);
        i += 4;
        // A page's information and every region segment start with a width and a height.
        const bool region = type == 6 || type == 7 || type == 22 || type == 23 || type == 36 || type == 38 ||
                            type == 39 || type == 40 || type == 42 || type == 43;
        if ((type == 48 || region) && i + 8 <= data.size()) {
            const quint32 h = pdfBigEndian32(data, i + 4);
            // A height of all ones means the page's height is not known yet, so it is not
            // multiplied.
            if (h != 0xFFFFFFFF) most = std::max(most, double(pdfBigEndian32(data, i)) * double(h));
        }
        if (length == 0xFFFFFFFF || type == 51) break; // a length left open, or the end of the file
        at = i + qsizetype(length);
    }
    return most;
}

// The bytes `layers` Deflate layers in a row inflate to, counted up to `limit`.
qint64 inflatedSize(QByteArrayView data, int layers, qint64 limit) {
    // Counts without keeping the data. A result above `limit` only says that the limit was passed,
    // since counting stops there; damaged data gives the count reached so far.
    std::vector<z_stream> zs(static_cast<size_t>(layers));
    for (z_stream& z : zs) {
        std::memset(&z, 0, sizeof z);
        if (inflateInit(&z) != Z_OK) return 0;
    }
    // One fixed buffer per layer, overwritten on each round, so memory stays at 256 KB a layer
    // however much comes out.
    std::vector<std::vector<unsigned char>> out(static_cast<size_t>(layers), std::vector<unsigned char>(256 * 1024));
    qint64 made = 0;
    // Each layer's output feeds the next; the last one's is only counted.
    const auto push = [&](auto&& self, int layer, const unsigned char* in, size_t size) -> bool {
        z_stream& z = zs[size_t(layer)];
        z.next_in = const_cast<unsigned char*>(in);
        z.avail_in = uInt(size);
        do {
            z.next_out = out[size_t(layer)].data();
            z.avail_out = uInt(out[size_t(layer)].size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            const size_t got = out[size_t(layer)].size() - z.avail_out;
            if (layer + 1 == layers) {
                made += qint64(got);
                // False passes up through the calling layers and ends the outer loop as well.
                if (made > limit) return false;
            } else if (got > 0 && !self(self, layer + 1, out[size_t(layer)].data(), got)) {
                return false;
            }
            if (rc == Z_BUF_ERROR) break; // all input taken
            if (rc != Z_OK) return false; // the end, or damaged data: the engine stops there too
        } while (z.avail_in > 0 || z.avail_out == 0);
        return true;
    };
    // The data goes in by pieces of 1 MB, whose size fits zlib's 32-bit count; each layer's state
    // carries over from piece to piece.
    for (qsizetype at = 0; at < data.size(); at += 1024 * 1024) {
        const qsizetype n = std::min<qsizetype>(1024 * 1024, data.size() - at);
        if (!push(push, 0, reinterpret_cast<const unsigned char*>(data.data() + at), size_t(n))) break;
    }
    for (z_stream& z : zs) inflateEnd(&z);
    return made;
}

// Entries are kept as source text, empty when absent. `prev` is the offset of the file's current
// cross-reference section, or -1 without a usable one.
struct PdfTrailer {
    QByteArray root, info, encrypt, id;
    qint64 size = 0;
    qsizetype prev = -1;
};

// An entry already filled is not overwritten, so the caller must offer the newest trailer first.
// `Size` instead takes the largest seen. A value that is no dictionary changes nothing.
void pdfTakeTrailer(const PdfValue& dict, const PdfReader& reader, PdfTrailer& t) {
    const auto copy = [&](const char* key, QByteArray& into) {
        if (const PdfValue* v = dict.get(key); v && into.isEmpty()) into = reader.raw(*v).toByteArray();
    };
    copy("Root", t.root);
    copy("Info", t.info);
    copy("Encrypt", t.encrypt);
    copy("ID", t.id);
    if (const PdfValue* s = dict.get("Size"); s && s->type == PdfValue::Type::number && s->number > 0 && s->number < 1e9)
        t.size = std::max(t.size, qint64(s->number));
}

// The newest trailer: the one at the last "startxref", else the last in the file.
PdfTrailer pdfTrailer(QByteArrayView d, const PdfReader& reader, const QList<PdfObjectAt>& objects) {
    PdfTrailer t;
    const qsizetype sx = d.lastIndexOf("startxref");
    if (sx >= 0) {
        qsizetype after = 0;
        // The offset has to lie before the keyword itself; otherwise `prev` stays -1 and the later
        // trailer gets no /Prev.
        if (const auto prev = reader.integerAt(reader.skipWhite(sx + 9), &after); prev && *prev > 0 && *prev < sx)
            t.prev = qsizetype(*prev);
    }
    if (t.prev > 0) {
        // Either a plain table starts here, with its trailer after it, or an object does. For the
        // object, the body must begin within 32 bytes: "12 0 obj" at 1000 has its body at 1008.
        const qsizetype at = reader.skipWhite(t.prev);
        if (reader.keywordAt(at, "xref")) {
            const qsizetype tr = d.sliced(at).indexOf("trailer");
            if (tr >= 0) pdfTakeTrailer(reader.value(at + tr + 7), reader, t);
        } else {
            // An xref stream: its dictionary holds the trailer's entries.
            for (const PdfObjectAt& o : objects)
                if (o.body > at && o.body < at + 32) pdfTakeTrailer(reader.value(o.body), reader, t);
        }
    }
    // An empty root means the offset led nowhere useful, so the last trailer in the file is tried.
    if (t.root.isEmpty()) {
        const qsizetype tr = d.lastIndexOf("trailer");
        if (tr >= 0) pdfTakeTrailer(reader.value(tr + 7), reader, t);
    }
    if (t.root.isEmpty()) {
        // No trailer to go by: the last catalog of the file.
        for (qsizetype i = objects.size() - 1; i >= 0 && t.root.isEmpty(); --i) {
            // Goes backwards, so the catalog defined last is found first, and its reference is
            // built from the object's numbers.
            const PdfValue v = reader.value(objects[i].body);
            if (const PdfValue* type = v.get("Type"); type && type->text == "Catalog")
                t.root = QByteArray::number(objects[i].object) + ' ' + QByteArray::number(objects[i].generation) + " R";
        }
    }
    return t;
}

} // namespace

// Walks the objects in file order and reports each heavy stream. Older definitions of an object
// are judged as well as its newest one.
QList<PdfDecodeGuard::Heavy> PdfDecodeGuard::scan(QByteArrayView d) {
    QList<Heavy> out;
    const PdfReader reader(d);
    const QList<PdfObjectAt> objects = pdfObjects(d, reader);
    QHash<int, qsizetype> lastBody;
    // A later definition overwrites an earlier one, as in a PDF with updates: a length object
    // written as 50 and later as 80 resolves to 80.
    for (const PdfObjectAt& o : objects) lastBody.insert(o.object, o.body);
    QSet<quint64> found;
    for (const PdfObjectAt& o : objects) {
        const PdfValue dict = reader.value(o.body);
        if (dict.type != PdfValue::Type::dict) continue;
        qsizetype at = reader.skipWhite(dict.end);
        if (!reader.keywordAt(at, "stream")) continue;
        at += 6;
        // At most one line break is skipped, as further ones already belong to the data.
        if (at < d.size() && d[at] == '\r') ++at;
        if (at < d.size() && d[at] == '\n') ++at;
        // The data runs for its length where that lies in the file, else to "endstream".
        qsizetype end = -1;
        if (const auto length = pdfNumber(dict.get("Length"), reader, lastBody);
            length && *length >= 0 && *length <= double(d.size() - at))
            end = at + qsizetype(*length);
        if (end < 0) {
            // Without an "endstream" the data is taken to run to the end of the file.
            const qsizetype es = d.sliced(at).indexOf("endstream");
            end = es < 0 ? d.size() : at + es;
        }
        const QByteArrayView data = d.sliced(at, end - at);
        const QList<QByteArray> filters = pdfFilters(dict);
        // `decodedBytes` at 0 means not heavy; such an entry is dropped below.
        Heavy h{o.object, o.generation, Kind::image, 0};
        const PdfValue* subtype = dict.get("Subtype");
        if (subtype && subtype->type == PdfValue::Type::name && subtype->text == "Image") {
            const std::optional<double> w = pdfNumber(dict.get("Width"), reader, lastBody);
            const std::optional<double> ht = pdfNumber(dict.get("Height"), reader, lastBody);
            // Missing or non-positive sizes count as 0, but a size read from the image data itself
            // can still raise this.
            double pixels = w && ht && *w > 0 && *ht > 0 ? *w * *ht : 0;
            const bool jpx = filters.contains("JPXDecode");
            const bool jbig2 = filters.contains("JBIG2Decode");
            if (jpx) pixels = std::max(pixels, jpxPixels(data));
            if (jbig2) pixels = std::max(pixels, jbig2Pixels(data));
            // Four bytes are reckoned for each pixel whatever the colour format: 1000 by 1000 is
            // 4,000,000. The sum stays a double because declared sizes can exceed a qint64; it is
            // capped before the conversion.
            const double bytes = pixels * 4;
            if (bytes > double(jpx || jbig2 ? kMaxSlowImageBytes : kMaxImageBytes))
                h.decodedBytes = bytes >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(bytes);
        } else {
            // Only a leading run of Deflate layers is followed: what comes after them is bounded
            // by what they give.
            int layers = 0;
            // "[/FlateDecode /DCTDecode]" gives one layer, and a list that starts with another
            // filter gives none.
            while (layers < filters.size() && layers < 4 && (filters[layers] == "FlateDecode" || filters[layers] == "Fl"))
                ++layers;
            // A cheap test before the costly one: 1000 bytes can give at most 1,100,000 through
            // one layer and 1.21 billion through two. Only streams that could pass the limit are
            // inflated.
            if (layers > 0 && double(data.size()) * std::pow(double(kDeflateMaxRatio), layers) > double(kMaxStreamBytes)) {
                const qint64 made = inflatedSize(data, layers, kMaxStreamBytes);
                if (made > kMaxStreamBytes) {
                    h.kind = Kind::stream;
                    // For a stream this is where counting stopped, a lower bound and not the full
                    // size.
                    h.decodedBytes = made;
                }
            }
        }
        if (h.decodedBytes == 0) continue;
        // Object and generation in one number: object 3, generation 1 is 3 * 65536 + 1 = 196609.
        // Repeated definitions of the same pair give one entry, from the first heavy one.
        const quint64 key = (quint64(quint32(o.object)) << 16) | quint64(o.generation);
        if (found.contains(key)) continue;
        found.insert(key);
        out.append(h);
    }
    return out;
}

// Works as an incremental update: the old bytes stay unchanged in front, so the offsets in the old
// tables still hold, and the newer definitions at the end take precedence.
QByteArray PdfDecodeGuard::withReplaced(QByteArrayView pdf, const QList<Heavy>& heavy) {
    if (heavy.isEmpty()) return pdf.toByteArray();
    const PdfReader reader(pdf);
    const QList<PdfObjectAt> objects = pdfObjects(pdf, reader);
    const PdfTrailer trailer = pdfTrailer(pdf, reader, objects);
    QByteArray out = pdf.toByteArray();
    // A new trailer must name the catalog; with none found, the copy goes back unchanged.
    if (trailer.root.isEmpty()) return out;
    QList<Heavy> sorted = heavy;
    // `std::unique` drops only neighbours, so the sort has to come first. It leaves one entry per
    // object number, as the new table needs.
    std::sort(sorted.begin(), sorted.end(), [](const Heavy& a, const Heavy& b) { return a.object < b.object; });
    sorted.erase(std::unique(sorted.begin(), sorted.end(), [](const Heavy& a, const Heavy& b) { return a.object == b.object; }),
                 sorted.end());
    // The old file may end without a line break, and the first new object must not run into its
    // last word.
    out.append("\n");
    qint64 size = trailer.size;
    // /Size has to be one more than the highest object number: with 41 as the highest it is 42.
    // The old trailer's value can be too low or absent, so the objects are counted in.
    for (const PdfObjectAt& o : objects) size = std::max(size, qint64(o.object) + 1);
    QByteArray xref = "xref\n";
    for (const Heavy& h : sorted) {
        // Taken before the object is written, so the table entry points at its number.
        const qsizetype offset = out.size();
        out += QByteArray::number(h.object) + ' ' + QByteArray::number(h.generation) + " obj\n";
        // An image stays an image, one grey pixel, so pages that draw it still find the kind of
        // object they expect. Other streams become empty. Neither names a filter, so nothing is
        // left to decode.
        if (h.kind == Kind::image)
            out += "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                   "/Length 1 >>\nstream\n\xBF\nendstream\nendobj\n";
        else
            out += "<< /Length 0 >>\nstream\n\nendstream\nendobj\n";
        // Each object gets a subsection of its own, as the numbers need not be consecutive. An
        // entry must be exactly 20 bytes, hence the zero padding and the two-byte line end: object
        // 7 at 1234 gives "7 1" and "0000001234 00000 n".
        xref += QByteArray::number(h.object) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + ' ' +
                QByteArray::number(h.generation).rightJustified(5, '0') + " n\r\n";
        size = std::max(size, qint64(h.object) + 1);
    }
    // Noted before the table is appended, because "startxref" must give the offset of the word
    // "xref".
    const qsizetype xrefAt = out.size();
    out += xref + "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + trailer.root;
    if (!trailer.info.isEmpty()) out += " /Info " + trailer.info;
    // The remaining objects are still encrypted as before, so the new trailer must carry /Encrypt,
    // and /ID too, which can be part of the key.
    if (!trailer.encrypt.isEmpty()) out += " /Encrypt " + trailer.encrypt;
    if (!trailer.id.isEmpty()) out += " /ID " + trailer.id;
    // Links to the old table, through which the objects not replaced are still found.
    if (trailer.prev > 0) out += " /Prev " + QByteArray::number(trailer.prev);
    out += " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

} // namespace zelvora
