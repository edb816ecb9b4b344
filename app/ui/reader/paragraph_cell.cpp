/*
 * Builds one paragraph of the reader and runs the actions on it. The constructor settles the texts
 * from the paragraph and the shared settings, then makes the header and body once; afterwards only
 * the tray mark and the column split follow their signals. Free functions turn a text with its
 * suggestion, ruby or highlights into content for the text views. Clicks and finished selections
 * go to the bookmark, highlight, tray and share services or to callbacks in the shared settings,
 * and a failed bookmark or highlight ends in a snack bar.
 */
#include "ui/reader/paragraph_cell.h"

#include "models/app_database.h"
#include "services/library/bilingual_text.h"
#include "services/reading/scripture_ui_tr.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/reader/suggestions/analysis_review_card.h"
#include "ui/reader/suggestions/analysis_source_view.h"
#include "ui/reader/daily_reading_chip.h"
#include "ui/reader/daily_reading_schedule.h"
#include "ui/reader/reader_analysis.h"
#include "ui/reader/reader_place.h"
#include "ui/shell/share_files.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kTrayFilled = 0xFF2F6BD8;
constexpr QRgb kBookmarkFilled = 0xFF9D6C1F;

// The size is rounded and kept at 1 or more, because QFont rejects a pixel size of zero or below.
// Callers pass a factor of the reader's font size: 0.68 of 20 is 13.6 and becomes 14 pixels. An
// empty family leaves the application's default font in place.
QFont textFont(const QString& family, double px, int weight = 500) {
    QFont f;
    if (!family.isEmpty()) f.setFamily(family);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A small round button that shows one symbol; the cell sets its colour.
class GlyphButton : public QToolButton {
  public:
    GlyphButton(const QString& tip, QWidget* parent) : QToolButton(parent) {
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tip);
        // The tip doubles as the accessible name; otherwise a screen reader would have just the
        // bare symbol to read.
        setAccessibleName(tip);
        setFocusPolicy(Qt::TabFocus);
    }
    // May be called again on a button already in use, as the tray mark does: font, palette and
    // style sheet are replaced, not added to. Sizes below 10 are raised to 10, so a reader font of
    // 8, which asks for 7.6, still gives a symbol big enough to hit.
    void setGlyph(const QString& glyph, const QColor& colour, double px) {
        setText(glyph);
        QFont f = font();
        f.setPixelSize(std::max(10, int(std::lround(px))));
        setFont(f);
        QPalette pal = palette();
        pal.setColor(QPalette::ButtonText, colour);
        setPalette(pal);
        setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;padding:2px 6px;background:transparent;}"
                                     "QToolButton:hover{background:rgba(127,127,127,40);border-radius:6px;}")
                          .arg(colour.name(QColor::HexArgb)));
    }
};

