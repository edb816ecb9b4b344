/*
 * Builds the finance report screen from the repository's entries and one set of options. Controls
 * in the settings panel queue an edit for _change, which alters _options, has _rebuild compute a
 * fresh _report and lay the page out, then stores the options. The layout is discarded and
 * recreated as a whole, so state that must outlast it, such as _settingsOpen and _busy, lives in
 * the page object. Store and language changes also lead to _rebuild, while a resize or an export
 * lays out the existing report again. The free functions turn options and report into the summary
 * and notes around the table.
 */
#include "ui/biz/finance_report_page.h"

#include "platform/preferences.h"
#include "repositories/biz_repository.h"
#include "services/finance/biz_format.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_cells.h"
#include "services/finance/frp_periods.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/finance_pdf.h"
#include "ui/biz/frp_chart.h"
#include "ui/biz/frp_csv_delivery.h"
#include "ui/biz/frp_kpi_panel.h"
#include "ui/biz/frp_report_table.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <iostream>

namespace zelvora {

namespace {

const QColor kFrpAccent(0x15, 0x80, 0x3D);
const QColor kFrpGrey(0x64, 0x74, 0x8B);
const QColor kFrpIncomeDot(0x2A, 0x78, 0xD6);
const QColor kFrpExpenseDot(0xD6, 0x3A, 0x3A);
// The limit itself belongs to the desktop layout: a page 699 pixels wide gets the phone body, one
// of 700 the two columns.
constexpr int kFrpPhoneBelow = 700;
constexpr int kFrpSettingsWidth = 330;

// One process-wide slot shared by every report page. While it is empty, _rebuild takes the current
// time. A function-local static is created on first use, so it doesn't depend on the
// initialisation order of other globals.
std::optional<QDateTime>& fpNowOverride() {
    static std::optional<QDateTime> now;
    return now;
}

QString fpTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// Serves keys put together at run time, such as a prefix plus a type id; fpTr covers the fixed
// literals.
QString fpTrKey(const QString& key) {
    return l10n().tr(key);
}

// Word wrap is on for every label made here, so long translations grow downwards instead of
// widening the panel. The colour goes through the palette, which spares each label a style sheet
// of its own.
QLabel* fpText(const QString& text, int px, bool bold, const QColor& color, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setFont(bizFontPx(l->font(), px, bold));
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// A chip: checkable, with an optional leading dot.
QToolButton* fpChip(const QString& key, const QString& text, bool on, const std::optional<QColor>& dot = std::nullopt,
                    const QString& icon = {}) {
    // The checked state is set here, before callers connect their handlers, so building a chip
    // that is already on doesn't count as a user's change. The key becomes the object name, by
    // which the chip can be found in the widget tree.
    auto* b = new QToolButton;
    b->setObjectName(key);
    b->setText(text);
    b->setCheckable(true);
    b->setChecked(on);
    b->setToolButtonStyle(icon.isEmpty() && !dot ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    // An icon wins over a dot when both are given. Its tint is fixed from `on` at creation and
    // doesn't follow later toggles; the new chip made by the next rebuild gets the right colour.
    if (!icon.isEmpty()) b->setIcon(IconPainter::icon(IconFamily::glyph, icon, on ? kFrpAccent : kFrpGrey, 16));
    else if (dot) {
        QPixmap pm(8, 8);
        pm.fill(*dot);
        b->setIcon(QIcon(pm));
    }
    b->setMaximumWidth(220);
    return b;
}

QWidget* fpFlow(const QList<QWidget*>& items, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    auto* flow = new FlowLayout(w, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* i : items) flow->addWidget(i);
    return w;
}

// Keeps the first occurrence of each text and its position: a, b, a becomes a, b. The filter lists
// rely on that order, because values appended last must not move the earlier ones.
QStringList fpUnique(const QStringList& in) {
    QStringList out;
    for (const QString& s : in)
        if (!out.contains(s)) out.append(s);
    return out;
}

// True as soon as one of the ids is among the columns. Ids are compared exactly, case included, so
// they have to be spelled as in the options.
bool fpHasAny(const QStringList& columns, std::initializer_list<const char*> ids) {
    for (const char* id : ids)
        if (columns.contains(QString::fromLatin1(id))) return true;
    return false;
}

} // namespace

// --- summaries -----------------------------------------------------------------------------------

QString frpTypeLabel(const QString& type) {
    return fpTrKey(QStringLiteral("frp_type_") + type);
}

// Every value other than income and expense, not just "both", gets the label for both kinds.
QString frpKindLabel(const QString& kind) {
    if (kind == QLatin1String("income")) return fpTr("finIncome");
    if (kind == QLatin1String("expense")) return fpTr("finExpense");
    return fpTr("frp_kind_both");
}

// A preset range is named by its translated label. A custom range shows its two ends, with an
// ellipsis for an open one: from 2024-01-01 with no end gives "2024-01-01 – …". With both ends
// blank after trimming it reads like the "all" preset.
QString frpRangeSummary(const FrpOptions& o) {
    if (o.range != QLatin1String("custom")) return fpTrKey(QStringLiteral("ivr_range_") + o.range);
    const QString from = o.from.trimmed(), to = o.to.trimmed();
    if (from.isEmpty() && to.isEmpty()) return fpTr("ivr_range_all");
    return (from.isEmpty() ? QStringLiteral("…") : from) + QStringLiteral(" – ") + (to.isEmpty() ? QStringLiteral("…") : to);
}

// Up to five texts are listed in full. From six on, the first five are followed by the number left
// over, so eight texts end in " +3".
QString _listSummary(const QStringList& texts) {
    if (texts.size() < 6) return texts.join(QStringLiteral(", "));
    return texts.mid(0, 5).join(QStringLiteral(", ")) + QStringLiteral(" +") + QString::number(texts.size() - 5);
}

QString frpFilterSummary(const FrpOptions& o) {
    QStringList parts = {frpRangeSummary(o), ivrGranLabel(o.gran)};
    if (o.kind != QLatin1String("both")) parts.append(frpKindLabel(o.kind));
    // A forecast counts as including the recurring plan whatever the flag says. The switch in
    // _settings uses the same condition, so summary and switch agree.
    parts.append(fpTr(o.includeRecurPlan || o.type == QLatin1String("forecast") ? "frp_fRecurIn" : "frp_fRecurOut"));
    if (o.hideZero) parts.append(fpTr("frp_fZeroHidden"));
    // Adds one part per filter list and leaves out an empty one. Sorting happens on the translated
    // labels rather than the ids, so the order follows what the reader sees, and it comes before
    // _listSummary cuts the list. Without a label function the id itself is shown, as for
    // accounts.
    const auto listed = [&parts](const char* key, const QStringList& ids, const std::function<QString(const QString&)>& label) {
        if (ids.isEmpty()) return;
        QStringList texts;
        for (const QString& id : ids) texts.append(label ? label(id) : id);
        std::sort(texts.begin(), texts.end());
        parts.append(fpTr(key) + QStringLiteral(": ") + _listSummary(texts));
    };
    listed("finCategory", o.categories, finCatLabel);
    listed("finFundAccount", o.funds, finAcctLabel);
    listed("frp_col_account", o.accounts, {});
    return parts.join(QStringLiteral(" · "));
}

// Collects the footnotes that explain the figures in the built report. It reads the options stored
// in the report, so the notes match the table even if the page's own options have moved on. The
// first two notes and the currency note are unconditional; the others depend on columns, type or
// the report's flags.
QStringList frpNotes(const FrpReport& r, const QString& currency) {
    const FrpOptions& o = r.options;
    const QStringList& cols = o.columns;
    const QString& type = o.type;
    QStringList out = {fpTr("frp_noteActual"), l10n().t(QStringLiteral("frp_noteKpi"), {{QStringLiteral("m"), r.months}})};
    // Year over year by category has no period rows, so that type brings in the balance note only
    // when compared by period; a balance column brings it in regardless.
    const bool yoyPeriod = type == QLatin1String("yoy") && o.yoyBy == QLatin1String("period");
    if (cols.contains(QStringLiteral("balance")) || type == QLatin1String("period") || type == QLatin1String("detail") ||
        type == QLatin1String("cashflow") || type == QLatin1String("forecast") || yoyPeriod)
        out.append(l10n().t(QStringLiteral("frp_noteBalance"), {{QStringLiteral("o"), bizMoney(r.opening, currency)}}));
    if (type == QLatin1String("forecast")) out.append(fpTr("frp_noteProjected"));
    if (cols.contains(QStringLiteral("share"))) out.append(fpTr(r.shareInGroup ? "frp_noteShareGroup" : "frp_noteShareAll"));
    if (fpHasAny(cols, {"amount", "lastYear", "change", "changePct"})) out.append(fpTr("frp_noteAmount"));
    if (fpHasAny(cols, {"lastYear", "change", "changePct"})) out.append(fpTr("frp_noteYoy"));
    if (fpHasAny(cols, {"forecast", "recurring", "expected"}) || r.plannedIncluded) out.append(fpTr("frp_noteForecast"));
    if (cols.contains(QStringLiteral("receipts")) || type == QLatin1String("receipts")) out.append(fpTr("frp_noteReceipts"));
    if (r.grouped && cols.contains(QStringLiteral("date"))) out.append(fpTr("ivr_noteDate"));
    // The helper returns no text when it has nothing to report, and then no line is added.
    if (const std::optional<QString> skipped = frpSkippedNote(r, currency)) out.append(*skipped);
    out.append(l10n().t(QStringLiteral("frp_noteCurrency"), {{QStringLiteral("c"), currency}}));
    return out;
}

// --- page ----------------------------------------------------------------------------------------

FinanceReportPage::FinanceReportPage(std::function<void(const FinanceEntry&)> onOpenEntry, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), _onOpenEntry(std::move(onOpenEntry)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("finance-report-page"));
    // Lets the page take keyboard focus by tab or click, which keyPressEvent needs to receive
    // Escape.
    setFocusPolicy(Qt::StrongFocus);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    BizRepository& store = BizRepository::instance();
    // Connected before the reload below, so a change signalled during loading already reaches the
    // page. With `this` as context, both connections end when the page is destroyed.
    connect(&store, &BizRepository::changed, this, [this] { _rebuild(); });
    connect(&L10nService::instance(), &L10nService::changed, this, [this] { _rebuild(); });
    // The stored options arrive on the next turn, after the first build.
    QTimer::singleShot(0, this, [this] { _loadPrefs(); });
    // The page loads the store itself if nobody has done so yet. A failure is logged and
    // swallowed: the page still opens, and _preview shows its loading bar for as long as the store
    // reports itself as not loaded.
    if (!store.loaded()) {
        try {
            store.reload();
        } catch (const std::exception& e) {
            std::cout << "FinanceReport: reload failed: " << e.what() << std::endl;
        }
    }
    // Runs whether or not the reload succeeded, so the header and a body exist once the
    // constructor returns.
    _rebuild();
}

// Replaces the clock for all report pages; an empty optional brings the real time back. Nothing is
// redrawn here, so a page picks up the new time at its next _rebuild.
void FinanceReportPage::setNowForTests(std::optional<QDateTime> now) {
    fpNowOverride() = std::move(now);
}

// Restores the remembered options. Missing, empty or malformed text leaves the current options and
// the first build as they are, so the second _rebuild happens only after a successful read.
void FinanceReportPage::_loadPrefs() {
    try {
        const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(kPrefsKey));
        if (!text || text->isEmpty()) return;
        // The last argument turns parse exceptions off: bad text yields a discarded value, which
        // the next line tests together with the demand for a JSON object.
        const nlohmann::json stored = nlohmann::json::parse(text->toStdString(), nullptr, false);
        if (stored.is_discarded() || !stored.is_object()) return;
        // If fromJson throws, the assignment never takes place, so _options keeps its previous
        // value instead of a half-read one.
        _options = FrpOptions::fromJson(stored);
    } catch (const std::exception&) {
        return;
    }
    _rebuild();
}

void FinanceReportPage::_savePrefs() const {
    try {
        Preferences::instance().setString(QString::fromLatin1(kPrefsKey), QString::fromStdString(_options.toJson().dump()));
    } catch (const std::exception&) {
        // A failed write only loses the remembered options.
    }
}

// The common path for every edit of the options. The callback may alter the reference it receives
// or write to _options directly, as the switches and date fields do, since both are the same
// object. The change must come first: the rebuild and the saved text both read the result.
void FinanceReportPage::_change(const std::function<void(FrpOptions&)>& change) {
    change(_options);
    _rebuild();
    _savePrefs();
}

void FinanceReportPage::_openEntry(const FinanceEntry& entry) {
    if (_onOpenEntry) _onOpenEntry(entry);
}

// Exports the report already built, without computing it again. The check repeats the condition
// that disables the buttons, because a click is queued and may arrive after the state has changed;
// a second click during an export is dropped here.
void FinanceReportPage::_export(bool pdf) {
    if (_busy || _report.totals.lines == 0) return;
    _busy = true;
    _layoutBody();
    // The page may be destroyed while the export call runs. The guarded pointer then turns null,
    // and the function leaves without touching a member.
    const QPointer<FinanceReportPage> self(this);
    if (pdf) exportFinancePdf(this);
    else exportFinanceReportCsv(this, _report, _currency);
    if (!self) return;
    _busy = false;
    _layoutBody();
}

// Escape closes the page when a close callback exists, and the handler returns at once because
// that callback may remove the page. Without one the key goes to QWidget, which lets it travel on
// to the parent.
void FinanceReportPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && _onClose) {
        _onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FinanceReportPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the layout follows the width; the report stays as built.
    if ((width() < kFrpPhoneBelow) != _phone) _layoutBody();
}

