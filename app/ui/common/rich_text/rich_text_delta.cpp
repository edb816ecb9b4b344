/*
 * Turns a list of JSON insert operations into a styled text document and back, and edits the
 * formatting of such a document. The JSON attributes are stored as text in properties of the
 * character and block formats, and the visible look is computed from them. Writing back reads
 * those properties, not fonts or colours, so a change has to update the JSON and rebuild the look
 * together. Line attributes travel on the line break that ends the line, so loading styles a line
 * after its runs are in. Images are single placeholder characters, drawn by an object handler that
 * asks the document for pixels, width and selection.
 */
#include "ui/common/rich_text/rich_text_delta.h"

#include "services/settings/l10n_service.h"
#include "util/json_text.h"

#include <QColor>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QUrl>

namespace zelvora {

using Json = RichTextDelta::Json;

namespace {

// Gives an empty string for no attributes, which equals what a format without the property
// returns, so plain runs compare equal however they were made.
QString dumpDeltaAttrs(const Json& attrs) {
    return attrs.is_object() && !attrs.empty() ? JsonText::dump(attrs) : QString();
}

// Text that holds something other than an object gives an empty object, so callers can look up,
// set and erase keys without checking first.
Json parseDeltaAttrs(const QString& text) {
    if (text.isEmpty()) return Json::object();
    Json value = JsonText::parse(text);
    return value.is_object() ? value : Json::object();
}

// Attribute texts repeat across runs; each is parsed once per pass.
struct DeltaAttrsCache {
    QHash<QString, Json> parsed;
    const Json& get(const QString& text) {
        auto it = parsed.find(text);
        // The reference handed out points into the hash, so it must be used before the next call,
        // which may insert and move the entries.
        if (it == parsed.end()) it = parsed.insert(text, parseDeltaAttrs(text));
        return *it;
    }
};

// True for boolean true, a number other than zero or a non-empty string. The string "false"
// therefore counts as set.
bool attrTruthy(const Json& attrs, const char* key) {
    const Json* v = JsonText::member(attrs, key);
    return v && ((v->is_boolean() && v->get<bool>()) || (v->is_number() && v->get<double>() != 0) ||
                 (v->is_string() && !v->get<std::string>().empty()));
}

QString attrText(const Json& attrs, const char* key) {
    const Json* v = JsonText::member(attrs, key);
    return v && v->is_string() ? JsonText::qstr(v->get<std::string>()) : QString();
}

// Takes a number or a string holding just a number: "18" gives 18, while "18px" does not convert
// and gives 0, the same as a missing key.
double attrNumber(const Json& attrs, const char* key) {
    const Json* v = JsonText::member(attrs, key);
    if (!v) return 0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return JsonText::qstr(v->get<std::string>()).toDouble();
    return 0;
}

// A line's indent, 0 to 8. The number is bounded before it becomes an int: a file may hold any.
int deltaIndent(const Json& line) {
    const double indent = attrNumber(line, "indent");
    // Written as a negation so that a NaN, which a string such as "nan" can produce, also ends as
    // 0. Otherwise 2.7 gives 2 and 1e300 gives 8.
    if (!(indent > 0)) return 0;
    return indent >= 8 ? 8 : int(indent);
}

int deltaHeaderLevel(const Json& line) {
    const double level = attrNumber(line, "header");
    // The result stays within 0 to 6, which deltaRunLook relies on to index its size table. 6.9
    // gives 6; 7, a negative number or NaN gives 0, meaning no heading.
    return level >= 1 && level < 7 ? int(level) : 0;
}

// The look of a run: its own attributes over what its line gives every run (headings, code).
QTextCharFormat deltaRunLook(const Json& inl, const Json& line) {
    // The order of the steps decides who wins: the line's look goes in first, then the run's own
    // attributes, and a later setter replaces an earlier one.
    QTextCharFormat f;
    if (const int level = deltaHeaderLevel(line)) {
        // Indexed by heading level, so level 1 is 26 points and level 6 is 15. Entry 0 only fills
        // the place, as level 0 does not get here.
        static const double sizes[] = {0, 26, 22, 19, 17, 16, 15};
        f.setFontPointSize(sizes[level]);
        f.setFontWeight(QFont::Bold);
    }
    if (attrTruthy(line, "code-block")) f.setFontFamilies({QStringLiteral("monospace")});
    if (attrTruthy(inl, "bold")) f.setFontWeight(QFont::Bold);
    if (attrTruthy(inl, "italic")) f.setFontItalic(true);
    if (attrTruthy(inl, "underline")) f.setFontUnderline(true);
    if (attrTruthy(inl, "strike")) f.setFontStrikeOut(true);
    if (attrTruthy(inl, "small")) f.setProperty(QTextFormat::FontSizeAdjustment, -1);
    if (attrTruthy(inl, "code")) {
        f.setFontFamilies({QStringLiteral("monospace")});
        f.setBackground(QColor(0xEE, 0xEE, 0xEE));
    }
    const QString script = attrText(inl, "script");
    if (script == QLatin1String("sub")) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (script == QLatin1String("super")) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    // A missing or unreadable colour makes an invalid QColor and leaves what was set before, such
    // as the grey background of inline code.
    if (const QColor c(attrText(inl, "color")); c.isValid()) f.setForeground(c);
    if (const QColor c(attrText(inl, "background")); c.isValid()) f.setBackground(c);
    if (const QString font = attrText(inl, "font"); !font.isEmpty()) f.setFontFamilies({font});
    // Sizes outside 4 to 400 are not applied to the look but stay in the stored attributes. A
    // valid one replaces the heading size.
    if (const double size = attrNumber(inl, "size"); size >= 4 && size <= 400) f.setFontPointSize(size);
    // Comes after the colour and underline steps, so a link is shown blue and underlined whatever
    // colour the run names.
    if (const QString link = attrText(inl, "link"); !link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(link);
        f.setForeground(QColor(0x15, 0x65, 0xC0));
        f.setFontUnderline(true);
    }
    // Stores the run's attributes whole, including keys that have no look here, so they come back
    // in toDelta. The line's share is left out, or heading styles would be saved as part of the
    // run.
    if (inl.is_object() && !inl.empty()) f.setProperty(RichTextDelta::kInlineAttrs, JsonText::dump(inl));
    return f;
}

QTextBlockFormat deltaBlockLook(const Json& line) {
    QTextBlockFormat f;
    const QString align = attrText(line, "align");
    if (align == QLatin1String("center")) f.setAlignment(Qt::AlignHCenter);
    else if (align == QLatin1String("right")) f.setAlignment(Qt::AlignRight);
    else if (align == QLatin1String("justify")) f.setAlignment(Qt::AlignJustify);
    const int indent = deltaIndent(line);
    const QString list = attrText(line, "list");
    // A list line gets its indent from the list format in applyDeltaLine; setting it here too
    // would shift the line twice.
    if (indent > 0 && list.isEmpty()) f.setIndent(indent);
    // The attribute is a factor and Qt wants a percentage: 1.5 becomes 150. Values outside 0.5 to
    // 5 keep the default height.
    if (const double lh = attrNumber(line, "line-height"); lh >= 0.5 && lh <= 5)
        f.setLineHeight(lh * 100, QTextBlockFormat::ProportionalHeight);
    if (attrTruthy(line, "blockquote")) {
        f.setLeftMargin(18);
        f.setForeground(QColor(0x55, 0x55, 0x55));
    }
    if (attrTruthy(line, "code-block")) f.setBackground(QColor(0xF3, 0xF3, 0xF3));
    if (const int level = deltaHeaderLevel(line)) f.setHeadingLevel(level);
    // The check box is a marker on the block itself; the list around it is an ordinary disc list.
    if (list == QLatin1String("checked")) f.setMarker(QTextBlockFormat::MarkerType::Checked);
    if (list == QLatin1String("unchecked")) f.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    if (line.is_object() && !line.empty()) f.setProperty(RichTextDelta::kLineAttrs, JsonText::dump(line));
    return f;
}

// Checked and unchecked lines share a group, so ticking one item does not split the list. 0 means
// the line is in no list.
int deltaListGroup(const QString& list) {
    if (list == QLatin1String("ordered")) return 1;
    if (list == QLatin1String("bullet")) return 2;
    if (list == QLatin1String("checked") || list == QLatin1String("unchecked")) return 3;
    return 0;
}

// Sets the block's format from its line attributes and puts it into the list it belongs to.
void applyDeltaLine(QTextBlock block, const Json& line) {
    QTextCursor c(block);
    QTextBlockFormat bf = deltaBlockLook(line);
    // Must come before setBlockFormat: leaving a list adds the list's indent to the block, and the
    // new format then overwrites that.
    if (QTextList* old = block.textList()) old->remove(block);
    c.setBlockFormat(bf);
    const int group = deltaListGroup(attrText(line, "list"));
    if (!group) return;
    const int indent = deltaIndent(line);
    const QTextBlock prev = block.previous();
    // Joins the list of the line directly above when kind and indent match, so ordered lines keep
    // counting. With a plain line between them, a new list starts at 1 again.
    if (prev.isValid() && prev.textList()) {
        const Json prevLine = RichTextDelta::lineAt(prev);
        // Compares the stored attributes, not the list styles, because bullet and check lists both
        // use the disc style and would look the same.
        if (deltaListGroup(attrText(prevLine, "list")) == group &&
            deltaIndent(prevLine) == indent) {
            prev.textList()->add(block);
            return;
        }
    }
    QTextListFormat lf;
    lf.setStyle(group == 1 ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    // List indents start at 1, so an indent of 0 becomes 1 and an indent of 2 becomes 3.
    lf.setIndent(indent + 1);
    c.createList(lf);
}

// Tells whether the line's attributes change the look of its characters. If not, load can leave
// the runs as they were inserted.
bool deltaLineStylesRuns(const Json& line) {
    return deltaHeaderLevel(line) || attrTruthy(line, "code-block");
}

// Accepts operations that insert a string, even an empty one, or a non-empty object. One that only
// retains or deletes has no "insert" and is refused. Attributes may be missing or null.
bool validDeltaOp(const Json& op) {
    if (!op.is_object()) return false;
    const auto insert = op.find("insert");
    if (insert == op.end()) return false;
    if (!insert->is_string() && !(insert->is_object() && !insert->empty())) return false;
    const auto attrs = op.find("attributes");
    return attrs == op.end() || attrs->is_object() || attrs->is_null();
}

QTextCharFormat deltaEmbedFormat(const Json& insert, const Json& inl) {
    // The line is passed as empty, so an embed takes no heading or code font from the line it
    // stands in.
    QTextCharFormat f = deltaRunLook(inl, Json::object());
    // The object type is what makes the layout call the registered handler for this character; the
    // property below holds the data to draw and to save.
    f.setObjectType(RichTextDelta::kEmbedObject);
    f.setProperty(RichTextDelta::kEmbed, JsonText::dump(insert));
    return f;
}

// The image data of an embed format; none for embeds that are no image.
std::optional<ImageEmbedData> deltaImageData(const QTextFormat& f) {
    const Json insert = JsonText::parse(f.stringProperty(RichTextDelta::kEmbed));
    const Json* image = JsonText::member(insert, "image");
    if (!image || !image->is_string()) return std::nullopt;
    return ImageEmbedData::parse(JsonText::qstr(image->get<std::string>()));
}

constexpr double kDeltaImagePad = 6;
// Side of a square selection handle. It is centred on the corner, so it reaches 8 beyond the image
// on each side.
constexpr double kDeltaHandle = 16;
const QColor kDeltaSelectColour(0x3B, 0x6F, 0xE0);

} // namespace

// Draws embeds: images from the document's loader at their shown width, placed by their
// alignment on the full line; anything else, or an image that cannot be shown, as a placeholder.
class DeltaEmbedHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
  public:
    // The document is the parent and so owns the handler, which keeps the raw pointer below valid
    // for the handler's life.
    explicit DeltaEmbedHandler(DeltaDocument* doc) : QObject(doc), _doc(doc) {}