// A small turning arc while the display translation is being made.
class Spinner : public QWidget {
  public:
    Spinner(const QColor& colour, int size, QWidget* parent) : QWidget(parent), _colour(colour) {
        setFixedSize(size, size);
        // The timer is a child of the spinner, so it stops when the widget is deleted. Twelve
        // ticks of 30 degrees make one full turn in about 960 ms.
        auto* timer = new QTimer(this);
        timer->setInterval(80);
        connect(timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
        timer->start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(_colour, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts these angles in sixteenths of a degree and anticlockwise, so the minus sign
        // makes the arc turn clockwise. A span of 270 degrees leaves a quarter open, which makes
        // the turning visible; the inset keeps the thick pen from being cut off at the edge.
        p.drawArc(rect().adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
    }

  private:
    QColor _colour;
    int _angle = 0;
};

// Two columns in the shared split with the handle between them; as tall as the taller column.
class Columns : public QWidget {
  public:
    Columns(QWidget* left, ColumnSplitHandle* handle, QWidget* right, QWidget* parent)
        : QWidget(parent), _left(left), _handle(handle), _right(right) {
        // The three widgets were made with another parent. Taking them over makes the geometry set
        // in relayout() relative to this widget and ties their lifetime to it.
        for (QWidget* w : {left, static_cast<QWidget*>(handle), right})
            w->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The right pane gets the remainder instead of a rounding of its own, so no pixel is lost or
    // counted twice between the panes. With a split of 0.4 and 600 pixels free beside the handle,
    // the left pane gets 240 and the right 360. A total narrower than the handle leaves both at 0.
    std::pair<int, int> widths(int total) const {
        const int w = int(std::lround(1000 * WqmColSplit::instance().value()));
        const int free = std::max(0, total - ColumnSplitHandle::kWidth);
        const int left = int(std::lround(double(free) * w / 1000.0));
        return {left, free - left};
    }
    bool hasHeightForWidth() const override { return true; }
    // Must measure with the same widths() that relayout() places with; otherwise the text would
    // wrap differently from how it was measured and be cut off or leave a gap.
    int heightForWidth(int width) const override {
        const auto [l, r] = widths(width);
        return std::max(_left->heightForWidth(l), _right->heightForWidth(r));
    }
    QSize sizeHint() const override {
        const int w = width() > 0 ? width() : 600;
        return {w, heightForWidth(w)};
    }
    // Places the children by hand, since no layout object manages them. A pane is as tall as its
    // own wrapped text, while the handle runs the full height and can be grabbed beside the
    // shorter text too. Besides resizeEvent(), ParagraphCell::_layoutColumns() calls this when the
    // split moves and the widget's size stays the same.
    void relayout() {
        const auto [l, r] = widths(width());
        _left->setGeometry(0, 0, l, _left->heightForWidth(l));
        _handle->setGeometry(l, 0, ColumnSplitHandle::kWidth, height());
        _right->setGeometry(l + ColumnSplitHandle::kWidth, 0, r, _right->heightForWidth(r));
    }

  protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

  private:
    QWidget* _left;
    ColumnSplitHandle* _handle;
    QWidget* _right;
};

// The focus colours are opaque and light: on a dark page the text over them turns dark to stay legible.
QList<QTextLayout::FormatRange> readableRanges(const QList<TextSpan>& spans, bool dark) {
    QList<QTextLayout::FormatRange> ranges = HighlightSpans::formatRanges(spans);
    if (!dark) return ranges;
    // Alpha 255 picks out the opaque fills. A translucent one lets the dark page show through, so
    // its text keeps the colour it has.
    for (QTextLayout::FormatRange& r : ranges)
        if (r.format.background().color().alpha() == 255) r.format.setForeground(palette::kReaderInk);
    return ranges;
}

// The arguments are copies, held in the coroutine's frame until sharing ends, so the caller's
// strings may go out of scope at once. The QPointer turns null if the cell is deleted while the
// share is under way.
QCoro::Task<> shareParagraphText(QPointer<QWidget> context, QString text, QString subject) {
    ShareOptions options;
    options.context = context.data();
    options.text = text;
    options.subject = subject;
    try {
        QCoro::Task<ShareResult> sharing = shareFilesSafe(QStringList(), options);
        co_await sharing;
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        debugLog(QStringLiteral("WQM-SHARE fail: ") + error);
        // After the wait the cell may be gone or hidden; the failure then goes to the log alone.
        if (context && context->isVisible())
            TimedSnackBar::showIn(context, L10nService::instance().tF(QStringLiteral("Share: {0}"), {error}));
    }
}

} // namespace

// ---------------------------------------------------------------- final text

RubyTextContent diffContent(const QList<DiffSpan>& spans) {
    // Joins the spans into one text and records a format range for the changed ones, so an
    // unchanged stretch keeps the view's own look. The spans "in " (same), "the " (added) and
    // "end" (same) give "in the end" with a single range at start 3, length 4. A struck-out span
    // stays in the text as well, so the result can be longer than the final text.
    RubyTextContent out;
    for (const DiffSpan& span : spans) {
        // Taken before the append, because the range has to begin where this span begins.
        const qsizetype start = out.text.size();
        out.text += span.text;
        if (span.op == DiffOp::same) continue;
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(span.text.size());
        // A property the span doesn't carry stays unset in the format, and the view's own font and
        // colour show through.
        if (span.color) range.format.setForeground(*span.color);
        if (span.background) range.format.setBackground(*span.background);
        if (span.lineThrough) range.format.setFontStrikeOut(true);
        if (span.weight > 0) range.format.setFontWeight(span.weight);
        out.formats.append(range);
    }
    return out;
}

RubyTextContent finalTextContent(const ParagraphCellShared& shared, qint64 paragraphId, const QString& finalText,
                                 double fontSize, const QColor& colour, double lineHeight) {
    // A paragraph gets one of three looks, tried in this order: its latest suggestion as a diff,
    // ruby, or highlights with the focus marks. The first that applies returns at once, so a
    // paragraph shown as a diff has neither ruby nor highlights, even where both exist.
    RubyTextContent out;
    out.text = finalText;
    if (finalText.isEmpty()) return out;
    const auto latest = shared.sugLatest.constFind(paragraphId);
    // With the display translation active the diff is passed over, and the text goes on to the
    // ruby or highlight step.
    if (latest != shared.sugLatest.constEnd() && !ScriptureUiTr::active()) {
        return diffContent(diffSpans(finalText, *latest, {.dark = shared.dark}));
    }
    if (shared.ruby && shared.rubyCache) {
        // The size, family, colour and line height are part of the key along with the paragraph,
        // so a changed font size asks for a new entry instead of reusing spans made for the old
        // look. An invalid colour enters the key as no colour.
        const QString key = RubySpanCache::key(paragraphId, fontSize, shared.fontFamily,
                                               colour.isValid() ? std::optional<QRgb>(colour.rgba()) : std::nullopt,
                                               lineHeight);
        out.ruby = shared.rubyCache->spans(key, finalText);
        return out;
    }
    const QList<TextSpan> spans =
        HighlightSpans::build(paragraphId, finalText, finalTextLanguage(),
                              ParagraphExtrasService::instance().highlightsOf(paragraphId), shared.focus);
    out.formats = readableRanges(spans, shared.dark);
    return out;
}

RubyTextContent englishTextContent(const ParagraphCellShared& shared, qint64 paragraphId, const QString& english) {
    RubyTextContent out;
    out.text = english;
    if (english.isEmpty()) return out;
    // The language tag matches the one highlightSelection() stores with a mark, so the builder can
    // tell marks on the English text from those on the final text. Neither diff nor ruby applies
    // here.
    const QList<TextSpan> spans =
        HighlightSpans::build(paragraphId, english, QStringLiteral("en"),
                              ParagraphExtrasService::instance().highlightsOf(paragraphId), shared.focus);
    out.formats = readableRanges(spans, shared.dark);
    return out;
}

QString refTraySource(const Book& book, const QString& number) {
    // This label is how a tray card is recognised: _syncTray() and toggleTray() compare it with
    // the card's source. If its form changed, cards already in the tray would no longer match
    // their paragraph. Titles "Alpha" (Korean) and "Beta" (English) with number 12 give "Alpha
    // §12"; the English title steps in when the Korean one is blank.
    const QString ko = book.titleKo.trimmed();
    QString label = ko.isEmpty() ? book.titleEn.trimmed() : ko;
    if (!number.isEmpty()) label += QStringLiteral(" §") + number;
    return label;
}

ParagraphShareText paragraphShareText(const Book& book, const QString& number, const QString& english,
                                      const QString& finalText, const QString& viewMode) {
    // The title serves as both the first block of the text and the subject. Titles "Alpha" and
    // "Beta" with number 3 give "Alpha / Beta  3"; equal titles appear once, and a blank one is
    // left out.
    const QString ko = book.titleKo.trimmed();
    const QString en = book.titleEn.trimmed();
    QString title;
    if (!ko.isEmpty() && !en.isEmpty() && ko != en)
        title = ko + QStringLiteral(" / ") + en;
    else
        title = !ko.isEmpty() ? ko : en;
    if (!number.isEmpty()) title += QStringLiteral("  ") + number;
    // Empty parts are not added, so the join never leaves a double gap. The mode "ko" drops the
    // English text and "en" drops the final one; any other value, such as "both", keeps both.
    QStringList parts;
    if (!title.isEmpty()) parts << title;
    if (viewMode != QLatin1String("ko") && !english.trimmed().isEmpty()) parts << english.trimmed();
    if (viewMode != QLatin1String("en") && !finalText.isEmpty()) parts << finalText;
    return {parts.join(QStringLiteral("\n\n")), title};
}

QString highlightLanguage(const QString& selection, const QString& englishText) {
    // The text itself decides, since the menu passes no view along. A word that stands in both
    // texts therefore counts as English. An empty selection would be found in any text, so it is
    // excluded first and falls to the final text's language.
    if (!selection.isEmpty() && englishText.contains(selection)) return QStringLiteral("en");
    return finalTextLanguage();
}

// ---------------------------------------------------------------- split handle

ColumnSplitHandle::ColumnSplitHandle(std::function<int()> spanWidth, QWidget* parent)
    : QWidget(parent), _spanWidth(std::move(spanWidth)) {
    setCursor(Qt::SplitHCursor);
    setFixedWidth(kWidth);
    setObjectName(QStringLiteral("columnSplitHandle"));
}

void ColumnSplitHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.14f);
    // The line is one pixel wide while the whole width of the widget takes the mouse, which makes
    // the split easy to grab.
    p.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), line);
}

void ColumnSplitHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A set _lastX means that a drag is under way; the move and release handlers pass their events
    // to the base class without it. Global coordinates are needed because the handle travels with
    // the split, so a position relative to it would shift during the drag.
    _lastX = event->globalPosition().x();
    event->accept();
}

void ColumnSplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!_lastX) return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    const double dx = x - *_lastX;
    _lastX = x;
    const int span = _spanWidth ? _spanWidth() : 0;
    // Turns pixels into a share of the span: 30 pixels across 600 move the split by 0.05. As
    // _lastX has already moved on, the next event adds just its own distance. A span of 0 or less
    // is skipped, as it can't be divided by.
    if (span > 0) WqmColSplit::instance().setValue(WqmColSplit::instance().value() + dx / span);
    event->accept();
}

void ColumnSplitHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!_lastX) return QWidget::mouseReleaseEvent(event);
    _lastX.reset();
    // Saved once when the drag ends, not on every move, where only the value in memory changes.
    wqmSaveColSplit();
    event->accept();
}

void ColumnSplitHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press. With _lastX empty, the release that
    // follows goes to the base class, so the reset to the middle is saved once, here.
    _lastX.reset();
    WqmColSplit::instance().setValue(0.5);
    wqmSaveColSplit();
    event->accept();
}

// ---------------------------------------------------------------- cell

ParagraphCell::ParagraphCell(const Paragraph& paragraph, std::shared_ptr<const ParagraphCellShared> shared,
                             QWidget* parent)
    : QWidget(parent), _paragraph(paragraph), _shared(std::move(shared)) {
    // Tells a parent layout that the height follows from the width, in step with
    // hasHeightForWidth() and heightForWidth() below.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last, since it reads both the paragraph and the shared settings.
    _build();
}

ParagraphCell::~ParagraphCell() {
    if (_toolbar) _toolbar->close();
    // The talk beside the review outlives the cell: the next cell of the paragraph shows it again.
    if (_talkBox && isAncestorOf(_talkBox) && _shared->analysis) _shared->analysis->park(_talkBox);
}

bool ParagraphCell::isFocused() const {
    // The cell holds no focus flag of its own; margins, paint and marks all go back to the shared
    // focus.
    return _shared->focus && _shared->focus->paragraphId == _paragraph.id;
}

