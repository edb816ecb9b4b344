/*
 * Draws the revision-check settings from the snapshot _s and the rules store, and writes changes
 * back to where they are kept. _refresh() reloads the snapshot and _rebuild() replaces the widget
 * tree, so handlers store the new value first and redraw afterwards. The button actions for the
 * pack, the reset and the export go through _run(), which lets one run at a time and shows its
 * message. A tick of the AI settings draft replaces just the engine block where possible.
 * Coroutines that touch the panel after a wait hold a QPointer to it, since it may be gone by
 * then.
 */
#include "ui/settings/rev_rules_panel.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/ai/usage/ai_prices.h"
#include "services/ai/ai_targets.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_plan.h"
#include "services/analysis/revision_overlay.h"
#include "services/research/cards/sr_card_auto.h"
#include "services/research/grid/sr_overlay_export.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/settings/rev_engine_profile_editor.h"
#include "ui/settings/settings_switch.h"
#include "ui/theme/palette.h"
#include "util/json_text.h"

#include <utility>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

bool rpKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString rpKoOrEn(const QString& ko, const QString& en) {
    return rpKorean() ? ko : L10nService::instance().tE(en);
}

QString numberText(const std::optional<double>& v) {
    // Fifteen significant digits are what a double carries reliably, so a typed 0.1 comes back as
    // "0.1" and not with a tail of rounding digits. No value gives an empty field.
    return v ? QString::number(*v, 'g', 15) : QString();
}

QString rpLangName(const QString& code) {
    return revLangName(code, rpKorean() ? QStringLiteral("ko") : QStringLiteral("en"));
}

// The pack's own languages come first in the pack's order, without its "_default" entry, then the
// fixed ones it lacks. A pack with "_default", "fa" and "ko" gives fa, ko, en, ja, zh, ar and so
// on, with no code twice.
QStringList rpLangCodes(const RevRules& rules) {
    QStringList out;
    const Json langs = rules.langs();
    if (langs.is_object())
        for (auto it = langs.begin(); it != langs.end(); ++it)
            if (it.key() != "_default") out << JsonText::qstr(it.key());
    for (const char* c : {"ko", "en", "ja", "zh", "fa", "ar", "ru", "fr", "de", "es", "pt", "vi", "th", "id", "mn"})
        if (!out.contains(QLatin1String(c))) out << QString::fromLatin1(c);
    return out;
}

QLabel* rpLabel(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

const QString kRpMuted = QStringLiteral("color: %1;").arg(palette::hex(palette::kSlateMuted));
const QString kRpWarn = QStringLiteral("color: %1;").arg(palette::hex(palette::kWarnText));
// The ground of the engine tile chosen: the brand's wash.
const QColor kRpChosen(0xE6, 0xF0, 0xF2);

// A registered plugin takes precedence. The Qt fallback is a function-local static, built on first
// use and alive until the program ends, so the returned reference stays valid.
FileDialogPlugin& rpFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QPushButton* rpButton(const QString& name, const QString& text, QWidget* parent, bool busy) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // The panel's stylesheet selects its buttons by this property; without it the button keeps the
    // platform look.
    b->setProperty("revBtn", true);
    b->setEnabled(!busy);
    return b;
}

// Wraps a finished text in a task, so that actions without a wait have the same signature as
// _exportOverlay() and _run() can take either kind. The text is taken by value and thus lives in
// the coroutine's own frame.
QCoro::Task<QString> rpText(QString text) {
    co_return text;
}

// The style-rule group dialog's content: one box per candidate and the three buttons.
QWidget* rpGroupDialog(const QStringList& candidates, const QStringList& ticked) {
    auto* content = new QWidget;
    // The object names here are part of the contract with _pickGroups(), which finds the boxes by
    // "revGroupBox" and tells the outcomes apart by the answer texts "defaults" and "save". Cancel
    // answers with an empty string, which matches neither.
    content->setObjectName(QStringLiteral("revGroupDialog"));
    content->setMinimumWidth(360);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(rpKoOrEn(QStringLiteral("맞춤법·윤문 묶음"), QStringLiteral("Style rule groups")), content);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* listCol = new QVBoxLayout(list);
    for (const QString& name : candidates) {
        auto* box = new QCheckBox(name, list);
        box->setObjectName(QStringLiteral("revGroupBox"));
        box->setChecked(ticked.contains(name));
        listCol->addWidget(box);
    }
    listCol->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    auto* row = new QHBoxLayout;
    // The answer is captured by value, because the handler runs long after this function has
    // returned. The dialog content is the connection's context, so the connection ends with it.
    const auto button = [&](const char* name, const QString& text, const QString& answer) {
        auto* b = new QPushButton(text, content);
        b->setObjectName(QString::fromLatin1(name));
        QObject::connect(b, &QPushButton::clicked, content, [content, answer] { ModalOverlay::finishFrom(content, answer); });
        return b;
    };
    row->addWidget(button("revGroupDefaults", rpKoOrEn(QStringLiteral("팩 기본값으로"), QStringLiteral("Pack defaults")),
                          QStringLiteral("defaults")));
    row->addStretch(1);
    row->addWidget(button("revGroupCancel", rpKoOrEn(QStringLiteral("취소"), QStringLiteral("Cancel")), QString()));
    row->addWidget(button("revGroupSave", rpKoOrEn(QStringLiteral("저장"), QStringLiteral("Save")), QStringLiteral("save")));
    col->addLayout(row);
    return content;
}

} // namespace