// Refreshes currency and report together, so the amounts and the currency shown beside them come
// from the same pass. It is the single place that computes _report; _layoutBody and everything
// below it just read the result.
void FinanceReportPage::_rebuild() {
    BizRepository& store = BizRepository::instance();
    _currency = store.currency();
    _report = buildFinanceReport(store, _options, fpNowOverride().value_or(QDateTime::currentDateTime()));
    // From here on _layoutBody may run. Before the first report it returns early, since a resize
    // would otherwise lay out an empty one.
    _built = true;
    _layoutBody();
}

QWidget* FinanceReportPage::_header() {
    // Both export buttons depend on this: they are disabled during an export and when the report
    // holds no lines.
    const bool canExport = !_busy && _report.totals.lines != 0;
    QList<QWidget*> actions;
    if (_busy) {
        auto* ring = new QProgressBar;
        ring->setObjectName(QStringLiteral("frp-busy"));
        // Equal minimum and maximum make a Qt progress bar show endless motion instead of a
        // percentage.
        ring->setRange(0, 0);
        ring->setFixedSize(22, 8);
        actions.append(ring);
    }
    // Makes one export button. A phone gets an icon with the label as its tooltip, a desktop an
    // icon with text; the shared base class lets the rest of the setup serve both.
    const auto action = [&](const char* key, const char* label, const char* icon, bool pdf) -> QWidget* {
        QAbstractButton* b = nullptr;
        if (_phone) {
            auto* t = new QToolButton;
            t->setAutoRaise(true);
            t->setToolTip(fpTr(label));
            b = t;
        } else {
            b = new QPushButton(fpTr(label));
        }
        b->setObjectName(QString::fromLatin1(key));
        b->setIcon(IconPainter::icon(IconFamily::glyph, QString::fromLatin1(icon), kFrpAccent, 18));
        b->setEnabled(canExport);
        // Queued, because _export rebuilds the header at once and so replaces the very button that
        // was clicked. The call waits until the click has been fully handled, and it is dropped if
        // the page is destroyed first.
        connect(b, &QAbstractButton::clicked, this, [this, pdf] { QMetaObject::invokeMethod(this, [this, pdf] { _export(pdf); }, Qt::QueuedConnection); });
        return b;
    };
    actions.append(action("frp-export-pdf", "srp_exportPdf", "picture_as_pdf", true));
    actions.append(action("frp-export-csv", "srp_exportCsv", "table_view", false));
    std::function<void()> close;
    // Stays empty when the page has no close callback, so the header is given an empty function
    // rather than a wrapper around nothing.
    if (_onClose) close = [this] { _onClose(); };
    auto* header = new BizPageHeader(QStringLiteral("assessment"), kFrpAccent, fpTr("frp_title"),
                                     l10n().t(QStringLiteral("frp_subtitle"), {{QStringLiteral("c"), _currency}}), actions, close);
    header->setObjectName(QStringLiteral("frp-header"));
    return header;
}