QString ParagraphCell::_itemText(const char* key) const {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

void ParagraphCell::_build() {
    const ParagraphCellShared& s = *_shared;
    // The texts and flags are settled before any widget is made, because the header and the body
    // both read them. A text the view doesn't show is kept empty here, which later code takes as
    // "not there".
    _english = s.showEnglish ? _paragraph.bodyEn.trimmed() : QString();
    _final = s.showFinal ? paragraphFinalText(_paragraph) : QString();
    // The final text is on its way: the view wants it, none exists yet, the display translation is
    // active and there is an English text to make it from. The English body is read from the
    // paragraph, not from _english, so this holds in the Korean-only view too.
    _pending = s.showFinal && _final.isEmpty() && ScriptureUiTr::active() && !_paragraph.bodyEn.trimmed().isEmpty();
    _number = _paragraph.number.value_or(QString()).trimmed();
    _blank = _english.isEmpty() && _final.isEmpty() && !_pending;

    auto* column = new QVBoxLayout(this);
    // A blank cell gets an empty layout, with no header, body or tray connection. Together with
    // the height of 0 from heightForWidth() it takes no room in the list, though it still stands
    // for its paragraph there.
    if (_blank) {
        column->setContentsMargins(0, 0, 0, 0);
        return;
    }
    // Leaves room inside the box that paintEvent() draws: 5 pixels for the bar at the left and 10
    // between bar and text. The gap below lies outside the box and is the same with or without
    // focus.
    if (isFocused())
        column->setContentsMargins(5 + 10, 8, 10, 8 + kGapBelow);
    else
        column->setContentsMargins(0, 0, 0, kGapBelow);
    column->setSpacing(6);
    column->addWidget(_buildHeader());
    column->addWidget(_buildBody());
    // Follows the header, because _syncTray() puts the symbol on the tray button that
    // _buildHeader() leaves bare. With the cell as receiver, the connection ends when the cell is
    // deleted.
    connect(&RefTrayService::instance(), &RefTrayService::changed, this, &ParagraphCell::_syncTray);
    _syncTray();
}

QWidget* ParagraphCell::_buildHeader() {
    const ParagraphCellShared& s = *_shared;
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    if (!_number.isEmpty()) {
        auto* number = new QLabel(_number, header);
        number->setObjectName(QStringLiteral("paragraphNumber"));
        number->setFont(textFont(s.fontFamily, 0.68 * s.fontSize, 400));
        // A style sheet, not the palette: the theme's own style sheet would win over a palette.
        number->setStyleSheet(QStringLiteral("color: %1;").arg(s.secondary.name()));
        row->addWidget(number);
    }
    // Either chip may be null, which means there is nothing to show for this paragraph; the row
    // then closes up without a hole.
    if (QAbstractButton* chip = _revChip(header)) row->addWidget(chip);
    if (QWidget* chip = _buildAnalysisChip(header)) row->addWidget(chip);
    row->addStretch(1);
    // Needs a text to mark. While the translation is still pending there is none, and the body
    // shows the spinner instead.
    if (ScriptureUiTr::active() && !_final.isEmpty()) {
        _badge = new QLabel(QStringLiteral("EI"), header);
        _badge->setObjectName(QStringLiteral("displayTranslationBadge"));
        _badge->setFont(textFont(QString(), 0.6 * s.fontSize, 700));
        _badge->setStyleSheet(QStringLiteral("QLabel{color:%1;background:rgba(29,96,115,30);"
                                             "border-radius:4px;padding:1px 5px;}")
                                  .arg(palette::hex(palette::kBrand)));
        row->addWidget(_badge);
    }
    const double glyphPx = 0.95 * s.fontSize;
    // Open suggestions show their count; only decided ones a history button.
    const int openCount = s.sugCounts.value(_paragraph.id, 0);
    if (openCount > 0 || s.sugDecided.contains(_paragraph.id)) {
        QToolButton* sug = nullptr;
        if (openCount > 0) {
            sug = new QToolButton(header);
            sug->setObjectName(QStringLiteral("kqz-sug-%1").arg(_paragraph.id));
            sug->setText(L10nService::instance().t(QStringLiteral("kqzSugN"), {{QStringLiteral("n"), openCount}}));
            sug->setCursor(Qt::PointingHandCursor);
            sug->setFont(textFont(QString(), 0.62 * s.fontSize, 700));
            sug->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:#FFE9C7;border:none;"
                                              "border-radius:8px;padding:1px 7px;}")
                                   .arg(palette::hex(palette::kSuggestionAmber)));
        } else {
            auto* history = new GlyphButton(L10nService::instance().tr(QStringLiteral("trkHistory")), header);
            history->setObjectName(QStringLiteral("trk-info-%1").arg(_paragraph.id));
            history->setGlyph(QStringLiteral("↺"), s.secondary, glyphPx);
            sug = history;
        }
        // One handler serves both looks of the button, so the count and the history symbol lead to
        // the same place.
        connect(sug, &QAbstractButton::clicked, this, [this] {
            if (_shared->onOpenSuggestions) _shared->onOpenSuggestions(_paragraph);
        });
        _sugButton = sug;
        row->addWidget(sug);
    }
    // Editing is offered where the shown wording is the paragraph's own: not under the display
    // translation, not with English as the base language and not in the English-only view. It also
    // needs the analysis object, which does the work.
    if (s.analysis && !ScriptureUiTr::active() && ScriptureUiTr::base() != u"en" && s.viewMode != u"en") {
        auto* edit = new GlyphButton(_itemText("kqzEditTitle"), header);
        edit->setObjectName(QStringLiteral("kqz-edit-") + QString::number(_paragraph.id));
        edit->setGlyph(QStringLiteral("\u270E"), s.secondary, glyphPx);
        // The handler holds the analysis object and a copy of the paragraph, with no pointer to
        // the cell, so the edit doesn't depend on this cell staying alive. With analysis as the
        // receiver, Qt drops the connection if that object is deleted.
        ReaderAnalysis* analysis = s.analysis;
        const Paragraph paragraph = _paragraph;
        connect(edit, &QAbstractButton::clicked, analysis, [analysis, paragraph] {
            // A QCoro task starts at the call and runs on after its handle is dropped, so the slot
            // doesn't wait for it.
            auto task = analysis->editParagraph(paragraph);
            Q_UNUSED(task);
        });
        _editButton = edit;
        row->addWidget(edit);
    }
    // Gets no symbol here; _syncTray() sets it at the end of _build() and again whenever the tray
    // changes.
    auto* tray = new GlyphButton(_itemText("readerTrayTip"), header);
    tray->setObjectName(QStringLiteral("trayButton"));
    connect(tray, &QAbstractButton::clicked, this, &ParagraphCell::toggleTray);
    _trayButton = tray;
    row->addWidget(tray);

    // The final text even in the English-only view, where the cell shows none.
    auto* daily = new DailyReadingChip(
        [this] { (void)scheduleDailyReading(this, _shared->book, _paragraph, paragraphFinalText(_paragraph)); },
        s.dark, s.book.code + QLatin1Char('|') + QString::number(_paragraph.id), _number, header);
    row->addWidget(daily);

    auto* share = new GlyphButton(_itemText("wqmShare"), header);
    share->setObjectName(QStringLiteral("shareButton"));
    share->setGlyph(QStringLiteral("\u21EA"), s.secondary, glyphPx);
    connect(share, &QAbstractButton::clicked, this, &ParagraphCell::share);
    _shareButton = share;
    row->addWidget(share);

    // Read once while the header is built. toggleBookmark() changes the service and doesn't touch
    // this button, so a new state shows with the next cell built for the paragraph.
    const bool marked = ParagraphExtrasService::instance().isBookmarked(_paragraph.id);
    auto* bookmark = new GlyphButton(_itemText("wqmBookmark"), header);
    bookmark->setObjectName(QStringLiteral("bookmarkButton"));
    bookmark->setCheckable(false);
    bookmark->setProperty("bookmarked", marked);
    bookmark->setGlyph(marked ? QStringLiteral("\u2691") : QStringLiteral("\u2690"),
                       marked ? QColor::fromRgba(kBookmarkFilled) : s.secondary, glyphPx);
    connect(bookmark, &QAbstractButton::clicked, this, &ParagraphCell::toggleBookmark);
    _bookmarkButton = bookmark;
    row->addWidget(bookmark);
    return header;
}

QWidget* ParagraphCell::_buildAnalysisChip(QWidget* header) {
    // The chip exists just for a paragraph with a proposal row. Its state comes from the analysis
    // object, not from the cell, so a rebuilt cell shows the same side as before.
    ReaderAnalysis* analysis = _shared->analysis;
    if (!analysis || !analysis->rowOf(_paragraph.id)) return nullptr;
    const QColor colour = analysis->revColor(_paragraph.id);
    const bool flipped = analysis->isFlipped(_paragraph.id);
    auto* chip = new QToolButton(header);
    chip->setObjectName(QStringLiteral("rev-flip-") + QString::number(_paragraph.id));
    chip->setText(QStringLiteral("\u21C4 ") + koOrE("상세 분석", "Analysis"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setCheckable(true);
    chip->setChecked(flipped);
    QColor light = colour;
    light.setAlphaF(0.12f);
    // The flipped side is white on the full colour, the other the colour on a 12 percent tint of
    // itself. The size is 0.7 of the reader's font with a floor of 10: 20 gives 14, while 12 would
    // give 8 and is raised to 10.
    chip->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border-radius:9px;padding:1px 8px;"
                                       "font-size:%3px;font-weight:700;border:none;}")
                            .arg(flipped ? QStringLiteral("white") : colour.name(),
                                 flipped ? colour.name() : light.name(QColor::HexArgb))
                            .arg(std::max(10, int(std::lround(0.7 * _shared->fontSize)))));
    const qint64 pid = _paragraph.id;
    // Captures the id by value and names analysis as receiver, so the click goes through without
    // reaching back into the cell.
    connect(chip, &QToolButton::clicked, analysis, [analysis, pid] { analysis->toggleFlip(pid); });
    _analysisChip = chip;
    return chip;
}