RevRulesPanel::RevRulesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("revRulesPanel"));
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(0, 0, 0, 0);
    // These three fields are made once and live as long as the panel; _rebuild() only moves them
    // between parents. Their text is set by _refresh() and by typing, not by a rebuild.
    _register = new QLineEdit(this);
    _register->setObjectName(QStringLiteral("revOptRegister"));
    _cells = new QLineEdit(this);
    _cells->setObjectName(QStringLiteral("revOptCells"));
    _spend = new QLineEdit(this);
    _spend->setObjectName(QStringLiteral("revOptSpend"));
    for (QLineEdit* f : {_cells, _spend}) {
        auto* v = new QDoubleValidator(f);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        f->setValidator(v);
        f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        f->setPlaceholderText(rpKoOrEn(QStringLiteral("비우면 제한 없음"), QStringLiteral("empty = no limit")));
    }
    // textEdited reports typing only, not setText(). With textChanged, filling the fields in
    // _refresh() would write the values straight back as options set by the user.
    connect(_register, &QLineEdit::textEdited, this,
            [this] { _optFieldChanged(QStringLiteral("register_override"), _register, false); });
    connect(_cells, &QLineEdit::textEdited, this, [this] { _optFieldChanged(QStringLiteral("max_cells_per_run"), _cells, true); });
    connect(_spend, &QLineEdit::textEdited, this, [this] { _optFieldChanged(QStringLiteral("spend_limit_usd"), _spend, true); });
    connect(&AiDraftSlot::instance(), &AiDraftSlot::tickChanged, this, &RevRulesPanel::_onDraftTick);
    // One stylesheet for every rebuild: a sheet per widget costs more than the widgets themselves.
    setStyleSheet(QStringLiteral(
        "QPushButton[revBtn=\"true\"] { border: 1px solid %2; border-radius: 6px; padding: 3px 10px; }"
        "#revEngineTile { border: 1px solid %3; border-radius: 8px; background: white; }"
        "#revEngineTile[selected=\"true\"] { border: 1px solid %1; background: %4; }"
        "#revRulesBox { border: 1px solid %3; border-radius: 10px; background: white; }")
                      .arg(palette::hex(palette::kBrand), palette::hex(palette::kSlateControlLine),
                           palette::hex(palette::kSlateCardLine), palette::hex(kRpChosen)));
    _rebuild();
    // The first frame shows the initial state; the stored values follow on the next turn.
    QTimer::singleShot(0, this, [this] {
        // A QCoro task starts at once and keeps running after its handle is dropped, which is why
        // the handle is discarded here and in the handlers below.
        QCoro::Task<> first = _refresh(true);
        (void)first;
    });
}

// The chosen target language wins. Without one the UI language is taken, except that English
// becomes Korean: "ja" stays "ja", "en" gives "ko". Groups, glossary count and the rules line all
// use this one answer.
QString RevRulesPanel::_lang() const {
    if (!_s.targetOverride.isEmpty()) return _s.targetOverride;
    const QString ui = L10nService::instance().uiLanguage();
    return ui == QLatin1String("en") ? QStringLiteral("ko") : ui;
}

// None means the saved id is not among the loaded engines; _engineBlock() then shows its warning
// and disables duplicating.
std::optional<RevEngine> RevRulesPanel::selectedEngine() const {
    for (const RevEngine& e : _s.engines)
        if (e.id == _s.defaultEngineId) return e;
    return std::nullopt;
}

// Loads the store and copies what the panel shows into _s, then redraws. `fields` asks for the
// three text fields to be refilled too; callers pass false when the user may be typing in them and
// the change does not concern them.
QCoro::Task<> RevRulesPanel::_refresh(bool fields) {
    QPointer<RevRulesPanel> self(this);
    // A newer call makes the older ones stale. After each wait the older call sees a different
    // number and stops, so a slow read cannot overwrite newer state; the redraw is left to the
    // newest call.
    const int gen = ++_refreshGen;
    // The request is kept in a member because the call that made it may be overtaken. If
    // _refresh(true) is waiting when _refresh(false) starts, the second call finds the flag still
    // set and refills the fields for both.
    _refreshFields = _refreshFields || fields;
    RevisionRulesStore& store = revisionRules();
    store.load();
    _s.targetOverride = store.targetOverride();
    _s.autoCards = srCardAutoOn();
    _s.includeFree = store.includeFree();
    _s.packLoaded = store.rules().has_value();
    if (const std::optional<RevRules> rules = store.rules()) {
        // Depends on _s.targetOverride, so the override has to be loaded before this line.
        const QString lang = _lang();
        try {
            _s.selectedGroups = store.selectedSpellingGroups(*rules, lang);
        } catch (const std::exception&) {
            // A pack whose group pattern does not compile has no groups to offer.
            _s.selectedGroups.clear();
        }
        // `rules` is a copy held in this coroutine's frame, so it outlasts the wait even if the
        // store changes its pack meanwhile.
        QCoro::Task<QList<LexRow>> reading = store.lexiconRows(*rules, lang);
        const QList<LexRow> rows = co_await std::move(reading);
        // The QPointer is tested first: _refreshGen is a member and may not be read once the panel
        // is gone.
        if (!self || gen != _refreshGen) co_return;
        _s.lexiconRows = int(rows.size());
        _s.engines = revEngines(store.rules(), true, true);
        _s.defaultEngineId = revDefaultEngine().first;
        QCoro::Task<RevCostStats> stats = revCostStats();
        RevCostStats costs = co_await std::move(stats);
        // The second wait needs the same test again. The costs go into a local first, so that a
        // stale call leaves _s.costStats alone.
        if (!self || gen != _refreshGen) co_return;
        _s.costStats = std::move(costs);
    } else {
        // Without a pack no engine is offered. This branch has no wait, so the redraw below
        // happens within the same call.
        _s.engines.clear();
    }
    // Reads and clears the flag in one step, only in the call that got this far; later refreshes
    // leave typed text alone unless they ask again.
    if (std::exchange(_refreshFields, false)) {
        _register->setText(store.optStr(QStringLiteral("register_override")));
        _cells->setText(numberText(store.optNum(QStringLiteral("max_cells_per_run"))));
        _spend->setText(numberText(store.optNum(QStringLiteral("spend_limit_usd"))));
    }
    _rebuild();
}

// Runs one action with the buttons disabled. The order is busy on, redraw, action, message,
// refresh, busy off, redraw. A std::exception from the action becomes the message, and the refresh
// still follows, because the action may have changed the store before it failed.
QCoro::Task<> RevRulesPanel::_run(std::function<QCoro::Task<QString>()> action) {
    // Disabled buttons are drawn from the same flag, but this test also covers calls that arrive
    // by another way.
    if (_s.busy) co_return;
    QPointer<RevRulesPanel> self(this);
    _s.busy = true;
    _rebuild();
    try {
        // The call itself belongs inside the try: actions such as _update() do their work before
        // they return a task, so their exceptions come from here and not from the co_await.
        QCoro::Task<QString> running = action();
        const QString result = co_await std::move(running);
        if (!self) co_return;
        _s.message = result;
    } catch (const std::exception& e) {
        if (!self) co_return;
        _s.message = SnackBarHost::messageFor(e);
    }
    // The fields are refilled too, since an action such as the reset or an import can change their
    // values. Busy stays on until this is done, so no second action starts on a half-loaded state.
    QCoro::Task<> refreshing = _refresh(true);
    co_await std::move(refreshing);
    if (!self) co_return;
    _s.busy = false;
    _rebuild();
}