// Replaces header and body with new ones made from the current report and options. It computes no
// figures, which is why a resize and the busy state can use it cheaply.
void FinanceReportPage::_layoutBody() {
    if (!_built) return;
    // Has to be set before _header runs, since the header chooses its kind of button by it.
    // resizeEvent compares against it to notice when the limit is crossed.
    _phone = width() < kFrpPhoneBelow;
    // Walks over the addresses of both members, so the loop can also reset them to null. The old
    // widgets are hidden at once but deleted later, because the call may come from a signal of one
    // of their children.
    for (QWidget** old : {&_headerWidget, &_body})
        if (*old) {
            _column->removeWidget(*old);
            (*old)->hide();
            (*old)->deleteLater();
            *old = nullptr;
        }
    _headerWidget = _header();
    _column->addWidget(_headerWidget);
    _body = new QWidget(this);
    _body->setObjectName(_phone ? QStringLiteral("frp-phone-body") : QStringLiteral("frp-desktop-body"));
    if (_phone) {
        auto* box = new QVBoxLayout(_body);
        box->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(_body);
        scroll->setObjectName(QStringLiteral("frp-phone-scroll"));
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(12);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("frp-settings-card"));
        card->setStyleSheet(QStringLiteral("#frp-settings-card{background:white;border:1px solid #E2E8F0;border-radius:12px;}"));
        auto* cardCol = new QVBoxLayout(card);
        auto* toggle = new QToolButton;
        toggle->setObjectName(QStringLiteral("frp-settings-toggle"));
        toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
        toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Sums up type, column count and range on the toggle, so the main choices stay readable
        // while the settings are folded away.
        const QString sub = frpTypeLabel(_options.type) + QStringLiteral(" · ") +
                            l10n().t(QStringLiteral("srp_colsCount"), {{QStringLiteral("n"), _options.columns.size()}}) +
                            QStringLiteral(" · ") + frpRangeSummary(_options);
        toggle->setText(fpTr("srp_settings") + QLatin1Char('\n') + sub);
        toggle->setCheckable(true);
        // The folded state comes from the page, so a rebuild after each edit doesn't close a panel
        // the user has opened.
        toggle->setChecked(_settingsOpen);
        cardCol->addWidget(toggle);
        QWidget* settings = _settings();
        settings->setVisible(_settingsOpen);
        cardCol->addWidget(settings);
        // Folding changes visibility alone, without a rebuild. The raw pointer stays valid because
        // toggle and settings share one card and are deleted with it.
        connect(toggle, &QToolButton::toggled, this, [this, settings](bool on) {
            _settingsOpen = on;
            settings->setVisible(on);
        });
        col->addWidget(card);
        col->addWidget(_preview());
        col->addStretch(1);
        scroll->setWidget(inner);
        box->addWidget(scroll);
    } else {
        auto* row = new QHBoxLayout(_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* side = new QScrollArea(_body);
        side->setObjectName(QStringLiteral("frp-settings-scroll"));
        // The settings keep this width at every desktop size and the preview takes the rest: at
        // the narrowest, 700 pixels, that is 700 - 330 = 370.
        side->setFixedWidth(kFrpSettingsWidth);
        side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        side->setWidgetResizable(true);
        side->setFrameShape(QFrame::NoFrame);
        side->setStyleSheet(QStringLiteral("#frp-settings-scroll{background:white;border-right:1px solid #E2E8F0;}"));
        side->setWidget(_settings());
        row->addWidget(side);
        auto* main = new QScrollArea(_body);
        main->setObjectName(QStringLiteral("frp-preview-scroll"));
        // The table and the chart scroll sideways by themselves.
        main->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The inner widget follows the width of the viewport, so sections and notes wrap to the
        // space available instead of keeping their own width.
        main->setWidgetResizable(true);
        main->setFrameShape(QFrame::NoFrame);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(16, 16, 16, 16);
        col->addWidget(_preview());
        col->addStretch(1);
        main->setWidget(inner);
        row->addWidget(main, 1);
    }
    _column->addWidget(_body, 1);
}

