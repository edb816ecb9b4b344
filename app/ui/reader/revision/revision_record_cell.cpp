/*
 * Shows the revision record of one paragraph: RevisionRecordCell lists the overlay's rows, each as
 * a folding RevRowHeader, an optional note and its items as clickable text in RevItemLines. A
 * change of the overlay, of the type filter shared by the cells or of a fold rebuilds the list.
 * Work is put off where it can be: rows far below the view wait behind a spacer, item lines have
 * guessed heights until painting or idle steps lay them out, and painted results are kept as
 * pictures. A click on a line goes through _linkAt to open(), which starts the talk, the judge
 * note or one of the hooks in srRatHooks().
 */
#include "ui/reader/revision/revision_record_cell.h"

#include "ui/common/banded_fill.h"
#include "ui/common/kept_scroll_bar.h"

#include "ui/reader/revision/rev_sel.h"

#include "services/analysis/rev_items.h"
#include "services/analysis/rev_judge_note_store.h"
#include "services/library/bilingual_text.h"
#include "ui/reader/revision/rev_judge_note.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QElapsedTimer>
#include <QTextLayout>
#include <QTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// The item's value as stored: texts as they are, other values in their text form.
QString recField(const json& item, const char* key) {
    return JsonText::field(item, key);
}

// Weight and size are set only when asked for. A part without them takes the layout's base font,
// and Line::append tests for these very properties to choose the size of an emoji.
QTextCharFormat recFormat(const QColor& colour, QFont::Weight weight = QFont::Normal, int px = 0) {
    QTextCharFormat f;
    f.setForeground(colour);
    if (weight != QFont::Normal) f.setFontWeight(weight);
    if (px > 0) f.setProperty(QTextFormat::FontPixelSize, px);
    return f;
}

// Width and height are in logical pixels; the pixmap itself is larger by the device pixel ratio.
struct EmojiPicture {
    QPixmap pixmap;
    qreal width = 0;
    qreal height = 0;
};

// The result refers into the cache, and a later insertion may move the entries, so use it before
// the next call.
const EmojiPicture& recEmoji(const QString& emoji, int px, qreal dpr) {
    static QHash<QString, EmojiPicture> cache;
    // The pixel ratio is part of the key, so the same emoji gets a sharp picture of its own on a
    // screen with another scale.
    const QString key = emoji + u'/' + QString::number(px) + u'/' + QString::number(dpr);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(px);
    const QFontMetricsF metrics(font);
    EmojiPicture picture;
    picture.width = metrics.horizontalAdvance(emoji);
    picture.height = metrics.height();
    // Rounded up to whole device pixels so that the edge is not cut: a width of 17.2 at ratio 1.5
    // is 25.8 and gives 26.
    QPixmap pixmap(QSize(int(std::ceil(picture.width * dpr)), int(std::ceil(picture.height * dpr))));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.drawText(QPointF(0, metrics.ascent()), emoji);
    painter.end();
    picture.pixmap = pixmap;
    return *cache.insert(key, picture);
}

// Width of the no-break space that stands in for an emoji. _exact takes it off the picture's width
// to find the letter spacing the placeholder still needs.
qreal recSpaceWidth(const QFont& base, int px, int weight) {
    static QHash<QString, qreal> cache;
    const QString key = base.family() + u'/' + QString::number(px) + u'/' + QString::number(weight);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QFont font = base;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return *cache.insert(key, QFontMetricsF(font).horizontalAdvance(QChar(0x00A0)));
}

// The height of one laid out line of mixed Hangul and Latin text: the Hangul comes from a fallback
// font taller than the font's own line spacing, and a guess from that spacing cuts off last lines.
int recLineHeight(const QFont& font) {
    static QHash<QString, int> heights;
    const QString key = font.key();
    if (const auto it = heights.constFind(key); it != heights.cend()) return *it;
    QTextLayout layout(QStringLiteral("\uAC00 A \u2192 \uB9D0"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the sample stays on one line, so the height of the first line covers all
    // its glyphs.
    line.setLineWidth(10000);
    layout.endLayout();
    const int height = qMax(QFontMetrics(font).lineSpacing(), int(std::ceil(line.height())));
    heights.insert(key, height);
    return height;
}

// Pixels between two item lines; _layout takes the one after the last line off again.
constexpr int kLineGap = 4;
constexpr int kLinePx = 13;
const QColor kLineInk(0x12, 0x33, 0x3E);

} // namespace

// One item and what is derived from it, in stages: the constructor of RevItemLines sets item and
// k, recBuildLine fills text, formats, links and emojis, and _exact makes the layout and the true
// height. Positions in formats, links and emojis all count in `text`, where an emoji is one
// character.
struct RevItemLines::Line {
    // A clickable stretch of the text. The href is a short key that open() understands, not a web
    // address.
    struct Link {
        QString href;
        int start = 0;
        int length = 0;
        QString tip;
    };
    json item;
    // Place of the item in the row's full list, which the talk and the judge note are given; -1 if
    // it is not found there.
    int k = -1;
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QList<Link> links;
    std::unique_ptr<QTextLayout> layout;
    int top = 0;
    int height = 0;
    // The width the line was laid out for, and the width its height was guessed for.
    int exactWidth = -1;
    int guessWidth = -1;
    // Text and formats are made when the line is first laid out or asked for.
    bool built = false;

    // A colour emoji in the text, drawn from a cached picture over a spaced placeholder: shaping
    // it decodes its bitmap every time a line is laid out.
    struct Emoji {
        int pos = 0;
        QString text;
        int px = kLinePx;
        int weight = QFont::Normal;
    };
    QList<Emoji> emojis;

    // Appends a part and, if a format is given, a range for it. A part without a format gets no
    // range and is drawn in the painter's pen, and an empty part adds none, as a range of length 0
    // would mark nothing.
    void add(const QString& part, const std::optional<QTextCharFormat>& format = std::nullopt) {
        const int start = int(append(part, format));
        if (format && text.size() > start) formats.append({start, int(text.size()) - start, *format});
    }
    void link(const QString& href, const QString& part, const QTextCharFormat& format, const QString& hint) {
        // Taken before the part is added: if the text holds 5 characters and the part brings 4,
        // the link covers 5 to 8.
        const int start = int(text.size());
        add(part, format);
        links.append({href, start, int(text.size()) - start, hint});
    }
    // The text as shown, emoji included.
    QString shown() const {
        QString out = text;
        // Goes from the back, because each placeholder of one unit is replaced by two; starting at
        // the front would shift the positions of the emojis still to come.
        for (auto it = emojis.crbegin(); it != emojis.crend(); ++it)
            out.replace(it->pos, 1, it->text);
        return out;
    }

  private:
    // Copies the part and swaps each surrogate pair from U+1F000 up for one no-break space, noting
    // it in `emojis`. U+1F4AC takes two units in the part and one in the text; signs below that
    // bound, such as the pencil U+270E, stay ordinary text. Returns where the part begins.
    qsizetype append(const QString& part, const std::optional<QTextCharFormat>& format) {
        const qsizetype start = text.size();
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i].isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate() &&
                QChar::surrogateToUcs4(part[i], part[i + 1]) >= 0x1F000) {
                Emoji e;
                // The position is read before the placeholder is appended, so it is the
                // placeholder's own index.
                e.pos = int(text.size());
                e.text = part.mid(i, 2);
                // The emoji follows the size and weight of the part it stands in, so that its
                // picture and the width of its placeholder match the text around it.
                if (format) {
                    if (format->hasProperty(QTextFormat::FontPixelSize)) e.px = format->intProperty(QTextFormat::FontPixelSize);
                    if (format->hasProperty(QTextFormat::FontWeight)) e.weight = format->fontWeight();
                }
                emojis.append(e);
                text += QChar(0x00A0);
                // Skips the second half of the pair, which would otherwise be appended as a broken
                // character.
                ++i;
                continue;
            }
            text += part[i];
        }
        return start;
    }
};