    QSizeF intrinsicSize(QTextDocument*, int position, const QTextFormat& format) override {
        // Claims the full line width so that the image has its line to itself; box then does the
        // alignment inside it. A 400 by 300 image shown 200 wide is 150 high and takes 162 with
        // the padding.
        return QSizeF(_doc->availableWidth(), box(position, format).height() + 2 * kDeltaImagePad);
    }

    void drawObject(QPainter* p, const QRectF& rect, QTextDocument*, int position, const QTextFormat& format) override {
        // Uses the same box as the size calculation, so what is drawn fits the space the layout
        // kept. imageRect must add the same padding.
        const QRectF r = box(position, format).translated(rect.left(), rect.top() + kDeltaImagePad);
        const auto data = deltaImageData(format);
        const QImage img = data ? _doc->imageOf(data->path) : QImage();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (img.isNull()) {
            p->setPen(QColor(0xCC, 0xCC, 0xCC));
            p->setBrush(QColor(0xF4, 0xF4, 0xF4));
            p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p->setPen(QColor(0x88, 0x88, 0x88));
            const QString text = _doc->placeholderText ? _doc->placeholderText() : l10n().tE(QStringLiteral("(image)"));
            p->drawText(r, Qt::AlignCenter, QStringLiteral("\u26A0 ") + text);
        } else {
            QPainterPath clip;
            clip.addRoundedRect(r, 6, 6);
            p->setClipPath(clip);
            p->drawImage(r, img);
            // The rounded clip has to go before the handles are drawn, since they stick out past
            // the image and would be cut off.
            p->setClipping(false);
        }
        if (position == _doc->selectedEmbed()) {
            p->setPen(QPen(kDeltaSelectColour, 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
            p->setPen(QPen(Qt::white, 1.5));
            p->setBrush(kDeltaSelectColour);
            for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                p->drawRect(QRectF(c.x() - kDeltaHandle / 2, c.y() - kDeltaHandle / 2, kDeltaHandle, kDeltaHandle));
        }
        p->restore();
    }

    // The image's box inside its line, relative to the line's top-left corner, padding excluded.
    QRectF box(int position, const QTextFormat& format) const {
        const double a = _doc->availableWidth();
        const auto data = deltaImageData(format);
        // An embed that is no image gets a fixed box in the middle: with 480 available, x is 160.
        if (!data) return QRectF((a - 160) / 2, 0, 160, 48);
        const QImage img = _doc->imageOf(data->path);
        double w = DeltaDocument::shownWidth(*data, a);
        // While set, the live width stands in for the stored one on the selected embed, so a new
        // size shows without a change to the content.
        if (position == _doc->selectedEmbed() && _doc->liveWidth) w = *_doc->liveWidth;
        if (img.isNull()) w = std::min(w, 200.0);
        // The height follows the image's proportions. The max guards the division against a width
        // of 0.
        const double h = img.isNull() ? 48 : w * img.height() / std::max(1, img.width());
        // Centred unless the data says left or right. With 480 available and a width of 200, x is
        // 140 for centre and 280 for right.
        double x = (a - w) / 2;
        if (data->align == QLatin1String("left")) x = 0;
        if (data->align == QLatin1String("right")) x = a - w;
        return QRectF(x, 0, w, h);
    }

  private:
    DeltaDocument* _doc;
};

namespace {

} // namespace

// Reads two forms: a bare path, or a JSON object with path, width and alignment. Text that begins
// with a brace but is no object is taken as a path.
ImageEmbedData ImageEmbedData::parse(const QString& data) {
    ImageEmbedData out;
    if (!data.startsWith(QLatin1Char('{'))) {
        out.path = data;
        return out;
    }
    const Json obj = JsonText::parse(data);
    if (!obj.is_object()) {
        out.path = data;
        return out;
    }
    out.path = attrText(obj, "p");
    if (const Json* w = JsonText::member(obj, "w"); w && w->is_number()) {
        const double v = w->get<double>();
        // Clamped before rounding because a file may hold a number too large for an int. Without a
        // usable number the width stays unset and shownWidth picks one.
        if (std::isfinite(v)) out.width = int(std::lround(std::clamp(v, -1e6, 1e6)));
    }
    const QString a = attrText(obj, "a");
    // An unknown alignment is ignored and the default kept.
    if (a == QLatin1String("left") || a == QLatin1String("right") || a == QLatin1String("center")) out.align = a;
    return out;
}

// Writes the object form even for data read from a bare path. An unset width is left out, so it is
// still unset when read again.
QString ImageEmbedData::dump() const {
    Json obj = Json::object();
    obj["p"] = JsonText::str(path);
    if (width) obj["w"] = *width;
    obj["a"] = JsonText::str(align);
    return JsonText::dump(obj);
}

DeltaDocument::DeltaDocument(QObject* parent) : QTextDocument(parent) {
    setUndoRedoEnabled(true);
    // The handler must be registered before the first embed is laid out, or the layout has no size
    // for it.
    documentLayout()->registerHandler(RichTextDelta::kEmbedObject, new DeltaEmbedHandler(this));
}

void DeltaDocument::setImageLoader(ImageLoader loader) {
    _loader = std::move(loader);
    // Cached images came from the previous loader and may differ under the new one.
    _images.clear();
}

QImage DeltaDocument::imageOf(const QString& path) {
    if (path.isEmpty() || !_loader) return {};
    auto it = _images.find(path);
    // A failed load is cached as a null image too, so the loader is not called again for that path
    // at every repaint while the entry stays.
    if (it == _images.end()) it = _images.insert(path, _loader(path));
    return *it;
}

double DeltaDocument::availableWidth() const {
    // The text width is -1 until one is set, which makes this negative and leads to the fallback
    // of 480.
    const double a = textWidth() - 2 * documentMargin();
    return std::isfinite(a) && a > 0 ? a : 480;
}

// With 600 available, a stored 1000 gives 600 and a stored 50 gives 80; with no stored width and
// 900 available it is 480. Widths under 80 are handled apart, because std::clamp needs its lower
// bound not to exceed the upper.
double DeltaDocument::shownWidth(const ImageEmbedData& data, double a) {
    if (!std::isfinite(a) || a <= 0) a = 480;
    const double s = data.width ? double(*data.width) : std::min(a, 480.0);
    // A line narrower than the smallest image takes the image at the line's width.
    return a < 80 ? a : std::clamp(s, 80.0, a);
}

void DeltaDocument::setSelectedEmbed(int position) {
    if (_selected == position) return;
    const int old = _selected;
    _selected = position;
    // The live width belonged to the old selection and would otherwise resize the newly selected
    // image.
    liveWidth.reset();
    // Redraw the lines of both without touching the content or the undo history.
    for (int pos : {old, position})
        if (pos >= 0 && pos < characterCount()) markContentsDirty(pos, 1);
}

QRectF DeltaDocument::imageRect(int position) const {
    // The last character is the document's closing paragraph mark, so an embed lies before it and
    // position + 1 is still a valid cursor place.
    if (position < 0 || position >= characterCount() - 1) return {};
    const QTextBlock block = findBlock(position);
    // A cursor needs a non-const document, but this one only selects and reads.
    QTextCursor c(const_cast<DeltaDocument*>(this));
    c.setPosition(position);
    // With one character selected, charFormat gives the format of that character, not of the one
    // before it.
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (f.objectType() != RichTextDelta::kEmbedObject) return {};
    auto* layout = block.layout();
    if (!layout) return {};
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid()) return {};
    const QRectF blockRect = documentLayout()->blockBoundingRect(block);
    const double x = blockRect.left() + line.cursorToX(position - block.position());
    const double y = blockRect.top() + line.y();
    auto* handler = dynamic_cast<DeltaEmbedHandler*>(documentLayout()->handlerForObject(RichTextDelta::kEmbedObject));
    if (!handler) return {};
    // The box is relative to the line, so adding block, line and padding gives document
    // coordinates that match what drawObject paints.
    return handler->box(position, f).translated(x, y + kDeltaImagePad);
}

QString RichTextDelta::documentText(QString text) {
    // The document breaks lines at these too; they count as the line breaks they show as.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after the pair above is replaced; the other way round, "a\r\nb" would get two line
    // breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // The document keeps these for its frames and embeds: as text they would not come back.
    text.replace(QChar(0xFDD0), QChar::ReplacementCharacter);
    text.replace(QChar(0xFDD1), QChar::ReplacementCharacter);
    text.replace(QChar::ObjectReplacementCharacter, QChar::ReplacementCharacter);
    return text;
}

void RichTextDelta::loadOrText(DeltaDocument& doc, const QString& text, const std::optional<Json>& ops) {
    if (text.trimmed().isEmpty()) {
        doc.clear();
        return;
    }
    // A list that load refuses leaves the document empty and falls through to the plain text
    // below.
    if (ops && ops->is_array() && load(doc, *ops)) return;
    // Anything that is no delta opens as the text it is, in one edit from an empty document,
    // which the layout takes a step at a time.
    const bool undo = doc.isUndoRedoEnabled();
    // Turning undo off also drops the existing undo steps, so the user cannot step back into the
    // previous content.
    doc.setUndoRedoEnabled(false);
    QTextCursor c(&doc);
    c.beginEditBlock();
    doc.clear();
    c.insertText(documentText(text));
    c.endEditBlock();
    doc.setUndoRedoEnabled(undo);
}

bool RichTextDelta::load(DeltaDocument& doc, const Json& ops, QString* error) {
    auto fail = [&](const QString& why) {
        doc.clear();
        if (error) *error = why;
        return false;
    };
    if (!ops.is_array()) return fail(QStringLiteral("not a list"));
    // All operations are checked before the first is applied, so a bad one at the end cannot leave
    // half a document. A failure still clears the old content.
    for (const Json& op : ops)
        if (!validDeltaOp(op)) return fail(QStringLiteral("malformed operation"));

    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    // One edit from an empty document: the layout takes it as a new document and lays it out
    // a step at a time, not after every run and line.
    QTextCursor c(&doc);
    c.beginEditBlock();
    doc.clear();
    QHash<QString, QTextCharFormat> looks;
    DeltaAttrsCache cache;
    // A line break only notes that a new block is due; it is made when more content follows. So
    // "a\nb\n" gives two blocks, not an empty third, and matches what toDelta writes.
    bool pendingBlock = false;
    const Json none = Json::object();
    for (const Json& op : ops) {
        const auto a = op.find("attributes");
        const Json& attrs = a != op.end() && a->is_object() ? *a : none;
        const Json& insert = op["insert"];
        if (insert.is_object()) {
            // The empty formats keep the new line from taking over the heading, list or run look
            // of the line before.
            if (pendingBlock) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
            pendingBlock = false;
            c.insertText(QString(QChar::ObjectReplacementCharacter), deltaEmbedFormat(insert, attrs));
            continue;
        }
        const QString text = documentText(JsonText::qstr(insert.get<std::string>()));
        if (text.isEmpty()) continue;
        const QString key = dumpDeltaAttrs(attrs);
        auto look = looks.find(key);
        // Built without line attributes, which are not known yet: they come with the break that
        // ends the line.
        if (look == looks.end()) look = looks.insert(key, deltaRunLook(attrs, none));
        qsizetype from = 0;
        // After a final break, from equals the size; that last turn finds no text and no break,
        // and leaves the loop.
        while (from <= text.size()) {
            const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
            const qsizetype end = nl < 0 ? text.size() : nl;
            if (end > from) {
                if (pendingBlock) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
                pendingBlock = false;
                    c.insertText(text.mid(from, end - from), *look);
            }
            if (nl < 0) break;
            if (pendingBlock) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
            // The attributes of a line break are those of the line it ends.
            const Json& line = cache.get(key);
            if (!line.empty()) {
                applyDeltaLine(c.block(), line);
                // The runs of this line went in with their own look only. For a title followed by
                // a break with header 1, this gives them the 26 points and bold.
                if (deltaLineStylesRuns(line)) restyleBlock(c.block());
            }
            pendingBlock = true;
            from = nl + 1;
        }
    }
    c.endEditBlock();
    doc.setUndoRedoEnabled(undo);
    doc.setModified(false);
    return true;
}

// Neighbouring pieces with equal attribute text are merged, across lines too: two plain lines "a"
// and "b" become one insert of "a\nb\n".
Json RichTextDelta::toDelta(const QTextDocument& doc) {
    Json ops = Json::array();
    DeltaAttrsCache cache;
    QString runText;
    QString runAttrs;
    auto flush = [&] {
        if (runText.isEmpty()) return;
        Json op = Json::object();
        op["insert"] = JsonText::str(runText);
        if (!runAttrs.isEmpty()) op["attributes"] = cache.get(runAttrs);
        ops.push_back(std::move(op));
        runText.clear();
    };
    auto addText = [&](const QString& text, const QString& attrs) {
        if (attrs != runAttrs) {
            flush();
            runAttrs = attrs;
        }
        runText += text;
    };
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const QString attrs = f.stringProperty(kInlineAttrs);
            if (f.hasProperty(kEmbed)) {
                const Json insert = JsonText::parse(f.stringProperty(kEmbed));
                // Equal embeds side by side form one fragment, so one operation is written for
                // each character. The flush keeps earlier text ahead of the embed.
                for (int i = 0; i < frag.length(); ++i) {
                    flush();
                    Json op = Json::object();
                    op["insert"] = insert;
                    if (!attrs.isEmpty()) op["attributes"] = cache.get(attrs);
                    ops.push_back(std::move(op));
                }
                continue;
            }
            QString text = frag.text();
            // A placeholder character without embed data has nothing to save.
            text.remove(QChar::ObjectReplacementCharacter);
            addText(text, attrs);
        }
        // The last block writes its break as well, so the result ends with one, and an empty
        // document gives a single "\n".
        addText(QStringLiteral("\n"), b.blockFormat().stringProperty(kLineAttrs));
    }
    flush();
    return ops;
}