QWidget* FinanceReportPage::_preview() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("frp-preview"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // With the store not loaded there are no figures to show, so a loading bar stands in for
    // panel, chart and table. The store's change signal leads to a new preview.
    if (!BizRepository::instance().loaded()) {
        auto* ring = new QProgressBar;
        ring->setObjectName(QStringLiteral("frp-loading"));
        ring->setRange(0, 0);
        col->addWidget(ring);
        return w;
    }
    col->addWidget(new FrpKpiPanel(_report, _currency));
    // Without buckets the whole chart section is left out, title included.
    if (!_report.buckets.isEmpty()) {
        auto* chart = new FrpChart(_report.buckets, _report.plannedIncluded, 230);
        const QString title = l10n().t(QStringLiteral("frp_chartTitle"), {{QStringLiteral("g"), ivrGranLabel(_report.chartGran)}});
        auto* section = new BizSection(title, fpTr("frp_chartSub"), nullptr, chart);
        section->setObjectName(QStringLiteral("frp-chart-section"));
        col->addWidget(section);
    }
    QWidget* content = nullptr;
    // The table is built only for a report with lines; otherwise its section holds an icon and two
    // texts. Heading, filter summary and notes appear in both cases, so the user can see which
    // filters led to an empty result.
    if (_report.totals.lines != 0) {
        content = new FrpReportTable(_report, _currency, [this](const FinanceEntry& e) { _openEntry(e); });
    } else {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("frp-empty"));
        auto* ec = new QVBoxLayout(empty);
        auto* icon = new QLabel;
        icon->setPixmap(IconPainter::icon(IconFamily::glyph, QStringLiteral("inbox"), kFrpGrey, 36).pixmap(36, 36));
        icon->setAlignment(Qt::AlignHCenter);
        ec->addWidget(icon);
        auto* t = fpText(fpTr("frp_empty"), 14, true, QColor(0x0F, 0x25, 0x40));
        t->setAlignment(Qt::AlignHCenter);
        ec->addWidget(t);
        auto* b = fpText(fpTr("frp_emptyBody"), 12, false, kFrpGrey);
        b->setAlignment(Qt::AlignHCenter);
        ec->addWidget(b);
        content = empty;
    }
    // Title and summary use the options kept in the report, which are the ones behind the figures
    // below them.
    auto* table = new BizSection(fpTr("frp_title") + QStringLiteral(" — ") + frpTypeLabel(_report.options.type),
                                 frpFilterSummary(_report.options), nullptr, content);
    table->setObjectName(QStringLiteral("frp-table-section"));
    col->addWidget(table);
    auto* notes = new QWidget;
    notes->setObjectName(QStringLiteral("frp-notes"));
    auto* nc = new QVBoxLayout(notes);
    nc->setContentsMargins(4, 0, 4, 0);
    nc->setSpacing(2);
    for (const QString& n : frpNotes(_report, _currency)) nc->addWidget(fpText(n, 11, false, kFrpGrey));
    col->addWidget(notes);
    return w;
}

