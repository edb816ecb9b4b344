/*
 * Runs the editing screen for one document that holds a Korean and an English text, shown one at a
 * time or side by side. The working copy is _doc: typing goes into DeltaDocument controllers,
 * marks the screen dirty and restarts an autosave timer, and _flush carries the text back into
 * _doc before _persist writes it to the repository. A change of view flushes, persists and then
 * builds new controllers from _doc, so the flush must come before the view fields change. Entering
 * or leaving the English view can also flip the screen and swap the interface language.
 */
#include "ui/agenda/agenda_editor_screen.h"

#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/shell/signal_wait.h"
#include "ui/agenda/ag_image_embed.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/agenda/agenda_edit_card.h"
#include "ui/agenda/minutes_kit/minutes_bar.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/ref_tray_chip.h"
#include "ui/common/rich_text/delta_toolbar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/shell/wqm_share.h"
#include "ui/selection/wqm_selection_menu.h"
#include "ui/writing/writing_find_bar.h"
#include "util/debug_log.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace zelvora {

// The card flip: a picture of the screen turned about its vertical centre line.
class AgendaFlipCover : public QWidget {
  public:
    explicit AgendaFlipCover(QWidget* parent) : QWidget(parent) {
        // Tells Qt not to clear the background first, so paintEvent has to fill the whole
        // rectangle itself; the turned picture covers only part of it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }
    // _flipTo puts a grab of the screen here before each half of the turn. value runs from 0 to 1,
    // and at 0.5 the picture stands edge on, which hides the swap.
    QPixmap picture;
    double value = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window).darker(108));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(AgendaEditorScreen::flipTransform(value, QSizeF(size())));
        p.drawPixmap(QPointF(0, 0), picture);
    }
};

namespace {

const QColor kAgendaGrey(0x6B, 0x77, 0x7B);
const QColor kAgendaRed(0xC6, 0x28, 0x28);

// Korean is shown as written; for every other interface language the English text goes through tE.
QString agendaKo(const char* ko, const char* en) {
    return l10n().uiLanguage() == QLatin1String("ko") ? QString::fromUtf8(ko) : l10n().tE(QString::fromUtf8(en));
}

// The object name matters beyond styling: actionButton finds the button by it, and _retranslate
// sets tooltips through that lookup.
QToolButton* agendaIconButton(const QString& name, const QString& glyph, const QColor& colour, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setText(glyph);
    b->setCursor(Qt::PointingHandCursor);
    QFont f = b->font();
    f.setPixelSize(21);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 2px 5px; }").arg(colour.name()));
    return b;
}

} // namespace

AgendaEditorScreen::AgendaEditorScreen(AgendaDoc doc, QWidget* parent) : QWidget(parent), _doc(std::move(doc)) {
    setObjectName(QStringLiteral("agendaEditorScreen"));
    setFocusPolicy(Qt::ClickFocus);
    RefCardInserter::setCurrent(this);
    _qMain = _makeController(_doc.deltaKo);
    if (const auto other = Preferences::instance().getString(kOtherLangKey); other && !other->isEmpty()) _otherLang = *other;
    // Single shot with a restart on each change: the save comes kAutosaveMs after the last edit,
    // not at regular intervals.
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kAutosaveMs);
    connect(&_saveTimer, &QTimer::timeout, this, [this] {
        debugLog(QStringLiteral("WQM-SAVE timer fire"));
        _save();
    });
    _stylingTimer.setSingleShot(true);
    _stylingTimer.setInterval(120);
    connect(&_stylingTimer, &QTimer::timeout, this, [this] { _styling = false; });
    // Built before the language subscription below, because _retranslate writes to the widgets
    // made here without checking all of them for null.
    _buildFrame();
    _localeSubscription = connect(&l10n(), &L10nService::changed, this, [this] { _retranslate(); });
}

