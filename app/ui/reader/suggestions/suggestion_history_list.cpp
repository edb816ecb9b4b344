#include "ui/reader/suggestions/suggestion_history_list.h"

#include "models/app_database.h"
#include "services/analysis/suggestion_history_cache.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/settings/l10n_service.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/reader/suggestions/suggestion_review.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace zelvora {

namespace {

constexpr int kEntryGap = 4;
constexpr int kLineGap = 2;
constexpr int kWhoWidth = 360;
// Taller than this, the list is drawn as it comes into sight instead of kept as a picture.
constexpr int kKeptHeight = 1600;

std::unique_ptr<QTextDocument> textBlock(const QString& html, const QFont& font) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    doc->setHtml(html);
    return doc;
}

QString coloured(const QString& text, const QColor& ink, bool italic = false) {
    return QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
        .arg(ink.name(), italic ? QStringLiteral("font-style:italic;") : QString(),
             text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

void drawBlock(QPainter& painter, const QTextDocument& doc, int top, const QColor& ink) {
    painter.save();
    painter.translate(0, top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, ink);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace

// One suggestion: its status chip and who-and-when line, then the proposer, the note and the diff
// as wrapped text blocks, and a rule under them.
struct SuggestionHistoryList::Entry {
    QString status;
    QString who;
    QStringList texts;
    std::unique_ptr<QTextDocument> proposed, note, diff;
    int top = 0, metaHeight = 0, proposedTop = 0, noteTop = 0, diffTop = 0, ruleTop = 0;
};

SuggestionHistoryList::SuggestionHistoryList(qint64 paragraphId, const QString& currentText,
                                             const QString& english, const QString& numberLabel,
                                             double baseFontSize, QWidget* parent, Read read)
    : QWidget(parent), _paragraphId(paragraphId), _read(read), _current(currentText), _english(english),
      _number(numberLabel), _font(baseFontSize) {
    setObjectName(QStringLiteral("suggestionHistoryList"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The cache first: it lets old rows go on the overlay's notification before this list reads.
    SuggestionHistoryCache& cache = SuggestionHistoryCache::instance();
    connect(&suggestionOverlay(), &SuggestionOverlay::changed, this, [this] { _load(); });
    connect(&cache, &SuggestionHistoryCache::ready, this, [this](qint64 pid) {
        if (_waiting && pid == _paragraphId) _load();
    });
    _load();
}

SuggestionHistoryList::~SuggestionHistoryList() = default;

void SuggestionHistoryList::setParagraph(qint64 paragraphId, const QString& currentText,
                                         const QString& english, const QString& numberLabel) {
    const bool other = paragraphId != _paragraphId;
    _paragraphId = paragraphId;
    _current = currentText;
    _english = english;
    _number = numberLabel;
    if (other) _load();
}

void SuggestionHistoryList::_load() {
    _waiting = false;
    if (!suggestionOverlay().has(_paragraphId)) {
        if (!_rows.isEmpty()) {
            _rows.clear();
            _rebuild();
        } else if (_entries.empty() && !_none) {
            _rebuild();
        }
        return;
    }
    SuggestionHistoryCache& cache = SuggestionHistoryCache::instance();
    if (_read == Read::ahead) {
        std::optional<QList<ParagraphSuggestion>> held = cache.held(_paragraphId);
        if (!held) {
            cache.request(_paragraphId);
            // A failed read leaves nothing held and nothing being read: it keeps what it showed.
            _waiting = cache.reading(_paragraphId);
            // Another paragraph's rows are no stand-in.
            if (_waiting && _shownFor != _paragraphId && (!_entries.empty() || _none)) {
                _rows.clear();
                _entries.clear();
                _none.reset();
                _shownFor = _paragraphId;
                _laidFor = -1;
                _heightCount = 0;
                ++_gen;
                updateGeometry();
                update();
            }
            return;
        }
        _rows = std::move(*held);
    } else {
        try {
            _rows = ParagraphSuggestionStore::suggestionHistoryFor(database(), _paragraphId);
        } catch (const std::exception& e) {
            debugLog("SUG", QStringLiteral("history not read: ") + QString::fromUtf8(e.what()));
            return; // keeps what it showed
        }
        cache.hold(_paragraphId, _rows);
    }
    _rebuild();
}

void SuggestionHistoryList::_rebuild() {
    _shownFor = _paragraphId;
    _entries.clear();
    _none.reset();
    const int px = int(std::lround(_font));
    const int small = int(std::lround(_font * 0.85));
    QFont smallFont = font();
    smallFont.setPixelSize(small);
    if (_rows.isEmpty()) {
        _none = textBlock(coloured(L10nService::instance().tr(QStringLiteral("trkNone")), QColor::fromRgb(0xB0B7C0)),
                          smallFont);
    }
    QFont diffFont = font();
    diffFont.setPixelSize(px);
    for (const ParagraphSuggestion& row : std::as_const(_rows)) {
        auto entry = std::make_unique<Entry>();
        const bool open = row.status == u"open";
        entry->status = row.status;
        if (open) {
            entry->who = row.authorName + QStringLiteral(" \u00B7 ") + sugWhen(row.createdAt);
        } else {
            if (!row.decidedName.isEmpty()) entry->who = row.decidedName + QStringLiteral(" \u00B7 ");
            entry->who += sugWhen(row.decidedAt);
        }
        entry->texts << suggestionStatusLabel(row.status) << entry->who;
        if (!open) {
            const QString by = L10nService::instance().tr(QStringLiteral("trkProposedBy")) + u' ' + row.authorName +
                               QStringLiteral(" \u00B7 ") + sugWhen(row.createdAt);
            entry->proposed = textBlock(coloured(by, palette::kSuggestionAmber), smallFont);
            entry->texts << by;
        }
        if (!row.note.trimmed().isEmpty()) {
            const QString note = L10nService::instance().tr(QStringLiteral("trkNote")) + QStringLiteral(": ") + row.note;
            entry->note = textBlock(coloured(note, palette::kCoolGrey600, true), smallFont);
            entry->texts << note;
        }
        entry->diff = textBlock(suggestionDiffHtml(open ? _current : row.textBefore, row.textAfter), diffFont);
        entry->texts << entry->diff->toPlainText();
        _entries.push_back(std::move(entry));
    }
    setAccessibleName(texts().join(u'\n'));
    _laidFor = -1;
    _heightCount = 0;
    ++_gen;
    updateGeometry();
    update();
}

QStringList SuggestionHistoryList::texts() const {
    if (_none) return {_none->toPlainText()};
    QStringList out;
    for (const auto& e : _entries) out << e->texts;
    return out;
}

int SuggestionHistoryList::heightForWidth(int width) const {
    width = std::max(width, 1);
    if (width == _laidFor) return _height;
    for (int i = 0; i < _heightCount; ++i)
        if (_heights[i].first == width) return _heights[i].second;
    const int height = _layout(width);
    const int kept = std::min(_heightCount, int(_heights.size()) - 1);
    for (int i = kept; i > 0; --i) _heights[i] = _heights[i - 1];
    _heights[0] = {width, height};
    _heightCount = kept + 1;
    return height;
}

int SuggestionHistoryList::_layout(int width) const {
    if (_none) {
        _none->setTextWidth(width);
        _height = int(std::ceil(_none->size().height()));
        _laidFor = width;
        return _height;
    }
    QFont whoFont = font();
    whoFont.setPixelSize(int(std::lround(_font * 0.85)));
    const int whoHeight = QFontMetrics(whoFont).height();
    const auto block = [width](QTextDocument* doc, int& y) {
        y += kLineGap;
        doc->setTextWidth(width);
        const int top = y;
        y += int(std::ceil(doc->size().height()));
        return top;
    };
    int y = 0;
    for (size_t i = 0; i < _entries.size(); ++i) {
        Entry& e = *_entries[i];
        if (i > 0) y += kEntryGap;
        e.top = y;
        y += 2;
        e.metaHeight = std::max(suggestionStatusChipSize(e.status, font()).height(), whoHeight);
        y += e.metaHeight;
        if (e.proposed) e.proposedTop = block(e.proposed.get(), y);
        if (e.note) e.noteTop = block(e.note.get(), y);
        e.diffTop = block(e.diff.get(), y);
        y += kLineGap;
        e.ruleTop = y;
        y += 3 + 4;
    }
    _height = y;
    _laidFor = width;
    return _height;
}

QSize SuggestionHistoryList::sizeHint() const {
    // Before it has its width, its frame asks for a hint it then replaces by the height for the
    // width: laying the text out at a guessed width for it cost a layout in every new grid row.
    if (testAttribute(Qt::WA_Resized)) return {width(), heightForWidth(width())};
    if (_laidFor > 0) return {_laidFor, _height};
    const int line = QFontMetrics(font()).height();
    return {200, _none ? line : int(_entries.size()) * 4 * line};
}

QSize SuggestionHistoryList::minimumSizeHint() const { return {40, 0}; }

void SuggestionHistoryList::paintEvent(QPaintEvent* event) {
    if (_laidFor != std::max(width(), 1)) _layout(std::max(width(), 1));
    QPainter shown(this);
    // A long history in its scroll frame draws only what is in sight.
    if (height() > kKeptHeight) return _paint(shown, event->rect());
    _kept.draw(shown, size(), devicePixelRatioF(), Look{_gen, _laidFor, palette().cacheKey()},
               [this](QPainter& painter) { _paint(painter, rect()); });
}

void SuggestionHistoryList::_paint(QPainter& painter, const QRect& area) const {
    const QColor ink = palette().color(QPalette::WindowText);
    if (_none) return drawBlock(painter, *_none, 0, ink);
    QFont whoFont = font();
    whoFont.setPixelSize(int(std::lround(_font * 0.85)));
    const QFontMetrics whoMetrics(whoFont);
    for (const auto& entry : _entries) {
        const Entry& e = *entry;
        if (e.ruleTop + 3 < area.top()) continue;
        if (e.top > area.bottom()) break;
        const QSize chip = suggestionStatusChipSize(e.status, font());
        const int metaTop = e.top + 2;
        paintSuggestionStatusChip(painter, QRect(0, metaTop + (e.metaHeight - chip.height()) / 2, chip.width(), chip.height()),
                                  e.status, font());
        const int x = chip.width() + 6;
        painter.setFont(whoFont);
        painter.setPen(palette::kCoolGrey600);
        painter.drawText(QRect(x, metaTop, std::max(0, width() - x), e.metaHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         whoMetrics.elidedText(e.who, Qt::ElideRight, std::min(kWhoWidth, std::max(0, width() - x))));
        if (e.proposed) drawBlock(painter, *e.proposed, e.proposedTop, ink);
        if (e.note) drawBlock(painter, *e.note, e.noteTop, ink);
        drawBlock(painter, *e.diff, e.diffTop, ink);
        painter.fillRect(QRect(0, e.ruleTop + 1, width(), 1), palette::kCoolGrey200);
    }
}

void SuggestionHistoryList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) _rebuild();
    QWidget::changeEvent(event);
}

void SuggestionHistoryList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    (void)_openReview();
}

QCoro::Task<> SuggestionHistoryList::_openReview() {
    QCoro::Task<bool> review = showSuggestionReview(this, _current, _number, _paragraphId, _english, true);
    const bool changed = co_await std::move(review);
    // The list follows the overlay's notification.
    if (changed) suggestionOverlay().reload();
}

} // namespace zelvora