QString RichTextDelta::toText(const QTextDocument& doc) {
    return JsonText::dump(toDelta(doc));
}

void RichTextDelta::insertEmbed(QTextCursor& cursor, const Json& insert) {
    // Refuses what validDeltaOp would refuse, so an embed put in here can be loaded again. Text
    // selected in the cursor is replaced.
    if (!insert.is_object() || insert.empty()) return;
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), deltaEmbedFormat(insert, Json::object()));
}

// Gives JSON null when the position is out of range or holds no embed, so callers must test for
// that before reading keys.
Json RichTextDelta::embedAt(const QTextDocument& doc, int position) {
    if (position < 0 || position >= doc.characterCount() - 1) return nullptr;
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (!f.hasProperty(kEmbed) || c.selectedText() != QString(QChar::ObjectReplacementCharacter)) return nullptr;
    return JsonText::parse(f.stringProperty(kEmbed));
}

// Without a selection these are the attributes of the character before the cursor, or of the
// format set for typing.
Json RichTextDelta::inlineAt(const QTextCursor& cursor) {
    return parseDeltaAttrs(cursor.charFormat().stringProperty(kInlineAttrs));
}

Json RichTextDelta::lineAt(const QTextBlock& block) {
    return parseDeltaAttrs(block.blockFormat().stringProperty(kLineAttrs));
}

