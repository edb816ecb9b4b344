/*
 * Lets the user choose the topics of one item, or manage all topics, in a panel that slides in
 * from the right. pickReflectTags loads the store, builds a ReflectTagPicker and waits on the
 * drawer that holds it. The panel keeps its choice in _selection, which reaches the store through
 * _save or _openRef, while added and deleted topics go to the store at once. The store's changed
 * signal leads to _rebuild, which makes chips and cards anew and refreshes the suggestions; a mere
 * toggle takes the cheaper path of marking a chip and reordering cards.
 */
#include "ui/common/reflect_tag_picker.h"

#include "platform/preferences.h"
#include "services/library/bilingual_text.h"
#include "services/reading/gem_open.h"
#include "services/records/reflection_tag_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/styled_label.h"
#include "ui/theme/scaled_font.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvora {

namespace {

const QColor kInk(0x22, 0x22, 0x22);
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kDeleteRed = QColor::fromRgba(0xFFB4533C);

// The pair "\r\n" goes first so that it becomes one space; replacing the single characters first
// would turn "a\r\nb" into a text with two spaces.
QString flat(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

QLabel* plainLabel(const QString& text, int px, bool bold, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Topic names and titles are typed text, so markup in them must appear as it was written.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return styleLabel(l, px, bold, colour);
}

// Who carries which topic and how many items two topics share, in one pass over the links.
struct TopicStats {
    // Topic id to the keys of the items that carry it; a topic without items has no entry.
    QHash<QString, QStringList> items;
    // Pair key to the number of items that carry both topics.
    QHash<QString, int> shared;

    explicit TopicStats(const ReflectionTagService& store) {
        // Links may name topics that are not in the store's list; those ids are left out of all
        // counts.
        QSet<QString> known;
        for (const ReflectTag& t : store.tags()) known.insert(t.id);
        for (const QString& key : store.links().keys()) {
            QStringList ids;
            for (const QString& id : store.links().value(key))
                if (known.contains(id) && !ids.contains(id)) ids << id;
            // An item with topics A, B and C is listed under all three and raises the pairs AB, AC
            // and BC by one each. The ids were made unique above, otherwise one item would count
            // twice.
            for (qsizetype i = 0; i < ids.size(); ++i) {
                items[ids[i]] << key;
                for (qsizetype j = i + 1; j < ids.size(); ++j) ++shared[ReflectionTagService::pairKey(ids[i], ids[j])];
            }
        }
    }
};

struct Related {
    // Points into the store's topic list, so it must not be kept past a change of that list.
    // TopicCard uses it only while it is being constructed.
    const ReflectTag* other;
    int shared;
    QString note;
};

// Two topics are related when they share an item or when the store holds a record for their pair,
// so a link drawn without any common item is listed with a count of 0.
QList<Related> relatedOf(const ReflectionTagService& store, const TopicStats& stats, const ReflectTag& tag) {
    QList<Related> out;
    for (const ReflectTag& other : store.tags()) {
        if (other.id == tag.id) continue;
        // The ids come in a different order here than in TopicStats, so the lookup relies on
        // pairKey giving one key for both orders.
        const QString key = ReflectionTagService::pairKey(tag.id, other.id);
        const int n = stats.shared.value(key);
        const bool hasPair = store.pairs().contains(key);
        if (n == 0 && !hasPair) continue;
        QString note;
        if (hasPair) {
            const auto record = store.pairs().value(key);
            // A string note is taken as it is, any other value as its JSON text, so the number 5
            // reads "5". A missing or null note stays empty.
            if (record.is_object()) {
                const auto it = record.find("note");
                if (it != record.end() && !it->is_null())
                    note = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                           : QString::fromStdString(it->dump());
            }
            note = note.trimmed();
        }
        out << Related{&other, n, note};
    }
    // Most shared items first; the stable sort keeps the store's order among topics with equal
    // counts.
    std::stable_sort(out.begin(), out.end(), [](const Related& a, const Related& b) { return a.shared > b.shared; });
    return out;
}

// A topic chip of the panel, painted in one pass: dozens of them share a flow.
class PanelChip : public ReflectTagChip {
  public:
    // setLook is not called for these chips, so the base class's edge stays invalid and its margin
    // fitting stays off. setOn comes last because it puts the text together from the name and
    // count set before.
    PanelChip(const ReflectTag& tag, int count, bool on, QWidget* parent)
        : ReflectTagChip(tag.id, parent), _colour(reflectTagColour(tag.c)),
          _name(QStringLiteral("# ") + tag.name), _count(QString::number(count)) {
        setObjectName(QStringLiteral("tagPanelChip"));
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        _bold = font();
        _bold.setBold(true);
        _small = font();
        scaleFontSize(_small, font(), 0.85);
        setOn(on);
    }
    void setOn(bool on) {
        _on = on;
        setProperty("selected", on);
        // paintEvent draws from _name and _count, not from this text, so both places must put the
        // mark in front in the same way.
        setText((on ? QStringLiteral("✓ ") : QString()) + _name + QLatin1Char(' ') + _count);
        // The mark makes the chip wider, so the flow has to ask for its size again.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        // The text is capped at 320 px and gets 22 px of room around it: a text of 100 px gives a
        // chip of 122, one of 400 px gives 342.
        const int w = std::min(_textWidth(), 320);
        return {w + 22, QFontMetrics(_bold).height() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // Replaces the base painting altogether; calling it would draw the label's text a second time.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = _colour;
        fill.setAlphaF(_colour.alphaF() * 0.22);
        QColor edge = _colour;
        edge.setAlphaF(_colour.alphaF() * 0.35);
        p.setPen(edge);
        p.setBrush(_on ? QBrush(fill) : Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        int x = 10;
        const int w = width() - 10;
        // Centres the bold font's line box: at height 26 with ascent 14 and descent 4 the baseline
        // is (26 + 14 - 4) / 2 = 18, leaving 4 px above and below.
        const int base = (height() + QFontMetrics(_bold).ascent() - QFontMetrics(_bold).descent()) / 2;
        p.setPen(_colour);
        p.setFont(_bold);
        const QString head = (_on ? QStringLiteral("✓ ") : QString()) + _name;
        const int countW = QFontMetrics(_small).horizontalAdvance(_count) + 4;
        // The count's room is taken off before the name is elided, so a long name gives way and
        // the count stays readable. In a chip 122 px wide with a 14 px count the name gets 112 -
        // 10 - 18 = 84 px.
        const QString shown = QFontMetrics(_bold).elidedText(head, Qt::ElideRight, std::max(0, w - x - countW));
        p.drawText(x, base, shown);
        x += QFontMetrics(_bold).horizontalAdvance(shown) + 4;
        p.setPen(kGrey);
        p.setFont(_small);
        p.drawText(x, base, _count);
    }

  private:
    // Must measure the same head, gap and fonts that paintEvent uses; a smaller sum would elide
    // names that ought to fit.
    int _textWidth() const {
        const QString head = (_on ? QStringLiteral("✓ ") : QString()) + _name;
        return QFontMetrics(_bold).horizontalAdvance(head) + 4 + QFontMetrics(_small).horizontalAdvance(_count);
    }
    QColor _colour;
    bool _on = false;
    QString _name;
    QString _count;
    QFont _bold;
    QFont _small;
};

// Rows of text painted in one widget; a row that can be opened shows a chevron and reacts to taps.
class LinesView : public QWidget {
  public:
    struct Part {
        QString text;
        QColor colour;
        bool bold = false;
    };
    struct Line {
        // Painted one after another, each in its own colour, when maxLines is 1. With more rows
        // the parts are joined into one text in the first part's colour and the normal font.
        QList<Part> parts;
        bool openable = false;
        // Above 1 the text wraps to at most this many rows, and the last of them is elided.
        int maxLines = 1;
    };
    // Gets the index of the tapped line; lines that are not openable do not call it.
    std::function<void(int)> onTap;

    // The lines are set here once and not changed afterwards, which is why the row caches need
    // clearing only for a new font.
    LinesView(QList<Line> lines, QWidget* parent) : QWidget(parent), _lines(std::move(lines)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        _bold = font();
        _bold.setBold(true);
        setProperty("texts", texts());
        QVariantList openable;
        for (const Line& l : _lines) openable << l.openable;
        setProperty("openable", openable);
    }
    QStringList texts() const {
        QStringList out;
        for (const Line& l : _lines) {
            QString s;
            for (const Part& p : l.parts) s += p.text;
            out << s;
        }
        return out;
    }
    bool openable(int i) const { return _lines.value(i).openable; }
    // Adds up heights and gaps from the top: with rows of 20 and 40 px, row 1 starts at 24. An
    // index out of range gives an empty rectangle, which contains no point.
    QRect rowRect(int i) const {
        const int w = width();
        int y = 0;
        for (int k = 0; k < _lines.size(); ++k) {
            const int h = _height(k, w);
            if (k == i) return {0, y, w, h};
            y += h + kGap;
        }
        return {};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        int h = 0;
        // The gap stands between rows only, so heights of 20 and 40 px give 64.
        for (int k = 0; k < _lines.size(); ++k) h += _height(k, w) + (k ? kGap : 0);
        return h;
    }
    QSize sizeHint() const override { return {320, heightForWidth(width() > 0 ? width() : 320)}; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QFontMetrics fm(font());
        int y = 0;
        for (int k = 0; k < _lines.size(); ++k) {
            const Line& line = _lines[k];
            const int h = _height(k, width());
            // Rows run downwards, so the first one below the exposed area ends the loop; rows
            // above it are skipped but still move y on.
            if (y > event->rect().bottom()) break;
            if (y + h >= event->rect().top()) {
                // Openable rows keep 16 px free for the chevron, and _rowsAt wraps with the same
                // deduction.
                const int textW = width() - (line.openable ? kChevron : 0);
                if (line.maxLines > 1) {
                    p.setFont(font());
                    p.setPen(line.parts.value(0).colour);
                    const QStringList& rows = _rowsAt(width()).value(k);
                    for (int r = 0; r < rows.size(); ++r)
                        p.drawText(QRect(0, y + r * fm.lineSpacing(), textW, fm.lineSpacing()),
                                   Qt::AlignLeft | Qt::AlignVCenter, rows[r]);
                } else {
                    int x = 0;
                    for (qsizetype i = 0; i < line.parts.size(); ++i) {
                        const Part& part = line.parts[i];
                        const QFont f = part.bold ? _bold : font();
                        p.setFont(f);
                        p.setPen(part.colour);
                        // Earlier parts are drawn whole and the last one is elided into what is
                        // left, so in a related topic's row the note shortens before the name
                        // does.
                        const bool last = i + 1 == line.parts.size();
                        const QString s = last ? QFontMetrics(f).elidedText(part.text, Qt::ElideRight, std::max(0, textW - x))
                                               : part.text;
                        p.drawText(QRect(x, y, std::max(0, textW - x), h), Qt::AlignLeft | Qt::AlignVCenter, s);
                        x += QFontMetrics(f).horizontalAdvance(s);
                        // Nothing further would be visible once the row's width is used up.
                        if (x >= textW) break;
                    }
                }
                if (line.openable) {
                    p.setPen(kGrey);
                    p.setFont(font());
                    p.drawText(QRect(width() - kChevron, y, kChevron, h), Qt::AlignCenter, QStringLiteral("›"));
                }
            }
            y += h + kGap;
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        // rowRect is worked out from the same heights as the painting, so a tap meets the row that
        // is seen.
        for (int k = 0; k < _lines.size(); ++k)
            if (_lines[k].openable && rowRect(k).contains(event->position().toPoint())) {
                if (onTap) onTap(k);
                event->accept();
                return;
            }
        // A release on plain text is left to the parent widgets, where the panel can end its
        // swipe.
        event->ignore();
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A press on an openable row is taken here, so the panel starts no swipe with it; any
        // other press goes on to the parents.
        for (int k = 0; k < _lines.size(); ++k)
            if (_lines[k].openable && rowRect(k).contains(event->position().toPoint())) return event->accept();
        event->ignore();
    }

  private:
    static constexpr int kGap = 4;
    static constexpr int kChevron = 16;
    // Splits the joined text of line k into the rows it needs at width w, never more than maxLines
    // and never none.
    QStringList _wrapped(int k, int w) const {
        const Line& line = _lines[k];
        QString text;
        for (const Part& p : line.parts) text += p.text;
        // Measured once: a line that fits the width whole is its one row at any width that holds it
        // (a line separator breaks it whatever the width).
        if (_naturals.size() != _lines.size()) _naturals = QList<double>(_lines.size(), -1);
        // Infinity stands for text with a line separator: the shortcut below then fails at any
        // width and the text layout makes the break.
        if (_naturals[k] < 0)
            _naturals[k] = text.contains(QChar::LineSeparator) ? std::numeric_limits<double>::infinity()
                                                               : QFontMetricsF(font()).horizontalAdvance(text);
        if (_naturals[k] < std::max(1, w)) return {text};
        QTextLayout layout(text, font());
        layout.beginLayout();
        QStringList rows;
        while (true) {
            QTextLine l = layout.createLine();
            if (!l.isValid()) break;
            l.setLineWidth(std::max(1, w));
            // The last row allowed takes all the remaining text, not just what the layout put on
            // that line, so the ellipsis shows that something was cut.
            if (rows.size() + 1 == line.maxLines) {
                rows << QFontMetrics(font()).elidedText(text.mid(l.textStart()), Qt::ElideRight, std::max(1, w));
                break;
            }
            rows << text.mid(l.textStart(), l.textLength());
        }
        layout.endLayout();
        // Without a row the line would have no height and the rows below would move up into its
        // place.
        if (rows.isEmpty()) rows << QString();
        return rows;
    }
    // Layouts ask for the height at a few widths many times over; wrapping is text shaping.
    const QList<QStringList>& _rowsAt(int w) const {
        // The key is the widget's full width; the chevron's room comes off per line further down.
        auto it = _rowsByWidth.constFind(w);
        if (it != _rowsByWidth.constEnd()) return *it;
        // Four widths are kept and a fifth starts the cache over. The returned reference therefore
        // holds only until a call with another width.
        if (_rowsByWidth.size() >= 4) _rowsByWidth.clear();
        QList<QStringList> rows;
        rows.reserve(_lines.size());
        for (int k = 0; k < _lines.size(); ++k)
            rows << (_lines[k].maxLines > 1 ? _wrapped(k, w - (_lines[k].openable ? kChevron : 0)) : QStringList());
        // Lines with a single row get an empty list, which keeps the indexes equal to those in
        // _lines.
        return *_rowsByWidth.insert(w, std::move(rows));
    }
    int _height(int k, int w) const {
        // Single rows may mix bold and normal parts, so the bold font sets their height and no
        // wrapping is done for them.
        if (_lines[k].maxLines <= 1) return QFontMetrics(_bold).lineSpacing();
        return int(_rowsAt(w).value(k).size()) * QFontMetrics(font()).lineSpacing();
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            // Rows and widths were measured in the old font; keeping them would break lines at
            // wrong places.
            _rowsByWidth.clear();
            _naturals.clear();
            _bold = font();
            _bold.setBold(true);
        }
        QWidget::changeEvent(event);
    }
    QList<Line> _lines;
    QFont _bold;
    mutable QHash<int, QList<QStringList>> _rowsByWidth;
    // Each line's width whole, or -1 until measured.
    mutable QList<double> _naturals;
};

// The terms of one suggestion group as small chips in one painted flow.
class TermChips : public QWidget {
  public:
    std::function<void(const QString&)> onTap;

    explicit TermChips(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tagSugChips"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setCursor(Qt::PointingHandCursor);
    }
    // The widths are dropped by hand because _naturalWidths compares only the number of terms, and
    // a new list may well have as many as the old one.
    void setTerms(QStringList terms) {
        _terms = std::move(terms);
        _naturals.clear();
        setProperty("terms", _terms);
        updateGeometry();
        update();
    }
    const QStringList& terms() const { return _terms; }
    // In the widget's own coordinates; an index out of range gives an empty rectangle.
    QRect chipRect(int i) const { return _rects(width()).value(i); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const QList<QRect> r = _rects(w);
        // QRect::bottom() is the last row of pixels inside, so a chip at y = 26 with height 20
        // ends at 45 and the widget needs 46.
        return r.isEmpty() ? 0 : r.last().bottom() + 1;
    }
    QSize sizeHint() const override { return {320, heightForWidth(width() > 0 ? width() : 320)}; }

  protected:
    void changeEvent(QEvent* event) override {
        // Measured and painted in the font the widget has now, which the style gives after construction.
        if (event->type() == QEvent::FontChange) {
            _naturals.clear();
            updateGeometry();
        }
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont chip = _chipFont();
        p.setFont(chip);
        // Painting, tapping and the height all use _rects, so the three agree at any width.
        const QList<QRect> rects = _rects(width());
        const QFontMetricsF fm(p.font());
        QStringList texts;
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const QRect text = rects[i].adjusted(8, 0, -8, 0);
            // Elided only where the chip had to give way: a term that fits is drawn whole.
            const QString shown = fm.horizontalAdvance(_terms[i]) <= text.width()
                                      ? _terms[i]
                                      : fm.elidedText(_terms[i], Qt::ElideRight, text.width());
            texts << shown;
            // Checked after the text was noted, so the property set below lists the terms outside
            // the exposed area as well.
            if (!rects[i].intersects(event->rect())) continue;
            p.setPen(QColor(0xC8, 0xC8, 0xC8));
            p.setBrush(QColor(0xF6, 0xF6, 0xF4));
            p.drawRoundedRect(QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p.setPen(kInk);
            p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, shown);
        }
        setProperty("shownTerms", texts);
    }
    // Presses in the gaps between chips are taken too, so the panel starts no swipe from this
    // widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QList<QRect> rects = _rects(width());
        for (qsizetype i = 0; i < rects.size(); ++i)
            if (rects[i].contains(event->position().toPoint())) {
                // A copy, because onTap adds the topic, the panel refreshes its suggestions, and
                // setTerms then replaces _terms while the call is still running.
                const QString term = _terms[i];
                if (onTap) onTap(term);
                return;
            }
    }

  private:
    QFont _chipFont() const { return scaledFont(font(), 0.9); }
    // The chips' widths with room for every term, measured once for the terms and font: a layout
    // asks the rows at a few widths many times over, and measuring is text shaping.
    const QList<int>& _naturalWidths() const {
        // Equal sizes mean the cache is filled, which holds because setTerms and a font change
        // both empty it.
        if (_naturals.size() == _terms.size()) return _naturals;
        _naturals.clear();
        _naturals.reserve(_terms.size());
        // The 16 px added are the 8 px that paintEvent leaves on each side: a term 70.2 px wide
        // gives 71 + 16 = 87. Wider chips stop at 300 and their text is elided.
        const QFontMetricsF fm(_chipFont());
        // Rounded up: a width rounded down cuts the last letter of a term that fits.
        for (const QString& t : _terms) _naturals << std::min(int(std::ceil(fm.horizontalAdvance(t))) + 16, 300);
        return _naturals;
    }
    QList<QRect> _rects(int w) const {
        QList<QRect> out;
        const QList<int>& naturals = _naturalWidths();
        const int h = QFontMetrics(_chipFont()).height() + 6;
        int x = 0, y = 0;
        for (qsizetype i = 0; i < _terms.size(); ++i) {
            // A chip is never wider than the row, so even the longest term fits on a line of its
            // own.
            const int cw = std::min(naturals[i], std::max(1, w));
            // Widths of 90, 90 and 60 in 200 px: the second ends at 96 + 90 = 186 and stays, the
            // third would end at 192 + 60 = 252 and goes to the next row. The test x > 0 keeps the
            // first chip of a row from leaving an empty one behind.
            if (x > 0 && x + cw > w) {
                x = 0;
                y += h + 6;
            }
            out << QRect(x, y, cw, h);
            x += cw + 6;
        }
        return out;
    }
    QStringList _terms;
    mutable QList<int> _naturals;
};

// A head read from the left that gives way at its end on a narrow panel; its text is drawn as it
// stands, so a "&" in a group name is no shortcut.
class HeadButton : public QToolButton {
  public:
    using QToolButton::QToolButton;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The style draws the button without its text, which is then painted by hand, elided and
        // with any "&" shown.
        option.text.clear();
        p.drawComplexControl(QStyle::CC_ToolButton, option);
        p.setFont(font());
        p.setPen(palette().color(QPalette::ButtonText));
        const QRect r = rect().adjusted(4, 0, -4, 0);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

QToolButton* sectionHead(const QString& name, const QString& text, bool open, QWidget* parent) {
    auto* head = new HeadButton(parent);
    head->setObjectName(name);
    head->setAutoRaise(true);
    head->setToolButtonStyle(Qt::ToolButtonTextOnly);
    head->setText((open ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + text);
    head->setProperty("open", open);
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    // An ignored width hint lets the head shrink with the panel, where its own painting elides the
    // text; otherwise a long heading would set the least width of the whole body.
    head->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return head;
}

// The question before a topic is deleted: answers true for "Delete", false for "Cancel".
QWidget* deleteQuestion(const ReflectTag& tag, int items) {
    // Made without a parent, since _delete hands it to ModalOverlay::open as the content to show.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tagDeleteAsk"));
    box->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(box);
    auto* title = plainLabel(koreanUi() ? QStringLiteral("“# ") + tag.name + QStringLiteral("” 주제를 지울까요?")
                                        : l10n().tF(QStringLiteral("Delete topic “# {0}”?"), {tag.name}),
                             14, true, kInk, box);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* text = plainLabel(
        koreanUi() ? QStringLiteral("연결된 글 ") + QString::number(items) +
                         QStringLiteral("개에서 이 주제만 빠집니다. 글과 보석글·책갈피는 그대로 남습니다.")
                   : l10n().tF(QStringLiteral("The topic is removed from {0} linked items. The items themselves stay."),
                               {items}),
        13, false, kInk, box);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), box);
    cancel->setObjectName(QStringLiteral("tagDeleteCancel"));
    // The value passed here is the answer that _delete awaits; it acts on true alone.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    row->addWidget(cancel);
    auto* yes = new QPushButton(koOrE("지우기", "Delete"), box);
    yes->setObjectName(QStringLiteral("tagDeleteYes"));
    yes->setStyleSheet(QStringLiteral("color:#B4533C;"));
    QObject::connect(yes, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    row->addWidget(yes);
    column->addLayout(row);
    return box;
}

QString kindIcon(const QString& kind) {
    static const QHash<QString, QString> icons = {
        {QStringLiteral("gem"), QStringLiteral("💎")}, {QStringLiteral("bm"), QStringLiteral("🔖")},
        {QStringLiteral("dr"), QStringLiteral("📖")},  {QStringLiteral("w"), QStringLiteral("📝")},
        {QStringLiteral("pr"), QStringLiteral("🙏")},  {QStringLiteral("med"), QStringLiteral("🕯️")},
        {QStringLiteral("cell"), QStringLiteral("🔍")},
    };
    // Kinds without an icon, and keys without any kind, get a bullet.
    return icons.value(kind, QStringLiteral("•"));
}

} // namespace

// One topic "at a glance": its counts, its reflection, its items and its related topics.
class TopicCard : public QFrame {
  public:
    // The card is a snapshot of the topic and the counts passed in; it does not follow the store,
    // and _rebuildCards puts a new one in its place.
    TopicCard(ReflectTagPicker* panel, const ReflectTag& tag, const TopicStats& stats, QWidget* parent)
        : QFrame(parent), _colour(reflectTagColour(tag.c)) {
        setObjectName(QStringLiteral("tagCard"));
        setProperty("tagId", tag.id);
        const ReflectionTagService& store = reflectTags();
        const QStringList items = stats.items.value(tag.id);
        const QList<Related> related = relatedOf(store, stats, tag);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 8, 8);
        column->setSpacing(4);

        auto* head = new QHBoxLayout;
        auto* name = plainLabel(QStringLiteral("# ") + tag.name, 14, true, _colour, this);
        name->setObjectName(QStringLiteral("tagCardName"));
        // The name gives way so that the counts and the delete button keep their room in a narrow
        // panel.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        head->addWidget(name, 1);
        const int n = int(items.size());
        const int m = int(related.size());
        auto* counts = plainLabel(koreanUi() ? QStringLiteral("글 %1 · 맵 %2").arg(n).arg(m)
                                             : l10n().tF(QStringLiteral("{0} items · {1} map links"), {n, m}),
                                  12, false, kGrey, this);
        counts->setObjectName(QStringLiteral("tagCardCounts"));
        head->addWidget(counts);
        auto* del = new QToolButton(this);
        del->setObjectName(QStringLiteral("tagCardDelete"));
        del->setAutoRaise(true);
        del->setText(QStringLiteral("🗑"));
        QPalette pal = del->palette();
        pal.setColor(QPalette::ButtonText, kDeleteRed);
        del->setPalette(pal);
        del->setToolTip(koOrE("주제 지우기", "Delete topic"));
        // The id is copied because the topic reference belongs to the store's list. The returned
        // task is dropped on purpose: a QCoro coroutine runs on to its end without it.
        QObject::connect(del, &QToolButton::clicked, panel, [panel, id = tag.id] { (void)panel->_delete(id); });
        head->addWidget(del);
        column->addLayout(head);

        // Without an action for notes there is nothing to open, so the button is left out.
        if (panel->_options.onOpenNote) {
            auto* note = new QToolButton(this);
            note->setObjectName(QStringLiteral("tagCardNote"));
            note->setAutoRaise(true);
            note->setCursor(Qt::PointingHandCursor);
            note->setText(QStringLiteral("💡 ") + (tag.doc.isEmpty()
                                                      ? koOrE("이 주제의 성찰 글 쓰기", "Write a reflection on this topic")
                                                      : koOrE("이 주제의 성찰 글 열기", "Open the reflection on this topic")));
            QFont f = note->font();
            f.setUnderline(true);
            note->setFont(f);
            QObject::connect(note, &QToolButton::clicked, panel, [panel, id = tag.id] { panel->_openNote(id); });
            column->addWidget(note, 0, Qt::AlignLeft);
        }

        if (!items.isEmpty()) {
            column->addWidget(plainLabel(koOrE("연결된 글", "Linked items"), 12, true, kGrey, this));
            const bool expanded = panel->_expanded.contains(tag.id);
            // Folded cards resolve only the first kFoldedItems keys, so an item list of any length
            // costs little until it is unfolded.
            const qsizetype shown = expanded ? items.size() : std::min<qsizetype>(items.size(), ReflectTagPicker::kFoldedItems);
            QList<LinesView::Line> lines;
            QList<TagItemRef> refs;
            for (qsizetype i = 0; i < shown; ++i) {
                // A reference without an open action still shows its label, but in grey, without a
                // chevron and deaf to taps.
                TagItemRef ref = panel->refOf(items[i]);
                const QString label = flat(ref.label);
                const bool can = bool(ref.open);
                lines << LinesView::Line{{{ref.icon + QLatin1Char(' ') + (label.isEmpty() ? QStringLiteral("—") : label),
                                           can ? kInk : kGrey}},
                                         can,
                                         2};
                // Moved only after icon, label and action were read; refs and lines must stay
                // parallel, for the tapped row's index looks up its reference.
                refs << std::move(ref);
            }
            auto* rows = new LinesView(std::move(lines), this);
            rows->setObjectName(QStringLiteral("tagCardItems"));
            // The handler has its own copy of the references. An index out of range would give an
            // empty one, which _openRef returns from at once.
            rows->onTap = [panel, refs](int i) { (void)panel->_openRef(refs.value(i)); };
            column->addWidget(rows);
            if (items.size() > ReflectTagPicker::kFoldedItems) {
                const int hidden = int(items.size()) - ReflectTagPicker::kFoldedItems;
                auto* more = new QToolButton(this);
                more->setObjectName(QStringLiteral("tagCardMore"));
                more->setAutoRaise(true);
                more->setText(expanded ? koOrE("접기", "Show less")
                                       : koreanUi() ? QString::number(hidden) + QStringLiteral("개 더 보기")
                                                    : l10n().tF(QStringLiteral("Show {0} more"), {hidden}));
                QObject::connect(more, &QToolButton::clicked, panel, [panel, id = tag.id] {
                    // remove() tells whether the id was there: if so the card is folded now, if
                    // not it is inserted and the card unfolds. The set belongs to the panel, so
                    // the state outlives the cards.
                    if (!panel->_expanded.remove(id)) panel->_expanded.insert(id);
                    panel->_rebuildCards();
                });
                column->addWidget(more, 0, Qt::AlignLeft);
            }
        }
        if (!related.isEmpty()) {
            column->addWidget(plainLabel(koOrE("마인드 맵 연결", "Mind map links"), 12, true, kGrey, this));
            QList<LinesView::Line> lines;
            for (const Related& r : related) {
                LinesView::Line line;
                // The arrow takes this card's colour and the name the other topic's. The note goes
                // last because only the last part of a line is elided.
                line.parts << LinesView::Part{QStringLiteral("↔ "), _colour, false}
                           << LinesView::Part{QStringLiteral("# ") + r.other->name, reflectTagColour(r.other->c), true};
                if (r.shared > 0)
                    line.parts << LinesView::Part{koreanUi() ? QStringLiteral("  함께 %1").arg(r.shared)
                                                             : l10n().tF(QStringLiteral("  together {0}"), {r.shared}),
                                                  kGrey, false};
                if (!r.note.isEmpty()) line.parts << LinesView::Part{QStringLiteral("  💡 ") + flat(r.note), kGrey, false};
                lines << line;
            }
            auto* view = new LinesView(std::move(lines), this);
            view->setObjectName(QStringLiteral("tagCardRelated"));
            column->addWidget(view);
        }
        // With items or related topics present, the sections above speak for themselves.
        if (items.isEmpty() && related.isEmpty()) {
            auto* none = plainLabel(koOrE("아직 연결된 글이 없습니다", "Nothing linked yet"), 12, false, kGrey, this);
            none->setObjectName(QStringLiteral("tagCardEmpty"));
            column->addWidget(none);
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor fill = _colour;
        fill.setAlphaF(_colour.alphaF() * 0.05);
        QColor edge = _colour;
        edge.setAlphaF(_colour.alphaF() * 0.2);
        p.fillRect(rect(), fill);
        p.setPen(edge);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Drawn last, so the 4 px bar in the full topic colour covers the left side of the pale
        // frame.
        p.fillRect(QRect(0, 0, 4, height()), _colour);
    }

  private:
    QColor _colour;
};

// The suggested terms: a head, a filter from 31 terms on, and one collapsible group each.
class SuggestionSection : public QWidget {
  public:
    explicit SuggestionSection(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tagSuggestions"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(4);
    }
    // Stays null when there are fewer than kFilterFrom terms, so users of it must check.
    QLineEdit* filter = nullptr;
    // Null until _refreshSuggestions has built the section; that is how it knows whether to build.
    QToolButton* head = nullptr;
    QVBoxLayout* _column;
    struct GroupRow {
        QString name;
        QToolButton* head;
        TermChips* chips;
    };
    // In the order of the panel's _suggestions, entry for entry; the refresh pairs the two by
    // index.
    QList<GroupRow> groups;
};

namespace {
// An empty function means that no source was set, and the panel then asks tagSuggestions().
std::function<QList<SuggestionGroup>()>& suggestionSource() {
    static std::function<QList<SuggestionGroup>()> source;
    return source;
}
} // namespace

// The constructor reads the source once, so this affects panels made afterwards and not one that
// is already open.
void ReflectTagPicker::setSuggestionSourceForTests(std::function<QList<SuggestionGroup>()> source) {
    suggestionSource() = std::move(source);
}

// The default is 560 px from a screen width of 900 on and 88 % below it, held between 320 px and
// 92 % of the screen. At 1000 a stored 2000 gives 920; at 400 the default is 352. At 300 the upper
// limit of 276 also becomes the lower one, so the panel does not outgrow the screen.
double ReflectTagPicker::widthFor(int screenWidth, std::optional<double> stored) {
    const double upper = 0.92 * screenWidth;
    const double lower = std::min(320.0, upper);
    // Infinite, NaN, zero and negative widths count as none stored; a NaN would pass through the
    // clamp unchanged.
    if (stored && (!std::isfinite(*stored) || *stored <= 0)) stored.reset();
    const double w = stored ? *stored : (screenWidth >= 900 ? 560.0 : 0.88 * screenWidth);
    return std::clamp(w, lower, std::max(lower, upper));
}

// Returns the width as it was saved, without fitting it to a screen; widthFor does that at use, so
// a narrow window does not change the preference. A failing read only means the default width.
std::optional<double> ReflectTagPicker::storedWidth() {
    try {
        const std::optional<double> v = Preferences::instance().getDouble(QStringLiteral("tag_panel_w"));
        if (v && std::isfinite(*v) && *v > 0) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Makes a readable label from the key alone: "dr:a|2" gives the book icon and "a §2". A key
// without a colon is shown whole with a bullet. The open action stays empty, so the row cannot be
// tapped.
TagItemRef ReflectTagPicker::plainRef(const QString& itemKey) {
    const qsizetype colon = itemKey.indexOf(QLatin1Char(':'));
    const QString kind = colon < 0 ? QString() : itemKey.left(colon);
    QString rest = colon < 0 ? itemKey : itemKey.mid(colon + 1);
    rest.replace(QLatin1Char('|'), QStringLiteral(" §"));
    return TagItemRef{kindIcon(kind), rest, {}};
}

// Looks first in the references the caller gave, then among the linkable items, and last falls
// back to the bare key, so each key gets a label.
TagItemRef ReflectTagPicker::refOf(const QString& itemKey) {
    if (const auto it = _options.items.constFind(itemKey); it != _options.items.constEnd()) return *it;
    if (!_linkable) {
        // Filled before the loop, so that an empty result also counts as collected. The list is
        // gathered once per panel, on the first key the caller's references do not cover.
        _linkable.emplace();
        const bool ko = koreanUi();
        for (const LinkedItem& item : allLinkable()) {
            TagItemRef ref{item.kind == QLatin1String("gem") ? QStringLiteral("💎") : QStringLiteral("🔖"),
                           item.shortText(ko), [item]() -> QCoro::Task<> {
                               QCoro::Task<bool> opened = item.open();
                               co_await opened;
                           }};
            _linkable->insert(item.key, std::move(ref));
        }
    }
    // The second lookup comes after the block, so the call that built the list profits from it as
    // well.
    if (const auto it = _linkable->constFind(itemKey); it != _linkable->constEnd()) return *it;
    return plainRef(itemKey);
}

// tagsOf reads the member because the parameter has been moved from by then, so _itemKey has to be
// declared before _selection.
ReflectTagPicker::ReflectTagPicker(QString itemKey, QString title, PickTagsOptions options, QWidget* parent)
    : QWidget(parent), _itemKey(std::move(itemKey)), _options(std::move(options)),
      _selection(reflectTags().tagsOf(_itemKey)), _width(storedWidth()) {
    setObjectName(QStringLiteral("reflectTagPicker"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    // The left margin keeps the content clear of the grip, which lies over the panel outside this
    // layout.
    column->setContentsMargins(kGripWidth + 6, 10, 12, 10);

    auto* head = new QHBoxLayout;
    auto* heading =
        plainLabel(managing() ? koOrE("성찰 주제 관리", "Manage reflection topics") : koOrE("태그 · 성찰 주제", "Tags · reflection topics"),
                   16, true, kInk, this);
    heading->setObjectName(QStringLiteral("tagPanelHeading"));
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(heading, 1);
    _badge = plainLabel({}, 12, false, kGrey, this);
    _badge->setObjectName(QStringLiteral("tagPanelBadge"));
    head->addWidget(_badge);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("tagPanelClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &ReflectTagPicker::_closeUnsaved);
    head->addWidget(close);
    column->addLayout(head);
    if (!managing() && !title.isEmpty()) {
        auto* sub = new LinesView({LinesView::Line{{{flat(title), kGrey}}, false, 2}}, this);
        sub->setObjectName(QStringLiteral("tagPanelTitle"));
        column->addWidget(sub);
    }

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // There is no sideways scrolling, so what stands in the body has to shrink, wrap or elide to
    // the panel's width.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(_scroll);
    body->setObjectName(QStringLiteral("tagPanelBody"));
    body->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);

    auto* newRow = new QHBoxLayout;
    _field = new QLineEdit(body);
    _field->setObjectName(QStringLiteral("tagPanelNew"));
    _field->setPlaceholderText(QStringLiteral("+ ") +
                               koOrE("새 주제 — 예: 인내, 봉사, 가정의 화합", "New topic — e.g. Patience, Service, Unity"));
    connect(_field, &QLineEdit::returnPressed, this, [this] { _addName(_field->text()); });
    newRow->addWidget(_field, 1);
    auto* add = new QPushButton(koOrE("추가", "Add"), body);
    add->setObjectName(QStringLiteral("tagPanelAdd"));
    // The button and the Return key take the same path, and _addName deals with blank input.
    connect(add, &QPushButton::clicked, this, [this] { _addName(_field->text()); });
    newRow->addWidget(add);
    list->addLayout(newRow);

    _chipBox = new QWidget(body);
    _chipBox->setObjectName(QStringLiteral("tagPanelChips"));
    _chips = new FlowLayout(_chipBox, 6, 6);
    _chips->setContentsMargins(0, 0, 0, 0);
    list->addWidget(_chipBox);

    _cardsHead = sectionHead(QStringLiteral("tagSecCards"),
                             koOrE("연결 한눈에 — 성찰 글 · 연결된 글 · 마인드 맵",
                                   "At a glance — reflections · linked items · mind map"),
                             true, body);
    // Folding goes through _rebuildCards because a folded section holds no cards at all.
    connect(_cardsHead, &QToolButton::clicked, this, [this] {
        _showCards = !_showCards;
        _rebuildCards();
    });
    list->addWidget(_cardsHead);
    _cardBox = new QWidget(body);
    _cardBox->setObjectName(QStringLiteral("tagCards"));
    _cardColumn = new QVBoxLayout(_cardBox);
    _cardColumn->setContentsMargins(0, 0, 0, 0);
    _cardColumn->setSpacing(8);
    list->addWidget(_cardBox);

    _sugBox = new SuggestionSection(body);
    list->addWidget(_sugBox);
    list->addStretch(1);
    _scroll->setWidget(body);
    column->addWidget(_scroll, 1);

    auto* save = new QPushButton(managing() ? koOrE("닫기", "Close") : koOrE("저장", "Save"), this);
    save->setObjectName(QStringLiteral("tagPanelSave"));
    connect(save, &QPushButton::clicked, this, &ReflectTagPicker::_save);
    column->addWidget(save, 0, Qt::AlignRight);

    // Presses on the grip reach the panel, which drags the width.
    _grip = plainLabel(QStringLiteral("┃"), 14, false, QColor(0xC0, 0xC0, 0xC0), this);
    _grip->setObjectName(QStringLiteral("tagPanelGrip"));
    static_cast<QLabel*>(_grip)->setAlignment(Qt::AlignCenter);
    _grip->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    _grip->setCursor(Qt::SplitHCursor);
    _grip->setFixedWidth(kGripWidth);

    // Taken once for the panel's life; the group rows are later matched to this list by index, so
    // it must not change after they are built.
    _suggestions = suggestionSource() ? suggestionSource()() : tagSuggestions();
    connect(&reflectTags(), &ReflectionTagService::changed, this, &ReflectTagPicker::_rebuild);
    // Comes after all the widgets exist, since it fills the badge, chips, cards and suggestions.
    _rebuild();
}

ReflectTagPicker::~ReflectTagPicker() = default;

void ReflectTagPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grip is in no layout, so its place is set by hand; raised, it stays above the scroll
    // area and keeps getting the presses.
    _grip->setGeometry(0, 0, kGripWidth, height());
    _grip->raise();
}

void ReflectTagPicker::_rebuild() {
    // A topic deleted meanwhile leaves the selection.
    _selection.removeIf([](const QString& id) { return !reflectTags().byId(id); });
    // The selection is pruned before anything is drawn, so that neither the order of the cards nor
    // a later save works with ids that no longer exist.
    ReflectionTagService& store = reflectTags();
    const int tagCount = int(store.tags().size());
    const int itemCount = int(store.links().size());
    _badge->setText(koreanUi() ? QStringLiteral("태그 %1 · 걸린 글 %2").arg(tagCount).arg(itemCount)
                               : l10n().tF(QStringLiteral("{0} tags · {1} items"), {tagCount, itemCount}));
    _rebuildChips();
    _rebuildCards();
    _refreshSuggestions();
}

void ReflectTagPicker::_rebuildChips() {
    while (QLayoutItem* item = _chips->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // This may run from a click on one of these very widgets, so deletion waits for the
            // event loop. Hiding at once keeps the old chips from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // The layout item does not own the widget and can go right away.
        delete item;
    }
    ReflectionTagService& store = reflectTags();
    // Counted once for all chips; asking per topic would pass over the links again and again.
    const TopicStats stats(store);
    for (const ReflectTag& tag : store.tags()) {
        auto* chip = new PanelChip(tag, int(stats.items.value(tag.id).size()), _selection.contains(tag.id), _chipBox);
        connect(chip, &ReflectTagChip::tapped, this, &ReflectTagPicker::_toggle);
        _chips->addWidget(chip);
        auto* del = new QToolButton(_chipBox);
        del->setObjectName(QStringLiteral("tagPanelDelete"));
        del->setProperty("tagId", tag.id);
        del->setText(QStringLiteral("×"));
        del->setAutoRaise(true);
        del->setToolTip(koOrE("주제 지우기", "Delete topic"));
        // A copied id, as the topic may have left the store's list by the time of the click.
        connect(del, &QToolButton::clicked, this, [this, id = tag.id] { (void)_delete(id); });
        _chips->addWidget(del);
    }
}

void ReflectTagPicker::_rebuildCards() {
    for (TopicCard* card : std::as_const(_cards)) {
        card->hide();
        // Deferred because the click that leads here can come from a button inside a card. Until
        // then the old cards stay in the column, hidden, and _orderCards inserts the new ones
        // ahead of them from index 0.
        card->deleteLater();
    }
    _cards.clear();
    const ReflectionTagService& store = reflectTags();
    _cardsHead->setVisible(!store.tags().isEmpty());
    _cardsHead->setText((_showCards ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) +
                        koOrE("연결 한눈에 — 성찰 글 · 연결된 글 · 마인드 맵",
                              "At a glance — reflections · linked items · mind map"));
    _cardsHead->setProperty("open", _showCards);
    _cardBox->setVisible(_showCards && !store.tags().isEmpty());
    // A folded section makes no cards and counts nothing; _cards stays empty and _orderCards has
    // nothing to do.
    if (!_showCards) return;
    const TopicStats stats(store);
    for (const ReflectTag& tag : store.tags()) {
        auto* card = new TopicCard(this, tag, stats, _cardBox);
        // _orderCards ranks by this property, so it has to be set before the call below.
        card->setProperty("items", int(stats.items.value(tag.id).size()));
        _cards.insert(tag.id, card);
    }
    _orderCards();
}

// Puts selected topics first and, within each half, those with more items. It moves existing cards
// only, so a toggle can call it without a rebuild.
void ReflectTagPicker::_orderCards() {
    if (_cards.isEmpty()) return;
    QList<TopicCard*> order;
    for (const ReflectTag& tag : reflectTags().tags())
        if (TopicCard* card = _cards.value(tag.id)) order << card;
    const QSet<QString> selected(_selection.begin(), _selection.end());
    auto rank = [&](TopicCard* c) {
        // Pairs compare from left to right: a selected card with 1 item is (0, -1) and comes
        // before an unselected one with 9, which is (1, -9), and that before (1, -4). Ties keep
        // the store's order through the stable sort.
        return std::pair(selected.contains(c->property("tagId").toString()) ? 0 : 1, -c->property("items").toInt());
    };
    std::stable_sort(order.begin(), order.end(), [&](TopicCard* a, TopicCard* b) { return rank(a) < rank(b); });
    // Cards already in place stay: each move makes the column lay out again.
    for (int i = 0; i < order.size(); ++i) {
        QLayoutItem* at = _cardColumn->itemAt(i);
        if (at && at->widget() == order[i]) continue;
        // Places before i are settled already, so the card is found further down or, when new, not
        // at all (-1). Taking it out thus shifts none of the settled ones, and only the layout
        // item is deleted.
        const int from = _cardColumn->indexOf(order[i]);
        if (from >= 0) delete _cardColumn->takeAt(from);
        _cardColumn->insertWidget(i, order[i]);
    }
}

// Builds the section on the first call that has terms and afterwards only changes texts, terms and
// visibility. The filter field therefore keeps its focus and cursor while it calls this on each
// edit.
void ReflectTagPicker::_refreshSuggestions() {
    QSet<QString> names;
    // Trimmed and in lower case, so that a suggestion is hidden when a topic differs from it only
    // in case.
    for (const ReflectTag& t : reflectTags().tags()) names.insert(t.name.trimmed().toLower());
    const QString filter = _filter.trimmed().toLower();
    qsizetype count = 0;
    // All terms count here, before the filter, so a filter that matches nothing hides the groups
    // but leaves its own field in sight.
    for (const SuggestionGroup& g : std::as_const(_suggestions)) count += g.terms.size();
    SuggestionSection* s = _sugBox;
    s->setVisible(count > 0);
    if (count == 0) return;
    // The head doubles as the mark that the rows were built; a second pass would add them all
    // again.
    if (!s->head) {
        s->head = sectionHead(QStringLiteral("tagSecSuggest"),
                              koOrE("추천 태그 (Smart Search 주제·검색어)", "Suggested tags (Smart Search topics · queries)"),
                              true, s);
        connect(s->head, &QToolButton::clicked, this, [this] {
            _showSuggestions = !_showSuggestions;
            _refreshSuggestions();
        });
        s->_column->addWidget(s->head);
        if (count >= kFilterFrom) {
            s->filter = new QLineEdit(s);
            s->filter->setObjectName(QStringLiteral("tagSugFilter"));
            s->filter->setPlaceholderText(QStringLiteral("🔍 ") + koOrE("추천 찾기", "Filter suggestions"));
            s->filter->setClearButtonEnabled(true);
            connect(s->filter, &QLineEdit::textChanged, this, [this](const QString& text) {
                _filter = text;
                _refreshSuggestions();
            });
            s->_column->addWidget(s->filter);
        }
        for (const SuggestionGroup& g : std::as_const(_suggestions)) {
            SuggestionSection::GroupRow row{g.name, new HeadButton(s), new TermChips(s)};
            row.head->setObjectName(QStringLiteral("tagSugGroup"));
            row.head->setProperty("group", g.name);
            row.head->setAutoRaise(true);
            row.head->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            connect(row.head, &QToolButton::clicked, this, [this, key = QStringLiteral("sug-") + g.name] {
                // A group without an entry counts as open, so the first click stores false. The
                // right side is evaluated before operator[] inserts a default entry, which would
                // otherwise read as closed.
                _groupOpen[key] = !_groupOpen.value(key, true);
                _refreshSuggestions();
            });
            row.chips->onTap = [this](const QString& term) { _addName(term); };
            s->_column->addWidget(row.head);
            s->_column->addWidget(row.chips);
            s->groups << row;
        }
    }
    s->head->setText((_showSuggestions ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) +
                     koOrE("추천 태그 (Smart Search 주제·검색어)", "Suggested tags (Smart Search topics · queries)"));
    s->head->setProperty("open", _showSuggestions);
    if (s->filter) s->filter->setVisible(_showSuggestions);
    for (qsizetype i = 0; i < s->groups.size(); ++i) {
        const SuggestionGroup& g = _suggestions[i];
        // A filter that matches the group's name keeps all its terms: "pra" leaves a group called
        // "Prayer" whole, while other groups keep just the terms that contain "pra".
        const bool groupHit = !filter.isEmpty() && g.name.toLower().contains(filter);
        QStringList kept;
        for (const QString& term : g.terms) {
            const QString low = term.toLower();
            // Terms that already are topics go whatever the filter says, which is also how a
            // tapped term leaves the list.
            if (names.contains(low)) continue;
            if (!filter.isEmpty() && !groupHit && !low.contains(filter)) continue;
            kept << term;
        }
        const SuggestionSection::GroupRow& row = s->groups[i];
        const bool open = _groupOpen.value(QStringLiteral("sug-") + g.name, true);
        // A group with nothing left loses its head too, but keeps its open state for when terms
        // come back.
        const bool shown = _showSuggestions && !kept.isEmpty();
        row.head->setVisible(shown);
        row.chips->setVisible(shown && open);
        if (!shown) continue;
        row.head->setText((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + g.name + QStringLiteral(" (") +
                          QString::number(kept.size()) + QLatin1Char(')'));
        row.head->setProperty("open", open);
        // New terms mean measuring and laying out again, so an unchanged list is left alone.
        if (row.chips->terms() != kept) row.chips->setTerms(kept);
    }
}

// Selects a topic by name and makes it only when there is none: "patience " picks an existing
// "Patience". Should several names match, the last one in the store's order is taken.
void ReflectTagPicker::_addName(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty()) return;
    QPointer<ReflectTagPicker> self(this);
    QString id;
    for (const ReflectTag& t : reflectTags().tags())
        if (t.name.trimmed().toLower() == name.toLower()) id = t.id;
    if (id.isEmpty()) {
        // Selected before the store's notice rebuilds the panel, so the new chip shows it.
        const ReflectTag made = reflectTags().add(name);
        // The store's notice can run other code, so the panel is checked before its members are
        // touched again.
        if (!self) return;
        id = made.id;
    }
    _field->clear();
    if (!_selection.contains(id)) _selection << id;
    // An existing topic causes no change in the store here, so without this call its chip would
    // stay unmarked.
    _rebuild();
}

// Changes the panel's own selection only; closing without saving leaves the item's topics as they
// were.
void ReflectTagPicker::_toggle(const QString& id) {
    const bool on = !_selection.contains(id);
    if (on)
        _selection << id;
    else
        _selection.removeAll(id);
    // Only the chip's mark and the card's place change: rebuilding hundreds of chips and cards
    // would take longer than a frame.
    for (int i = 0; i < _chips->count(); ++i)
        if (auto* chip = dynamic_cast<PanelChip*>(_chips->itemAt(i)->widget()); chip && chip->tagId() == id)
            chip->setOn(on);
    // Selected cards go to the front, so each toggle can move one.
    _orderCards();
}

// Takes the id by value: the coroutine suspends at the question, and a reference into the caller's
// handler might not last that long.
QCoro::Task<> ReflectTagPicker::_delete(QString id) {
    const ReflectTag* tag = reflectTags().byId(id);
    if (!tag) co_return;
    QPointer<ReflectTagPicker> self(this);
    // The topic's name and count are read before the wait. The pointer is not used after it, as
    // the store may have changed meanwhile.
    QCoro::Task<QVariant> asked = ModalOverlay::open(this, deleteQuestion(*tag, int(reflectTags().itemsOf(id).size())));
    const QVariant answer = co_await asked;
    // The panel can be gone by the time the answer comes. An answer without a value converts to
    // false and deletes nothing.
    if (!self || !answer.toBool()) co_return;
    // Taken out of the selection first, so that the rebuild which follows the store's change finds
    // it gone.
    _selection.removeAll(id);
    reflectTags().remove(id);
}

// The reference is passed by value so that its action lives in this coroutine's frame; the panel
// that held it closes before the action runs.
QCoro::Task<> ReflectTagPicker::_openRef(TagItemRef ref) {
    if (!ref.open) co_return;
    // Following a linked item keeps the choice, as Save does. It has to be written before the
    // panel is told to finish.
    if (!managing()) reflectTags().setTags(_itemKey, _selection);
    ModalOverlay::finishFrom(this, true);
    // The caller drops the task, so an exception that got out of here would reach nobody; it is
    // logged instead.
    try {
        QCoro::Task<> opened = ref.open();
        co_await opened;
    } catch (const std::exception& e) {
        qWarning("[TAGS] open item failed: error=%s", e.what());
    }
}

void ReflectTagPicker::_openNote(const QString& id) {
    const ReflectTag* tag = reflectTags().byId(id);
    if (!tag || !_options.onOpenNote) return;
    // Topic and action are copied before the panel closes, because the action belongs to the
    // panel's options and the pointer to the store's list. Nothing of the panel is used after
    // finishFrom.
    const ReflectTag copy = *tag;
    const OpenTopicNote action = _options.onOpenNote;
    // An empty result, as for closing unsaved: a changed selection is not written on the way to
    // the note.
    ModalOverlay::finishFrom(this, {});
    action(copy);
}

void ReflectTagPicker::_save() {
    // When managing there is no single item to write to; the button then reads "Close" and does
    // just that.
    if (!managing()) reflectTags().setTags(_itemKey, _selection);
    ModalOverlay::finishFrom(this, true);
}

// Drops the selection, but topics added or deleted in the meantime stay so, since those went
// straight to the store.
void ReflectTagPicker::_closeUnsaved() { ModalOverlay::finishFrom(this, {}); }

void ReflectTagPicker::_applyWidth() {
    // Outside an overlay there is no drawer to resize, and the new width waits in _width.
    if (ModalOverlay* overlay = ModalOverlay::of(this))
        if (QWidget* panel = overlay->panel()) panel->setGeometry(overlay->panelGeometry());
}

// Works in global coordinates because the panel's own left edge moves with the drag; a position
// relative to the panel would shift under the pointer.
void ReflectTagPicker::_dragGrip(int globalX, bool start) {
    const int screen = window() ? window()->width() : width();
    if (start) {
        _gripFrom = globalX;
        _gripStartWidth = currentWidthFor(screen);
        return;
    }
    if (!_gripFrom) return;
    // The drawer is on the right, so going left widens it: from 560 px, a move from x = 440 to 400
    // gives 560 + 40 = 600. Counting from the start of the drag keeps the limits of widthFor from
    // adding up errors over many moves.
    _width = widthFor(screen, _gripStartWidth - (globalX - *_gripFrom));
    _applyWidth();
}

void ReflectTagPicker::_releaseGrip() {
    _gripFrom.reset();
    // Empty when no width was stored and the grip was pressed without moving, so a mere click does
    // not fix the default as a preference.
    if (!_width) return;
    // Saved once at the end of the drag, not at each move. If writing fails, the width still holds
    // for this panel.
    try {
        Preferences::instance().setDouble(QStringLiteral("tag_panel_w"), *_width);
    } catch (const std::exception&) {
    }
}

void ReflectTagPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The strip at the left edge drags the width; a press anywhere else that reaches the panel may
    // become a swipe.
    if (event->position().x() < kGripWidth) {
        _dragGrip(int(event->globalPosition().x()), true);
    } else {
        _swipe = {Sample{event->globalPosition().x(), event->timestamp()}};
    }
    event->accept();
}

void ReflectTagPicker::mouseMoveEvent(QMouseEvent* event) {
    // The grip has precedence, so widening the panel cannot count as a swipe as well.
    if (_gripFrom) return _dragGrip(int(event->globalPosition().x()), false);
    if (_swipe.isEmpty()) return;
    // The trimming below always leaves two samples, as a speed needs a start and an end. With
    // samples at 50, 120 and 180 ms the first is 130 ms old and goes.
    _swipe << Sample{event->globalPosition().x(), event->timestamp()};
    // The speed at the end of the gesture: the last tenth of a second.
    while (_swipe.size() > 2 && event->timestamp() - _swipe.first().at > 100) _swipe.removeFirst();
}

void ReflectTagPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (_gripFrom) return _releaseGrip();
    if (_swipe.isEmpty()) return;
    // The release is a sample too: a pointer held still before letting go brings the speed down,
    // and the panel stays.
    _swipe << Sample{event->globalPosition().x(), event->timestamp()};
    while (_swipe.size() > 2 && event->timestamp() - _swipe.first().at > 100) _swipe.removeFirst();
    const Sample from = _swipe.first();
    const Sample to = _swipe.last();
    _swipe.clear();
    // Samples with equal times would divide by zero below.
    if (to.at <= from.at) return;
    // In pixels per second, positive to the right: 40 px in 100 ms is 400 and closes the panel, 20
    // px is 200 and does not. A swipe to the left is negative and never closes it.
    const double speed = (to.x - from.x) * 1000.0 / double(to.at - from.at);
    if (speed > 250.0) _closeUnsaved();
}

QCoro::Task<> pickReflectTags(QWidget* context, QString itemKey, QString title, PickTagsOptions options) {
    // Comes before the panel is made, because the constructor reads the item's topics and builds
    // all the chips from the store.
    reflectTags().load();
    StillShownGuard shown(context);
    // The page that asked may no longer be shown, and then there is no window to open the drawer
    // in.
    if (!shown) co_return;
    auto* panel = new ReflectTagPicker(std::move(itemKey), std::move(title), std::move(options));
    QPointer<ReflectTagPicker> guard(panel);
    // Tapping the dimmed page does nothing: only the panel's own buttons close it.
    const SideDrawer::WidthRule rule = [guard](int w) { return guard ? int(guard->currentWidthFor(w)) : 0; };
    QCoro::Task<QVariant> open = SideDrawer::open(context->window(), panel, SideDrawer::Side::right, false, rule);
    // Done between opening and waiting: the overlay has to exist, and after the wait the panel is
    // finished.
    if (ModalOverlay* overlay = ModalOverlay::of(panel)) overlay->setAccessibleName(QStringLiteral("tag-panel"));
    // The result is not used; whatever was chosen has been written to the store by the panel
    // itself.
    co_await open;
}

// Opens the same panel without an item key. The given references are the ones refOf looks in
// first, so a caller can decide how its items are named and opened.
QCoro::Task<> openReflectTopicPanel(QWidget* context, TagItemRefs items, OpenTopicNote onOpenNote) {
    QCoro::Task<> pick = pickReflectTags(context, QString(), koOrE("성찰 주제 관리", "Manage reflection topics"),
                                         PickTagsOptions{std::move(items), std::move(onOpenNote)});
    co_await pick;
}

} // namespace zelvora