namespace {

// Badge, wording, reason and the marks that lead on, as one line of plain text and its formats:
// stored texts are never read as markup.
void recBuildLine(RevItemLines::Line& line) {
    const RevResearchHooks& hooks = srRatHooks();
    const json& item = line.item;
    const int type = revItemType(item);
    // Label and colour in one look-up: each reads the rules pack.
    const RevType kind = _type(type);
    const QColor colour = kind.color;
    QTextCharFormat badge = recFormat(colour, QFont::ExtraBold, 12);
    QColor tint = colour;
    tint.setAlphaF(0.12f);
    badge.setBackground(tint);
    // The no-break spaces pad the tinted background on both sides of the label and are not word
    // breaks, unlike ordinary spaces.
    line.link(QStringLiteral("talk"), u'\u00A0' + kind.label + QStringLiteral(" \U0001F4AC\u00A0"), badge,
              koOrE("눌러서 이 근거로 분석 엔진과 토론", "Tap to discuss this item with the analysis engine"));
    const QString en = recField(item, "en").trimmed();
    // The link is made only if the hook is there, because open() does nothing for this key without
    // it.
    if ((type == 3 || type == 4) && !en.isEmpty() && hooks.ratTap) {
        line.add(QStringLiteral(" "));
        line.link(QStringLiteral("edit"), QStringLiteral("\u270E"), recFormat(colour),
                  koOrE("눌러서 용어집 고치기(용어집 + 외장 용어집 DB)", "Tap to edit the glossary (glossary + external lexicon DB)"));
    }
    line.add(QStringLiteral(" "));
    const QString o = recField(item, "old");
    if (!o.isEmpty()) {
        QTextCharFormat struck = recFormat(QColor(0xC6, 0x28, 0x28));
        struck.setFontStrikeOut(true);
        line.add(_revShort(o), struck);
        line.add(QStringLiteral(" "));
    }
    // The arrow is written even without an old text, so an item with a new wording alone reads as
    // an arrow and that wording.
    line.add(QStringLiteral("\u2192 "));
    if (const QString n = recField(item, "new"); !n.isEmpty())
        line.add(_revShort(n), recFormat(QColor(0x2E, 0x7D, 0x32), QFont::Bold));
    if (const QString reason = recField(item, "reason"); !reason.trimmed().isEmpty())
        line.add(QStringLiteral(" \u2014 ") + revDisp(reason));
    if (!en.isEmpty()) {
        QTextCharFormat source = recFormat(QColor(0x75, 0x75, 0x75));
        source.setFontItalic(true);
        line.add(QStringLiteral("\u00A0 (") + koOrE("원문", "Source") + QStringLiteral(": ") + recField(item, "en") + u')', source);
    }
    const QString glossary = recField(item, "glossary");
    if (!glossary.trimmed().isEmpty()) {
        // With a hook and at least one readable pair, each pair becomes a link of its own;
        // otherwise the stored text is shown whole in brackets.
        const auto parts = revGlossaryParts(glossary);
        if (hooks.ratGlossTap && !parts.isEmpty()) {
            QTextCharFormat gloss = recFormat(QColor(0x39, 0x49, 0xAB), QFont::Bold);
            gloss.setBackground(QColor(57, 73, 171, 18));
            for (int i = 0; i < parts.size(); ++i) {
                const auto& [term, value, text] = parts[i];
                // The pair counts as the first kind if it begins with that word or has it before
                // its first bar; everything else is the second kind.
                const QString kind = text.startsWith(QStringLiteral("음차")) ||
                                             (text.contains(u'|') && text.left(text.indexOf(u'|')).contains(QStringLiteral("음차")))
                                         ? QStringLiteral("음차")
                                         : QStringLiteral("용어집");
                line.add(QStringLiteral(" "));
                // The key holds the number of the pair. open() splits the same text again and
                // takes the pair with that number, so both places have to use revGlossaryParts.
                // The label shows everything after the first equals sign, while the hook gets the
                // value cut at its first comma.
                line.link(QStringLiteral("gloss:") + QString::number(i),
                          QStringLiteral("\u21C4 ") + kind + QStringLiteral(": ") + term + QStringLiteral(" = ") +
                              text.mid(text.indexOf(u'=') + 1).trimmed(),
                          gloss,
                          koOrE("눌러서 용어집 고치기(저장하면 모든 책에 반영)", "Tap to edit the glossary (saving applies to all books)") +
                              u'\n' + text);
            }
        } else {
            line.add(QStringLiteral("\u00A0 [") + koOrE("용어집", "Glossary") + QStringLiteral(": ") + glossary + u']',
                     recFormat(QColor(0x15, 0x65, 0xC0)));
        }
    }
    // glMissing is asked last, after the tests on the text itself. ratGlossTap is needed as well,
    // since it is the hook that open() calls for this link.
    if (hooks.ratGlossTap && hooks.glMissing && _missingTermCandidate(en) && hooks.glMissing(en)) {
        QTextCharFormat missing = recFormat(QColor(0x8A, 0x5A, 0x00), QFont::Bold);
        missing.setBackground(QColor(0xFF, 0xF3, 0xE0));
        line.add(QStringLiteral(" "));
        line.link(QStringLiteral("missing"), QStringLiteral("+ ") + koOrE("용어집에 없음", "Not in glossary"), missing,
                  koOrE("용어집에 없는 말 — 눌러서 용어집 + 외장 용어집 DB 에 추가",
                        "Not in the glossary — tap to add it to the glossary + external lexicon DB"));
    }
    if (const QString rule = recField(item, "rule"); !rule.trimmed().isEmpty())
        line.add(QStringLiteral("\u00A0 [") + koOrE("근거", "Rule") + QStringLiteral(": ") + rule + u']',
                 recFormat(QColor(0x2E, 0x7D, 0x32)));
    if (const QString article = recField(item, "article"); !article.trimmed().isEmpty()) {
        // A line separator starts a new line within the same layout, so the article stays part of
        // this item; the clean-up at the end lets this character through.
        line.add(QString(QChar::LineSeparator));
        line.add(koOrE("규정", "Regulation") + QStringLiteral(": ") + article, recFormat(QColor(0xE6, 0x51, 0x00), QFont::ExtraBold));
    }
    // Only a stored true counts, not a text that says so. The key is looked for first, because
    // reading a missing key from a constant JSON object is not allowed.
    if (item.is_object() && item.contains("deviates") && item["deviates"] == true) {
        const QString note = revJudgeNoteOf(item);
        line.add(QStringLiteral(" "));
        // A pencil invites the reader to write a note; the memo sign says there is one, and the
        // tip then shows it.
        line.link(QStringLiteral("judge"),
                  koOrE("번역가 판단", "Translator judgment") + (note.isEmpty() ? QStringLiteral(" \u270E") : QStringLiteral(" \U0001F4DD")),
                  recFormat(QColor(0xC6, 0x28, 0x28), QFont::Black),
                  note.isEmpty() ? koOrE("눌러서 번역가 노트 쓰기", "Tap to write a translator note") : note);
    }
    // Control characters from a stored text would break the line's layout.
    for (QChar& c : line.text)
        if (c != QChar::LineSeparator && (c.category() == QChar::Other_Control || c == QChar::ParagraphSeparator)) c = u' ';
}


} // namespace