namespace {
// Calls `change` with the attributes of every run in the selection, cut at its ends.
void editDeltaRuns(QTextCursor& cursor, const std::function<void(Json&)>& change) {
    QTextDocument* doc = cursor.document();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    // With nothing selected, only the cursor's typing format changes. It lives in that cursor, so
    // the caller has to go on typing with the same one.
    if (from == to) {
        QTextCharFormat typing = cursor.charFormat();
        Json attrs = parseDeltaAttrs(typing.stringProperty(RichTextDelta::kInlineAttrs));
        change(attrs);
        cursor.setCharFormat(deltaRunLook(attrs, RichTextDelta::lineAt(cursor.block())));
        return;
    }
    // Pieces are collected first and applied afterwards, because setting a format splits and joins
    // fragments and would upset the loop over them. Positions stay right, as no text moves.
    struct Piece {
        int from, to;
        Json attrs;
        Json line;
    };
    std::vector<Piece> pieces;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        const Json line = RichTextDelta::lineAt(b);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Cuts the run to the selection: with 3 to 8 selected, a fragment from 0 to 5 gives
            // the piece 3 to 5.
            const int s = std::max(from, frag.position());
            const int e = std::min(to, frag.position() + frag.length());
            // Embeds are passed over, as the rebuilt run format has no object type or embed data
            // and would wipe them out.
            if (s >= e || frag.charFormat().hasProperty(RichTextDelta::kEmbed)) continue;
            Json attrs = parseDeltaAttrs(frag.charFormat().stringProperty(RichTextDelta::kInlineAttrs));
            change(attrs);
            pieces.push_back({s, e, std::move(attrs), line});
        }
    }
    QTextCursor c(doc);
    // Groups the pieces into one undo step.
    c.beginEditBlock();
    for (const Piece& p : pieces) {
        c.setPosition(p.from);
        c.setPosition(p.to, QTextCursor::KeepAnchor);
        c.setCharFormat(deltaRunLook(p.attrs, p.line));
    }
    c.endEditBlock();
}
} // namespace