void RevRulesPanel::_startRun(QCoro::Task<QString> (RevRulesPanel::*action)()) {
    // The function object is passed by value into _run(), so the coroutine keeps its own copy
    // after this function returns.
    const std::function<QCoro::Task<QString>()> bound = [this, action] { return (this->*action)(); };
    QCoro::Task<> task = _run(bound);
    (void)task;
}

QCoro::Task<QString> RevRulesPanel::_update() {
    // A value is the version now in use, none means nothing newer was found. The work is done
    // before the text is wrapped, so the returned task is only a carrier.
    const std::optional<QString> v = revisionRules().update();
    return rpText(v ? rpKoOrEn(QStringLiteral("새 판 적용"), QStringLiteral("Updated to")) + u' ' + *v
                    : rpKoOrEn(QStringLiteral("새 판 없음"), QStringLiteral("No newer pack")));
}

QCoro::Task<QString> RevRulesPanel::_import() {
    const QStringList picked = rpFileDialogs().pickOpenFiles({QStringLiteral("json")}, false);
    // A cancelled file dialog gives an empty text, which clears the message line and does not
    // report an error.
    if (picked.isEmpty() || picked.first().isEmpty()) return rpText(QString());
    // The optional holds the reason for a refusal, so having a value is the failure case here, the
    // other way round from _update().
    const std::optional<QString> refused = revisionRules().importFile(picked.first());
    return rpText(refused ? rpKoOrEn(QStringLiteral("거부"), QStringLiteral("Rejected")) + QStringLiteral(": ") + *refused
                          : rpKoOrEn(QStringLiteral("가져옴"), QStringLiteral("Imported")));
}

QCoro::Task<QString> RevRulesPanel::_revert() {
    // A value means the pack was not reverted, and its text is shown as it is.
    const std::optional<QString> stayed = revisionRules().revertBundled();
    return rpText(stayed ? *stayed : rpKoOrEn(QStringLiteral("내장 판으로 되돌림"), QStringLiteral("Reverted to built-in pack")));
}

QCoro::Task<QString> RevRulesPanel::_resetOpts() {
    revisionRules().resetOpts();
    return rpText(rpKoOrEn(QStringLiteral("옵션을 팩 기본값으로 되돌림"), QStringLiteral("Options reset to pack defaults")));
}

QCoro::Task<QString> RevRulesPanel::_exportOverlay() {
    QCoro::Task<QString> exporting = srOverlayExport();
    const QString path = co_await std::move(exporting);
    co_return rpKoOrEn(QStringLiteral("내보냄"), QStringLiteral("Exported")) + QStringLiteral(": ") + path;
}

// Runs at each edit. An empty field, or a text that is not yet a number such as a lone "-", stores
// null; "2.50" stores 2.5. The rebuild then updates the orange dot beside the field. It uses
// _rebuild() and not _refresh(true), which would write the stored form back over what is being
// typed.
void RevRulesPanel::_optFieldChanged(const QString& key, QLineEdit* field, bool number) {
    const QString t = field->text().trimmed();
    Json value;
    if (!t.isEmpty()) {
        if (number) {
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (ok) value = d;
        } else {
            value = JsonText::str(t);
        }
    }
    revisionRules().setOpt(key, value);
    _rebuild();
}

// Prefers a measured cost and falls back to an estimate. The measurement counts from three cells
// on and only if priced: US$0.50 over 4 cells shows as 0.125. With fewer cells the average would
// say little.
QString RevRulesPanel::_perCellOf(const RevEngine& e, const RevCostStats& stats) {
    for (const auto& [model, stat] : stats) {
        if (model != e.target.model) continue;
        if (stat.cells >= 3 && stat.priced)
            return rpKoOrEn(QStringLiteral("셀당"), QStringLiteral("per cell")) + QStringLiteral(" US$") +
                   QString::number(stat.usd / double(stat.cells), 'f', 3) + QStringLiteral(" (") +
                   rpKoOrEn(QStringLiteral("실측"), QStringLiteral("measured")) + u')';
        // The model has been found, so the search ends even when its figures cannot be used, and
        // the estimate follows.
        break;
    }
    // A price in the profile goes before the general table by model name.
    std::optional<AiPrice> price = e.profile ? e.profile->priceNow() : std::nullopt;
    if (!price) price = oaiPrice(e.target.model);
    if (!price) return rpKoOrEn(QStringLiteral("금액 없음"), QStringLiteral("no price"));
    const bool deepseek = e.profile && e.profile->provider() == QLatin1String("deepseek");
    // The provider test comes first, so a deepseek profile gets 16000 even when it uses the
    // Anthropic format.
    const double out = deepseek ? 16000 : e.target.anthropic ? 13000 : 6000;
    // Prices are per million, hence the division. In the Anthropic format with prices 3, 15 and
    // 0.3 for input, output and cache read, this is (6000 + 195000 + 9900) / 1000000 = 0.2109,
    // shown as 0.21. Below 0.1 a third decimal is kept, so 0.01165 shows as 0.012.
    const double cost = (2000 * price->input + out * price->output + 33000 * price->cacheRead) / 1000000.0;
    return rpKoOrEn(QStringLiteral("셀당 약"), QStringLiteral("per cell ~")) + QStringLiteral(" US$") +
           QString::number(cost, 'f', cost >= 0.1 ? 2 : 3);
}

void RevRulesPanel::_tapTile(const RevEngine& engine) {
    // An engine that is not ready cannot become the default by a tap; its tile shows a badge with
    // the reason.
    if (_s.busy || !engine.ready()) return;
    // `engine` may refer into _s.engines, which the refresh below replaces, so it must not be used
    // after that call.
    revSetDefaultEngine(engine.id);
    QCoro::Task<> task = _refresh(false);
    (void)task;
}