// A wrapping label that remembers its answers about size, since a layout asks for the same widths
// again and again and each answer means wrapping the text.
RevWrapLabel::RevWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

// QLabel::setText is not virtual, so there is no place to hear of a new text. Each question
// compares the text with the one the cache was filled for and empties the cache if they differ.
bool RevWrapLabel::_stale() const {
    if (_for == text()) return false;
    _for = text();
    _hfwCount = 0;
    _min = QSize();
    return true;
}

int RevWrapLabel::heightForWidth(int width) const {
    _stale();
    for (int i = 0; i < _hfwCount; ++i)
        if (_hfw[size_t(i)].first == width) return _hfw[size_t(i)].second;
    const int height = QLabel::heightForWidth(width);
    // The newest answer goes in front and the others move back by one: with two held, places 0 and
    // 1 go to 1 and 2. Once the array is full the last one drops out.
    _hfwCount = std::min(_hfwCount + 1, int(_hfw.size()));
    std::move_backward(_hfw.begin(), _hfw.begin() + _hfwCount - 1, _hfw.begin() + _hfwCount);
    _hfw[0] = {width, height};
    return height;
}

QSize RevWrapLabel::minimumSizeHint() const {
    _stale();
    // An invalid size stands for not yet measured.
    if (!_min.isValid()) _min = QLabel::minimumSizeHint();
    return _min;
}

void RevWrapLabel::changeEvent(QEvent* event) {
    // These events change the measures while the text stays the same, which _stale cannot notice.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        _hfwCount = 0;
        _min = QSize();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

RevTypeFilter& RevTypeFilter::instance() {
    static RevTypeFilter filter;
    return filter;
}

void RevTypeFilter::set(std::optional<int> type) {
    // The same value again sends no signal, because changed makes each cell that listens rebuild
    // its list.
    if (type == _value) return;
    _value = type;
    emit changed();
}

RevTypeFilter& revTypeFilter() {
    return RevTypeFilter::instance();
}

// One set of hooks for the program, empty until someone fills it. recBuildLine reads it when a
// line is built, so a hook set later adds no link to lines that already have their text.
RevResearchHooks& srRatHooks() {
    static RevResearchHooks hooks;
    return hooks;
}

// Splits a stored glossary text into term, value and the whole part. "용어집 river = 강, 하천 / sea =
// 바다" gives river with 강 and sea with 바다: the leading word is removed and the value ends at its
// first comma. The slash needs white space on both sides, so one inside a term does not split.
QList<std::tuple<QString, QString, QString>> revGlossaryParts(const QString& glossary) {
    static const QRegularExpression split(QStringLiteral("\\s+/\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression lead(QStringLiteral("^(음차집|음차|용어집)\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QList<std::tuple<QString, QString, QString>> out;
    for (const QString& part : glossary.split(split)) {
        if (!part.contains(u'=')) continue;
        // What stands before the last bar is left out of term and value but stays in the third
        // field.
        const qsizetype bar = part.lastIndexOf(u'|');
        const QString text = bar >= 0 ? part.mid(bar + 1) : part;
        const qsizetype eq = text.indexOf(u'=');
        // The equals sign found above may stand before the bar, in which case the rest holds no
        // pair.
        if (eq < 0) continue;
        QString term = text.left(eq).trimmed();
        term.remove(lead);
        QString value = text.mid(eq + 1);
        if (const qsizetype comma = value.indexOf(u','); comma >= 0) value = value.left(comma);
        out.append({term.trimmed(), value.trimmed(), part.trimmed()});
    }
    return out;
}

// One item whose reason carries either wording is enough. The English one is matched in any case.
bool revNeedsReview(const RevRow& row) {
    for (const json& item : row.items) {
        const QString reason = JsonText::field(item, "reason");
        if (reason.contains(QStringLiteral("재검토")) || reason.toLower().contains(QStringLiteral("needs review"))) return true;
    }
    return false;
}

namespace {

// The factor 0.6 is also the one RevRowHeader::_measure uses for the mark it paints itself, so
// chip and painted mark get the same size; a size of 20 gives 12 pixels.
QString recEiStyle(double size) {
    return QStringLiteral("color:#6A1B9A;font-weight:900;background:#EDE3F5;border:1px solid rgba(106,27,154,0.5);"
                          "border-radius:4px;padding:0 3px;font-size:%1px;")
        .arg(int(size * 0.6));
}

QString recReviewStyle(double size) {
    return QStringLiteral("color:#C62828;font-weight:900;background:#FFEBEE;border:1px solid #C62828;"
                          "border-radius:4px;padding:0 3px;font-size:%1px;")
        .arg(int(size * 0.62));
}

// A label styled by the cell's one style sheet through its name: a sheet per label is parsed per label.
QLabel* recNamed(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    return label;
}

void recInk(QWidget* w, const QColor& colour) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, colour);
    w->setPalette(palette);
}

QColor recAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Width of a short text in a font as a label sizes it, measured once: every header shows the same few marks.
int recTextWidth(const QFont& font, const QString& text) {
    static QHash<QString, int> widths;
    const QString key = font.key() + u'\n' + text;
    if (const auto it = widths.constFind(key); it != widths.cend()) return *it;
    const int width = QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextSingleLine, text).width();
    widths.insert(key, width);
    return width;
}

// Three pixels high with the grey line in the middle one, which leaves a pixel free above and
// below.
class RecDivider : public QWidget {
  public:
    explicit RecDivider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("revRowDivider"));
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(0, 1, width(), 1, QColor(0xE0, 0xE0, 0xE0)); }
};

// A type chip of the filter row, painted in its type's colour: a style sheet per chip costs more
// than the whole cell may take.
class RecTypeChip : public QToolButton {
  public:
    RecTypeChip(const QString& text, const QColor& colour, bool selected, int px, QWidget* parent)
        : QToolButton(parent), _colour(colour) {
        setText(text);
        setCheckable(true);
        setChecked(selected);
        QFont f = font();
        f.setPixelSize(px);
        f.setWeight(QFont::Bold);
        setFont(f);
    }
    QSize sizeHint() const override {
        // The room the tool buttons had around their text.
        return {recTextWidth(font(), text()) + 23, QFontMetrics(font()).height() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The chosen chip is tinted and has a stronger border; the others show only a pale border
        // in their colour.
        const bool on = isChecked();
        sugPaintChip(painter, rect(), text(), font(), _colour, on ? recAlpha(_colour, 0.18) : QColor(Qt::transparent),
                     recAlpha(_colour, on ? 0.9 : 0.55), 9);
        // The base class does not paint here, so without this the keyboard focus would be
        // invisible.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
        }
    }

