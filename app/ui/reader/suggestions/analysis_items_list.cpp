/*
 * Builds the column of analysis items for one paragraph: type chips, summary, one rich-text line
 * per item, then the kept earlier versions. The constructor ties _rebuild to
 * ReaderAnalysis::changed, and each rebuild empties the column and reads the proposal and the type
 * filter afresh, so the widget holds no copy of the review state. A chip writes the filter back to
 * ReaderAnalysis and does not touch the lines itself. The lines and kept entries are HTML put
 * together by hand, so stored text must pass through esc on its way in.
 */
#include "ui/reader/suggestions/analysis_items_list.h"

#include "services/analysis/analysis_review.h"
#include "services/analysis/rev_items.h"
#include "services/library/bilingual_text.h"
#include "ui/reader/reader_analysis.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include "ui/theme/palette.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

using palette::tint;

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// Takes plain text, before esc, so that a cut cannot fall inside an entity such as &amp;. Up to
// 160 characters pass unchanged; 161 characters become 70 + 3 + 50 = 123, the start and the end
// around an ellipsis.
QString shortPart(const QString& text) {
    return text.size() > 160 ? text.left(70) + QStringLiteral(" \u2026 ") + text.right(50) : text;
}

// Adds the parts after the type tag in a fixed order, each only when its field is not empty, so an
// item with nothing but a type gives the tag alone. The arrow belongs to the new text, not to the
// pair: without old text the line still reads "→ new".
QString itemHtml(const json& item) {
    const int type = AnalysisReview::typeOf(item);
    const QColor c = readerTypeColour(type);
    QString html = QStringLiteral("<span style='color:%1;background:%2;'>&nbsp;%3&nbsp;</span> ")
                       .arg(c.name(), tint(c, 0.12), esc(readerTypeLabel(type)));
    const auto f = [&item](const char* key) { return AnalysisReview::field(item, key); };
    if (const QString v = f("old"); !v.isEmpty())
        html += QStringLiteral("<s style='color:%1'>").arg(palette::hex(palette::kRed800)) + esc(v) +
                QStringLiteral("</s>");
    if (const QString v = f("new"); !v.isEmpty())
        html += QStringLiteral(" \u2192 <b style='color:%1'>").arg(palette::hex(palette::kGreen800)) +
                esc(v) + QStringLiteral("</b>");
    if (const QString v = f("reason"); !v.isEmpty()) html += QStringLiteral(" \u2014 ") + esc(v);
    if (const QString v = f("en"); !v.isEmpty())
        html += QStringLiteral("&nbsp;&nbsp;<i>(") + esc(koOrE("원문", "Source")) + QStringLiteral(": ") + esc(v) +
                QStringLiteral(")</i>");
    if (const QString v = f("glossary"); !v.isEmpty())
        html += QStringLiteral("&nbsp;&nbsp;<span style='color:%1'>[").arg(palette::hex(palette::kBlue800)) +
                esc(koOrE("용어집", "Glossary")) + QStringLiteral(": ") + esc(v) + QStringLiteral("]</span>");
    if (const QString v = f("rule"); !v.isEmpty())
        html += QStringLiteral("&nbsp;&nbsp;<span style='color:%1'>[").arg(palette::hex(palette::kGreen800)) +
                esc(koOrE("근거", "Rule")) + QStringLiteral(": ") + esc(v) + QStringLiteral("]</span>");
    if (const QString v = f("article"); !v.isEmpty())
        html += QStringLiteral("&nbsp;&nbsp;<b style='color:%1'>").arg(palette::hex(palette::kOrange800)) +
                esc(koOrE("규정", "Article")) + QStringLiteral(": ") + esc(v) + QStringLiteral("</b>");
    // The order of the tests counts: reading a missing key of a const json object is undefined,
    // and get<bool>() throws on another type. A text "true" therefore does not set the mark, only
    // a real boolean does.
    if (item.contains("deviates") && item["deviates"].is_boolean() && item["deviates"].get<bool>())
        html += QStringLiteral("&nbsp;&nbsp;<b style='color:%1'>").arg(palette::hex(palette::kRed800)) +
                esc(koOrE("번역가 판단", "Translator\u2019s call")) + QStringLiteral("</b>");
    return html;
}

} // namespace