void RichTextDelta::setInline(QTextCursor& cursor, const std::string& key, const Json& value) {
    editDeltaRuns(cursor, [&](Json& attrs) {
        // Switching off removes the key instead of storing false, so a run turned bold and back
        // equals one that never was, and the two can merge.
        if (value.is_null() || (value.is_boolean() && !value.get<bool>())) attrs.erase(key);
        else attrs[key] = value;
    });
}

void RichTextDelta::clearInline(QTextCursor& cursor) {
    // Drops links and colours as well, but the line's look is applied again, so a heading keeps
    // its size and weight.
    editDeltaRuns(cursor, [](Json& attrs) { attrs = Json::object(); });
}

// Works on whole lines, even when they are partly selected. A selection that ends at the very
// start of a line includes that line.
void RichTextDelta::setLine(QTextCursor& cursor, const std::string& key, const Json& value) {
    QTextDocument* doc = cursor.document();
    const QTextBlock first = doc->findBlock(cursor.selectionStart());
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    QTextCursor edit(doc);
    edit.beginEditBlock();
    // Goes from top to bottom because applyDeltaLine looks at the line above: it is already
    // changed by then, so the selected lines join one list.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        Json line = lineAt(b);
        if (value.is_null() || (value.is_boolean() && !value.get<bool>())) line.erase(key);
        else line[key] = value;
        applyDeltaLine(b, line);
        // Needed when a key is removed too, so that a former heading loses its large bold font. It
        // reads the attributes applyDeltaLine has just stored, so it must come second.
        restyleBlock(b);
        if (b == last) break;
    }
    edit.endEditBlock();
}

void RichTextDelta::restyleBlock(QTextBlock block) {
    const Json line = lineAt(block);
    QTextCursor c(block);
    // Gathered before any format is set, since that can change the fragments being walked.
    std::vector<std::pair<int, int>> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.charFormat().hasProperty(kEmbed)) runs.emplace_back(frag.position(), frag.length());
    }
    for (const auto& [pos, len] : runs) {
        c.setPosition(pos);
        c.setPosition(pos + len, QTextCursor::KeepAnchor);
        // Builds the format anew from the run's own attributes instead of merging, so nothing of
        // the line's earlier look stays behind.
        c.setCharFormat(deltaRunLook(parseDeltaAttrs(c.charFormat().stringProperty(kInlineAttrs)), line));
    }
}

} // namespace zelvora

#include "rich_text_delta.moc"