  private:
    QColor _colour;
};

const QColor kEiInk(0x6A, 0x1B, 0x9A);
const QColor kEiFill(0xED, 0xE3, 0xF5);
const QColor kReviewInk(0xC6, 0x28, 0x28);
const QColor kReviewFill(0xFF, 0xEB, 0xEE);
const QColor kInfoInk(0x75, 0x75, 0x75);

// Reads a header as a button that folds: its texts, whether it is folded, and press.
class RecHeaderAccessible : public QAccessibleWidget {
  public:
    explicit RecHeaderAccessible(RevRowHeader* header) : QAccessibleWidget(header, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return header()->texts().join(u' ');
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.expandable = true;
        // Screen readers are told of the fold by two opposite flags, and both have to follow
        // folded().
        st.expanded = !header()->folded();
        st.collapsed = header()->folded();
        return st;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        // Press sends the same signal as a click, so it folds the row in the same way.
        if (name == pressAction()) emit header()->tapped();
        else QAccessibleWidget::doAction(name);
    }

  private:
    RevRowHeader* header() const { return static_cast<RevRowHeader*>(widget()); }
};

QAccessibleInterface* recAccessibleFactory(const QString& className, QObject* object) {
    // Qt asks this factory about objects of other classes too; null leaves those to the next one.
    // The widget test comes before the cast.
    if (className == QLatin1String(RevRowHeader::staticMetaObject.className()) && object && object->isWidgetType())
        return new RecHeaderAccessible(static_cast<RevRowHeader*>(object));
    return nullptr;
}

} // namespace

RevRowHeader::RevRowHeader(const RevRow& row, int shown, bool folded, double baseSize, QWidget* parent)
    : QWidget(parent), _sid(row.sid), _status(row.status), _folded(folded), _ei(revIsEi(row.author)),
      _review(revNeedsReview(row)), _b(baseSize) {
    // Installed once, with the first header, however many are made: a static is set only once, and
    // the comma gives it its value.
    static const bool accessible = (QAccessible::installFactory(recAccessibleFactory), true);
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("revRowHeader"));
    setProperty("sid", row.sid);
    // Reached with Tab, but not focused by a click, so a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Put together once, because a changed row gets a new header from the cell's rebuild.
    _info = (row.authorName.isEmpty() ? row.author : row.authorName) + QStringLiteral(" \u00B7 ") + _when(row.createdAt);
    // Only a row that has been decided shows who decided it and when.
    if (row.status != u"open") _info += QStringLiteral(" \u2192 ") + row.decidedName + u' ' + _when(row.decidedAt);
    _info += QStringLiteral(" \u00B7 ") + koOrE("근거", "items") + u' ' + QString::number(shown);
}

// The order matters: _measure takes place 0 as the fold sign and place 1 as the status. The
// accessible name joins the same texts.
QStringList RevRowHeader::texts() const {
    QStringList out{_folded ? QStringLiteral("\u25B8") : QStringLiteral("\u25BE"), suggestionStatusLabel(_status)};
    if (_ei) out << QStringLiteral("EI");
    if (_review) out << koOrE("\u26A0 재검토 필요", "\u26A0 Needs review");
    out << _info;
    return out;
}

// Done at the first question about size or at the first paint, and again only after a font change.
// Painting and size hints both use these widths, so the marks cannot drift from the room kept for
// them.
void RevRowHeader::_measure() const {
    if (_measured) return;
    _measured = true;
    const QFont base = font();
    const auto part = [&](Part& p, const QString& text, double size, QFont::Weight weight, bool boxed) {
        p.text = text;
        p.font = base;
        p.font.setPixelSize(int(_b * size));
        p.font.setWeight(weight);
        // For a boxed mark with an "x" 7 pixels wide, 2 × (4 + 3) = 14 pixels are added to the
        // text width.
        const QFontMetrics metrics(p.font);
        // A boxed mark: a one-pixel border, three pixels of padding and half an "x" of indent on either side.
        p.width = recTextWidth(p.font, text) + (boxed ? 2 * (4 + metrics.horizontalAdvance(u'x') / 2) : 0);
        p.height = metrics.height() + (boxed ? 2 : 0);
    };
    const QStringList shown = texts();
    part(_fold, shown[0], 0.9, QFont::Normal, false);
    _chip.text = shown[1];
    const QSize chip = suggestionStatusChipSize(_status, base);
    _chip.width = chip.width();
    _chip.height = chip.height();
    part(_eiMark, QStringLiteral("EI"), 0.6, QFont::Black, true);
    part(_reviewMark, koOrE("\u26A0 재검토 필요", "\u26A0 Needs review"), 0.62, QFont::Black, true);
    _infoFont = base;
    _infoFont.setPixelSize(int(_b * 0.7));
    // The tallest part decides, but marks that are not shown do not count. With a base size of 20
    // the header is at least 28 pixels high.
    _height = std::max({int(_b * 1.4), _fold.height, _chip.height, _ei ? _eiMark.height : 0, _review ? _reviewMark.height : 0,
                    QFontMetrics(_infoFont).height()});
}

QSize RevRowHeader::minimumSizeHint() const {
    _measure();
    // Room for the marks alone, as the grey text may shrink to nothing. The gaps of 6 pixels have
    // to match the steps of x in _paint.
    int width = _fold.width + 6 + _chip.width;
    if (_ei) width += 6 + _eiMark.width;
    if (_review) width += 6 + _reviewMark.width;
    return {width, _height};
}

QSize RevRowHeader::sizeHint() const {
    const QSize least = minimumSizeHint();
    // The grey text is cut to the room it gets; its hint is a guess, not worth shaping it for.
    return {least.width() + 6 + int(_info.size() * _infoFont.pixelSize() * 0.6), least.height()};
}

void RevRowHeader::paintEvent(QPaintEvent*) {
    _measure();
    QPainter shown(this);
    // What _paint reads and what can change later goes into the look: pointer, focus, palette and
    // font. Anything new that it reads and that can change has to be added here too, so that a
    // kept picture is not taken for a current one.
    const HeaderLook look{underMouse(), hasFocus(), palette().cacheKey(), font()};
    _kept.draw(shown, size(), devicePixelRatioF(), look, [&](QPainter& painter) { _paint(painter); });
}