// The review of the paragraph's analysis proposal in place of its texts: side by side on a wide
// window when there is an English text, else the source above the card.
QWidget* ParagraphCell::_buildAnalysisBody() {
    const ParagraphCellShared& s = *_shared;
    ReaderAnalysis* analysis = s.analysis;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("analysisBody"));
    const bool hasEnglish = !_paragraph.bodyEn.trimmed().isEmpty();
    // True when the open talk belongs to this paragraph. In the wide layout the card then moves to
    // the left and the talk takes the right side, so the source isn't shown next to it.
    const bool talkHere = analysis->talkParaId() == _paragraph.id;
    const auto source = [&] {
        return new AnalysisSourceView(analysis, _paragraph, s.fontSize, s.fontFamily, s.dark, true, body);
    };
    const auto card = [&] { return new AnalysisReviewCard(analysis, _paragraph, s.fontSize, s.dark, body); };
    // Without an English text there is no source to set beside the card, so even a wide window
    // gets the single column.
    if (analysis->revWide() && hasEnglish) {
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QWidget* left = talkHere ? static_cast<QWidget*>(card()) : source();
        QWidget* right = nullptr;
        if (talkHere) {
            // The panel comes from the analysis object and is only lent to the cell, which is why
            // the destructor parks it again. It is kept in _talkBox for that purpose.
            _talkBox = analysis->talkPanel(_paragraph);
            right = _talkBox;
            if (right) {
                // Changing the parent hides a widget in Qt, so without the show() the panel would
                // stay invisible in its new place.
                right->setParent(body);
                right->show();
            }
        }
        if (!right) right = card();
        // The span is worked out at each drag step, so it follows the cell's width at that moment
        // and not the width when the row was built.
        auto* handle = new ColumnSplitHandle([this] { return width() - 28; }, body);
        handle->setFixedWidth(16);
        // Stretch factors are whole numbers, hence thousandths: a split of 0.4 gives 400 and 600.
        // The handle has a fixed width and no stretch, so it takes no part in the sharing.
        const int l = int(std::lround(1000 * WqmColSplit::instance().value()));
        row->addWidget(left, l, Qt::AlignTop);
        row->addWidget(handle);
        row->addWidget(right, 1000 - l, Qt::AlignTop);
        // The layout shares the width out again when the factors change, so nothing is placed by
        // hand here as it is in Columns. With the row as context, the connection ends with the
        // layout.
        connect(&WqmColSplit::instance(), &WqmColSplit::changed, row, [row, left, right](double v) {
            const int w = int(std::lround(1000 * v));
            row->setStretchFactor(left, w);
            row->setStretchFactor(right, 1000 - w);
        });
        return body;
    }
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // In the single column the source comes first, so the reader meets the text before the
    // proposal on it. The talk panel isn't placed in the cell in this layout.
    if (hasEnglish) column->addWidget(source());
    column->addWidget(card());
    return body;
}

QWidget* ParagraphCell::_buildBody() {
    const ParagraphCellShared& s = *_shared;
    // Needs both the flip and a proposal row: if the row has gone while the flip remains, the cell
    // falls back to its texts. On this path the text views and the columns are never made, so code
    // that uses them has to allow for their absence.
    if (s.analysis && s.analysis->isFlipped(_paragraph.id) && s.analysis->rowOf(_paragraph.id)) {
        _analysisView = _buildAnalysisBody();
        return _analysisView;
    }
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The tag picks the content: "en" takes the English text and any other value the final one.
    // Size, colour and line height are applied to the view and also passed to finalTextContent(),
    // because ruby spans are cached per look; the two must stay equal.
    const auto makeView = [&](const QString& lang, double px, const QColor& colour, double lineHeight) {
        auto* view = new RubyTextView(body);
        view->setSelectable(true);
        view->setFont(textFont(s.fontFamily, px, 500));
        view->setTextColour(colour);
        view->setLineHeight(lineHeight);
        if (lang == QLatin1String("en")) {
            view->setObjectName(QStringLiteral("englishText"));
            view->setContent(englishTextContent(s, _paragraph.id, _english));
        } else {
            view->setObjectName(QStringLiteral("finalText"));
            view->setContent(finalTextContent(s, _paragraph.id, _final, px, colour, lineHeight));
        }
        // An empty selection is reported as no value, so the page can tell "nothing selected" from
        // a text.
        connect(view, &RubyTextView::selectionChanged, this, [this](const QString& text) {
            if (_shared->onSelection)
                _shared->onSelection(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        });
        // The menu waits for the end of the selection rather than opening at each change while the
        // pointer is still moving.
        connect(view, &RubyTextView::selectionFinished, this,
                [this, view](QPoint above, QPoint below) { _showMenu(view, above, below); });
        return view;
    };

    // Both texts must be there. A paragraph with just one drops to the stacked layout below and
    // uses the full width instead of facing an empty column.
    if (s.sideBySide && !_english.isEmpty() && !_final.isEmpty()) {
        _englishView = makeView(QStringLiteral("en"), 0.9 * s.fontSize, s.secondary, 1.5);
        _finalView = makeView(QStringLiteral("final"), s.fontSize, s.primary, 1.62);
        // Measures the cell's width when the drag asks for it, so the result stays right after the
        // window is resized.
        _handle = new ColumnSplitHandle([this] { return width() - kSplitterWidth; }, body);
        _leftPane = _englishView;
        _rightPane = _finalView;
        auto* columns = new Columns(_englishView, _handle, _finalView, body);
        _columns = columns;
        column->addWidget(columns);
        // Any handle moves the one shared split, so every side-by-side cell listens and dragging
        // in one lines up the columns of the others.
        connect(&WqmColSplit::instance(), &WqmColSplit::changed, this, [this] { _layoutColumns(); });
        return body;
    }

    if (!_english.isEmpty()) {
        // Depends on the view, not on this paragraph: English is small and muted wherever the
        // final text belongs to the view, even if this paragraph has none yet. With a font size of
        // 20 it is 18 there, and 20 in the English-only view.
        const bool small = s.showFinal;
        _englishView = makeView(QStringLiteral("en"), small ? 0.9 * s.fontSize : s.fontSize,
                                small ? s.secondary : s.primary, 1.5);
        column->addWidget(_englishView);
    }
    // The line separates two texts, so neither a single text nor a pending one gets it.
    if (!_english.isEmpty() && !_final.isEmpty()) {
        auto* divider = new QWidget(body);
        divider->setObjectName(QStringLiteral("textDivider"));
        divider->setFixedHeight(1);
        QColor line = s.secondary;
        line.setAlphaF(0.18f);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(line.name(QColor::HexArgb)));
        column->addWidget(divider);
    }
    if (!_final.isEmpty()) {
        _finalView = makeView(QStringLiteral("final"), s.fontSize, s.primary, 1.62);
        column->addWidget(_finalView);
    }
    // Stands where the final text will go, below the English if that is shown. Nothing here
    // replaces it when the translation arrives; that takes a new cell.
    if (_pending) {
        auto* line = new QWidget(body);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new Spinner(s.secondary, int(std::lround(0.8 * s.fontSize)), line));
        _pendingLabel = new QLabel(L10nService::instance().tr(QStringLiteral("readerAiTranslating")), line);
        _pendingLabel->setObjectName(QStringLiteral("pendingLabel"));
        QFont f = textFont(s.fontFamily, 0.8 * s.fontSize, 400);
        f.setItalic(true);
        _pendingLabel->setFont(f);
        _pendingLabel->setStyleSheet(QStringLiteral("color: %1;").arg(s.secondary.name()));
        row->addWidget(_pendingLabel, 1);
        column->addWidget(line);
    }
    return body;
}

