/*
 * Runs the editor's AI translation and proofreading, with the menu, progress overlay, result
 * notice and undo around them. A menu choice reaches _runAi(), which flushes the editors into
 * _doc, remembers both sides, awaits the service and writes the answer to the side the route
 * names. deltaKo holds the source side and deltaEn the translation side. The screen may close or
 * the run be cancelled during a wait, so code after a co_await checks its QPointer before it
 * touches a member, and late answers take a path of their own.
 */
#include "ui/agenda/agenda_editor_screen.h"

#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_ai_service.h"
#include "services/ai/green_lang.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/agenda/agenda_tall_sheet.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/hangul_translate_icon.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/sheet_header.h"
#include "ui/settings/ai_setup_notice.h"
#include "util/debug_log.h"
#include "util/locale_table.h"
#include "util/state_error.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <chrono>
#include <memory>

namespace zelvora {

namespace {

const QColor kAiTeal(0x1D, 0x60, 0x73);

QString aiTrueFalse(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// The delta of a plain text with no attributes, as a fresh editor document gives it.
QString aiPlainDelta(const QString& text, QString (*jsonOf)(const QTextDocument&)) {
    QTextDocument doc;
    doc.setPlainText(text);
    return jsonOf(doc);
}

// What a cancelled run, or one whose screen has gone, does with its late answer: it is written
// only while the side it replaces still holds what it held when the run started, so nothing typed
// since is overwritten.
bool aiWriteLate(const QString& id, const QString& kind, bool toSource, const QString& startJson, const QString& answerJson) {
    // The document is read again from the repository, because the screen's own copy is gone. A
    // deleted document, another kind or a changed side gives false and leaves the store as it was.
    AgendaDocRepository& repo = AgendaDocRepository::instance();
    const std::optional<AgendaDoc> d = repo.byId(id);
    if (!d || d->kind != kind) return false;
    if ((toSource ? d->deltaKo : d->deltaEn) != startJson) return false;
    // copyWith() takes the source delta second and the translation delta third; std::nullopt
    // leaves a part alone.
    repo.upsert(toSource ? d->copyWith(std::nullopt, answerJson) : d->copyWith(std::nullopt, std::nullopt, answerJson));
    return true;
}

} // namespace

ModalOverlay* AgendaEditorScreen::aiProgress() const {
    return _aiProgress;
}

const GreenLang& AgendaEditorScreen::_greenOf(const QString& code) {
    return greenOf(code);
}

QString AgendaEditorScreen::_detectLang(const QString& text) {
    return AgendaAiService::detectLang(text);
}

// When true, the menu leaves out the two rows that target the interface language, because the
// English rows already cover it.
bool AgendaEditorScreen::_enUi() const {
    return AgendaAiService::primaryOf(l10n().uiLanguage()) == QLatin1String("en");
}

// Serves the menu when the interface is neither Korean nor English: Korean has a fixed label, and
// English has no such row.
QString AgendaEditorScreen::_uiToLabel() const {
    return l10n().t(QStringLiteral("wqmAiToUi"), {{QStringLiteral("lang"), localeNativeName(l10n().uiLanguage())}});
}

QString AgendaEditorScreen::_uiProofLabel() const {
    return l10n().t(QStringLiteral("wqmAiProofUi"), {{QStringLiteral("lang"), localeNativeName(l10n().uiLanguage())}});
}

void AgendaEditorScreen::_aiSnack(const QString& text, int ms, std::optional<QString> undoLabel) {
    TimedSnackBarOptions options;
    options.duration = std::chrono::milliseconds(ms);
    if (undoLabel) {
        // The action holds a guarded pointer, so a tap after the screen has gone does nothing.
        QPointer<AgendaEditorScreen> self(this);
        options.action = SnackBarAction{*undoLabel, [self] {
                                            if (self) (void)self->_undoAi();
                                        }};
    }
    TimedSnackBar::showIn(this, text, options);
}

// The action values toEn, toKo, toOther, refineKo and proofEn double as object names and as the
// argument of _runAi(). The screen is the menu's parent, so a menu that is never opened lives as
// long as the screen; _openAiMenu() has it deleted on close.
QMenu* AgendaEditorScreen::_aiMenu() {
    const L10nService& l = l10n();
    const bool ko = l.uiLanguage() == QLatin1String("ko");
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("agendaAiMenu"));
    QPointer<AgendaEditorScreen> self(this);
    // Discarding the returned task does not stop the run: a QCoro task starts at once and goes on
    // until its coroutine ends.
    const auto choose = [self](const QString& value) {
        if (!self) return;
        debugLog(QStringLiteral("WQM-AI selected=") + value);
        (void)self->_runAi(value);
    };
    const auto entry = [&](const QString& value, const QString& text, const QIcon& icon = {}) {
        QAction* a = menu->addAction(icon, text);
        a->setObjectName(QStringLiteral("agendaAi_") + value);
        a->setData(value);
        connect(a, &QAction::triggered, this, [choose, value] { choose(value); });
    };
    entry(QStringLiteral("toEn"), l.tr(QStringLiteral("wqmAiToEn")), HangulTranslateIcon::icon(16, kAiTeal));
    if (!_enUi()) entry(QStringLiteral("toKo"), ko ? l.tr(QStringLiteral("wqmAiToKo")) : _uiToLabel());