AgendaEditorScreen::~AgendaEditorScreen() {
    // Set before anything else: a QPointer to this screen is not yet cleared while this destructor
    // runs, so the flag is what tells a resumed flip to stop touching widgets. It also keeps
    // _persist from raising a failure message.
    _closing = true;
    // A flip waiting on its animation ends here, while the screen is still whole.
    delete _flipRun;
    // Must come before the language is restored, or the change signal would call _retranslate on a
    // screen that is closing.
    disconnect(_localeSubscription);
    if (_savedUiLang) {
        const QString lang = *_savedUiLang;
        _savedUiLang.reset();
        l10n().setLocaleByCode(lang);
    }
    RefCardInserter::clearCurrent(this);
    _saveTimer.stop();
    // A document moved to the trash must not be saved here, since the upsert would write it again.
    if (!_deleted) {
        // An exception that escaped a destructor would end the program, so a failed last save is
        // only logged.
        try {
            _save();
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("WQM-SAVE leave FAIL: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (_selectionToolbar) _selectionToolbar->close();
}

QTextEdit* AgendaEditorScreen::mainEdit() const {
    return _cardMain ? _cardMain->edit() : nullptr;
}

QTextEdit* AgendaEditorScreen::transEdit() const {
    return _cardTrans ? _cardTrans->edit() : nullptr;
}

QTextEdit* AgendaEditorScreen::activeEdit() const {
    return _editOf(_qa());
}

// Everything except the current translation controller maps to the main card. The null test comes
// first because in single view _qTrans is null too, and a null controller would otherwise match
// it.
QTextEdit* AgendaEditorScreen::_editOf(const DeltaDocument* controller) const {
    if (controller && controller == _qTrans) return transEdit();
    return mainEdit();
}

QAbstractButton* AgendaEditorScreen::chip(const QString& value) const {
    for (QToolButton* c : _chips)
        if (c->property("view").toString() == value) return c;
    return nullptr;
}

QAbstractButton* AgendaEditorScreen::actionButton(const QString& name) const {
    return findChild<QAbstractButton*>(name);
}

// Maps flip progress to a turn about the vertical centre line. Up to 0.5 the angle grows from 0 to
// 90 degrees; beyond that it runs from -90 back to 0, so the second picture is never seen
// mirrored. At 0.25 the angle is 45 degrees and at 0.75 it is -45, both with a width factor of
// about 0.71.
QTransform AgendaEditorScreen::flipTransform(double v, const QSizeF& size) {
    if (v <= 0) return {};
    const double angle = (v <= 0.5 ? v : v - 1) * M_PI;
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    // The third number is the perspective term: it makes the divisor depend on x, so one side
    // grows while the other shrinks. The sine changes sign between the halves, and the near side
    // changes with it.
    const QTransform turn(std::cos(angle), 0, -std::sin(angle) * kFlipPerspective, 0, 1, 0, 0, 0, 1);
    // QTransform products apply from left to right: move the centre to the origin, turn, then move
    // it back. In another order the picture would swing about its corner.
    return QTransform::fromTranslate(-cx, -cy) * turn * QTransform::fromTranslate(cx, cy);
}

// ---- document and controllers -------------------------------------------------------------

DeltaDocument* AgendaEditorScreen::_makeController(const QString& delta) {
    auto* controller = new DeltaDocument(this);
    controller->setImageLoader(&AgImageEmbed::load);
    controller->placeholderText = &AgImageEmbed::placeholder;
    // The earlier value is put back after the load instead of false, so a caller that has already
    // set _loading keeps its guard.
    const bool loading = _loading;
    _loading = true;
    RichTextDelta::loadOrText(*controller, delta, agendaDeltaOps(delta));
    _loading = loading;
    // Connected after the text is loaded, so filling a new controller does not mark the document
    // dirty. Later changes made while _loading is set are ignored by the test inside.
    connect(controller, &QTextDocument::contentsChange, this, [this, controller](int position, int removed, int added) {
        if (_loading || (!removed && !added)) return;
        _markDirty();
        // A change of format only (as many characters out as in) types nothing new.
        if (added > 0 && added != removed) _normDecision(controller, position, added);
    });
    return controller;
}

QString AgendaEditorScreen::_jsonOf(const QTextDocument& controller) {
    return RichTextDelta::toText(controller);
}

QString AgendaEditorScreen::_plainOf(const QString& delta) {
    return agendaPlain(delta);
}

// Copies the editors' text into _doc without writing to the repository. Which text the main
// controller holds depends on the view: English in the "en" view, Korean otherwise, with English
// in _qTrans when both are shown. _dual and _viewLang must therefore still describe the
// controllers in place when this runs.
void AgendaEditorScreen::_flush() {
    if (_dual && _qTrans) {
        _doc = _doc.copyWith(std::nullopt, _jsonOf(*_qMain), _jsonOf(*_qTrans));
    } else if (_viewLang == QLatin1String("en")) {
        _doc = _doc.copyWith(std::nullopt, std::nullopt, _jsonOf(*_qMain));
    } else {
        _doc = _doc.copyWith(std::nullopt, _jsonOf(*_qMain));
    }
}

// Writes _doc as it stands, so newer typing has to be flushed first. A std::exception from the
// repository becomes a log line, a message if the screen is visible, and a false result; saveEnded
// is emitted on either outcome.
bool AgendaEditorScreen::_persist() {
    QElapsedTimer took;
    took.start();
    try {
        AgendaDocRepository::instance().upsert(_doc);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        debugLog(QStringLiteral("WQM-SAVE FAIL id=%1: %2").arg(_doc.id, error));
        if (isVisible() && !_closing) {
            TimedSnackBarOptions options;
            TimedSnackBar::showIn(this, l10n().t(QStringLiteral("nodeSaveFailed"), {{QStringLiteral("error"), error}}),
                                  options);
        }
        Q_EMIT saveEnded(false);
        return false;
    }
    debugLog(QStringLiteral("WQM-SAVE ok id=%1 kind=%2 ko=%3 en=%4 %5ms")
                 .arg(_doc.id, _doc.kind)
                 .arg(_doc.deltaKo.size())
                 .arg(_doc.deltaEn.size())
                 .arg(took.elapsed()));
    Q_EMIT saveEnded(true);
    return true;
}

// Returns true without writing when nothing has changed, so true means there was nothing to save
// or the write succeeded.
bool AgendaEditorScreen::_save() {
    if (!_dirty) return true;
    // Cleared before the flush and set again if the flush throws, so the edits still count as
    // unsaved and a later save tries again.
    _dirty = false;
    try {
        _flush();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SAVE flush FAIL: %1").arg(QString::fromUtf8(e.what())));
        _dirty = true;
        return false;
    }
    return _persist();
}

QCoro::Task<> AgendaEditorScreen::_saveNow() {
    // Forces a write even when nothing changed, so pressing the save button gives a real result to
    // report.
    _dirty = true;
    const bool ok = _save();
    if (ok && isVisible()) _snack(l10n().tr(QStringLiteral("wqmSavedMsg")), 700);
    co_return;
}

void AgendaEditorScreen::_markDirty() {
    _dirty = true;
    // start() on a running timer begins the wait again, which holds the autosave back while typing
    // goes on.
    _saveTimer.start();
}

// Replaces the controllers with new ones built from _doc for the current view. Text not flushed
// before this call is lost, and the undo history starts afresh because it belongs to the old
// QTextDocument.
void AgendaEditorScreen::_reloadFromDoc() {
    DeltaDocument* oldMain = _qMain;
    DeltaDocument* oldTrans = _qTrans;
    _qTrans = nullptr;
    if (_dual) {
        _qMain = _makeController(_doc.deltaKo);
        _qTrans = _makeController(_doc.deltaEn);
    } else {
        _qMain = _makeController(_viewLang == QLatin1String("en") ? _doc.deltaEn : _doc.deltaKo);
    }
    // In single view the translation card is given an empty document, so it does not go on
    // pointing at the old controller that is deleted below.
    auto* scratch = new QTextDocument(this);
    mainEdit()->setDocument(_qMain);
    transEdit()->setDocument(_qTrans ? static_cast<QTextDocument*>(_qTrans) : scratch);
    // Deleted only now, after both editors have been handed other documents; until then they still
    // use the old ones.
    delete oldMain;
    delete oldTrans;
    // The find bar is tied to one editor when it is built, so it is made again for the editor now
    // active.
    _bindFindBar();
    _styleCards();
    _styleChips();
}

// ---- views and the flip -----------------------------------------------------------------

void AgendaEditorScreen::_setView(const QString& value) {
    // Must run before _dual and _viewLang change: _flush picks the target language from them, and
    // with the new values it would store the Korean text as English or the reverse.
    _flush();
    _persist();
    if (value == QLatin1String("both")) {
        _dual = true;
        _viewLang = QStringLiteral("ko");
        _transActive = false;
    } else {
        _dual = false;
        _viewLang = value;
        _transActive = false;
    }
    _reloadFromDoc();
}

void AgendaEditorScreen::_setFlipValue(double v) {
    _flipValue = v;
    _cover->value = v;
    _cover->update();
}

// Switches the view, with a card flip and a change of interface language when the English view is
// entered (forward) or left (backward). Going from "en" to "both" with a saved language flips
// back, while "ko" to "both" meets neither condition and changes at once. A tap during a running
// flip also takes the direct way.
QCoro::Task<> AgendaEditorScreen::_flipTo(QString value) {
    const bool forward =
        value == QLatin1String("en") && !_savedUiLang && (_dual || _viewLang != QLatin1String("en"));
    const bool backward = value != QLatin1String("en") && _savedUiLang.has_value();
    if (_flipping || (!forward && !backward)) {
        _setView(value);
        co_return;
    }
    QPointer<AgendaEditorScreen> self(this);
    _flipping = true;
    // Runs one half of the turn and yields true only if the animation finished and the screen is
    // still usable. The lambda has to stay a named local: its coroutine reads self through the
    // lambda object after resuming, and this frame keeps that object alive.
    const auto half = [self](double from, double to, QEasingCurve curve) -> QCoro::Task<bool> {
        if (!self || self->_closing) co_return false;
        auto* run = new QVariantAnimation(self.data());
        self->_flipRun = run;
        run->setDuration(kFlipHalfMs);
        run->setStartValue(from);
        run->setEndValue(to);
        run->setEasingCurve(curve);
        QObject::connect(run, &QVariantAnimation::valueChanged, self.data(), [self](const QVariant& v) {
            if (self) self->_setFlipValue(v.toDouble());
        });
        SignalWait ended;
        ended.endOn(run, &QAbstractAnimation::finished);
        // The animation deletes itself when it stops, so the wait is attached before the start and
        // run is not used afterwards.
        run->start(QAbstractAnimation::DeleteWhenStopped);
        co_return co_await ended == SignalWait::End::signal && self && !self->_closing;
    };
    _cover->setGeometry(rect());
    // Only _content is grabbed. The cover is its sibling, not its child, so it never appears in
    // its own picture.
    _cover->picture = _content->grab();
    _setFlipValue(0);
    _cover->show();
    _cover->raise();
    const auto firstHalf = half(0, 0.5, QEasingCurve::InCubic);
    bool ok = co_await firstHalf;
    if (ok) {
        // Done while the picture stands edge on and the cover hides the real widgets, so neither
        // the reload nor the change of labels is seen.
        _setView(value);
        const QString current = l10n().uiLanguage();
        if (forward) {
            // Keeps the language to return to; its presence also marks that the interface is
            // swapped. From "ko" the interface goes to "en", and from any other language, "en"
            // included, it goes to "ko".
            _savedUiLang = current;
            l10n().setLocaleByCode(current == QLatin1String("ko") ? QStringLiteral("en") : QStringLiteral("ko"));
        } else {
            const QString back = *_savedUiLang;
            _savedUiLang.reset();
            l10n().setLocaleByCode(back);
        }
        // The labels must be up to date before the grab, since the second half shows this picture
        // and not the live widgets.
        _retranslate();
        _cover->picture = _content->grab();
        const auto secondHalf = half(0.5, 1, QEasingCurve::OutCubic);
        ok = co_await secondHalf;
    }
    // Checked in this order because _closing is a member and may be read only while the screen
    // exists.
    if (!self || _closing) co_return;
    _setFlipValue(0);
    _cover->hide();
    _flipping = false;
    Q_EMIT flipEnded();
}

// The row of action buttons stays visible in full view, because it holds the button that leads
// back.
void AgendaEditorScreen::_toggleFull() {
    _hideKeyboard();
    _full = !_full;
    _topBar->setVisible(!_full);
    _topDivider->setVisible(!_full);
    _toolbarBox->setVisible(!_full);
    if (_minutesKey) _minutesKey->setVisible(!_full);
    _retranslate();
}

// Clears focus and hides the input method twice: at once, and again when control returns to the
// event loop. With this as the timer's context, the second call is dropped if the screen is gone
// by then.
void AgendaEditorScreen::_hideKeyboard() {
    const auto hide = [] {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        if (QInputMethod* im = QGuiApplication::inputMethod()) im->hide();
    };
    hide();
    QTimer::singleShot(0, this, hide);
}

void AgendaEditorScreen::_snack(const QString& text, int ms) {
    TimedSnackBarOptions options;
    options.duration = std::chrono::milliseconds(ms);
    TimedSnackBar::showIn(this, text, options);
}

// ---- rename, trash, share, leave ----------------------------------------------------------

QCoro::Task<> AgendaEditorScreen::_renameDialog() {
    QPointer<AgendaEditorScreen> self(this);
    const auto asked = AgendaAskDialog::ask(this, QStringLiteral("agendaRenameDialog"), l10n().tr(QStringLiteral("wqmRename")), {},
                                 _doc.title, l10n().tr(QStringLiteral("wqmCancel")), l10n().tr(QStringLiteral("wqmSave")), kTeal);
    const QVariant answer = co_await asked;
    // The screen may be destroyed while the dialog is open, so self is tested before any member is
    // used. An invalid answer leaves the title as it was.
    if (!self || !answer.isValid()) co_return;
    _renameTo(answer.toString());
}

// A blank answer is ignored. The prefix for the document's kind is added only if missing, so a
// title that already begins with it does not get it twice.
void AgendaEditorScreen::_renameTo(const QString& answer) {
    QString title = answer.trimmed();
    if (title.isEmpty()) return;
    const QString prefix = _kindPrefix(_doc.kind);
    if (!title.startsWith(prefix)) title = prefix + title;
    _doc = _doc.copyWith(title);
    // Writes the new title with the text of the last flush. The dirty flag is left alone, so
    // typing done since then is still saved by the timer.
    _persist();
    _retranslate();
}

QCoro::Task<> AgendaEditorScreen::_deleteDoc() {
    QPointer<AgendaEditorScreen> self(this);
    const QString shown = agendaDisplayTitle(_doc.title);
    const bool ko = l10n().uiLanguage() == QLatin1String("ko");
    const QString text = ko ? QStringLiteral("「") + shown + QStringLiteral("」을(를) 휴지통으로 옮깁니다.")
                            : l10n().tF(QStringLiteral("Move \"{0}\" to the trash."), {shown});
    const auto asked = AgendaAskDialog::ask(this, QStringLiteral("agendaDeleteDialog"), agendaKo("이 글 지우기", "Delete this document"), text,
                                 std::nullopt, l10n().tr(QStringLiteral("commonCancel")), agendaKo("지우기", "Delete"), kAgendaRed);
    const QVariant answer = co_await asked;
    if (!self || !answer.isValid()) co_return;
    // The timer is stopped and _deleted set before the removal, because _leave and the destructor
    // would otherwise save the document again after it went to the trash.
    _saveTimer.stop();
    _dirty = false;
    _deleted = true;
    try {
        AgendaDocRepository::instance().remove(_doc.id);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WQM-SAVE trash FAIL id=%1: %2").arg(_doc.id, QString::fromUtf8(e.what())));
    }
    co_await _leave();
}

// Shares both languages whatever the view, taken from _doc after a flush so that the latest typing
// is included.
QCoro::Task<> AgendaEditorScreen::_share() {
    _save();
    _flush();
    const QString ko = _plainOf(_doc.deltaKo).trimmed();
    const QString en = _plainOf(_doc.deltaEn).trimmed();
    if (ko.isEmpty() && en.isEmpty()) {
        _snack(l10n().tr(QStringLiteral("wqmEmptyKoBody")));
        co_return;
    }
    // Empty languages are left out. With both present the result is title, blank line, Korean, a
    // rule of ten line characters between blank lines, then English; with one there is no rule.
    QStringList parts;
    if (!ko.isEmpty()) parts << ko;
    if (!en.isEmpty()) parts << en;
    const QString text = _doc.title + QStringLiteral("\n\n") +
                         parts.join(QStringLiteral("\n\n") + QString(10, QChar(0x2500)) + QStringLiteral("\n\n"));
    const auto sharing = wqmShareText(this, text, _doc.title);
    co_await sharing;
}

// Saves, then closes by whichever route applies: a modal overlay first, otherwise the desk
// navigator.
QCoro::Task<> AgendaEditorScreen::_leave() {
    if (!_deleted) {
        try {
            _save();
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("WQM-SAVE back-save FAIL: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (ModalOverlay::finishFrom(this, {})) co_return;
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    // Pops only when this page is on top and is not the home page, so a repeated call cannot
    // remove some other page.
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop();
    co_return;
}

// Copies the active card alone, as plain text. If it is blank the clipboard keeps its content and
// no message appears.
void AgendaEditorScreen::_copy() {
    const QString text = _qa()->toPlainText().trimmed();
    if (text.isEmpty()) return;
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(text);
    _snack(l10n().tr(QStringLiteral("readerCalloutCopied")), 1200);
}

// ---- the frame -----------------------------------------------------------------------------

void AgendaEditorScreen::_buildFrame() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("agendaContent"));
    _content->setAutoFillBackground(true);
    outer->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _topBar = new QWidget(_content);
    _topBar->setObjectName(QStringLiteral("agendaTopBar"));
    auto* top = new QHBoxLayout(_topBar);
    top->setContentsMargins(6, 4, 8, 4);
    _backButton = new QToolButton(_topBar);
    _backButton->setObjectName(QStringLiteral("agendaBack"));
    _backButton->setAutoRaise(true);
    _backButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), QColor(0x33, 0x33, 0x33), 20));
    // QCoro tasks start running when called, so dropping the returned task does not stop the work.
    connect(_backButton, &QToolButton::clicked, this, [this] { (void)_leave(); });
    _titleButton = new QToolButton(_topBar);
    _titleButton->setObjectName(QStringLiteral("agendaTitle"));
    _titleButton->setAutoRaise(true);
    _titleButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An ignored width hint keeps a long title from widening the bar; the button takes the space
    // that is left through its stretch factor.
    _titleButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(_titleButton, &QToolButton::clicked, this, [this] { (void)_renameDialog(); });
    _trayChip = new RefTrayChip(_topBar);
    _trayChip->onTap = [this] {
        if (ShellOpener::offers(ShellReach::agenda)) ShellOpener::agendaGemPanel();
        else (void)_openRefDrawer();
    };
    _homeButton = new QToolButton(_topBar);
    _homeButton->setObjectName(QStringLiteral("agendaHome"));
    _homeButton->setText(QStringLiteral("Zelvora"));
    _homeButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 12px; padding: 2px 10px; color: %1; }")
                                   .arg(kTeal.name()));
    connect(_homeButton, &QToolButton::clicked, this, [] { ShellOpener::agendaHome(); });
    top->addWidget(_backButton);
    top->addWidget(_titleButton, 1);
    top->addWidget(_trayChip);
    top->addWidget(_homeButton);
    // This order is relied on by _retranslate, which pairs chips and label keys by index.
    for (const char* value : {"ko", "en", "both"}) {
        auto* c = new QToolButton(_topBar);
        c->setObjectName(QStringLiteral("agendaChip_") + QLatin1String(value));
        c->setProperty("view", QString::fromLatin1(value));
        c->setCursor(Qt::PointingHandCursor);
        connect(c, &QToolButton::clicked, this, [this, v = QString::fromLatin1(value)] { (void)_flipTo(v); });
        _chips << c;
        top->addWidget(c);
    }
    column->addWidget(_topBar);
    _topDivider = DeltaToolbar::divider(_content, false);
    column->addWidget(_topDivider);

    _actions = new QWidget(_content);
    _actions->setObjectName(QStringLiteral("agendaActions"));
    auto* row = new QHBoxLayout(_actions);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(0);
    // An entry with a null name stands for a divider between groups of buttons.
    struct Action {
        const char* name;
        const char* glyph;
        std::function<void()> run;
        QColor colour;
    };
    const QList<Action> actions{
        {"agendaFull", "\u26F6", [this] { _toggleFull(); }, kTeal},
        {"agendaUndo", "\u21B6", [this] {
             // The editor's own history first; past its start, the last AI action.
             if (_qa()->isUndoAvailable()) _qa()->undo();
             else if (_aiUndo) (void)_undoAi();
         }, kTeal},
        {"agendaRedo", "\u21B7", [this] { _qa()->redo(); }, kTeal},
        {"agendaSnippets", "\u2630", [this] { (void)_openSnippetSheet(); }, kTeal},
        {"agendaGallery", "\U0001F5BC", [this] { (void)_insertGalleryImage(); }, kTeal},
        {"agendaCopy", "\u29C9", [this] { _copy(); }, kTeal},
        {"agendaRetranslate", "\u21BB", [this] { (void)_runAi(_lastTranslateAction); }, kTeal},
        {"agendaShare", "\u21EA", [this] { (void)_share(); }, kTeal},
        {"agendaDelete", "\U0001F5D1", [this] { (void)_deleteDoc(); }, kAgendaRed},
        {nullptr, nullptr, {}, {}},
        {"agendaAi", "EI", [this] { _openAiMenu(); }, kTeal},
        {"agendaSave", "\U0001F4BE", [this] { (void)_saveNow(); }, kTeal},
        {"agendaMore", "\u22EE", [this] {
             auto* more = new QMenu(this);
             more->setObjectName(QStringLiteral("agendaMoreMenu"));
             more->setAttribute(Qt::WA_DeleteOnClose);
             QAction* undo = more->addAction(QStringLiteral("\u27F2  ") + l10n().tr(QStringLiteral("wqmUndoAi")));
             undo->setObjectName(QStringLiteral("agendaUndoAi"));
             connect(undo, &QAction::triggered, this, [this] { (void)_undoAi(); });
             more->popup(_moreButton->mapToGlobal(QPoint(0, _moreButton->height())));
         }, kTeal},
    };
    for (const Action& a : actions) {
        if (!a.name) {
            row->addWidget(DeltaToolbar::divider(_actions, true));
            continue;
        }
        QToolButton* b = agendaIconButton(QString::fromLatin1(a.name), QString::fromUtf8(a.glyph), a.colour, _actions);
        // The function is copied into the connection because the actions list is local and ends
        // with _buildFrame.
        connect(b, &QToolButton::clicked, this, [run = a.run] { run(); });
        _actionButtons << b;
        row->addWidget(b);
    }
    // Looked up by object name, so these lines must follow the loop that creates the buttons.
    _aiButton = qobject_cast<QToolButton*>(actionButton(QStringLiteral("agendaAi")));
    _moreButton = qobject_cast<QToolButton*>(actionButton(QStringLiteral("agendaMore")));
    // The one button with a label as well: at the size of text, not of an icon.
    QFont labelFont = _actionButtons.first()->font();
    // Applies to the first entry of the list, which has to remain the full view button whose text
    // _retranslate extends with a label.
    labelFont.setPixelSize(14);
    _actionButtons.first()->setFont(labelFont);
    row->addStretch(1);
    column->addWidget(_actions);

    _toolbarBox = new QWidget(_content);
    _toolbarBox->setObjectName(QStringLiteral("agendaToolbar"));
    column->addWidget(_toolbarBox);
    _deskToolbar();
    if (_doc.kind == QLatin1String("minutes")) {
        MinutesBarInputs in;
        in.docId = _doc.id;
        // Passed as a function while the id is a plain copy: the title can be renamed while the
        // bar exists, so it is read each time it is needed.
        in.titleOf = [this] { return agendaDisplayTitle(_doc.title); };
        in.insertText = [this](const QString& text) { _insertText(text); };
        in.insertStyled = [this](const QString& prefix, const QString& label, const QString& color, const QStringList& tags) {
            _insertStyled(prefix, label, color, tags);
        };
        in.isEnglish = [this] { return _dual ? _transActive : _viewLang == QLatin1String("en"); };
        in.texts = [this] {
            // Without the flush the minutes bar would get the text as it was at the last save or
            // change of view.
            _flush();
            return std::make_pair(agendaPlain(_doc.deltaKo), agendaPlain(_doc.deltaEn));
        };
        in.translateToEn = [this] { return _runAi(QStringLiteral("toEn")); };
        _minutesKey = new MinutesBar(std::move(in), _content);
        column->addWidget(_minutesKey);
    }
    // A fixed place in the column for the find bar, which _bindFindBar deletes and adds again.
    _findSlot = new QVBoxLayout();
    _findSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_findSlot);
    _buildPanes();
    column->addWidget(_panes, 1);
    _recSlot = new QVBoxLayout();
    _recSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_recSlot);

    _cover = new AgendaFlipCover(this);
    // Runs last because it fills in texts for the widgets created above.
    _retranslate();
}