void ParagraphCell::_layoutColumns() {
    if (!_columns) return;
    // A moved split causes no resize event, so the panes are placed by hand first. New widths wrap
    // the text differently and can change the height, and the two updateGeometry() calls make the
    // layouts above ask for it again.
    static_cast<Columns*>(_columns)->relayout();
    _columns->updateGeometry();
    updateGeometry();
}

std::pair<int, int> ParagraphCell::columnWidths() const {
    // The stacked and the analysis layout have no columns and report zero for both.
    if (!_columns) return {0, 0};
    return {_leftPane->width(), _rightPane->width()};
}

bool ParagraphCell::hasHeightForWidth() const {
    return true;
}

int ParagraphCell::heightForWidth(int width) const {
    // A blank cell takes no space at all. For others the layout adds up margins, header and body
    // at the given width, including the gap below.
    if (_blank || !layout()) return 0;
    return layout()->totalHeightForWidth(width);
}

QSize ParagraphCell::sizeHint() const {
    // Before the first layout the width may be 0, which would wrap the text into an absurd height;
    // 600 stands in until a real width is known.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

void ParagraphCell::paintEvent(QPaintEvent*) {
    if (_blank || !isFocused()) return;
    const bool xref = _shared->focusIsXref;
    const QColor border = QColor::fromRgba(xref ? 0xFF43A047 : 0xFF2B5C8F);
    // On a dark page the fill has alpha 0x33, a fifth of full strength, and tints the page; on a
    // light page it is an opaque pastel. Green marks focus that came from a cross reference, blue
    // the rest.
    const QColor fill =
        QColor::fromRgba(_shared->dark ? (xref ? 0x3343A047 : 0x332B5C8F) : (xref ? 0xFFE8F5E9 : 0xFFE3EDF8));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Stops short of the gap below, so the box hugs the text and the space between paragraphs
    // stays unpainted.
    const QRectF box(0, 0, width(), height() - kGapBelow);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, fill);
    // The clip makes the square bar follow the box's rounded corners at the left edge.
    p.setClipPath(path);
    p.fillRect(QRectF(0, 0, 5, box.height()), border);
}

void ParagraphCell::_syncTray() {
    auto* tray = static_cast<GlyphButton*>(_trayButton);
    if (!tray) return;
    // A card is matched by its label, not by a paragraph id, so this must be built in the same way
    // as in toggleTray().
    const QString source = refTraySource(_shared->book, _number);
    bool inTray = false;
    for (const RefCard& card : RefTrayService::instance().cards())
        if (card.source == source) inTray = true;
    tray->setProperty("inTray", inTray);
    tray->setGlyph(inTray ? QStringLiteral("\u25C6") : QStringLiteral("\u25C7"),
                   inTray ? QColor::fromRgba(kTrayFilled) : _shared->secondary, 0.95 * _shared->fontSize);
}

void ParagraphCell::toggleTray() {
    auto& tray = RefTrayService::instance();
    const QString source = refTraySource(_shared->book, _number);
    const QList<RefCard>& cards = tray.cards();
    for (int i = 0; i < cards.size(); ++i) {
        if (cards[i].source == source) {
            // The list is a reference into the service and the loop index is stale after the
            // removal, so the method returns straight away. The button isn't touched here; the
            // service's changed signal brings _syncTray() to redraw it.
            tray.removeAt(i);
            return;
        }
    }
    RefCard card;
    // The final text leads and the English goes along as its companion. With no final text the
    // English becomes the main text and the companion stays empty, so it isn't carried twice.
    card.text = _final.isEmpty() ? _english : _final;
    card.source = source;
    card.textEn = _final.isEmpty() ? QString() : _english;
    tray.add(card);
}

void ParagraphCell::toggleBookmark() {
    try {
        // The empty text stands for the whole paragraph; bookmarkSelection() passes the chosen
        // words in its place.
        ParagraphExtrasService::instance().toggleBookmark(_paragraph.id, QString());
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
    }
}

void ParagraphCell::share() {
    // The English comes from the paragraph and not from _english, so the view mode alone decides
    // in paragraphShareText() whether it is included.
    const ParagraphShareText shared =
        paragraphShareText(_shared->book, _number, _paragraph.bodyEn, _final, _shared->viewMode);
    auto task = shareParagraphText(QPointer<QWidget>(this), shared.text, shared.subject);
    Q_UNUSED(task);
}

// ---------------------------------------------------------------- selection menu

