#include "ui/settings/rev_rules_panel.h"

#include "platform/preferences.h"
#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_usage_stats.h"
#include "services/ai/revision_rules_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/snack_bar_host.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

bool revPanelKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString revPanelKoOrEn(const QString& ko, const QString& en) {
    return revPanelKorean() ? ko : L10nService::instance().tE(en);
}

QString numberText(const std::optional<double>& v) {
    return v ? QString::number(*v) : QString();
}

} // namespace

RevRulesPanel::RevRulesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("revRulesPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _summary = new QLabel(this);
    _summary->setObjectName(QStringLiteral("revRulesSummary"));
    _summary->setWordWrap(true);
    col->addWidget(_summary);
    auto* form = new QFormLayout;
    _register = new QLineEdit(this);
    _cells = new QLineEdit(this);
    _spend = new QLineEdit(this);
    form->addRow(revPanelKoOrEn(QStringLiteral("문체 지정"), QStringLiteral("Register override")), _register);
    form->addRow(revPanelKoOrEn(QStringLiteral("한 번에 셀 수"), QStringLiteral("Cells per run")), _cells);
    form->addRow(revPanelKoOrEn(QStringLiteral("지출 한도(USD)"), QStringLiteral("Spend limit (USD)")), _spend);
    col->addLayout(form);
    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("revRulesMessage"));
    _message->setWordWrap(true);
    col->addWidget(_message);
    connect(&AiDraftSlot::instance(), &AiDraftSlot::tickChanged, this, [this] {
        QCoro::Task<> task = _refresh(false);
        (void)task;
    });
    QCoro::Task<> first = _refresh(true);
    (void)first;
}

QString RevRulesPanel::_lang() const {
    if (!_s.targetOverride.isEmpty()) return _s.targetOverride;
    const QString ui = L10nService::instance().uiLanguage();
    return ui == QLatin1String("en") ? QStringLiteral("ko") : ui;
}

QCoro::Task<> RevRulesPanel::_refresh(bool fields) {
    QPointer<RevRulesPanel> self(this);
    RevisionRulesStore& store = revisionRules();
    store.load();
    _s.targetOverride = store.targetOverride();
    _s.autoCards = Preferences::instance().getBool(QStringLiteral("sr_card_auto")).value_or(true);
    _s.includeFree = store.includeFree();
    _s.packLoaded = store.rules().has_value();
    if (const std::optional<RevRules> rules = store.rules()) {
        const QString lang = _lang();
        _s.selectedGroups = store.selectedSpellingGroups(*rules, lang);
        QCoro::Task<QList<LexRow>> reading = store.lexiconRows(*rules, lang);
        const QList<LexRow> rows = co_await std::move(reading);
        if (!self) co_return;
        _s.lexiconRows = int(rows.size());
        // Engines of the unsaved settings, and pack profiles that are not ready yet.
        _s.engines.clear();
        for (const RevEngine& e : revEngines(rules, true, true)) _s.engines << e.name;
        _s.defaultEngineId = revDefaultEngine().first;
        QCoro::Task<RevCostStats> stats = revCostStats();
        RevCostStats costs = co_await std::move(stats);
        if (!self) co_return;
        _s.costStats = std::move(costs);
    }
    if (fields) {
        _register->setText(revisionRules().optStr(QStringLiteral("register_override")));
        _cells->setText(numberText(revisionRules().optNum(QStringLiteral("max_cells_per_run"))));
        _spend->setText(numberText(revisionRules().optNum(QStringLiteral("spend_limit_usd"))));
    }
    _rebuild();
}

QCoro::Task<> RevRulesPanel::_run(std::function<QCoro::Task<QString>()> action) {
    QPointer<RevRulesPanel> self(this);
    _s.busy = true;
    _rebuild();
    try {
        QCoro::Task<QString> running = action();
        const QString result = co_await std::move(running);
        if (!self) co_return;
        _s.message = result;
    } catch (const std::exception& e) {
        if (!self) co_return;
        _s.message = SnackBarHost::messageFor(e);
    }
    QCoro::Task<> refreshing = _refresh(true);
    co_await std::move(refreshing);
    if (!self) co_return;
    _s.busy = false;
    _rebuild();
}

void RevRulesPanel::_rebuild() {
    const QString none = revPanelKoOrEn(QStringLiteral("(없음)"), QStringLiteral("(none)"));
    QStringList lines;
    lines << revPanelKoOrEn(QStringLiteral("언어: "), QStringLiteral("Language: ")) + _lang();
    if (_s.packLoaded) {
        lines << revPanelKoOrEn(QStringLiteral("철자 묶음: "), QStringLiteral("Spelling groups: ")) +
                     (_s.selectedGroups.isEmpty() ? none : _s.selectedGroups.join(QStringLiteral(", ")));
        lines << revPanelKoOrEn(QStringLiteral("어휘 행: "), QStringLiteral("Lexicon rows: ")) + QString::number(_s.lexiconRows);
        lines << revPanelKoOrEn(QStringLiteral("엔진: "), QStringLiteral("Engines: ")) +
                     (_s.engines.isEmpty() ? none : _s.engines.join(QStringLiteral(" · ")));
    } else {
        lines << revPanelKoOrEn(QStringLiteral("규칙 팩이 없습니다"), QStringLiteral("No rules pack is loaded"));
    }
    _summary->setText(lines.join(u'\n'));
    _message->setText(_s.message);
    _message->setVisible(!_s.message.isEmpty());
    for (QLineEdit* f : {_register, _cells, _spend}) f->setEnabled(!_s.busy);
}

} // namespace zelvora