QWidget* FinanceReportPage::_step(const QString& number, const QString& title) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 8, 0, 4);
    auto* badge = fpText(number, 12, true, Qt::white);
    // A square of 22 pixels with a corner radius of 11, half its side, comes out as a circle.
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:#15803D;border-radius:11px;"));
    row->addWidget(badge);
    row->addWidget(fpText(title, 14, true, QColor(0x0F, 0x25, 0x40)), 1);
    return w;
}

QWidget* FinanceReportPage::_label(const QString& text) {
    return fpText(text, 11, true, kFrpGrey);
}

// Builds a check box with an optional line of small print. The callback receives the new state and
// writes it to the options itself, which is why the reference passed by _change goes unused.
QWidget* FinanceReportPage::_switch(const QString& key, bool value, const QString& title,
                                    const std::function<void(bool)>& onChange, const QString& sub) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* box = new QCheckBox(title);
    box->setObjectName(key);
    box->setFont(bizFontPx(box->font(), 13, false));
    box->setChecked(value);
    // Connected after setChecked, so showing the stored value doesn't trigger a change. Otherwise
    // each rebuild would queue the next one.
    connect(box, &QCheckBox::toggled, this, [this, onChange](bool on) {
        QMetaObject::invokeMethod(this, [this, onChange, on] { _change([&](FrpOptions&) { onChange(on); }); }, Qt::QueuedConnection);
    });
    col->addWidget(box);
    if (!sub.isEmpty()) col->addWidget(fpText(sub, 11, false, kFrpGrey));
    return w;
}