QList<WqmButtonItem> ParagraphCell::selectionExtras(const QString& selection) {
    // The menu items may be called after the cell has been replaced, so each checks this pointer
    // first. The selection is copied into them and stays as it was when the menu opened.
    const QPointer<ParagraphCell> self(this);
    QList<WqmButtonItem> items;
    items.append({_itemText("wqmBookmark"), [self, selection] {
                      if (self) self->bookmarkSelection(selection);
                  }});
    const std::pair<const char*, const char*> colours[] = {
        {"wqmHlYellow", "y"}, {"wqmHlGreen", "g"}, {"wqmHlBlue", "b"}, {"wqmHlPink", "p"}};
    for (const auto& [key, colour] : colours) {
        const QString c = QString::fromLatin1(colour);
        // A structured binding can't be captured by a lambda before C++20, hence the plain copy.
        // The pointer may be kept, since it refers to a string literal.
        const char* itemKey = key;
        items.append({_itemText(key), [self, selection, c, itemKey] {
                          if (self) self->highlightSelection(selection, c, QString::fromLatin1(itemKey));
                      }});
    }
    items.append({_itemText("wqmHlErase"), [self, selection] {
                      if (self) self->eraseSelection(selection);
                  }});
    return items;
}

void ParagraphCell::_showMenu(RubyTextView* view, QPoint above, QPoint below) {
    // Closes the menu of an earlier selection first, so a cell never has two open.
    _hideMenu();
    const QString selection = view->selectedText();
    WqmSelectionOptions options;
    const QPointer<RubyTextView> source(view);
    // Copy and Select all work on the view as it is when pressed, while the extra items use the
    // text taken when the menu opened. The view is held by a QPointer, as it can go while the menu
    // is open.
    options.defaults = {
        WqmButtonItem{std::nullopt,
                      [source] {
                          if (!source) return;
                          if (QClipboard* clipboard = QGuiApplication::clipboard())
                              clipboard->setText(source->selectedText());
                      },
                      WqmButtonType::copy},
        WqmButtonItem{std::nullopt,
                      [source] {
                          if (source) source->select(0, source->content().text.size());
                      },
                      WqmButtonType::selectAll},
    };
    const QPointer<ParagraphCell> self(this);
    options.hide = [self] {
        if (self) self->_hideMenu();
    };
    options.inAppSearch = _shared->onSearch;
    options.selectedText = selection;
    options.extra = selectionExtras(selection);
    options.shareContext = this;
    _toolbar = wqmToolbar(this, WqmMenuAnchors{above, below}, wqmSelectionItems(options));
}

void ParagraphCell::_hideMenu() {
    if (_toolbar) _toolbar->close();
    // Forgetting the toolbar keeps a later call or the destructor from closing it a second time.
    _toolbar.clear();
}

void ParagraphCell::bookmarkSelection(const QString& selection) {
    const QString text = selection.trimmed();
    _hideMenu();
    try {
        ParagraphExtrasService::instance().toggleBookmark(_paragraph.id, text);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        return;
    }
    // The confirmation is shown only where a host for snack bars exists; the bookmark itself is
    // stored by then.
    if (SnackBarHost::of(this)) {
        TimedSnackBarOptions options;
        options.duration = std::chrono::milliseconds(800);
        SnackBarHost::showMessage(this, L10nService::instance().tr(QStringLiteral("wqmBookmarks")), options);
    }
}

void ParagraphCell::_recordHighlightChange(const QString& note) {
    try {
        const QString own = ParagraphExtrasService::instance().userNoteOf(_paragraph.id);
        // The user's own wording counts as the base if it isn't blank, otherwise the paragraph's
        // Korean text. The base is passed on both sides of the note because a highlight leaves the
        // words as they are; the note alone tells what happened.
        const QString base = own.trimmed().isEmpty() ? _paragraph.bodyKo : own;
        KqzBridge::recordDirect(database(), _paragraph.id, base, note, base);
    } catch (const std::exception& e) {
        // No open workspace: the highlight stands, there is just no history row for it.
        debugLog("WQM", QStringLiteral("highlight history skipped: ") + QString::fromUtf8(e.what()));
    }
}

void ParagraphCell::highlightSelection(const QString& selection, const QString& colourKey, const QString& itemKey) {
    _hideMenu();
    // Trimmed before it is stored, and eraseSelection() trims in the same way, so an extra space
    // caught while selecting doesn't keep the two from matching.
    const QString text = selection.trimmed();
    if (text.isEmpty()) return;
    // Compared with the English as shown. Where the view has no English, _english is empty and the
    // mark gets the final text's language.
    const QString lang = highlightLanguage(text, _english);
    try {
        ParagraphExtrasService::instance().addHighlight(_paragraph.id, WqmHighlight::make(text, colourKey, lang));
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        return;
    }
    auto& l10n = L10nService::instance();
    // Runs after the highlight is stored, so a failed one leaves no history row. The note reads
    // like "Highlights + [Yellow] some words", with the names in the interface language.
    _recordHighlightChange(l10n.tr(QStringLiteral("wqmHighlights")) + QStringLiteral(" + [") + l10n.tr(itemKey) +
                           QStringLiteral("] ") + text);
}

void ParagraphCell::eraseSelection(const QString& selection) {
    _hideMenu();
    const QString text = selection.trimmed();
    if (text.isEmpty()) return;
    try {
        // Removal goes by the paragraph and the words, with no position or colour.
        ParagraphExtrasService::instance().removeHighlight(_paragraph.id, text);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        return;
    }
    _recordHighlightChange(L10nService::instance().tr(QStringLiteral("wqmHighlights")) + QStringLiteral(" \u2212 ") +
                           text);
}

// ---------------------------------------------------------------- chronology events