void RevRowHeader::_paint(QPainter& painter) const {
    const int h = height();
    if (underMouse()) {
        // The raised look a flat tool button takes under the pointer.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Button));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter.restore();
    }
    // Centres a box in the header's height: a chip 18 pixels high in a header of 28 starts at 5.
    const auto centred = [&](int width, int height, int x) { return QRect(x, (h - height) / 2, width, height); };
    int x = 0;
    painter.setFont(_fold.font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(x, 0, _fold.width, h), Qt::AlignLeft | Qt::AlignVCenter, _fold.text);
    x += _fold.width + 6;
    paintSuggestionStatusChip(painter, centred(_chip.width, _chip.height, x), _status, font());
    x += _chip.width + 6;
    if (_ei) {
        sugPaintChip(painter, QRect(x, 0, _eiMark.width, h), _eiMark.text, _eiMark.font, kEiInk, kEiFill,
                     recAlpha(kEiInk, 0.5), 4);
        x += _eiMark.width + 6;
    }
    if (_review) {
        sugPaintChip(painter, QRect(x, 0, _reviewMark.width, h), _reviewMark.text, _reviewMark.font,
                     kReviewInk, kReviewFill, kReviewInk, 4);
        x += _reviewMark.width + 6;
    }
    // The grey text gets what is left after the marks and is cut at its right end; with no room
    // left it is not drawn.
    if (const int room = width() - x; room > 0) {
        painter.setFont(_infoFont);
        painter.setPen(kInfoInk);
        painter.drawText(QRect(x, 0, room, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(_infoFont).elidedText(_info, Qt::ElideRight, room));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void RevRowHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    event->accept();
}

void RevRowHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // A tap needs the left button to go down on the header and come up inside it, so pulling the
    // pointer away before letting go cancels it.
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    // Sent last, because the cell answers by rebuilding its list, which marks this header for
    // deletion.
    if (tap) emit tapped();
}

void RevRowHeader::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RevRowHeader::enterEvent(QEnterEvent* event) {
    // The look under the pointer is painted by hand, so coming and going each need a repaint.
    update();
    QWidget::enterEvent(event);
}

void RevRowHeader::leaveEvent(QEvent* event) {
    update();
    QWidget::leaveEvent(event);
}

void RevRowHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The stored widths belong to the old font; the next question measures anew, and the
        // layout is told to ask it.
        _measured = false;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QLabel* revEiChip(double size, QWidget* parent) {
    auto* chip = recNamed(QStringLiteral("EI"), QStringLiteral("revEi"), parent);
    chip->setStyleSheet(recEiStyle(size));
    return chip;
}

QLabel* revReviewChip(double size, QWidget* parent) {
    auto* chip = recNamed(koOrE("\u26A0 재검토 필요", "\u26A0 Needs review"), QStringLiteral("revReview"), parent);
    chip->setStyleSheet(recReviewStyle(size));
    return chip;
}

// Local time, with the month without a leading zero and day, hour and minute in two digits. A text
// that is not a time gives an empty string.
QString _when(const QString& stored) {
    const QDateTime t = parseIsoTime(stored);
    if (!t.isValid()) return QString();
    const QDateTime local = t.toLocalTime();
    return QString::number(local.date().month()) + u'-' + local.toString(QStringLiteral("dd HH:mm"));
}

QString _revShort(const QString& text) {
    // Up to 160 characters are shown whole. A text of 200 becomes its first 70, an ellipsis
    // between spaces and its last 50.
    if (text.size() <= 160) return text;
    return text.left(70) + QStringLiteral(" \u2026 ") + text.right(50);
}

// Tells a term from a sentence: at most 40 characters, at most five words and none of the five
// punctuation marks. "river bank" passes, "See the note below." does not.
bool _missingTermCandidate(const QString& en) {
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString term = en.trimmed();
    if (term.isEmpty() || term.size() > 40) return false;
    if (term.split(space, Qt::SkipEmptyParts).size() > 5) return false;
    for (const QChar c : {u'.', u';', u':', u'!', u'?'})
        if (term.contains(c)) return false;
    return true;
}

RevItemLines::RevItemLines(const QList<json>& shown, const QList<json>& all, qint64 paragraphId, const RevRow& row,
                           QWidget* parent)
    : QWidget(parent), _pid(paragraphId), _row(row) {
    setObjectName(QStringLiteral("revItemLines"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _lines.reserve(shown.size());
    // The shown items are the row's items in their order, so their positions come in one walk.
    qsizetype next = 0;
    for (const json& item : shown) {
        auto line = std::make_unique<Line>();
        line->item = item;
        // Starts after the last match, so equal items each get their own place: shown A, A from
        // the list A, B, A gives 0 and 2.
        qsizetype at = next;
        while (at < all.size() && all[at] != item)
            ++at;
        if (at < all.size()) {
            line->k = int(at);
            next = at + 1;
        } else {
            // Not found from there on, so the whole list is searched; an item that is not in it
            // gets -1.
            line->k = int(all.indexOf(item));
        }
        _lines.push_back(std::move(line));
    }
}

// Makes text, formats and links on first use. A row that is never looked at costs no building.
RevItemLines::Line& RevItemLines::_built(int i) const {
    Line& line = *_lines[size_t(i)];
    if (!line.built) {
        recBuildLine(line);
        line.built = true;
    }
    return line;
}

// Defined here, where Line is a complete type, as deleting the lines requires.
RevItemLines::~RevItemLines() = default;

QString RevItemLines::text(int i) const {
    return i >= 0 && i < count() ? _built(i).shown() : QString();
}

QStringList RevItemLines::links(int i) const {
    QStringList out;
    if (i >= 0 && i < count())
        for (const Line::Link& l : _built(i).links)
            out << l.href;
    return out;
}

QString RevItemLines::tip(int i, const QString& href) const {
    if (i >= 0 && i < count())
        for (const Line::Link& l : _built(i).links)
            if (l.href == href) return l.tip;
    return QString();
}

// Breaks one line for the given width and sets its true height, at most once per width in a row.
// It does not move the lines below, so a caller that finds the height changed has to run _layout
// again.
void RevItemLines::_exact(Line& line, int width) const {
    if (line.exactWidth == width) return;
    if (!line.built) {
        recBuildLine(line);
        line.built = true;
    }
    if (!line.layout) {
        QFont base = font();
        base.setPixelSize(kLinePx);
        line.layout = std::make_unique<QTextLayout>(line.text, base);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        line.layout->setTextOption(option);
        // A copy, so that the spacing ranges for the emojis belong to this layout and the line's
        // own formats stay as built.
        QList<QTextLayout::FormatRange> formats = line.formats;
        for (const Line::Emoji& e : line.emojis) {
            QTextCharFormat space;
            space.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // Widens the placeholder to the width of the picture: for a picture of 17 pixels and a
            // space of 4 the spacing is 13, so the next letter starts just behind the emoji.
            space.setFontLetterSpacing(recEmoji(e.text, e.px, devicePixelRatioF()).width - recSpaceWidth(base, e.px, e.weight));
            formats.append({e.pos, 1, space});
        }
        line.layout->setFormats(formats);
        // Keeps the shaped glyphs between draws, since the same layout may be painted many times.
        line.layout->setCacheEnabled(true);
    }
    QTextLayout& layout = *line.layout;
    layout.beginLayout();
    qreal h = 0;
    for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
        // The width has to be set first: it decides what fits on this line, and only then are its
        // height and the start of the next one known.
        tl.setLineWidth(width);
        tl.setPosition(QPointF(0, h));
        h += tl.height();
    }
    layout.endLayout();
    line.exactWidth = width;
    line.height = int(std::ceil(h));
    // The count is part of the look in paintEvent, so any newly laid out line makes the kept
    // picture out of date.
    ++_laidGen;
}

// Stacks the lines from the top and returns the full height. It shapes none of the item texts, so
// it is cheap enough for size questions at many widths.
int RevItemLines::_layout(int width) const {
    width = qMax(width, 40);
    // Shaping every line costs far more than the cell may show: lines out of sight get a height
    // guessed from their length until they are painted or the idle steps reach them.
    QFont base = font();
    base.setPixelSize(kLinePx);
    const int lineHeight = recLineHeight(base);
    int y = 0;
    for (const auto& line : _lines) {
        if (line->exactWidth != width && line->guessWidth != width) {
            double advance = 0;
            if (line->built) {
                for (const QChar c : line->text)
                    advance += c.unicode() >= 0x1100 ? kLinePx : kLinePx * 0.55;
            } else if (line->item.is_object()) {
                // Unbuilt: from the stored texts' UTF-8 lengths, about 13 px for a Hangul syllable.
                advance = kLinePx * 6;
                for (const auto& [key, value] : line->item.items())
                    if (value.is_string()) advance += double(value.get_ref<const std::string&>().size()) * kLinePx * 0.4;
            }
            // Fifty Hangul letters at 13 pixels make 650; at a width of 300 that is 2.17, with the
            // allowance 2.47, so three lines.
            line->height = int(std::ceil(advance / width + 0.3)) * lineHeight;
            line->guessWidth = width;
        }
        line->top = y;
        y += line->height + kLineGap;
    }
    _laidWidth = width;
    // Three lines of 20 pixels give 68: the gap after the last one is taken off.
    _height = _lines.empty() ? 0 : y - kLineGap;
    return _height;
}

// One idle step: lays out lines that still have a guessed height at the current width for about 4
// milliseconds, then stacks them again once and asks for another step if some are left.
void RevItemLines::_refine() {
    _refining = false;
    const int width = qMax(this->width(), 40);
    QElapsedTimer clock;
    clock.start();
    bool changed = false;
    bool left = false;
    for (const auto& line : _lines) {
        if (line->exactWidth == width) continue;
        // Tested before each line, not within one, so a single long line can take the step past
        // its limit.
        if (clock.elapsed() >= 4) {
            left = true;
            break;
        }
        const int before = line->height;
        _exact(*line, width);
        changed = changed || line->height != before;
    }
    // Telling the parent layout costs a new arrangement, so it is done only if a guess turned out
    // wrong.
    if (changed) {
        _layout(width);
        updateGeometry();
        update();
    }
    if (left) _scheduleRefine();
}

void RevItemLines::_scheduleRefine() {
    // Keeps at most one step in the queue, however often painting asks for it. The timer is bound
    // to the widget and does not fire after it is gone.
    if (_refining) return;
    _refining = true;
    QTimer::singleShot(0, this, &RevItemLines::_refine);
}

int RevItemLines::heightForWidth(int width) const {
    return _layout(width);
}

QSize RevItemLines::sizeHint() const {
    // Before the first layout no width is known, so 400 pixels stand in for it.
    const int width = _laidWidth > 0 ? _laidWidth : 400;
    return {width, _layout(width)};
}

QSize RevItemLines::minimumSizeHint() const {
    return {80, 0};
}

QRect RevItemLines::linkRect(int i, const QString& href) const {
    if (i < 0 || i >= count()) return {};
    const int width = qMax(this->width(), 40);
    // The line needs its real layout before positions can be read, and the second call then brings
    // the tops up to date with its true height.
    _exact(*_lines[size_t(i)], width);
    _layout(width);
    const Line& line = *_lines[size_t(i)];
    for (const Line::Link& l : line.links) {
        if (l.href != href) continue;
        const QTextLine tl = line.layout->lineForTextPosition(l.start);
        if (!tl.isValid()) return {};
        const int end = l.start + l.length;
        const qreal x1 = tl.cursorToX(l.start);
        // A link that wraps is reported by its first line only: its rectangle ends where the text
        // of that line ends.
        const qreal x2 = end <= tl.textStart() + tl.textLength() ? tl.cursorToX(end) : tl.naturalTextWidth();
        return QRectF(x1, line.top + tl.y(), x2 - x1, tl.height()).toAlignedRect();
    }
    return {};
}

// Finds the line and the link key under a point, or -1 and an empty key. The line is picked by its
// current height and then laid out exactly, since a guessed line has no character positions.
std::pair<int, QString> RevItemLines::_linkAt(const QPoint& pos) const {
    _layout(width());
    for (int i = 0; i < count(); ++i) {
        const Line& line = *_lines[size_t(i)];
        if (pos.y() < line.top || pos.y() >= line.top + line.height) continue;
        _exact(*_lines[size_t(i)], qMax(width(), 40));
        const QPointF local(pos.x(), pos.y() - line.top);
        for (int j = 0; j < line.layout->lineCount(); ++j) {
            const QTextLine tl = line.layout->lineAt(j);
            if (local.y() < tl.y() || local.y() >= tl.y() + tl.height()) continue;
            // To the right of the text there is no character, so the free space behind a link does
            // not count as part of it.
            if (local.x() < 0 || local.x() > tl.naturalTextWidth()) break;
            // Asks for the character under the point, not the nearest gap; otherwise the right
            // half of a link's last letter would already belong to what follows.
            const int c = tl.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (const Line::Link& l : line.links)
                if (c >= l.start && c < l.start + l.length) return {i, l.href};
            break;
        }
        break;
    }
    return {-1, QString()};
}

void RevItemLines::paintEvent(QPaintEvent* event) {
    const int width = qMax(this->width(), 40);
    _layout(width);
    // A cell of a scrolled grid shows all of its lines and paints them every frame: they are drawn
    // once into a picture. A long list in a scroll area draws only what is in sight.
    const bool keep = height() <= kKeptHeight;
    // For a kept picture the whole widget has to be drawn, not just the part that needs repainting
    // now, or the picture would have holes later.
    const QRect area = keep ? rect() : event->rect();
    bool changed = false;
    for (const auto& line : _lines) {
        if (line->top > area.bottom()) break;
        // Lines above the area, or already laid out for this width, need nothing.
        if (line->top + line->height < area.top() || line->exactWidth == width) continue;
        const int before = line->height;
        // A guess is replaced by the real layout before drawing. If the height changes, the lines
        // are stacked again and the parent layout is told.
        _exact(*line, width);
        changed = changed || line->height != before;
    }
    if (changed) {
        _layout(width);
        updateGeometry();
    }
    _scheduleRefine();
    QPainter shown(this);
    if (!keep) return _paintLines(shown, area, width);
    const LinesLook look{_laidGen, palette().cacheKey(), font()};
    _kept.draw(shown, size(), devicePixelRatioF(), look, [&](QPainter& painter) { _paintLines(painter, area, width); });
}

void RevItemLines::_paintLines(QPainter& painter, const QRect& area, int width) const {
    // Colour of the parts that have no format of their own.
    painter.setPen(kLineInk);
    for (const auto& line : _lines) {
        // Such a line has either no layout yet or one for another width, so there is nothing right
        // to draw for it.
        if (line->exactWidth != width) continue;
        if (line->top > area.bottom()) break;
        if (line->top + line->height < area.top()) continue;
        line->layout->draw(&painter, QPointF(0, line->top));
        for (const Line::Emoji& e : line->emojis) {
            const QTextLine tl = line->layout->lineForTextPosition(e.pos);
            if (!tl.isValid()) continue;
            // The picture goes over its widened placeholder, centred in the height of the text
            // line it stands in.
            const EmojiPicture& picture = recEmoji(e.text, e.px, devicePixelRatioF());
            painter.drawPixmap(QPointF(tl.cursorToX(e.pos), line->top + tl.y() + (tl.height() - picture.height) / 2), picture.pixmap);
        }
    }
}

void RevItemLines::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is on, so this also runs with no button down and the hand appears on
    // hovering.
    const bool over = _linkAt(event->position().toPoint()).first >= 0;
    if (over) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void RevItemLines::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Remembers what was pressed; the release opens it only if it ends on the same link of the
    // same line.
    std::tie(_pressedLine, _pressed) = _linkAt(event->position().toPoint());
    event->accept();
}

void RevItemLines::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const auto [i, href] = _linkAt(event->position().toPoint());
    const bool same = i >= 0 && i == _pressedLine && href == _pressed;
    // Cleared before open(), so the widget holds no half-finished press while a window or a hook
    // runs.
    _pressedLine = -1;
    _pressed.clear();
    event->accept();
    if (same) open(i, href);
}