// Takes the engine by value, because the list it came from can be replaced while the editor is
// open. `edit` false makes a new profile from it.
QCoro::Task<> RevRulesPanel::_editProfile(RevEngine engine, bool edit) {
    QPointer<RevRulesPanel> self(this);
    QCoro::Task<std::optional<Json>> asking = RevEngineProfileEditor::open(this, engine, edit);
    const std::optional<Json> profile = co_await std::move(asking);
    if (!self || !profile) co_return;
    const QString id = JsonText::field(*profile, "id");
    revisionRules().saveUserProfile(*profile);
    // Saving also selects the profile, whether edited or new. Engine ids of profiles carry the
    // prefix "prof:", so an id "user-1" becomes "prof:user-1". The profile is saved first, so that
    // the default names something that exists.
    revSetDefaultEngine(QStringLiteral("prof:") + id);
    QCoro::Task<> refreshing = _refresh(false);
    co_await std::move(refreshing);
}

// Asks which style rule groups apply to the current language and stores the answer for that
// language. `lang` and `rules` are taken before the dialog opens, so the answer goes to the
// language that was shown even if the target changes meanwhile.
QCoro::Task<> RevRulesPanel::_pickGroups() {
    QPointer<RevRulesPanel> self(this);
    RevisionRulesStore& store = revisionRules();
    const std::optional<RevRules> rules = store.rules();
    if (!rules) co_return;
    const QString lang = _lang();
    QStringList candidates;
    try {
        candidates = store.spellingCandidates(*rules, lang);
    } catch (const std::exception&) {
        candidates.clear();
    }
    QWidget* content = rpGroupDialog(candidates, _s.selectedGroups);
    // The ticked set is read back from the boxes when the dialog closes.
    QList<QPointer<QCheckBox>> boxes;
    for (QCheckBox* b : content->findChildren<QCheckBox*>(QStringLiteral("revGroupBox"))) boxes << b;
    // Starts from the selected groups, and the toggles keep it current. It lives in this
    // coroutine's frame, which stays alive while the dialog is awaited, so the handlers can refer
    // to it.
    QSet<QString> ticked(_s.selectedGroups.cbegin(), _s.selectedGroups.cend());
    for (const QPointer<QCheckBox>& b : boxes)
        connect(b, &QCheckBox::toggled, content, [&ticked, name = b->text()](bool on) {
            if (on)
                ticked.insert(name);
            else
                ticked.remove(name);
        });
    QCoro::Task<QVariant> shown = ModalOverlay::open(this, content);
    const QVariant answer = co_await std::move(shown);
    if (!self) co_return;
    // Pack defaults remove both the stored groups and the mark that they were chosen by hand; the
    // mark is what the dot beside the group count reads.
    if (answer.toString() == QLatin1String("defaults")) {
        store.setSpellingGroups(lang, std::nullopt);
        store.setOpt(QStringLiteral("spelling_groups_override"), Json());
    } else if (answer.toString() == QLatin1String("save")) {
        QStringList chosen;
        // Walks the candidates and not the set: this keeps the pack's order, which a QSet does not
        // have, and drops a selected name that is no longer a candidate.
        for (const QString& c : candidates)
            if (ticked.contains(c)) chosen << c;
        store.setSpellingGroups(lang, chosen);
        store.setOpt(QStringLiteral("spelling_groups_override"), true);
    }
    QCoro::Task<> refreshing = _refresh(false);
    co_await std::move(refreshing);
}

// Builds one engine row: the mark, the title with details, a badge when it is not ready, and edit
// and delete buttons for the user's own profiles. The row keeps the engine's id as a property, and
// eventFilter() uses it to find the engine again.
QWidget* RevRulesPanel::_engineTile(const RevEngine& e, QWidget* parent) {
    const bool selected = e.id == _s.defaultEngineId;
    const bool ready = e.ready();
    const bool user = e.profile && e.profile->user;
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("revEngineTile"));
    tile->setProperty("engineId", e.id);
    // The stylesheet's selected look depends on this property. It is set once while building, and
    // a change of selection gets new tiles, so no restyling of a living tile is needed.
    tile->setProperty("selected", selected);
    tile->setProperty("ready", ready);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(rpLabel(selected ? QStringLiteral("◉") : QStringLiteral("○"), tile));
    auto* texts = new QVBoxLayout;
    const QString title = (e.profile ? e.profile->name(rpKorean()) : e.name + QStringLiteral(" · ") + e.provider) +
                          (user ? QStringLiteral("  ✎") : QString());
    auto* titleLabel = rpLabel(title, tile, ready ? QString() : kRpMuted);
    titleLabel->setObjectName(QStringLiteral("revTileTitle"));
    texts->addWidget(titleLabel);
    QStringList parts;
    parts << (e.target.model.isEmpty() ? rpKoOrEn(QStringLiteral("모델 비어 있음"), QStringLiteral("no model")) : e.target.model);
    if (ready) parts << _perCell(e);
    if (e.profile && !e.profile->note().isEmpty()) parts << e.profile->note();
    auto* sub = rpLabel(parts.join(QStringLiteral(" · ")), tile, kRpMuted);
    sub->setObjectName(QStringLiteral("revTileSub"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    if (!ready) {
        // Readiness can fail for more than one reason; a missing key is named first, and a key
        // that is present leaves the model or URL.
        auto* badge = rpLabel(e.target.key.isEmpty() ? rpKoOrEn(QStringLiteral("키 없음"), QStringLiteral("No key"))
                                                     : rpKoOrEn(QStringLiteral("모델·주소 없음"), QStringLiteral("No model/URL")),
                              tile, QStringLiteral("color: %1; border: 1px solid %2; border-radius: 6px; padding: 1px 6px;")
                                  .arg(palette::hex(palette::kWarnText), palette::hex(palette::kAmberAccent)));
        badge->setObjectName(QStringLiteral("revTileBadge"));
        row->addWidget(badge);
    }
    if (user) {
        auto* editBtn = new QToolButton(tile);
        editBtn->setObjectName(QStringLiteral("revTileEdit"));
        editBtn->setText(QStringLiteral("✎"));
        editBtn->setToolTip(rpKoOrEn(QStringLiteral("편집"), QStringLiteral("Edit")));
        editBtn->setEnabled(!_s.busy);
        // The engine is captured by value, since `e` refers to a list that a refresh replaces
        // while this button may still exist.
        connect(editBtn, &QToolButton::clicked, this, [this, e] {
            QCoro::Task<> task = _editProfile(e, true);
            (void)task;
        });
        row->addWidget(editBtn);
        auto* del = new QToolButton(tile);
        del->setObjectName(QStringLiteral("revTileDelete"));
        del->setText(QStringLiteral("✕"));
        del->setToolTip(rpKoOrEn(QStringLiteral("지우기"), QStringLiteral("Delete")));
        del->setEnabled(!_s.busy);
        // Copied out for the same reason; the click comes long after `e` may have gone.
        const QString id = e.profile->id();
        connect(del, &QToolButton::clicked, this, [this, id] {
            revisionRules().deleteUserProfile(id);
            QCoro::Task<> task = _refresh(false);
            (void)task;
        });
        row->addWidget(del);
    }
    // A press on the tile (not on its buttons) picks the engine.
    tile->installEventFilter(this);
    return tile;
}

// Turns a mouse release on a tile into a choice of engine. It looks the engine up by id in the
// current list and consumes the event; other events go on to the base class.
bool RevRulesPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("revEngineTile")) {
        const QString id = watched->property("engineId").toString();
        for (const RevEngine& e : _s.engines)
            if (e.id == id) {
                _tapTile(e);
                // Leaving at once is required: _tapTile() starts a refresh that can replace
                // _s.engines before it returns, and then the loop's iterators would no longer be
                // valid.
                break;
            }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RevRulesPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() > 0 && width() < 600;
    // Rebuilds only when the 600 pixel limit is crossed: 650 to 610 does nothing, 610 to 590
    // rebuilds. _rebuild() records the new state in _builtNarrow, so a further resize on the same
    // side does not start another. Before the first build there is no content to replace.
    if (_content && narrow != _builtNarrow) _rebuild();
}