// Exactly one chip counts as current: "both" in the dual view, otherwise the one whose value
// equals _viewLang.
void AgendaEditorScreen::_styleChips() {
    for (QToolButton* c : _chips) {
        const QString v = c->property("view").toString();
        const bool current = _dual ? v == QLatin1String("both") : v == _viewLang;
        c->setChecked(current);
        c->setProperty("current", current);
        c->setStyleSheet(current ? QStringLiteral("QToolButton { background: %1; color: white; border-radius: 12px; padding: 3px 10px; }")
                                       .arg(kTeal.name())
                                 : QStringLiteral("QToolButton { background: transparent; color: %1; border-radius: 12px; padding: 3px 10px; }")
                                       .arg(kAgendaGrey.name()));
    }
}

// Sets every text that depends on the language or on state, so it is also called after a rename
// and after a change of full view, not just when the language changes.
void AgendaEditorScreen::_retranslate() {
    const L10nService& l = l10n();
    _backButton->setToolTip(l.tr(QStringLiteral("commonClose")));
    _titleButton->setText(agendaDisplayTitle(_doc.title) + QStringLiteral(" \u270E"));
    _homeButton->setVisible(ShellOpener::offers(ShellReach::agenda));
    const QStringList chipKeys{QStringLiteral("wqmViewSource"), QStringLiteral("wqmViewTrans"), QStringLiteral("wqmViewDual")};
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setText(l.tr(chipKeys[i]));
    _styleChips();
    const struct {
        const char* name;
        QString tip;
    } tips[] = {
        {"agendaFull", l.tr(_full ? QStringLiteral("wqmFullscreenExit") : QStringLiteral("wqmFullscreen"))},
        {"agendaUndo", l.tr(QStringLiteral("commonUndo"))},
        {"agendaRedo", l.tr(QStringLiteral("wqmRedo"))},
        {"agendaSnippets", l.tr(QStringLiteral("wqmSnippets"))},
        {"agendaGallery", l.tr(QStringLiteral("wqmGallery"))},
        {"agendaCopy", l.tr(QStringLiteral("commonCopy"))},
        {"agendaRetranslate", l.tr(QStringLiteral("wqmRetranslate"))},
        {"agendaAi", QStringLiteral("EI")},
        {"agendaMore", l.tr(QStringLiteral("wqmUndoAi"))},
        {"agendaShare", l.tr(QStringLiteral("wqmShare"))},
        {"agendaDelete", agendaKo("지우기", "Delete")},
        {"agendaSave", l.tr(QStringLiteral("wqmSave"))},
    };
    for (const auto& t : tips)
        if (QAbstractButton* b = actionButton(QString::fromLatin1(t.name))) b->setToolTip(t.tip);
    // The menu behind this button offers nothing but undoing the last AI action, so it is shown
    // only while there is one.
    if (_moreButton) _moreButton->setVisible(_aiUndo.has_value());
    // Builds the button's text from its tooltip, so it has to come after the loop that sets the
    // tooltips.
    if (QAbstractButton* full = actionButton(QStringLiteral("agendaFull")))
        full->setText((_full ? QStringLiteral("\u2715 ") : QStringLiteral("\u26F6 ")) + full->toolTip());
    if (QAbstractButton* quote = _toolbarBox->findChild<QAbstractButton*>(QStringLiteral("deltaQuote")))
        quote->setToolTip(agendaKo("인용 \u201C \u201D", "Quote \u201C \u201D"));
    _styleCards();
}