bool RevItemLines::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [i, href] = _linkAt(help->pos());
        // Passing the link's rectangle makes the tip go away as soon as the pointer leaves that
        // link.
        if (i >= 0) QToolTip::showText(help->globalPos(), tip(i, href), this, linkRect(i, href));
        else QToolTip::hideText();
        return true;
    }
    // The layouts hold the old font. Dropping them and both widths makes the next question guess
    // and lay out again, while texts and links stay.
    if (event->type() == QEvent::FontChange)
        for (const auto& line : _lines) {
            line->layout.reset();
            line->exactWidth = line->guessWidth = -1;
        }
    return QWidget::event(event);
}

void RevItemLines::open(int i, const QString& href) {
    if (i < 0 || i >= count()) return;
    // Copies, because a hook may change the data and so lead to a rebuild of the list this line
    // belongs to.
    const json item = _lines[size_t(i)]->item;
    const int k = _lines[size_t(i)]->k;
    const RevResearchHooks& hooks = srRatHooks();
    if (href == u"talk") {
        // The talk gets the row as a suggestion: `text` becomes the text after, `base` the one
        // before, and the note is the raw one, not the one shown in the cell.
        RevTalkOptions options;
        options.index = k;
        options.row = ParagraphSuggestion{};
        options.row->id = _row.sid;
        options.row->paragraphId = _pid;
        options.row->status = _row.status;
        options.row->textAfter = _row.text;
        options.row->textBefore = _row.base;
        options.row->note = _row.rawNote;
        auto task = showRevTalk(this, _pid, options);
        Q_UNUSED(task);
    } else if (href == u"edit" && hooks.ratTap) {
        hooks.ratTap(item, _pid);
    } else if (href.startsWith(QStringLiteral("gloss:")) && hooks.ratGlossTap) {
        const auto parts = revGlossaryParts(recField(item, "glossary"));
        // Six characters are the length of the prefix, so "gloss:2" gives 2. The bounds are tested
        // because the number comes from a key, not from this list.
        const int g = href.mid(6).toInt();
        if (g >= 0 && g < parts.size()) hooks.ratGlossTap(item, _pid, std::get<0>(parts[g]), std::get<1>(parts[g]));
    } else if (href == u"missing" && hooks.ratGlossTap) {
        // The item's new wording is handed over as the value for the missing term.
        hooks.ratGlossTap(item, _pid, recField(item, "en").trimmed(), recField(item, "new").trimmed());
    } else if (href == u"judge") {
        auto task = showRevJudgeNote(this, QCursor::pos(), k, _row);
        Q_UNUSED(task);
    }
}