    // The other language: the row runs it, its chip opens the picker instead.
    auto* other = new QWidgetAction(menu);
    other->setObjectName(QStringLiteral("agendaAi_toOther"));
    other->setData(QStringLiteral("toOther"));
    auto* row = new QWidget(menu);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 8, 2);
    auto* label = new QPushButton(QStringLiteral("\U0001F310  ") + l.tr(QStringLiteral("wqmAiToOther")), row);
    label->setObjectName(QStringLiteral("agendaAiOtherRow"));
    label->setFlat(true);
    label->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px; }"));
    auto* chip = new QToolButton(row);
    chip->setObjectName(QStringLiteral("agendaAiOtherChip"));
    chip->setText(_greenOf(_otherLang).nativeName + QStringLiteral(" \u25BE"));
    chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px; padding: 1px 8px; color: %1; }")
                            .arg(kAiTeal.name()));
    line->addWidget(label, 1);
    line->addWidget(chip);
    other->setDefaultWidget(row);
    menu->addAction(other);
    // The buttons inside the QWidgetAction take their own clicks and do not trigger the action, so
    // each closes the menu itself before it goes on.
    connect(label, &QPushButton::clicked, menu, [menu, choose] {
        menu->close();
        choose(QStringLiteral("toOther"));
    });
    connect(chip, &QToolButton::clicked, menu, [menu, self] {
        menu->close();
        if (self) (void)self->_pickOtherLang();
    });

    menu->addSeparator();
    if (!_enUi()) entry(QStringLiteral("refineKo"), ko ? l.tr(QStringLiteral("wqmAiProofKo")) : _uiProofLabel());
    entry(QStringLiteral("proofEn"), l.tr(QStringLiteral("wqmAiProofEn")));
    return menu;
}