// Makes the engine part as one widget of its own, so that _onDraftTick() can exchange it without
// touching the rest. A warning comes first when the saved engine is missing or not ready, then the
// tiles, then the duplicate button.
QWidget* RevRulesPanel::_engineBlock(QWidget* parent) {
    auto* blockBox = new QWidget(parent);
    blockBox->setObjectName(QStringLiteral("revEngineBlock"));
    auto* blockCol = new QVBoxLayout(blockBox);
    blockCol->setContentsMargins(0, 0, 0, 0);
    const std::optional<RevEngine> picked = selectedEngine();
    if (!picked) {
        auto* w = rpLabel(rpKorean() ? QStringLiteral("⚠ 저장된 엔진(") + _s.defaultEngineId +
                                           QStringLiteral(")을 찾지 못했습니다 — 아래에서 엔진을 눌러 고르세요")
                                     : L10nService::instance().tE(QStringLiteral("⚠ Saved engine (")) + _s.defaultEngineId +
                                           L10nService::instance().tE(QStringLiteral(") not found — tap an engine below")),
                          blockBox, kRpWarn);
        w->setObjectName(QStringLiteral("revEngineWarning"));
        blockCol->addWidget(w);
    } else if (!picked->ready()) {
        const QString name = picked->profile ? picked->profile->name(rpKorean()) : picked->name;
        auto* w = rpLabel(rpKorean() ? QStringLiteral("⚠ 저장된 엔진 「") + name +
                                           QStringLiteral("」 을(를) 쓸 수 없습니다(키·제공자 없음) — 아래에서 다른 엔진을 눌러 고르세요")
                                     : L10nService::instance().tE(QStringLiteral("⚠ Saved engine ")) + u'"' + name + u'"' +
                                           L10nService::instance().tE(
                                               QStringLiteral(" is unavailable (no key/provider) — tap another engine below")),
                          blockBox, kRpWarn);
        w->setObjectName(QStringLiteral("revEngineWarning"));
        blockCol->addWidget(w);
    }
    for (const RevEngine& e : _s.engines) blockCol->addWidget(_engineTile(e, blockBox));
    auto* dup = rpButton(QStringLiteral("revDuplicate"), rpKoOrEn(QStringLiteral("복제해서 커스텀…"), QStringLiteral("Duplicate as custom…")), blockBox, _s.busy);
    // Duplicating needs a source, so the button is off while no saved engine is found. An engine
    // that is not ready can still be duplicated, to complete it in the editor.
    dup->setEnabled(!_s.busy && picked.has_value());
    if (picked)
        connect(dup, &QPushButton::clicked, this, [this, e = *picked] {
            QCoro::Task<> task = _editProfile(e, false);
            (void)task;
        });
    auto* dupRow = new QHBoxLayout;
    dupRow->addWidget(dup);
    dupRow->addStretch(1);
    blockCol->addLayout(dupRow);
    return blockBox;
}

// Reacts to edits in the AI settings draft. It builds the engine list anew and compares what the
// tiles would show before and after; equal texts mean no redraw.
void RevRulesPanel::_onDraftTick() {
    RevisionRulesStore& store = revisionRules();
    if (!store.rules()) return;
    // Only keys and targets change with the dialog's draft: the pack, the lexicon and the costs
    // stay, so a keystroke redraws the tiles alone, and only when what they show changed.
    QList<RevEngine> engines = revEngines(store.rules(), true, true);
    const QString saved = revDefaultEngine().first;
    const auto shown = [](const QList<RevEngine>& list, const QString& id) {
        QStringList parts{id};
        // The key enters as present or absent only, since that is all a tile shows of it. Typing
        // further characters into a key therefore changes nothing here, while the first character
        // turns '0' into '1'.
        for (const RevEngine& e : list)
            parts << e.id + u'|' + e.name + u'|' + e.provider + u'|' + e.target.url + u'|' + e.target.model + u'|' +
                         (e.target.key.isEmpty() ? u'0' : u'1') + (e.ready() ? u'r' : u'-');
        return parts.join(u'\n');
    };
    if (shown(engines, saved) == shown(_s.engines, _s.defaultEngineId)) {
        // The new list is kept even without a redraw, because the targets may hold a different key
        // that the tiles do not show.
        _s.engines = std::move(engines);
        return;
    }
    _s.engines = std::move(engines);
    _s.defaultEngineId = saved;
    // With no engine block on screen yet there is nothing to exchange, so the whole panel is
    // built.
    if (!_content || !_engineBox) {
        _rebuild();
        return;
    }
    QWidget* next = _engineBlock(_content);
    // replaceWidget() hands back the old layout item, which then belongs to the caller; deleting
    // the item does not delete the widget in it. The widget is removed separately below.
    delete _content->layout()->replaceWidget(_engineBox, next);
    _engineBox->hide();
    _engineBox->deleteLater();
    _engineBox = next;
    // A child created under a parent that is already visible starts hidden, so it has to be shown
    // explicitly.
    next->show();
}