QList<QWidget*> revRationaleList(const QList<json>& shown, const QList<json>& all, qint64 paragraphId,
                                 const RevRow& row, QWidget* parent) {
    QList<QWidget*> out;
    // With nothing to show there is not even the gap. The caller puts the returned widgets into
    // its layout in this order.
    if (shown.isEmpty()) return out;
    auto* gap = new QWidget(parent);
    gap->setFixedHeight(4);
    out << gap;
    // An inline editor from the research screen goes under its own item, so the lines split there.
    if (!srRatHooks().ratGloss) {
        out << new RevItemLines(shown, all, paragraphId, row, parent);
        return out;
    }
    for (const json& item : shown) {
        out << new RevItemLines({item}, all, paragraphId, row, parent);
        // The hook may return null for an item; its line then stands without an editor.
        if (QWidget* editor = srRatHooks().ratGloss(item, 18, paragraphId)) out << editor;
    }
    return out;
}

RevisionRecordCell::RevisionRecordCell(qint64 paragraphId, double baseSize, QWidget* parent)
    : QWidget(parent), _paragraphId(paragraphId), _b(baseSize) {
    setObjectName(QStringLiteral("revisionRecordCell"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("revRecordScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // A grid row shows one of these per card: its bar is drawn once per look.
    _scroll->setVerticalScrollBar(new KeptScrollBar(Qt::Vertical, _scroll));
    // A bar that is always there keeps the viewport equally wide while rows are added, so the
    // texts do not have to wrap anew.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cell grows with its content up to 46 times the base size, 644 pixels for 14, and scrolls
    // beyond that.
    _scroll->setMaximumHeight(int(46 * _b));
    _body = new BandedFillWidget(_scroll);
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    _scroll->setWidget(_body);
    // setWidget turns the background filling on, so it has to be switched off after that call.
    _body->setAutoFillBackground(false);
    // The notes' selections get the application's selection menu for this paragraph.
    outer->addWidget(revSel(_scroll, paragraphId, this));
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &RevisionRecordCell::_scrolled);
    connect(&revisionOverlay(), &RevisionOverlay::changed, this, &RevisionRecordCell::_rebuild);
    connect(&revTypeFilter(), &RevTypeFilter::changed, this, &RevisionRecordCell::_rebuild);
    _rebuild();
}

void RevisionRecordCell::toggle(const QString& sid) {
    // The set holds the sids of folded rows, so a row starts open. The state hangs on the sid, not
    // on a widget, and so survives each rebuild.
    if (!_toggled.remove(sid)) _toggled.insert(sid);
    _rebuild();
}

void RevisionRecordCell::_rebuild() {
    // Both are reset before anything else: a growing step still in the queue then finds no tail,
    // or the new one, and never the rows of the old list.
    _pending.clear();
    _tail = nullptr;
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the widget on screen until the event loop runs, so it is hidden
            // right away.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QList<RevRow> rows;
    for (const RevRow& r : revisionOverlay().byPara().value(_paragraphId))
        if (r.status != u"kept") rows << r;
    if (rows.isEmpty()) {
        auto* none = recNamed(koOrE("기록 없음", "No record"), QStringLiteral("revNoRecord"), _body);
        recInk(none, QColor(0xBD, 0xBD, 0xBD));
        _column->addWidget(none);
        _column->addStretch(1);
        return;
    }
    QMap<int, int> counts;
    int total = 0;
    for (const RevRow& r : rows)
        for (const json& item : r.items) {
            ++counts[revItemType(item)];
            ++total;
        }
    const std::optional<int> filter = revTypeFilter().value();
    // One type alone needs no chips, unless a filter is set: then they are the way to clear it.
    if (counts.size() > 1 || filter) _column->addWidget(_chips(counts, total));
    // Rows down to twice the view below where it stands are made now; the rest wait in a space of
    // their guessed height and are made in the next turns, or at once when scrolled to.
    const int want = _scroll->verticalScrollBar()->value() + 2 * qMax(_scroll->viewport()->height(), int(46 * _b));
    int y = 0;
    int rest = 0;
    for (const RevRow& r : rows) {
        // Measured in guessed heights. With the bar at 500, a viewport of 300 and a base size of
        // 14, the limit is 500 + 2 × 644 = 1788; the fixed 644 also covers a viewport that has no
        // height yet.
        if (y < want) {
            const QList<QWidget*> made = _row(r);
            for (QWidget* w : made)
                _column->addWidget(w);
            y += _guess(r);
        } else {
            _pending << r;
            rest += _guess(r);
        }
    }
    if (!_pending.isEmpty()) {
        _tail = new QWidget(_body);
        _tail->setObjectName(QStringLiteral("revRecordTail"));
        // Stands in for the missing rows, so the scroll bar has about its final range from the
        // start.
        _tail->setFixedHeight(rest);
        _column->addWidget(_tail);
        _scheduleGrow();
    }
    _column->addStretch(1);
}

QList<QWidget*> RevisionRecordCell::_row(const RevRow& r) {
    const std::optional<int> filter = revTypeFilter().value();
    // The filter thins out the items, not the rows: a row with no matching item still shows its
    // header, with the count 0, and its note.
    QList<json> shown;
    for (const json& item : r.items)
        if (!filter || revItemType(item) == *filter) shown << item;
    QList<QWidget*> out;
    auto* header = new RevRowHeader(r, int(shown.size()), _toggled.contains(r.sid), _b, _body);
    const QString sid = r.sid;
    connect(header, &RevRowHeader::tapped, this, [this, sid] { toggle(sid); });
    out << header;
    if (!_toggled.contains(r.sid)) {
        if (const QString note = revDisp(revCleanNote(r.note)); !note.isEmpty()) {
            auto* label = new RevWrapLabel(note, _body);
            label->setTextFormat(Qt::PlainText);
            label->setObjectName(QStringLiteral("revRowNote"));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            QFont italic = label->font();
            italic.setPixelSize(int(_b * 0.76));
            italic.setItalic(true);
            label->setFont(italic);
            recInk(label, kLineInk);
            out << label;
        }
        // Gets the full list besides the filtered one, so that each line knows its place in the
        // row and not its place among the shown items.
        out << revRationaleList(shown, r.items, _paragraphId, r, _body);
    }
    out << new RecDivider(_body);
    return out;
}

// With a base size of 15 a folded row is 21 + 11 = 32 pixels, a note adds 18 + 4 and two items add
// 8 + 2 × 30, which makes 122. _rebuild adds this figure to the tail and _grow takes it off again,
// so both have to use the same one.
int RevisionRecordCell::_guess(const RevRow& r) const {
    // Header, note, gap and divider with their spacing; an item line of about one and a half lines.
    int h = int(_b * 1.4) + 4 + 3 + 4;
    if (_toggled.contains(r.sid)) return h;
    const std::optional<int> filter = revTypeFilter().value();
    int shown = 0;
    for (const json& item : r.items)
        if (!filter || revItemType(item) == *filter) ++shown;
    if (!revCleanNote(r.note).isEmpty()) h += int(_b * 1.2) + 4;
    if (shown > 0) h += 8 + shown * (kLinePx * 2 + kLineGap);
    return h;
}

void RevisionRecordCell::_scheduleGrow() {
    if (_growing) return;
    _growing = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before _grow, which may ask for the next step itself and would otherwise be
        // turned away.
        _growing = false;
        _grow(0);
    });
}