QWidget* FinanceReportPage::_dateField(const QString& key, const QString& label, const QString& value,
                                       const std::function<void(const QString&)>& onChange) {
    auto* w = new QWidget;
    w->setObjectName(key);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Shared by the picker and the clear button. It copies the callback and the text, because by
    // the time the queued call runs, the field that started it may be on its way out.
    const auto set = [this, onChange](const QString& text) {
        QMetaObject::invokeMethod(this, [this, onChange, text] { _change([&](FrpOptions&) { onChange(text); }); }, Qt::QueuedConnection);
    };
    auto* field = new BizDateField(value.isEmpty() ? QString() : value, label, set);
    // Two fields share the panel's width.
    field->setMinimumWidth(0);
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    field->button()->setObjectName(key + QStringLiteral("-pick"));
    if (value.isEmpty()) field->button()->setText(fpTr("srp_any"));
    row->addWidget(field, 1);
    // The clear button exists only when there is a date to clear. It sends an empty text, which
    // frpRangeSummary treats as an open end.
    if (!value.isEmpty()) {
        auto* clear = new QToolButton;
        clear->setObjectName(key + QStringLiteral("-clear"));
        clear->setAutoRaise(true);
        clear->setText(QStringLiteral("×"));
        connect(clear, &QToolButton::clicked, this, [set] { set(QString()); });
        row->addWidget(clear);
    }
    return w;
}