// Throws the shown tree away and builds it from _s and the store, without loading anything. It can
// run from a handler of a widget inside that tree, so the old tree may not be deleted on the spot.
void RevRulesPanel::_rebuild() {
    // The three option fields outlive the rebuilds so that typing is never interrupted.
    for (QLineEdit* f : {_register, _cells, _spend}) {
        // They must leave the old box before it goes, otherwise they would be deleted with it.
        // Hidden under the panel, they stay out of sight when there is no pack and no row takes
        // them in.
        f->setParent(this);
        f->hide();
    }
    if (_content) {
        _content->hide();
        // Deferred, because the click that led here may still be running in one of its children.
        // Hiding it first keeps the old and the new box from showing together.
        _content->deleteLater();
    }
    auto* box = new QFrame(this);
    _content = box;
    box->setObjectName(QStringLiteral("revRulesBox"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    _col->addWidget(box);
    RevisionRulesStore& store = revisionRules();
    const std::optional<RevRules>& rules = store.rules();
    const bool narrow = width() > 0 && width() < 600;
    // Remembered for resizeEvent(), which compares the width with the state this tree was built
    // for.
    _builtNarrow = narrow;

    const auto btn = [this](const QString& name, const QString& text, QWidget* parent) {
        return rpButton(name, text, parent, _s.busy);
    };
    const auto dot = [&store](const QString& key, QWidget* parent) {
        // The label exists with a fixed width even when there is no dot, so rows line up whether
        // or not the option was changed.
        auto* d = new QLabel(store.isUserOpt(key) ? QStringLiteral("<span style='color:%1'>●</span>").arg(palette::hex(palette::kOrange800)) : QString(), parent);
        d->setObjectName(QStringLiteral("revDot_") + key);
        d->setFixedWidth(12);
        return d;
    };
    // One row with dot, texts and switch. The handler writes the opposite of the value the row was
    // built with and does not ask the switch; the refresh then builds a new switch from the stored
    // value.
    const auto optSwitch = [&](const QString& key, bool value, const QString& label, const QString& sub) {
        auto* row = new QHBoxLayout;
        row->addWidget(dot(key, box));
        auto* texts = new QVBoxLayout;
        texts->addWidget(rpLabel(label, box));
        if (!sub.isEmpty()) texts->addWidget(rpLabel(sub, box, kRpMuted));
        row->addLayout(texts, 1);
        auto* sw = new SettingsSwitch(box);
        sw->setObjectName(QStringLiteral("revOpt_") + key);
        sw->setChecked(value);
        sw->setEnabled(!_s.busy);
        connect(sw, &QAbstractButton::clicked, this, [this, key, value] {
            revisionRules().setOpt(key, !value);
            QCoro::Task<> task = _refresh(false);
            (void)task;
        });
        row->addWidget(sw);
        col->addLayout(row);
    };
    // Takes one of the long-lived fields into a new row. A field can have one parent only, so each
    // of them may be used once per build.
    const auto optField = [&](const QString& key, QLineEdit* field, const QString& label, int w) {
        auto* wrap = new QWidget(box);
        auto* row = new QHBoxLayout(wrap);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(dot(key, wrap));
        auto* fieldCol = new QVBoxLayout;
        fieldCol->addWidget(rpLabel(label, wrap, kRpMuted));
        field->setParent(wrap);
        field->setMaximumWidth(w);
        field->show();
        fieldCol->addWidget(field);
        row->addLayout(fieldCol);
        row->addStretch(1);
        return wrap;
    };

    // Without a pack there are no engines, languages or options to show. The warning carries the
    // store's reason, and the pack buttons further down still appear, so that a pack can be
    // fetched or imported.
    if (!rules) {
        auto* none = rpLabel(rpKoOrEn(QStringLiteral("규칙 팩 없음 — 상세 분석 점검을 쓸 수 없습니다"),
                                      QStringLiteral("No rules pack — revision check unavailable")) +
                                 u' ' + store.problem(),
                             box, kRpWarn);
        none->setObjectName(QStringLiteral("revNoPack"));
        col->addWidget(none);
    } else {
        auto* title = rpLabel(rpKoOrEn(QStringLiteral("상세 분석 점검 엔진"), QStringLiteral("Revision check engine")), box);
        QFont tf = title->font();
        tf.setBold(true);
        title->setFont(tf);
        col->addWidget(title);
        col->addWidget(rpLabel(rpKoOrEn(QStringLiteral("엔진마다 미리 만든 설정(출력 한도·매개변수·캐시·동시 수·가격)으로 보냅니다 · "
                                                       "키는 EI 설정의 제공자 키"),
                                        QStringLiteral("Each engine sends with its preset (limits, params, cache, concurrency, "
                                                       "price) · keys come from EI providers")),
                               box, kRpMuted));
        // Kept in a member so that _onDraftTick() can replace this block alone.
        _engineBox = _engineBlock(box);
        col->addWidget(_engineBox);

        // Target language.
        auto* langRow = new QHBoxLayout;
        langRow->addWidget(rpLabel(rpKoOrEn(QStringLiteral("대상 언어"), QStringLiteral("Target language")) + QStringLiteral(": "), box));
        auto* langs = new QComboBox(box);
        langs->setObjectName(QStringLiteral("revTargetLang"));
        // The empty code stands for the automatic choice; _lang() treats an empty override in the
        // same way.
        langs->addItem(rpKoOrEn(QStringLiteral("자동(책 최종본 언어)"), QStringLiteral("Auto (book final-text language)")), QString());
        for (const QString& code : rpLangCodes(*rules))
            langs->addItem(rpLangName(code) + QStringLiteral(" · ") +
                               (rules->hasLang(code) ? rpKoOrEn(QStringLiteral("언어 팩"), QStringLiteral("language pack"))
                                                     : rpKoOrEn(QStringLiteral("기본 팩"), QStringLiteral("default pack"))),
                           code);
        // findData() gives -1 for a code not in the list, and max() turns that into row 0, the
        // automatic entry.
        langs->setCurrentIndex(std::max(0, langs->findData(_s.targetOverride)));
        // The new target changes the groups, the glossary count and the rules line, so it needs a
        // refresh and not just a redraw. activated fires for user picks, so setting the index
        // above does not trigger it.
        connect(langs, qOverload<int>(&QComboBox::activated), this, [this, langs](int i) {
            revisionRules().setTargetOverride(langs->itemData(i).toString());
            QCoro::Task<> task = _refresh(false);
            (void)task;
        });
        langRow->addWidget(langs, narrow ? 1 : 0);
        if (!narrow) langRow->addStretch(1);
        col->addLayout(langRow);

        // Rules line.
        const QString lang = _lang();
        const QString packPart = rules->hasLang(lang)
                                     ? rpLangName(lang) + u' ' + rpKoOrEn(QStringLiteral("팩"), QStringLiteral("pack"))
                                     : rpKoOrEn(QStringLiteral("기본 팩"), QStringLiteral("Default pack"));
        const QString glossPart = _s.lexiconRows > 0
                                      ? QString::number(_s.lexiconRows) + rpKoOrEn(QStringLiteral("줄"), QStringLiteral(" lines"))
                                      : rpKoOrEn(QStringLiteral("⚠ 이 언어 용어집 없음"), QStringLiteral("⚠ no glossary for this language"));
        auto* rulesLine = rpLabel(rpKoOrEn(QStringLiteral("규칙"), QStringLiteral("Rules")) + QStringLiteral(": ") + packPart +
                                      QStringLiteral(" · ") + rpKoOrEn(QStringLiteral("용어집·음차"), QStringLiteral("Glossary/translit")) +
                                      QStringLiteral(": ") + glossPart,
                                  box);
        rulesLine->setObjectName(QStringLiteral("revRulesLine"));
        col->addWidget(rulesLine);

        // Diff display.
        auto* diffRow = new QHBoxLayout;
        auto* diffTexts = new QVBoxLayout;
        diffTexts->addWidget(rpLabel(rpKoOrEn(QStringLiteral("차이 표시: 어절 단위"), QStringLiteral("Diff display: by word group")), box));
        diffTexts->addWidget(rpLabel(rpKoOrEn(QStringLiteral("끄면 낱말마다 번갈아 보입니다"), QStringLiteral("Off: alternate word by word")),
                                     box, kRpMuted));
        diffRow->addLayout(diffTexts, 1);
        auto* diff = new SettingsSwitch(box);
        diff->setObjectName(QStringLiteral("revDiffSwitch"));
        const bool grouped = RevisionOverlay::instance().wordGroup();
        diff->setChecked(grouped);
        // This setting belongs to the overlay and not to the rules store, so a plain rebuild is
        // enough to show it.
        connect(diff, &QAbstractButton::clicked, this, [this, grouped] {
            RevisionOverlay::instance().setWordGroup(!grouped);
            _rebuild();
        });
        diffRow->addWidget(diff);
        col->addLayout(diffRow);

        auto* line = new QFrame(box);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kSlateRule)));
        col->addWidget(line);
        auto* packLine = rpLabel(rpKoOrEn(QStringLiteral("규칙 팩"), QStringLiteral("Rules pack")) + QStringLiteral(": ") + rules->version() +
                                     QStringLiteral(" · ") +
                                     (rules->source == QLatin1String("bundled") ? rpKoOrEn(QStringLiteral("내장"), QStringLiteral("built-in"))
                                                                                : rpKoOrEn(QStringLiteral("외장"), QStringLiteral("external"))),
                                 box);
        packLine->setObjectName(QStringLiteral("revPackLine"));
        col->addWidget(packLine);
    }

    // These buttons are built outside the test for a pack: they are the way to get one.
    auto* packButtons = new QHBoxLayout;
    auto* update = btn(QStringLiteral("revUpdate"), rpKoOrEn(QStringLiteral("업데이트"), QStringLiteral("Update")), box);
    auto* import = btn(QStringLiteral("revImport"), rpKoOrEn(QStringLiteral("가져오기…"), QStringLiteral("Import…")), box);
    auto* revert = btn(QStringLiteral("revRevert"), rpKoOrEn(QStringLiteral("내장으로 되돌리기"), QStringLiteral("Revert to built-in")), box);
    connect(update, &QPushButton::clicked, this, [this] { _startRun(&RevRulesPanel::_update); });
    connect(import, &QPushButton::clicked, this, [this] { _startRun(&RevRulesPanel::_import); });
    connect(revert, &QPushButton::clicked, this, [this] { _startRun(&RevRulesPanel::_revert); });
    for (QPushButton* b : {update, import, revert}) packButtons->addWidget(b);
    packButtons->addStretch(1);
    col->addLayout(packButtons);
    // The result of the last action stays in _s, so it survives later rebuilds until another
    // action replaces it.
    if (!_s.message.isEmpty()) {
        auto* message = rpLabel(_s.message, box, QStringLiteral("color: %1; font-size: 11px;").arg(palette::hex(palette::kSlateMuted)));
        message->setObjectName(QStringLiteral("revRulesMessage"));
        col->addWidget(message);
    }

    if (rules) {
        const QString lang = _lang();
        auto* heading = rpLabel(rpKoOrEn(QStringLiteral("옵션(바꾼 칸은 주황 점 · 팩에는 기본값만)"),
                                         QStringLiteral("Options (orange dot = changed · pack holds defaults only)")),
                                box);
        QFont hf = heading->font();
        hf.setBold(true);
        heading->setFont(hf);
        col->addWidget(heading);
        QStringList free;
        try {
            // A group pattern in the pack that does not compile throws; the list is then empty and
            // the switch below is left out. An empty list from a sound pack has the same effect.
            free = store.freeGroups(*rules, lang);
        } catch (const std::exception&) {
            free.clear();
        }
        if (!free.isEmpty())
            optSwitch(QStringLiteral("free_polish_groups"), _s.includeFree,
                      rpKoOrEn(QStringLiteral("자유 다듬기 묶음 포함"), QStringLiteral("Include free-polish groups")),
                      free.join(QStringLiteral(", ")));
        auto* groupRow = new QHBoxLayout;
        groupRow->addWidget(dot(QStringLiteral("spelling_groups_override"), box));
        auto* groupCount = rpLabel(rpKoOrEn(QStringLiteral("맞춤법·윤문 묶음"), QStringLiteral("Style rule groups")) + QStringLiteral(": ") +
                                       QString::number(_s.selectedGroups.size()),
                                   box);
        groupCount->setObjectName(QStringLiteral("revGroupCount"));
        groupRow->addWidget(groupCount);
        auto* choose = btn(QStringLiteral("revChooseGroups"), rpKoOrEn(QStringLiteral("고르기…"), QStringLiteral("Choose…")), box);
        connect(choose, &QPushButton::clicked, this, [this] {
            QCoro::Task<> task = _pickGroups();
            (void)task;
        });
        groupRow->addWidget(choose);
        groupRow->addStretch(1);
        col->addLayout(groupRow);
        optSwitch(QStringLiteral("articles_on"), store.optBool(QStringLiteral("articles_on")),
                  rpKoOrEn(QStringLiteral("규정 조항 번호 달기"), QStringLiteral("Cite orthography articles")), QString());
        auto* rationale = new QHBoxLayout;
        rationale->addWidget(dot(QStringLiteral("rationale_detail"), box));
        rationale->addWidget(rpLabel(rpKoOrEn(QStringLiteral("근거"), QStringLiteral("Rationale")) + QStringLiteral(": "), box));
        // Anything other than "brief" counts as full, including an option that was not set.
        const bool brief = store.optStr(QStringLiteral("rationale_detail")) == QLatin1String("brief");
        for (const auto& [value, ko, en] : {std::tuple{"full", "자세히", "Full"}, std::tuple{"brief", "간단히", "Brief"}}) {
            auto* seg = new QPushButton(rpKoOrEn(QString::fromUtf8(ko), QString::fromLatin1(en)), box);
            seg->setObjectName(QStringLiteral("revRationale_") + QString::fromLatin1(value));
            seg->setCheckable(true);
            // Exactly one of the two is checked. With an unset option `brief` is false: for "full"
            // the test is false == false, so it is checked, and for "brief" it is true == false,
            // so it is not.
            seg->setChecked((QLatin1String(value) == QLatin1String("brief")) == brief);
            const QString v = QString::fromLatin1(value);
            // Clicking a checkable button flips it by itself, and the two are not grouped. The
            // rebuild sets both from the stored value, so clicking the one already chosen leaves
            // it chosen.
            connect(seg, &QPushButton::clicked, this, [this, v] {
                revisionRules().setOpt(QStringLiteral("rationale_detail"), JsonText::str(v));
                _rebuild();
            });
            rationale->addWidget(seg);
        }
        rationale->addStretch(1);
        col->addLayout(rationale);
        col->addWidget(optField(QStringLiteral("register_override"), _register,
                                rpKoOrEn(QStringLiteral("문체 덮어쓰기(비우면 팩 문체)"), QStringLiteral("Register override (empty = pack)")),
                                520));
        optSwitch(QStringLiteral("skip_if_pending"), store.optBool(QStringLiteral("skip_if_pending")),
                  rpKoOrEn(QStringLiteral("대기 상세 분석이 있는 셀 건너뛰기"), QStringLiteral("Skip cells with a pending revision")), QString());
        auto* numbers = new QHBoxLayout;
        numbers->addWidget(optField(QStringLiteral("max_cells_per_run"), _cells,
                                    rpKoOrEn(QStringLiteral("한 번에 최대 셀 수"), QStringLiteral("Max cells per run")), 200));
        numbers->addSpacing(12);
        numbers->addWidget(optField(QStringLiteral("spend_limit_usd"), _spend,
                                    rpKoOrEn(QStringLiteral("이번 실행 지출 한도 US$"), QStringLiteral("Spend limit per run US$")), 200));
        numbers->addStretch(1);
        col->addLayout(numbers);
        auto* cardRow = new QHBoxLayout;
        auto* cardTexts = new QVBoxLayout;
        cardTexts->addWidget(rpLabel(rpKoOrEn(QStringLiteral("수락 시 연구 카드 자동 갱신"), QStringLiteral("Auto-update research card on accept")), box));
        cardTexts->addWidget(rpLabel(rpKoOrEn(QStringLiteral("경전 연구 카드의 한국어 칸만 새 최종본에 맞춰 다시 만듦(이 기기만 · 비용은 사용량 기록 sr_card)"),
                                              QStringLiteral("Rebuilds only the Korean fields of the Scripture Research card (this device · "
                                                             "cost tag sr_card)")),
                                     box, kRpMuted));
        cardRow->addLayout(cardTexts, 1);
        auto* card = new SettingsSwitch(box);
        card->setObjectName(QStringLiteral("revCardAuto"));
        card->setChecked(_s.autoCards);
        card->setEnabled(!_s.busy);
        // Reads _s when clicked, stores the new value and then updates the snapshot by hand;
        // _rebuild() draws from _s, so without that line the switch would jump back.
        connect(card, &QAbstractButton::clicked, this, [this] {
            const bool next = !_s.autoCards;
            srCardSetAuto(next);
            _s.autoCards = next;
            _rebuild();
        });
        cardRow->addWidget(card);
        col->addLayout(cardRow);
        auto* last = new QHBoxLayout;
        auto* reset = btn(QStringLiteral("revResetOpts"), rpKoOrEn(QStringLiteral("팩 기본값으로"), QStringLiteral("Pack defaults")), box);
        // Goes through _run(), whose full refresh also refills the three text fields; a plain
        // rebuild would leave the old texts standing after the options were reset.
        connect(reset, &QPushButton::clicked, this, [this] { _startRun(&RevRulesPanel::_resetOpts); });
        last->addWidget(reset);
        auto* exportOverlay = btn(QStringLiteral("revExportOverlay"),
                                  rpKoOrEn(QStringLiteral("연구 카드 오버레이 내보내기"), QStringLiteral("Export research-card overlay")), box);
        connect(exportOverlay, &QPushButton::clicked, this, [this] { _startRun(&RevRulesPanel::_exportOverlay); });
        last->addWidget(exportOverlay);
        last->addStretch(1);
        col->addLayout(last);
    }
    // Built while shown: the new children appear with their box.
    box->show();
}

} // namespace zelvora