void AgendaEditorScreen::_openAiMenu() {
    debugLog(QStringLiteral("WQM-AI menu opened"));
    QMenu* menu = _aiMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QWidget* anchor = _aiButton ? static_cast<QWidget*>(_aiButton) : this;
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Runs one action from start to end. The two sides, the id, the kind and the language are copied
// into locals before the wait, since no member can be read once the screen has gone. Cancelling
// does not abort the service call: it sets a shared flag and takes the overlay away, and the
// answer is judged when it comes. A late answer is written quietly or dropped, a normal one is
// shown with an undo, and an exception is reported unless the run was cancelled or the screen is
// gone.
QCoro::Task<> AgendaEditorScreen::_runAi(QString action) {
    QPointer<AgendaEditorScreen> self(this);
    // The three translations begin with "to"; the two proofreading actions do not.
    if (action.startsWith(QLatin1String("to"))) _lastTranslateAction = action;
    debugLog(QStringLiteral("WQM-AI enter action=%1 dual=%2 lang=%3").arg(action, aiTrueFalse(_dual), _viewLang));
    _flush();
    const QString source = _plainOf(_doc.deltaKo);
    const QString translation = _plainOf(_doc.deltaEn);
    // First the translation, then the source, the reverse of their order in copyWith(). The pair
    // serves both as the undo point and as the state a late answer is compared with.
    const std::pair<QString, QString> undo{_doc.deltaEn, _doc.deltaKo};
    const QString docId = _doc.id;
    const QString kind = _doc.kind;
    const QString uiLang = l10n().uiLanguage();

    // The progress dialog: no tap outside closes it; its button marks the run as cancelled.
    auto cancelled = std::make_shared<bool>(false);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("agendaAiProgressBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(28, 20, 28, 16);
    auto* spinner = new QProgressBar(box);
    spinner->setRange(0, 0);
    spinner->setFixedSize(120, 6);
    spinner->setTextVisible(false);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(new QLabel(QStringLiteral("EI\u2026"), box), 0, Qt::AlignHCenter);
    auto* cancel = new QPushButton(l10n().tr(QStringLiteral("wqmCancel")), box);
    cancel->setObjectName(QStringLiteral("agendaAiCancel"));
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    QWidget* surface = SnackBarHost::surfaceFor(this);
    _aiProgress = new ModalOverlay(surface ? surface : this, box);
    _aiProgress->setDismissible(false);
    QPointer<ModalOverlay> progress = _aiProgress;
    connect(cancel, &QPushButton::clicked, box, [cancelled, progress] {
        *cancelled = true;
        if (progress) progress->finish();
    });

    QElapsedTimer watch;
    watch.start();
    const AppSettings& settings = AppSettings::instance();
    // The key is logged as set or EMPTY and not by its value, and the two texts by their lengths.
    debugLog(QStringLiteral("WQM-AI start action=%1 lang=%2 key=%3 url=%4 model=%5 ko=%6ch en=%7ch")
                 .arg(action, uiLang == QLatin1String("ko") ? QStringLiteral("ko") : QStringLiteral("en"),
                      settings.effectiveApiKey().trimmed().isEmpty() ? QStringLiteral("EMPTY") : QStringLiteral("set"),
                      AgendaAiService::logUrl(settings.effectiveApiUrl()), settings.effectiveApiModel())
                 .arg(source.size())
                 .arg(translation.size()));
    try {
        const QString guess = _detectLang(source);
        // Thrown inside the try, so that an empty source ends like a failed call: overlay closed,
        // message shown, aiEnded sent with false.
        if (source.trimmed().isEmpty()) throw StateError(AgendaAiService::emptySourceError());
        debugLog(QStringLiteral("WQM-AI srcLang=%1 other=%2").arg(guess, _otherLang));
        const AgendaAiRequest request{action, kind, source, uiLang, _otherLang};
        const AgendaAiRoute route = AgendaAiService::route(request);
        auto call = AgendaAiService::run(request);
        const QString answer = co_await call;
        const QString json = aiPlainDelta(answer, &AgendaEditorScreen::_jsonOf);
        // A cancelled run is late even while the screen lives; from here on self decides whether
        // members may be used.
        const bool late = *cancelled || !self;
        if (late) {
            // The screen is not touched; what it shows now was flushed into its document first.
            bool written = false;
            // While the screen lives, its _doc is compared and persisted instead of the
            // repository's copy. Example: a translation starts with A in deltaEn; if the user
            // cancels and has B there when the answer comes, the two differ and the answer is
            // dropped.
            if (self) {
                _flush();
                const QString& now = route.toSource ? _doc.deltaKo : _doc.deltaEn;
                if (now == (route.toSource ? undo.second : undo.first)) {
                    _doc = route.toSource ? _doc.copyWith(std::nullopt, json) : _doc.copyWith(std::nullopt, std::nullopt, json);
                    written = _persist();
                }
            } else {
                written = aiWriteLate(docId, kind, route.toSource, route.toSource ? undo.second : undo.first, json);
            }
            debugLog(written ? QStringLiteral("WQM-AI ok action=%1 %2ms cancelled=%3").arg(action).arg(watch.elapsed()).arg(aiTrueFalse(*cancelled))
                             : QStringLiteral("WQM-AI late answer dropped action=%1 %2ms: the side changed meanwhile").arg(action).arg(watch.elapsed()));
            if (self) Q_EMIT aiEnded(action, false);
            co_return;
        }
        _doc = route.toSource ? _doc.copyWith(std::nullopt, json) : _doc.copyWith(std::nullopt, std::nullopt, json);
        _persist();
        debugLog(QStringLiteral("WQM-AI ok action=%1 %2ms cancelled=false").arg(action).arg(watch.elapsed()));
        if (progress) progress->finish();
        // A new translation opens the dual view with the source pane active and clears the before
        // and after record, which belongs to proofreading.
        if (!route.toSource) {
            _recBefore.reset();
            _recAfter.reset();
            _recKind.clear();
            _dual = true;
            _viewLang = QStringLiteral("ko");
            _transActive = false;
        } else {
            // A proofread text keeps the dual view if it is on; a single view turns to the source
            // side, since the change is there.
            if (!_dual) _viewLang = QStringLiteral("ko");
            const bool ko = uiLang == QLatin1String("ko");
            const QString label = action == QLatin1String("proofEn") ? l10n().tr(QStringLiteral("wqmAiProofEn"))
                                  : ko                              ? l10n().tr(QStringLiteral("wqmAiProofKo"))
                                                                    : _uiProofLabel();
            _recBefore = source.trimmed();
            _recAfter = answer.trimmed();
            _recKind = label;
        }
        _reloadFromDoc();
        _hideKeyboard();
        _showRec();
        // Only a result shown on the screen sets an undo point; a late answer written above leaves
        // _aiUndo as it was.
        _aiUndo = undo;
        _retranslate();
        _aiSnack(l10n().tr(QStringLiteral("wqmAiApplied")), 2000, l10n().tr(QStringLiteral("wqmUndo")));
        Q_EMIT aiEnded(action, true);
    } catch (const std::exception& e) {
        const QString error = SnackBarHost::messageFor(e);
        debugLog(QStringLiteral("WQM-AI fail action=%1 %2ms: %3").arg(action).arg(watch.elapsed()).arg(error));
        // A cancelled run has closed its overlay already, and its failure is only logged.
        if (!*cancelled && progress) progress->finish();
        if (*cancelled || !self) co_return;
        // When the set-up notice takes care of the failure, the error bar is not shown as well.
        if (!showAiSetupNoticeFor(this, e)) _aiSnack(l10n().t(QStringLiteral("wqmAiFail"), {{QStringLiteral("e"), error}}), 6000);
        Q_EMIT aiEnded(action, false);
    }
}

// The undo point is taken out before it is used, so a second tap finds nothing to do. Both sides
// return to their state at the start of the run, and the before and after record is cleared with
// them.
QCoro::Task<> AgendaEditorScreen::_undoAi() {
    if (!_aiUndo) co_return;
    const std::pair<QString, QString> point = *_aiUndo;
    _aiUndo.reset();
    _doc = _doc.copyWith(std::nullopt, point.second, point.first);
    _recBefore.reset();
    _recAfter.reset();
    _recKind.clear();
    _persist();
    _reloadFromDoc();
    _showRec();
    _retranslate();
}

QCoro::Task<> AgendaEditorScreen::_pickOtherLang() {
    QPointer<AgendaEditorScreen> self(this);
    const L10nService& l = l10n();
    const AgendaTallSheet frame = AgendaTallSheet::make(this, QStringLiteral("agendaOtherLangSheet"), l.tr(QStringLiteral("wqmAiToOther")), false);
    QWidget* content = frame.content;
    QScrollArea* scroll = frame.body;
    auto* inner = new QWidget;
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(12, 4, 12, 12);
    rows->setSpacing(0);
    const QString current = _greenOf(_otherLang).code;
    for (const GreenLangGroup& group : greenLangGroups()) {
        auto* heading = new QLabel(group.emoji + QLatin1Char(' ') + l.tr(group.key), inner);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        heading->setContentsMargins(4, 12, 4, 4);
        rows->addWidget(heading);
        for (const GreenLang* g : group.langs) {
            if (g->code == QLatin1String("ko") || g->code == QLatin1String("en")) continue;
            QString text = g->nativeName + QStringLiteral(" \u2014 ") + g->name;
            if (g->viaChinese) text += QStringLiteral(" (via Chinese)");
            const bool chosen = g->code == current;
            auto* b = new QPushButton((chosen ? QStringLiteral("\u2713  ") : QStringLiteral("    ")) + text, inner);
            b->setObjectName(QStringLiteral("agendaOtherLang:") + g->code);
            b->setFlat(true);
            b->setCheckable(true);
            b->setChecked(chosen);
            b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; } QPushButton:checked { color: %1; font-weight: bold; }")
                                 .arg(kAiTeal.name()));
            // The language code ends the sheet as its result; a sheet closed without a choice
            // gives an invalid value and changes nothing.
            connect(b, &QPushButton::clicked, content, [b, code = g->code] { ModalOverlay::finishFrom(b, code); });
            rows->addWidget(b);
        }
    }
    rows->addStretch(1);
    scroll->setWidget(inner);
    auto sheet = BottomSheet::open(this, content);
    const QVariant chosen = co_await sheet;
    if (!self || !chosen.isValid()) co_return;
    // Set before it is stored, so a failed write still leaves the choice in force on this screen.
    _otherLang = chosen.toString();
    _retranslate();
    try {
        Preferences::instance().setString(kOtherLangKey, _otherLang);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-AI other language not stored: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace zelvora