// Creates the whole panel from _options at the time of the call. Nothing in it is updated in
// place: an edit leads to a rebuild, and the new panel shows the new state, including the parts
// that depend on it, such as the custom dates.
QWidget* FinanceReportPage::_settings() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("frp-settings"));
    // One sheet for every chip of the panel: a sheet per chip costs a style pass each.
    panel->setStyleSheet(QStringLiteral("QToolButton{border:1px solid #CBD5E1;border-radius:14px;padding:4px 10px;background:white;}"
                                        "QToolButton:checked{background:#DCFCE7;border-color:#15803D;}"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(14, 8, 14, 14);
    col->setSpacing(8);
    const FrpOptions& o = _options;
    // Defers an edit until the current signal has been delivered, since _change replaces the panel
    // that contains the sender. The function is taken by value so that it outlives the control's
    // handler, and `this` as context cancels the call if the page goes first.
    const auto changeLater = [this](std::function<void(FrpOptions&)> fn) {
        QMetaObject::invokeMethod(this, [this, fn] { _change(fn); }, Qt::QueuedConnection);
    };
    const auto divider = [col] {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
        col->addWidget(line);
    };

    // 1. The report type.
    col->addWidget(_step(QStringLiteral("1"), fpTr("srp_reportType")));
    // Built once and shared by later panels. A type without an entry yields an empty name, for
    // which fpChip makes a chip with text alone.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("category"), QStringLiteral("category")},   {QStringLiteral("period"), QStringLiteral("date_range")},
        {QStringLiteral("fund"), QStringLiteral("account_balance")}, {QStringLiteral("yoy"), QStringLiteral("compare_arrows")},
        {QStringLiteral("cashflow"), QStringLiteral("waterfall_chart")}, {QStringLiteral("forecast"), QStringLiteral("auto_graph")},
        {QStringLiteral("receipts"), QStringLiteral("receipt_long")}, {QStringLiteral("recurring"), QStringLiteral("repeat")},
        {QStringLiteral("detail"), QStringLiteral("list")}};
    QList<QWidget*> types;
    for (const QString& t : frpTypeIds()) {
        QToolButton* chip = fpChip(QStringLiteral("frp-type-") + t, frpTypeLabel(t), t == o.type, std::nullopt, icons.value(t));
        // Choosing one of several reacts to clicks, not toggles. A tap on the chip already chosen
        // unchecks it for a moment, but the same type is set again and the rebuilt chip is on.
        connect(chip, &QToolButton::clicked, this, [changeLater, t] { changeLater([t](FrpOptions& x) { x.setType(t); }); });
        types.append(chip);
    }
    col->addWidget(fpFlow(types));
    col->addWidget(fpText(fpTrKey(QStringLiteral("frp_typeHint_") + o.type), 11, false, kFrpGrey));
    if (o.type == QLatin1String("yoy")) {
        col->addWidget(_label(fpTr("frp_yoyBy")));
        auto* seg = new QWidget;
        seg->setObjectName(QStringLiteral("frp-yoy-by"));
        auto* row = new QHBoxLayout(seg);
        row->setContentsMargins(0, 0, 0, 0);
        for (const QString& b : {QStringLiteral("period"), QStringLiteral("category")}) {
            QToolButton* chip = fpChip(QStringLiteral("frp-yoy-by-") + b, fpTrKey(QStringLiteral("frp_yoyBy_") + b), o.yoyBy == b);
            connect(chip, &QToolButton::clicked, this, [changeLater, b] { changeLater([b](FrpOptions& x) { x.setYoyBy(b); }); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        col->addWidget(seg);
    }
    divider();

    // 2. The columns.
    col->addWidget(_step(QStringLiteral("2"), fpTr("srp_format")));
    QList<QWidget*> columns;
    for (const QString& c : frpColumnIds()) {
        QToolButton* chip = fpChip(QStringLiteral("frp-col-") + c, fpTrKey(QStringLiteral("frp_col_") + c), o.columns.contains(c),
                                   frpColumnColor(c));
        // Columns are chosen independently, so the handler needs the new state and listens to
        // toggled. The colour dot comes from frpColumnColor.
        connect(chip, &QToolButton::toggled, this, [changeLater, c](bool on) { changeLater([c, on](FrpOptions& x) { x.toggleColumn(c, on); }); });
        columns.append(chip);
    }
    col->addWidget(fpFlow(columns));
    auto* colButtons = new QHBoxLayout;
    auto* defaults = new QPushButton(fpTr("srp_colsDefault"));
    defaults->setObjectName(QStringLiteral("frp-cols-default"));
    defaults->setFlat(true);
    connect(defaults, &QPushButton::clicked, this, [changeLater] { changeLater([](FrpOptions& x) { x.resetColumns(); }); });
    auto* all = new QPushButton(fpTr("srp_colsAll"));
    all->setObjectName(QStringLiteral("frp-cols-all"));
    all->setFlat(true);
    connect(all, &QPushButton::clicked, this, [changeLater] { changeLater([](FrpOptions& x) { x.columns = frpColumnIds(); }); });
    colButtons->addWidget(defaults);
    colButtons->addWidget(all);
    colButtons->addStretch(1);
    col->addLayout(colButtons);
    divider();

    // 3. The filters.
    col->addWidget(_step(QStringLiteral("3"), fpTr("srp_filters")));
    col->addWidget(_label(fpTr("ivr_range")));
    QList<QWidget*> ranges;
    // The ids are stored in the options and also complete the translation and object name keys, so
    // a new one needs its own ivr_range_ text. "custom" is the value that brings up the date
    // fields below.
    for (const char* rangeId : {"all", "thisYear", "lastYear", "last12m", "custom"}) {
        const QString r = QString::fromLatin1(rangeId);
        QToolButton* chip = fpChip(QStringLiteral("frp-range-") + r, fpTrKey(QStringLiteral("ivr_range_") + r), o.range == r);
        // Sets the range id alone. Dates entered for a custom range stay in the options and show
        // up again when "custom" is chosen once more.
        connect(chip, &QToolButton::clicked, this, [changeLater, r] { changeLater([r](FrpOptions& x) { x.range = r; }); });
        ranges.append(chip);
    }
    col->addWidget(fpFlow(ranges));
    if (o.range == QLatin1String("custom")) {
        auto* dates = new QHBoxLayout;
        dates->addWidget(_dateField(QStringLiteral("frp-from"), fpTr("ivr_from"), o.from,
                                    [this](const QString& d) { _options.from = d; }), 1);
        dates->addWidget(fpText(QStringLiteral("–"), 13, false, kFrpGrey));
        dates->addWidget(_dateField(QStringLiteral("frp-to"), fpTr("ivr_to"), o.to, [this](const QString& d) { _options.to = d; }), 1);
        col->addLayout(dates);
    }
    // Adds a caption and a row of chips of which one is current, with the setter deciding which
    // option a chip writes. The click handlers copy setter and value because they run long after
    // this call has ended.
    const auto segmented = [&](const char* caption, const char* key, const QStringList& values,
                               const std::function<QString(const QString&)>& label, const QString& current,
                               const std::function<void(FrpOptions&, const QString&)>& set) {
        col->addWidget(_label(fpTr(caption)));
        auto* seg = new QWidget;
        seg->setObjectName(QString::fromLatin1(key));
        auto* row = new QHBoxLayout(seg);
        row->setContentsMargins(0, 0, 0, 0);
        for (const QString& v : values) {
            QToolButton* chip = fpChip(QString::fromLatin1(key) + QLatin1Char('-') + v, label(v), v == current);
            connect(chip, &QToolButton::clicked, this, [changeLater, set, v] { changeLater([set, v](FrpOptions& x) { set(x, v); }); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        col->addWidget(seg);
    };
    segmented("ivr_gran", "frp-gran", {QStringLiteral("month"), QStringLiteral("year")}, ivrGranLabel, o.gran,
              [](FrpOptions& x, const QString& v) { x.gran = v; });
    segmented("finKind", "frp-kind", {QStringLiteral("both"), QStringLiteral("income"), QStringLiteral("expense")}, frpKindLabel,
              o.kind, [](FrpOptions& x, const QString& v) { x.kind = v; });
    // For a forecast the switch is shown as on, with a line of small print saying so, while the
    // stored flag isn't altered by that.
    const bool forced = o.type == QLatin1String("forecast");
    col->addWidget(_switch(QStringLiteral("frp-recur"), o.includeRecurPlan || forced, fpTr("frp_includeRecur"),
                           [this](bool on) { _options.includeRecurPlan = on; }, forced ? fpTr("frp_forcedOn") : QString()));
    col->addWidget(_switch(QStringLiteral("frp-hide-zero"), o.hideZero, fpTr("frp_hideZero"),
                           [this](bool on) { _options.hideZero = on; }));

    // The filter lists come from every entry of the store, whatever the range.
    const BizRepository& store = BizRepository::instance();
    // Starts from the store's own categories and then adds those found in entries, so a category
    // that is used but not in the store's lists can be filtered too.
    QStringList cats = store.categoriesFor(QStringLiteral("income")) + store.categoriesFor(QStringLiteral("expense"));
    QStringList incomeSet = store.categoriesFor(QStringLiteral("income"));
    QStringList funds;
    for (const FundAccount& a : store.fundAccounts()) funds.append(a.id);
    QStringList accounts;
    for (const FinanceEntry& e : store.entries()) {
        cats.append(e.category);
        // Income entries extend the set as well. A category used for both kinds therefore counts
        // as income, in the order of the chips and in the colour of the dot.
        if (e.kind == QLatin1String("income")) incomeSet.append(e.category);
        funds.append(e.fundAccount);
        if (!e.accountId.isEmpty()) accounts.append(e.accountId);
    }
    // Chosen categories are added last, so one that no longer occurs anywhere keeps its chip and
    // can still be switched off. Funds and accounts are treated the same way below.
    cats = fpUnique(cats + o.categories);
    // Entries without a category contribute an empty id, which gets no chip.
    cats.removeAll(QString());
    // Two passes put income categories before the others while keeping the order within each
    // group: with a and c as income, a, b, c, d becomes a, c, b, d.
    QStringList ordered;
    for (const QString& c : cats)
        if (incomeSet.contains(c)) ordered.append(c);
    for (const QString& c : cats)
        if (!incomeSet.contains(c)) ordered.append(c);
    funds = fpUnique(funds + o.funds);
    accounts = fpUnique(accounts + o.accounts);
    std::sort(accounts.begin(), accounts.end(), [](const QString& a, const QString& b) { return _cmpTextEmptyLast(a, b) < 0; });
    // Builds the chips for one filter list. The pointer to member tells the handler which list of
    // the options to edit, so categories, funds and accounts share this code.
    const auto filterChips = [&](const QString& caption, const QString& prefix, const QStringList& ids,
                                 const std::function<QString(const QString&)>& label, const QStringList& chosen,
                                 QStringList FrpOptions::*set, const std::function<std::optional<QColor>(const QString&)>& dot) {
        col->addWidget(_label(caption + QStringLiteral(" · ") + fpTr("srp_allHint")));
        QList<QWidget*> chips;
        for (const QString& id : ids) {
            QToolButton* chip = fpChip(prefix + id, label(id), chosen.contains(id), dot ? dot(id) : std::nullopt);
            connect(chip, &QToolButton::toggled, this, [changeLater, id, set](bool on) {
                changeLater([id, on, set](FrpOptions& x) {
                    QStringList& list = x.*set;
                    // Removing first keeps an id from being listed twice. Switching a on in a, b
                    // gives b, a, and switching it off leaves b.
                    list.removeAll(id);
                    if (on) list.append(id);
                });
            });
            chips.append(chip);
        }
        col->addWidget(fpFlow(chips));
    };
    filterChips(fpTr("finCategory"), QStringLiteral("frp-cat-"), ordered, finCatLabel, o.categories, &FrpOptions::categories,
                [incomeSet](const QString& c) -> std::optional<QColor> { return incomeSet.contains(c) ? kFrpIncomeDot : kFrpExpenseDot; });
    filterChips(fpTr("finFundAccount"), QStringLiteral("frp-fund-"), funds, finAcctLabel, o.funds, &FrpOptions::funds, {});
    // Accounts are optional on entries, so the section is left out when neither an entry nor the
    // current filter names one.
    if (!accounts.isEmpty())
        filterChips(fpTr("frp_col_account"), QStringLiteral("frp-acct-"), accounts, [](const QString& a) { return a; },
                    o.accounts, &FrpOptions::accounts, {});
    auto* reset = new QPushButton(fpTr("srp_reset"));
    reset->setObjectName(QStringLiteral("frp-reset"));
    reset->setFlat(true);
    reset->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("restart_alt"), kFrpGrey, 16));
    // Puts every option back to its default, report type, columns and receipt switch included, and
    // _change then saves that over the remembered choice.
    connect(reset, &QPushButton::clicked, this, [changeLater] { changeLater([](FrpOptions& x) { x = FrpOptions(); }); });
    col->addWidget(reset, 0, Qt::AlignLeft);
    divider();

    // 4. The PDF.
    col->addWidget(_step(QStringLiteral("4"), fpTr("frp_pdfStep")));
    // The small print gives the number of receipt files in the current report, so it changes with
    // the filters above.
    col->addWidget(_switch(QStringLiteral("frp-attach-receipts"), o.attachReceipts, fpTr("finPdfWithReceipts"),
                           [this](bool on) { _options.attachReceipts = on; },
                           l10n().t(QStringLiteral("frp_attachSub"), {{QStringLiteral("n"), bizNum(_report.receiptFiles())}})));
    col->addStretch(1);
    return panel;
}

} // namespace zelvora