// Label and colour both come from the revType functions, with no table here, so a chip and the tag
// in an item's line show the same pair for a type.
QString readerTypeLabel(int type) {
    return revTypeLabel(type);
}

QColor readerTypeColour(int type) {
    return revTypeColor(type);
}

// Month and day carry no leading zero, the time does: "2025-03-07T00:05:00Z" reads "3-7 09:05" at
// UTC+9.
QString reviewWhen(const QString& iso) {
    const QDateTime t = parseIsoTime(iso);
    if (!t.isValid()) return QString();
    return t.toLocalTime().toString(QStringLiteral("M-d HH:mm"));
}

AnalysisItemsList::AnalysisItemsList(ReaderAnalysis* analysis, const Paragraph& paragraph, double fontSize, bool dark,
                                     QWidget* parent)
    : QWidget(parent), _analysis(analysis), _paragraph(paragraph), _fontSize(fontSize), _dark(dark) {
    setObjectName(QStringLiteral("analysisItems"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    // The signal only schedules later rebuilds; the direct call below fills the column the first
    // time.
    connect(analysis, &ReaderAnalysis::changed, this, &AnalysisItemsList::_rebuild);
    _rebuild();
}

void AnalysisItemsList::_rebuild() {
    while (QLayoutItem* item = _column->takeAt(0)) {
        // deleteLater keeps the widget alive until control is back in the event loop, so a rebuild
        // reached from a chip's own click does not destroy the button while it is still emitting.
        // The layout item is no QObject and can go at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // These pointers refer to labels just given up for deletion, and itemLines() hands them out,
    // so the list has to be emptied together with the column.
    _lines.clear();
    const std::optional<ParagraphSuggestion> row = _analysis->rowOf(_paragraph.id);
    if (!row) return;
    const QList<json> items = AnalysisReview::itemsOf(row->note);
    // Counts cover all items, whatever the filter, so the numbers on the chips stay put while the
    // lines below shrink. QMap keeps its keys sorted, which puts the chips in ascending type
    // order.
    QMap<int, int> counts;
    for (const json& item : items)
        ++counts[AnalysisReview::typeOf(item)];
    const std::optional<int> filter = _analysis->typeFilter();
    // A font size of 16 gives 13.12, so 13 pixels; 11 gives 9.02, which the lower bound lifts to
    // 10.
    const int px = std::max(10, int(std::lround(0.82 * _fontSize)));

    if (counts.size() > 1) {
        auto* chips = new QWidget(this);
        // Inside this block the name row means the chip layout and hides the proposal; the code
        // after the block uses the proposal again.
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const auto chip = [&](const QString& id, const QString& text, const QColor& c, bool on,
                              std::function<void()> tap) {
            auto* b = new QPushButton(text, chips);
            b->setObjectName(id);
            b->setCursor(Qt::PointingHandCursor);
            // The three texts fill %1 to %3 in one pass; the pixel size is a number and follows in
            // a call of its own for %4.
            b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:10px;"
                                            "padding:1px 8px;font-size:%4px;}")
                                 .arg(c.name(), on ? tint(c, 0.18) : QStringLiteral("transparent"),
                                      tint(c, on ? 0.9 : 0.55))
                                 .arg(px));
            connect(b, &QPushButton::clicked, this, std::move(tap));
            row->addWidget(b);
        };
        // A local copy lets the taps capture the pointer by value instead of this.
        ReaderAnalysis* analysis = _analysis;
        chip(QStringLiteral("typeChipAll"), koOrE("전체", "All") + u' ' + QString::number(items.size()),
             QColor(0x54, 0x6E, 0x7A), !filter, [analysis] { analysis->setTypeFilter(std::nullopt); });
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const int type = it.key();
            chip(QStringLiteral("typeChip%1").arg(type), readerTypeLabel(type) + u' ' + QString::number(it.value()),
                 readerTypeColour(type), filter == type, [analysis, type] {
                     // The filter is read again at the tap, not taken from the build. With type 2
                     // active, tapping 2 clears the filter, while tapping 3 switches straight to
                     // 3.
                     analysis->setTypeFilter(analysis->typeFilter() == type ? std::nullopt : std::optional<int>(type));
                 });
        }
        row->addStretch(1);
        _column->addWidget(chips);
    }
    if (const QString summary = AnalysisReview::cleanSummary(row->note); !summary.isEmpty()) {
        auto* s = new QLabel(summary, this);
        s->setObjectName(QStringLiteral("itemsSummary"));
        s->setWordWrap(true);
        s->setStyleSheet(QStringLiteral("font-style:italic;color:%1;font-size:%2px;")
                             .arg(palette::hex(palette::kGrey600))
                             .arg(px));
        _column->addWidget(s);
    }
    for (const json& item : items) {
        // Skips by the same typeOf that fed the counts, so the lines shown for a type match the
        // number on its chip.
        if (filter && AnalysisReview::typeOf(item) != *filter) continue;
        auto* line = new QLabel(itemHtml(item), this);
        line->setObjectName(QStringLiteral("itemLine"));
        line->setTextFormat(Qt::RichText);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("font-size:%1px;").arg(px));
        ReaderAnalysis::installTalkMenu(_analysis, line, _paragraph);
        _lines << line;
        _column->addWidget(line);
    }

    QList<KeptVersion> kept;
    // A failure while reading the versions is logged and leaves kept empty. The chips, summary and
    // lines are already in the column by then and stay.
    try {
        kept = AnalysisReview::keptVersions(*row);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("kept versions not read: ") + QString::fromUtf8(e.what()));
    }
    // Leaves before the divider, so the heading never stands over an empty section.
    if (kept.isEmpty()) return;
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kGrey300)));
    _column->addWidget(divider);
    auto* heading = new QLabel(koOrE("상세분석 2차 수정", "Detailed analysis 2nd revision"), this);
    heading->setObjectName(QStringLiteral("keptHeading"));
    heading->setStyleSheet(QStringLiteral("font-weight:700;color:%1;").arg(_analysis->revColor(_paragraph.id).name()));
    _column->addWidget(heading);
    for (const KeptVersion& v : kept) {
        const QString label = v.label.isEmpty() ? (koreanUi() ? QStringLiteral("수정") : QStringLiteral("Edit")) : v.label;
        QString html = QStringLiteral("<b style='color:#7B4A93;font-size:%1px'>").arg(px - 1) + esc(label) +
                       QStringLiteral(" \u00B7 ") + esc(v.at.isValid() ? v.at.toString(QStringLiteral("M-d HH:mm")) : QString()) +
                       QStringLiteral("</b><br>");
        if (!v.removed.isEmpty())
            html += QStringLiteral("<s style='color:%1'>").arg(palette::hex(palette::kRed800)) +
                    esc(shortPart(v.removed)) + QStringLiteral("</s>");
        // The arrow needs both sides here, unlike in itemHtml: a pure deletion shows only the
        // struck text, a pure addition only the bold one.
        if (!v.removed.isEmpty() && !v.added.isEmpty()) html += QStringLiteral(" \u2192 ");
        if (!v.added.isEmpty())
            html += QStringLiteral("<b style='color:%1'>").arg(palette::hex(palette::kBlue800)) +
                    esc(shortPart(v.added)) + QStringLiteral("</b>");
        auto* entry = new QLabel(html, this);
        entry->setObjectName(QStringLiteral("keptEntry"));
        entry->setTextFormat(Qt::RichText);
        entry->setWordWrap(true);
        _column->addWidget(entry);
    }
}

} // namespace zelvora