// Builds waiting rows in front of the tail. A positive height asks for rows of that many guessed
// pixels at once, as when the reader scrolls into the gap; 0 means as many as fit into about 4
// milliseconds.
void RevisionRecordCell::_grow(int height) {
    // The tail is gone when the rows are complete or a rebuild needed none, and a queued step then
    // has nothing to do.
    if (!_tail) return;
    QElapsedTimer clock;
    clock.start();
    // Place of the tail. Counting it up with each insertion keeps the new widgets in order and the
    // tail behind them.
    int at = _column->indexOf(_tail);
    int made = 0;
    // Rows for `height` pixels at once, else for a few milliseconds of this turn.
    while (!_pending.isEmpty() && (height > 0 ? made < height : clock.elapsed() < 4)) {
        const RevRow r = _pending.takeFirst();
        for (QWidget* w : _row(r))
            _column->insertWidget(at++, w);
        const int guess = _guess(r);
        made += guess;
        // The tail shrinks by what the row was guessed to take, so the total height moves only by
        // the error of the guess.
        _tail->setFixedHeight(qMax(0, _tail->height() - guess));
    }
    if (_pending.isEmpty()) {
        // Out of the layout first, so that the spacing around the tail goes at once, while the
        // widget itself is deleted later.
        _column->removeWidget(_tail);
        _tail->hide();
        _tail->deleteLater();
        _tail = nullptr;
        return;
    }
    _scheduleGrow();
}

void RevisionRecordCell::_scrolled(int value) {
    if (!_tail) return;
    const int bottom = value + _scroll->viewport()->height();
    // Fills the gap that has come into view and one viewport more. With the tail at 1000, a
    // viewport of 400 and the bar at 900, the view ends at 1300, so rows for 300 + 400 = 700
    // pixels are made now and no blank space shows.
    if (_tail->y() < bottom) _grow(bottom - _tail->y() + _scroll->viewport()->height());
}

// The counts cover the rows' items regardless of the filter, so the other types stay on offer
// while one is chosen.
QWidget* RevisionRecordCell::_chips(const QMap<int, int>& counts, int total) {
    auto* row = new QWidget(_body);
    row->setObjectName(QStringLiteral("revTypeChips"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    const std::optional<int> filter = revTypeFilter().value();
    const auto chip = [&](const QString& label, const QColor& colour, std::optional<int> type) {
        auto* button = new RecTypeChip(label, colour, filter == type, int(_b * 0.64), row);
        button->setObjectName(type ? QStringLiteral("revTypeChip%1").arg(*type) : QStringLiteral("revTypeChipAll"));
        // Setting the filter rebuilds this cell while the click is still being handled. The button
        // survives that, because _rebuild deletes by deleteLater.
        connect(button, &QToolButton::clicked, this, [type] {
            // The chosen chip clears the filter; "All" always does.
            revTypeFilter().set(!type || revTypeFilter().value() == type ? std::nullopt : type);
        });
        line->addWidget(button);
    };
    chip(koOrE("전체", "All") + u' ' + QString::number(total), QColor(0x60, 0x7D, 0x8B), std::nullopt);
    // The map is ordered by its key, so the chips come in the order of the type numbers whichever
    // type was met first.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        chip(revTypeLabel(it.key()) + u' ' + QString::number(it.value()), revTypeColor(it.key()), it.key());
    line->addStretch(1);
    return row;
}

} // namespace zelvora