// Esc with no modifier leaves the screen. When an editor has the focus, eventFilter handles the
// key first.
void AgendaEditorScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        (void)_leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

void AgendaEditorScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (_cover) _cover->setGeometry(rect());
    // The review panel's height is a share of the screen's.
    if (_recShown) _recShown->setFixedHeight(int(recPanelHeight()));
}

void AgendaEditorScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The text takes the keyboard, so typing starts at once and Esc reaches the screen.
    const QWidget* focused = QApplication::focusWidget();
    // Focus already inside the screen is left where it is, so showing the screen again does not
    // move the cursor to the main card.
    if (!focused || !isAncestorOf(focused)) mainEdit()->setFocus(Qt::OtherFocusReason);
}

// Recognises a leftward drag from the right edge and opens the reference drawer. It expects a
// mouse event, which eventFilter checks before calling. Presses and releases return false, so the
// editors still receive them.
bool AgendaEditorScreen::_edgeDrag(QEvent* e) {
    // The desk's gem panel takes the place of the drawer, and minutes keep the edge for the text.
    if (ShellOpener::offers(ShellReach::agenda) || _doc.kind == QLatin1String("minutes")) return false;
    const auto* m = static_cast<QMouseEvent*>(e);
    // Events arrive from different child widgets, so positions go through global coordinates to be
    // comparable with each other and with the screen's width.
    const QPoint at = mapFromGlobal(m->globalPosition().toPoint());
    if (e->type() == QEvent::MouseButtonPress) {
        _edgePress.reset();
        if (m->button() == Qt::LeftButton && at.x() >= width() - kDrawerEdge) _edgePress = at;
        return false;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        _edgePress.reset();
        return false;
    }
    if (e->type() != QEvent::MouseMove || !_edgePress) return false;
    const int dx = _edgePress->x() - at.x();
    const int dy = std::abs(_edgePress->y() - at.y());
    // The drag must go at least 40 pixels to the left and be mostly horizontal. Moving 50 left
    // allows up to 25 up or down; 26 is refused, though the drag stays armed.
    if (dx < 40 || dy > dx / 2) return false;
    // Forgetting the press makes one drag open the drawer once, even though more move events
    // follow.
    _edgePress.reset();
    (void)_openRefDrawer();
    return true;
}