namespace {

constexpr QRgb kChronoSlate = 0xFF6A5ACD;

// A small timeline mark, with the number of events when more than one cites the paragraph.
class ChronoEventsChip : public QToolButton {
  public:
    ChronoEventsChip(int count, double fontSize, QWidget* parent)
        : QToolButton(parent), _count(count), _fontSize(fontSize) {
        setObjectName(QStringLiteral("chronoEventsChip"));
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        const QString tip = koOrE("연대기 사건", "Chronology events");
        setToolTip(tip);
        setAccessibleName(tip);
        // Not drawn from here, as paintEvent() paints the whole chip itself; it makes the count
        // readable as the button's text.
        setText(count > 1 ? QString::number(count) : QString());
    }
    QSize sizeHint() const override {
        // With a font size of 20 the mark is 14 pixels, so a chip for one event is 24 wide and 22
        // high. The extra 10 are the 5 pixels that paintEvent() leaves on either side; a count
        // adds its own width and 3 pixels between.
        const int mark = std::max(8, int(std::lround(0.7 * _fontSize)));
        int w = mark + 10;
        if (_count > 1) w += QFontMetrics(countFont()).horizontalAdvance(QString::number(_count)) + 3;
        return {w, mark + 8};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor slate = QColor::fromRgba(kChronoSlate);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(127, 127, 127, 40));
            p.drawRoundedRect(rect(), 6, 6);
        }
        const double mark = std::max(8.0, 0.7 * _fontSize);
        const QRectF box(5, (height() - mark) / 2.0, mark, mark);
        QPen pen(slate, std::max(1.2, mark / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // A vertical line of time with three events on it.
        p.drawLine(QPointF(box.left() + mark * 0.3, box.top()), QPointF(box.left() + mark * 0.3, box.bottom()));
        p.setBrush(slate);
        // The fractions are heights along the line: near the top, the middle and near the bottom.
        // A dot sits on the line at each, with a short stroke to its right.
        for (const double f : {0.18, 0.5, 0.82}) {
            p.drawEllipse(QPointF(box.left() + mark * 0.3, box.top() + mark * f), mark * 0.1, mark * 0.1);
            p.drawLine(QPointF(box.left() + mark * 0.45, box.top() + mark * f),
                       QPointF(box.right(), box.top() + mark * f));
        }
        if (_count > 1) {
            p.setFont(countFont());
            p.drawText(QRectF(box.right() + 3, 0, width() - box.right() - 3, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::number(_count));
        }
    }

  private:
    // Used for measuring in sizeHint() and for drawing, so the number fits the room set aside for
    // it.
    QFont countFont() const {
        QFont f = font();
        f.setPixelSize(std::max(8, int(std::lround(0.6 * _fontSize))));
        f.setBold(true);
        return f;
    }
    int _count;
    double _fontSize;
};

// The events of a paragraph, each with its date in front, its title and its track; a tap closes
// the sheet with the event's index.
QWidget* chronoEventsSheet(const QList<ChronoLite>& events) {
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("chronoEventsSheet"));
    applyTheme(sheet, mobileTheme());
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    auto* head = new QLabel(koOrE("연대기 사건", "Chronology events"), sheet);
    head->setObjectName(QStringLiteral("chronoEventsSheetTitle"));
    head->setContentsMargins(16, 10, 16, 10);
    QFont hf = head->font();
    hf.setPixelSize(15);
    hf.setBold(true);
    head->setFont(hf);
    column->addWidget(head);
    for (int i = 0; i < events.size(); ++i) {
        const ChronoLite& ev = events[i];
        auto* row = new QToolButton(sheet);
        row->setObjectName(QStringLiteral("chronoEventRow"));
        row->setProperty("eventId", ev.id());
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                          "QToolButton:hover{background:rgba(127,127,127,30);}"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 8, 16, 8);
        line->setSpacing(12);
        auto* date = new QLabel(ev.date(), row);
        date->setObjectName(QStringLiteral("chronoEventDate"));
        date->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(kChronoSlate).name()));
        date->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // One column of dates, so the titles line up.
        date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("0000.00.00")));
        line->addWidget(date, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = new QLabel(ev.title(), row);
        title->setObjectName(QStringLiteral("chronoEventTitle"));
        title->setWordWrap(true);
        QFont tf = title->font();
        tf.setPixelSize(14);
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        // At most two lines.
        title->setMaximumHeight(2 * QFontMetrics(tf).lineSpacing() + 2);
        texts->addWidget(title);
        auto* track = new QLabel(tavirTrackLabel(ev.track()), row);
        track->setObjectName(QStringLiteral("chronoEventTrack"));
        QFont kf = track->font();
        kf.setPixelSize(12);
        track->setFont(kf);
        track->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kGrey600)));
        texts->addWidget(track);
        line->addLayout(texts, 1);
        // The labels lie on top of the button and would take the hover and the press. Letting the
        // mouse through makes the whole row react, text included.
        for (QLabel* l : {date, title, track})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A tool button works out its size from its own text and icon, not from a layout placed
        // inside it, so without this the row would be too low for its labels.
        row->setMinimumHeight(line->sizeHint().height());
        // The index travels back through the overlay as the sheet's result, where openRevEvents()
        // uses it to find the event.
        QObject::connect(row, &QToolButton::clicked, sheet, [sheet, i] { ModalOverlay::finishFrom(sheet, i); });
        column->addWidget(row);
    }
    return sheet;
}

} // namespace

QAbstractButton* ParagraphCell::_revChip(QWidget* header) {
    const ParagraphCellShared& s = *_shared;
    // No map, no entry and an empty list all mean the same: no chip.
    if (!s.chronoByPara) return nullptr;
    const auto it = s.chronoByPara->constFind(_paragraph.id);
    if (it == s.chronoByPara->constEnd() || it->isEmpty()) return nullptr;
    // A copy, so the click works with the events the chip was built for even if the shared map
    // changes later.
    const QList<ChronoLite> events = *it;
    auto* chip = new ChronoEventsChip(int(events.size()), s.fontSize, header);
    connect(chip, &QAbstractButton::clicked, this, [this, events] { (void)openRevEvents(events); });
    _chronoChip = chip;
    return chip;
}

QCoro::Task<> ParagraphCell::openRevEvents(QList<ChronoLite> events) {
    // The page's opener is kept before any wait: the cell may be replaced meanwhile.
    const std::shared_ptr<const ParagraphCellShared> shared = _shared;
    const QPointer<ParagraphCell> self(this);
    try {
        // An empty list does nothing, a single event opens directly and two or more ask first
        // through the sheet.
        if (events.isEmpty()) co_return;
        int chosen = 0;
        if (events.size() > 1) {
            const QVariant pick = co_await BottomSheet::open(this, chronoEventsSheet(events));
            // An invalid value means the sheet was closed without a choice.
            if (!pick.isValid()) co_return;
            chosen = pick.toInt();
            if (chosen < 0 || chosen >= events.size()) co_return;
        }
        // From here on the code uses the local shared pointer, not _shared, because the cell may
        // have been deleted while the sheet was open.
        if (!shared->onOpenChrono) co_return;
        // Refers into the coroutine's own copy of the list, so it stays valid across the wait
        // below.
        const ChronoLite& ev = events[chosen];
        co_await shared->onOpenChrono(ev.id(), ev.title());
    } catch (const std::exception& e) {
        debugLog("WQM", QStringLiteral("chronology event not opened: error=") + QString::fromUtf8(e.what()));
        // The log line is written in either case, while the message needs a cell that still
        // exists.
        if (self) SnackBarHost::showError(self, e);
    }
}

} // namespace zelvora
