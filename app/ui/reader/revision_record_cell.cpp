/*
 * Fills the scrolling record of one paragraph with widgets made from its suggestion rows, and
 * turns clicks on them into calls to shared state or to the hooks. A rebuild throws away the whole
 * column, reads the rows from the revision overlay, and adds type chips, then for each row a
 * header, a note and the item lines. Chip clicks change the one shared type filter, whose signal
 * makes every cell rebuild; header clicks change only the cell's own set of folded rows. Item
 * lines are rich text whose links carry short hrefs, written in one method and decoded in another,
 * so the two must be changed together. Several links exist only while the matching hook is set.
 */
#include "ui/reader/revision_record_cell.h"

#include "services/analysis/rev_items.h"
#include "services/analysis/rev_judge_note_store.h"
#include "services/library/bilingual_text.h"
#include "ui/reader/rev_judge_note.h"
#include "ui/reader/rev_talk_panel.h"
#include "ui/reader/suggestion_chips.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// HexRgb leaves out the alpha: QColor(0x60, 0x7D, 0x8B) gives "#607d8b", a form that both rich
// text and style sheets read.
QString recHex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

QString recTint(const QColor& c, double alpha) {
    return QStringLiteral("recTint(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha, 0, 'f', 2);
}

// Item texts are put between HTML tags, so "a<b" has to become "a&lt;b" to be shown as written
// instead of being read as markup.
QString recEsc(const QString& text) {
    return text.toHtmlEscaped();
}

// The item's value as stored: texts as they are, other values in their text form.
QString recField(const json& item, const char* key) {
    return JsonText::field(item, key);
}

// All three arguments go in unescaped, so callers escape the text first. The one arg() call with
// three strings fills the places in a single pass; with chained calls, a "%3" inside the href or
// style would be replaced too.
QString recLink(const QString& href, const QString& style, const QString& text) {
    return QStringLiteral("<a href=\"%1\" style=\"text-decoration:none;%2\">%3</a>").arg(href, style, text);
}

// One item line: badge, wording, reason and the marks that lead on, all as one text.
class ItemLine : public QLabel {
  public:
    // The members must be set before setText(), because _html() reads them and fills _tips while
    // it builds the text. Which links a line has is thus settled here, by the hooks set at that
    // moment; hooks set later show only in a line built anew.
    ItemLine(const json& item, int k, qint64 pid, const RevRow& row, QWidget* parent)
        : QLabel(parent), _item(item), _k(k), _pid(pid), _row(row) {
        setObjectName(QStringLiteral("revItemLine"));
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        // Naming flags replaces the label's default set, so link access has to be listed beside
        // text selection or the links would stop answering clicks.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        // Colour and size go into the text: a style sheet per line costs more than the line.
        setText(QStringLiteral("<div style=\"color:#12333E;font-size:13px\">") + _html() + QStringLiteral("</div>"));
        connect(this, &QLabel::linkActivated, this, [this](const QString& href) { _open(href); });
        connect(this, &QLabel::linkHovered, this, [this](const QString& href) {
            // The signal also comes with an empty href when the pointer leaves a link, and there
            // is no tip to look up then.
            if (!href.isEmpty()) QToolTip::showText(QCursor::pos(), _tips.value(href), this);
        });
    }

    const QHash<QString, QString>& tips() const { return _tips; }
    void open(const QString& href) { _open(href); }

  private:
    // Returns the line's markup and, as a side effect, stores a tip for each link under the same
    // href that _open() compares. A new link needs all three: the markup, the tip and a branch in
    // _open().
    QString _html() {
        const RevResearchHooks& hooks = srRatHooks();
        const int type = revItemType(_item);
        const QColor colour = revTypeColor(type);
        QString out;
        out += recLink(QStringLiteral("talk"),
                    QStringLiteral("color:%1;background-color:%2;font-weight:800;font-size:12px;")
                        .arg(recHex(colour), recTint(colour, 0.12)),
                    QStringLiteral("&nbsp;") + recEsc(revTypeLabel(type)) + QStringLiteral(" \U0001F4AC&nbsp;"));
        _tips.insert(QStringLiteral("talk"),
                     koOrE("눌러서 이 근거로 분석 엔진과 토론", "Tap to discuss this item with the analysis engine"));
        // Trimmed so that a source of nothing but blanks counts as none in the tests below.
        const QString en = recField(_item, "en").trimmed();
        // The pencil needs a source term to look up and a hook to open the editor; without either,
        // a click would lead nowhere.
        if ((type == 3 || type == 4) && !en.isEmpty() && hooks.ratTap) {
            out += u' ' + recLink(QStringLiteral("edit"), QStringLiteral("color:%1;").arg(recHex(colour)), QStringLiteral("\u270E"));
            _tips.insert(QStringLiteral("edit"), koOrE("눌러서 용어집 고치기(용어집 + 외장 용어집 DB)",
                                                      "Tap to edit the glossary (glossary + external lexicon DB)"));
        }
        out += u' ';
        // The arrow below is added in any case, so an item with no old text reads "→ new" and one
        // with no new text reads "old →". Shortening comes before escaping, since a cut made
        // afterwards could split an entity such as "&amp;".
        if (const QString o = recField(_item, "old"); !o.isEmpty())
            out += QStringLiteral("<s style=\"color:#C62828\">%1</s>").arg(recEsc(_revShort(o)));
        out += QStringLiteral(" \u2192 ");
        if (const QString n = recField(_item, "new"); !n.isEmpty())
            out += QStringLiteral("<span style=\"color:#2E7D32;font-weight:700\">%1</span>").arg(recEsc(_revShort(n)));
        if (const QString reason = recField(_item, "reason"); !reason.trimmed().isEmpty())
            out += QStringLiteral(" \u2014 ") + recEsc(revDisp(reason));
        if (!en.isEmpty())
            out += QStringLiteral("<i style=\"color:#757575\">&nbsp; (%1: %2)</i>").arg(recEsc(koOrE("원문", "Source")), recEsc(recField(_item, "en")));
        const QString glossary = recField(_item, "glossary");
        if (!glossary.trimmed().isEmpty()) {
            const auto parts = revGlossaryParts(glossary);
            // Links need both the hook and at least one "term = value" part. Otherwise the
            // glossary text is shown whole in brackets, so a text without "=" still appears.
            if (hooks.ratGlossTap && !parts.isEmpty()) {
                for (int i = 0; i < parts.size(); ++i) {
                    const auto& [term, value, line] = parts[i];
                    // The word counts at the start of the part or anywhere before its first bar:
                    // "음차 Foo = 푸" and "x 음차|Foo = 푸" both get the label 음차, while "Foo = 푸" gets
                    // 용어집.
                    const QString kind = line.startsWith(QStringLiteral("음차")) ||
                                                 (line.contains(u'|') && line.left(line.indexOf(u'|')).contains(QStringLiteral("음차")))
                                             ? QStringLiteral("음차")
                                             : QStringLiteral("용어집");
                    // The number is the position in the result of revGlossaryParts(). _open()
                    // splits the same stored text again and uses it as an index, so both places
                    // must use the same split.
                    const QString href = QStringLiteral("gloss:") + QString::number(i);
                    out += QStringLiteral(" ") +
                           recLink(href, QStringLiteral("color:#3949AB;font-weight:700;background-color:rgba(57,73,171,0.07);"),
                                QStringLiteral("\u21C4 ") + recEsc(kind + QStringLiteral(": ") + term + QStringLiteral(" = ") +
                                                               line.mid(line.indexOf(u'=') + 1).trimmed()));
                    _tips.insert(href, koOrE("눌러서 용어집 고치기(저장하면 모든 책에 반영)",
                                             "Tap to edit the glossary (saving applies to all books)") +
                                           u'\n' + line);
                }
            } else {
                out += QStringLiteral("<span style=\"color:#1565C0\">&nbsp; [%1: %2]</span>")
                           .arg(recEsc(koOrE("용어집", "Glossary")), recEsc(glossary));
            }
        }
        // The order matters: the hooks are tested before use, and the plain text check comes
        // before glMissing, so the hook is asked only about short terms.
        if (hooks.ratGlossTap && hooks.glMissing && _missingTermCandidate(en) && hooks.glMissing(en)) {
            out += u' ' + recLink(QStringLiteral("missing"),
                               QStringLiteral("color:#8A5A00;font-weight:700;background-color:#FFF3E0;"),
                               QStringLiteral("+ ") + recEsc(koOrE("용어집에 없음", "Not in glossary")));
            _tips.insert(QStringLiteral("missing"),
                         koOrE("용어집에 없는 말 — 눌러서 용어집 + 외장 용어집 DB 에 추가",
                               "Not in the glossary — tap to add it to the glossary + external lexicon DB"));
        }
        if (const QString rule = recField(_item, "rule"); !rule.trimmed().isEmpty())
            out += QStringLiteral("<span style=\"color:#2E7D32\">&nbsp; [%1: %2]</span>").arg(recEsc(koOrE("근거", "Rule")), recEsc(rule));
        if (const QString article = recField(_item, "article"); !article.trimmed().isEmpty())
            out += QStringLiteral("<br><span style=\"color:#E65100;font-weight:800\">%1: %2</span>")
                       .arg(recEsc(koOrE("규정", "Regulation")), recEsc(article));
        // contains() comes before the brackets because operator[] on an object that is not const
        // would add a missing key to the item. Only a JSON true counts; the number 1 or the text
        // "true" does not.
        if (_item.is_object() && _item.contains("deviates") && _item["deviates"] == true) {
            // Without a note the link ends in a pencil and its tip invites writing one; with a
            // note the sign changes and the tip is the note itself.
            const QString note = revJudgeNoteOf(_item);
            out += u' ' + recLink(QStringLiteral("judge"), QStringLiteral("color:#C62828;font-weight:900;"),
                               recEsc(koOrE("번역가 판단", "Translator judgment")) +
                                   (note.isEmpty() ? QStringLiteral(" \u270E") : QStringLiteral(" \U0001F4DD")));
            _tips.insert(QStringLiteral("judge"), note.isEmpty() ? koOrE("눌러서 번역가 노트 쓰기", "Tap to write a translator note") : note);
        }
        return out;
    }

    // Hooks are tested again at the click, because they are shared and may have been emptied since
    // the line was built; calling an empty std::function throws. An href that matches no branch
    // does nothing.
    void _open(const QString& href) {
        const RevResearchHooks& hooks = srRatHooks();
        if (href == u"talk") {
            // The talk takes a ParagraphSuggestion, so one is put together from the row: its text
            // becomes textAfter, its base textBefore, and the note is the raw one, not the one the
            // cell displays.
            RevTalkOptions options;
            options.index = _k;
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
            hooks.ratTap(_item, _pid);
        } else if (href.startsWith(QStringLiteral("gloss:")) && hooks.ratGlossTap) {
            const auto parts = revGlossaryParts(recField(_item, "glossary"));
            // Drops the six characters of "gloss:", so "gloss:2" gives 2. The range check keeps a
            // number that fits no part from reading past the list.
            const int i = href.mid(6).toInt();
            if (i >= 0 && i < parts.size()) hooks.ratGlossTap(_item, _pid, std::get<0>(parts[i]), std::get<1>(parts[i]));
        } else if (href == u"missing" && hooks.ratGlossTap) {
            hooks.ratGlossTap(_item, _pid, recField(_item, "en").trimmed(), recField(_item, "new").trimmed());
        } else if (href == u"judge") {
            auto task = showRevJudgeNote(this, QCursor::pos(), _k, _row);
            Q_UNUSED(task);
        }
    }

    // The line keeps its own item and row, since the lists it was made from are locals of the
    // rebuild and are gone when a link is clicked.
    json _item;
    int _k;
    qint64 _pid;
    RevRow _row;
    QHash<QString, QString> _tips;
};

// Plain text is set explicitly, as the label would otherwise guess the format and could read a
// note or a name as markup. Callers therefore pass texts unescaped.
QLabel* recMark(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

} // namespace

RevTypeFilter& RevTypeFilter::instance() {
    static RevTypeFilter filter;
    return filter;
}

void RevTypeFilter::set(std::optional<int> type) {
    // Choosing the current value again sends no signal, which spares every cell a full rebuild.
    if (type == _value) return;
    // Stored before the signal, because the cells read value() while they rebuild in answer to it.
    _value = type;
    emit changed();
}

RevTypeFilter& revTypeFilter() {
    return RevTypeFilter::instance();
}

RevResearchHooks& srRatHooks() {
    // One set for the whole process, handed out by reference so that it can be filled and emptied
    // in place. Each member may be empty, so test it before calling it.
    static RevResearchHooks hooks;
    return hooks;
}

// "용어집 Foo = 푸, 후 / 음차 Bar = 바" gives (Foo, 푸, "용어집 Foo = 푸, 후") and (Bar, 바, "음차 Bar = 바"). Parts
// without "=" are left out, so positions count only the parts kept.
QList<std::tuple<QString, QString, QString>> revGlossaryParts(const QString& glossary) {
    // White space is required on both sides of the slash, so a term such as "and/or" stays in one
    // piece.
    static const QRegularExpression split(QStringLiteral("\\s+/\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression lead(QStringLiteral("^(음차집|음차|용어집)\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QList<std::tuple<QString, QString, QString>> out;
    for (const QString& part : glossary.split(split)) {
        if (!part.contains(u'=')) continue;
        const qsizetype bar = part.lastIndexOf(u'|');
        // Term and value are read after the last bar only; a part whose "=" stands before that
        // bar, such as "a=b|c", is dropped by the test below.
        const QString text = bar >= 0 ? part.mid(bar + 1) : part;
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0) continue;
        QString term = text.left(eq).trimmed();
        // The pattern is anchored to the start, so it matches only because the term was trimmed
        // first. It also needs white space after the word, so a term that is just "음차" is kept.
        term.remove(lead);
        QString value = text.mid(eq + 1);
        if (const qsizetype comma = value.indexOf(u','); comma >= 0) value = value.left(comma);
        // The third entry keeps the whole part, with its leading word, the text before the bar and
        // the further values, for the label and the tip.
        out.append({term.trimmed(), value.trimmed(), part.trimmed()});
    }
    return out;
}

// Looks at all items of the row, whatever the type filter hides, so the mark in the header does
// not come and go with the filter. One reason with either phrase is enough; case matters for
// neither.
bool revNeedsReview(const RevRow& row) {
    for (const json& item : row.items) {
        const QString reason = JsonText::field(item, "reason");
        if (reason.contains(QStringLiteral("재검토")) || reason.toLower().contains(QStringLiteral("needs review"))) return true;
    }
    return false;
}

QLabel* revEiChip(double size, QWidget* parent) {
    auto* chip = recMark(QStringLiteral("EI"),
                      QStringLiteral("color:#6A1B9A;font-weight:900;background:#EDE3F5;border:1px solid recTint(106,27,154,0.5);"
                                     "border-radius:4px;padding:0 3px;font-size:%1px;")
                          .arg(int(size * 0.6)),
                      parent);
    chip->setObjectName(QStringLiteral("revEi"));
    return chip;
}

QLabel* revReviewChip(double size, QWidget* parent) {
    auto* chip = recMark(koOrE("\u26A0 재검토 필요", "\u26A0 Needs review"),
                      QStringLiteral("color:#C62828;font-weight:900;background:#FFEBEE;border:1px solid #C62828;"
                                     "border-radius:4px;padding:0 3px;font-size:%1px;")
                          .arg(int(size * 0.62)),
                      parent);
    chip->setObjectName(QStringLiteral("revReview"));
    return chip;
}

QString _when(const QString& stored) {
    const QDateTime t = parseIsoTime(stored);
    // Callers append the result without a test, so a missing time leaves just the text around it.
    if (!t.isValid()) return QString();
    const QDateTime local = t.toLocalTime();
    return QString::number(local.date().month()) + u'-' + local.toString(QStringLiteral("dd HH:mm"));
}

QString _revShort(const QString& text) {
    // A text of 160 characters stays whole; one of 161 becomes 70 + 3 + 50 = 123.
    if (text.size() <= 160) return text;
    return text.left(70) + QStringLiteral(" \u2026 ") + text.right(50);
}

bool _missingTermCandidate(const QString& en) {
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString term = en.trimmed();
    // Together with the tests below this lets through terms and holds back sentences: "New York"
    // passes, "He left." fails on its full stop. At most 40 characters and five words are
    // accepted; a comma is allowed.
    if (term.isEmpty() || term.size() > 40) return false;
    if (term.split(space, Qt::SkipEmptyParts).size() > 5) return false;
    for (const QChar c : {u'.', u';', u':', u'!', u'?'})
        if (term.contains(c)) return false;
    return true;
}

// The widgets belong to the parent, but placing them is left to the caller, who must add them in
// the order given. With nothing to show, the list is empty and even the gap is left out.
QList<QWidget*> revRationaleList(const QList<json>& shown, const QList<json>& all, qint64 paragraphId,
                                 const RevRow& row, QWidget* parent) {
    QList<QWidget*> out;
    if (shown.isEmpty()) return out;
    auto* gap = new QWidget(parent);
    gap->setFixedHeight(4);
    out << gap;
    for (const json& item : shown) {
        // The position in the full list, which the talk and the note use to name the item. If a
        // filter shows only the second and third of three items, they keep 1 and 2, not 0 and 1.
        const int k = int(all.indexOf(item));
        out << new ItemLine(item, k, paragraphId, row, parent);
        if (srRatHooks().ratGloss)
            if (QWidget* editor = srRatHooks().ratGloss(item, 18, paragraphId)) out << editor;
    }
    return out;
}

RevisionRecordCell::RevisionRecordCell(qint64 paragraphId, double baseSize, QWidget* parent)
    : QWidget(parent), _paragraphId(paragraphId), _b(baseSize) {
    setObjectName(QStringLiteral("revisionRecordCell"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("revRecordScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always there, the width for the text stays the same whether or not the rows
    // overflow, so wrapped lines do not wrap anew when it would appear.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cell grows with its rows up to this height and scrolls beyond it: 46 * 18 = 828 pixels
    // at the default size.
    scroll->setMaximumHeight(int(46 * _b));
    _body = new QWidget(scroll);
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    scroll->setWidget(_body);
    outer->addWidget(scroll);
    connect(&revisionOverlay(), &RevisionOverlay::changed, this, &RevisionRecordCell::_rebuild);
    connect(&revTypeFilter(), &RevTypeFilter::changed, this, &RevisionRecordCell::_rebuild);
    // Comes last, since it fills _column and _body, which must exist by now.
    _rebuild();
}

void RevisionRecordCell::toggle(const QString& sid) {
    // The set holds the folded rows, so a row is open until toggled. remove() is false when the id
    // was not there, and only then is it added. Ids outlive a rebuild, which is how folds do too.
    if (!_toggled.remove(sid)) _toggled.insert(sid);
    _rebuild();
}

void RevisionRecordCell::_rebuild() {
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // A rebuild often starts inside a click on one of these very widgets, a header or a
            // chip, so deleting it at once would destroy the sender during its own signal. Hiding
            // it first keeps it from showing over the new rows until then.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so both are disposed
        // of separately.
        delete item;
    }
    QList<RevRow> rows;
    for (const RevRow& r : revisionOverlay().byPara().value(_paragraphId))
        if (r.status != u"kept") rows << r;
    if (rows.isEmpty()) {
        auto* none = recMark(koOrE("기록 없음", "No record"), QStringLiteral("color:#BDBDBD;"), _body);
        none->setObjectName(QStringLiteral("revNoRecord"));
        _column->addWidget(none);
        _column->addStretch(1);
        return;
    }
    QMap<int, int> counts;
    int total = 0;
    for (const RevRow& r : rows)
        for (const json& item : r.items) {
            // Counted before the filter and over folded rows too, so the chips show what each type
            // holds in full. The map keeps its keys sorted, which fixes the order of the chips.
            ++counts[revItemType(item)];
            ++total;
        }
    const std::optional<int> filter = revTypeFilter().value();
    // One type alone needs no choice, but a filter set from another cell may hide this cell's
    // items, so the chips are then shown to let it be cleared here.
    if (counts.size() > 1 || filter) _column->addWidget(_chips(counts, total));
    for (const RevRow& r : rows) {
        QList<json> shown;
        for (const json& item : r.items)
            if (!filter || revItemType(item) == *filter) shown << item;
        // A row whose items are all filtered out keeps its header, with a count of 0, and its
        // note.
        _column->addWidget(_header(r, int(shown.size())));
        if (!_toggled.contains(r.sid)) {
            if (const QString note = revDisp(revCleanNote(r.note)); !note.isEmpty()) {
                auto* label = recMark(note, QStringLiteral("color:#12333E;font-style:italic;font-size:%1px;").arg(int(_b * 0.76)), _body);
                label->setWordWrap(true);
                label->setObjectName(QStringLiteral("revRowNote"));
                _column->addWidget(label);
            }
            for (QWidget* w : revRationaleList(shown, r.items, _paragraphId, r, _body))
                _column->addWidget(w);
        }
        auto* divider = new QFrame(_body);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
        _column->addWidget(divider);
    }
    // Takes the spare height, so that few rows stay together at the top.
    _column->addStretch(1);
}

QWidget* RevisionRecordCell::_chips(const QMap<int, int>& counts, int total) {
    auto* row = new QWidget(_body);
    row->setObjectName(QStringLiteral("revTypeChips"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    const std::optional<int> filter = revTypeFilter().value();
    const auto chip = [&](const QString& label, const QColor& colour, std::optional<int> type) {
        auto* button = new QToolButton(row);
        button->setObjectName(type ? QStringLiteral("revTypeChip%1").arg(*type) : QStringLiteral("revTypeChipAll"));
        button->setText(label);
        // Two empty optionals are equal, so "All" counts as chosen when no filter is set.
        const bool selected = filter == type;
        button->setCheckable(true);
        button->setChecked(selected);
        button->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-weight:700;font-size:%2px;border-radius:9px;"
                                             "padding:1px 6px;border:1px solid %3;background:%4;}")
                                  .arg(recHex(colour))
                                  .arg(int(_b * 0.64))
                                  .arg(recTint(colour, selected ? 0.9 : 0.55), selected ? recTint(colour, 0.18) : QStringLiteral("transparent")));
        connect(button, &QToolButton::clicked, this, [type] {
            // The chosen chip clears the filter; "All" always does.
            revTypeFilter().set(!type || revTypeFilter().value() == type ? std::nullopt : type);
        });
        line->addWidget(button);
    };
    chip(koOrE("전체", "All") + u' ' + QString::number(total), QColor(0x60, 0x7D, 0x8B), std::nullopt);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        chip(revTypeLabel(it.key()) + u' ' + QString::number(it.value()), revTypeColor(it.key()), it.key());
    line->addStretch(1);
    return row;
}

// The whole line is one button with labels laid over it; the plain labels do not take mouse
// presses, so a click on them reaches the button and folds the row.
QWidget* RevisionRecordCell::_header(const RevRow& r, int shown) {
    auto* header = new QToolButton(_body);
    header->setObjectName(QStringLiteral("revRowHeader"));
    header->setProperty("sid", r.sid);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const bool folded = _toggled.contains(r.sid);
    line->addWidget(recMark(folded ? QStringLiteral("\u25B8") : QStringLiteral("\u25BE"),
                         QStringLiteral("font-size:%1px;").arg(int(_b * 0.9)), header));
    line->addWidget(suggestionStatusChip(r.status, header));
    if (revIsEi(r.author)) line->addWidget(revEiChip(_b, header));
    if (revNeedsReview(r)) line->addWidget(revReviewChip(_b, header));
    QString info = (r.authorName.isEmpty() ? r.author : r.authorName) + QStringLiteral(" \u00B7 ") + _when(r.createdAt);
    // Any status but open adds who decided and when, as in "Name · 3-07 09:05 → Other 3-08 10:00 ·
    // items 2".
    if (r.status != u"open") info += QStringLiteral(" \u2192 ") + r.decidedName + u' ' + _when(r.decidedAt);
    info += QStringLiteral(" \u00B7 ") + koOrE("근거", "items") + u' ' + QString::number(shown);
    auto* text = recMark(info, QStringLiteral("color:#757575;font-size:%1px;").arg(int(_b * 0.7)), header);
    text->setObjectName(QStringLiteral("revRowInfo"));
    line->addWidget(text, 1);
    // A tool button takes its size hint from its own text and icon, both empty here, and not from
    // the layout inside it, so the height is set by hand: 18 * 1.4 gives 25 pixels.
    header->setMinimumHeight(int(_b * 1.4));
    // Copied for the click handler, because the row belongs to a list that ends with the rebuild.
    const QString sid = r.sid;
    connect(header, &QToolButton::clicked, this, [this, sid] { toggle(sid); });
    return header;
}

} // namespace zelvora