bool AgendaEditorScreen::eventFilter(QObject* watched, QEvent* e) {
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) &&
        _edgeDrag(e))
        return true;
    // In the dual view, focus decides which card is active. Work is done only when the card
    // changes, and focus moving elsewhere, such as to the find bar, leaves the last card active.
    if (e->type() == QEvent::FocusIn && _dual) {
        if (watched == transEdit() && !_transActive) {
            _transActive = true;
            _bindFindBar();
            _styleCards();
        } else if (watched == mainEdit() && _transActive) {
            _transActive = false;
            _bindFindBar();
            _styleCards();
        }
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier && (watched == mainEdit() || watched == transEdit())) {
        (void)_leave();
        // Swallows the key, so it cannot travel on to keyPressEvent and start leaving a second
        // time.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// Rebuilds the find bar for the active editor. Closing the bar only hides it, so the object stays
// until the next rebuild.
void AgendaEditorScreen::_bindFindBar() {
    // Read before the delete, so a bar that was open is open again after the change of editor.
    const bool shown = _findBar && _findBar->isVisible();
    delete _findBar;
    _findBar = new WritingFindBar(activeEdit(), [this](const QString& m) { _snack(m); }, [this] {
        if (_findBar) _findBar->hide();
    }, _content);
    _findBar->setObjectName(QStringLiteral("agendaFindBar"));
    _findBar->setVisible(shown);
    _findSlot->addWidget(_findBar);
}

} // namespace zelvora
