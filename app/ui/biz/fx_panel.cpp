/*
 * Keeps a short list of currencies with a manual rate each against USD, shows live rates beside
 * them, and converts one typed amount into the whole list. Edits of the list, a rate or an amount
 * change shared state (the code list, the source code, its amount and the basis flag), and
 * _recompute then rewrites the amount fields from it. Changes to the rows or the layout also run
 * _build first, which makes the widgets again around long-lived line edits. Manual rates stay in
 * the fields until _save hands them to BizRepository, while fetched live rates are stored as soon
 * as they arrive.
 */
#include "ui/biz/fx_panel.h"

#include "repositories/biz_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/biz_ui.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/styled_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

const QColor kFxInk(0x1F, 0x29, 0x37);
const QColor kFxGrey(0x6B, 0x72, 0x80);
const QColor kFxAccent(0x15, 0x80, 0x3D);
const QColor kFxAlert(0xB9, 0x1C, 0x1C);

QString fxTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Each pair replaces its name in braces, so {code} paired with EUR puts EUR into the translated
// text. Pairs are applied in list order.
QString fxT(const char* key, const QList<std::pair<QString, QString>>& values) {
    QVariantMap map;
    for (const auto& [k, v] : values) map.insert(k, v);
    QString text = L10nService::instance().tr(QString::fromLatin1(key));
    for (const auto& [k, v] : values) text.replace(QLatin1Char('{') + k + QLatin1Char('}'), v);
    return text;
}

// A double from a rate service as decimal text: 15 significant digits give back the number the
// service wrote, not its binary neighbour.
std::optional<FxDecimal> fxDecimalOf(double v) {
    // The logarithm below needs a finite number above zero; anything else counts as having no
    // rate.
    if (!std::isfinite(v) || v <= 0) return std::nullopt;
    // The decimals shrink as the whole part grows, to keep 15 significant digits: 7.25 gets 14
    // decimals, 15000 gets 10 and 0.0065 gets 17. The clamp stops a huge value from asking for a
    // negative count and a tiny one from asking for more than 28.
    const int decimals = std::clamp(14 - int(std::floor(std::log10(v))), 0, 28);
    return fxParseDecimal(QString::number(v, 'f', decimals));
}

// The object name is the key joined to the code, and eventFilter recognises amount fields by that
// prefix. The validator limits the characters but not their order, so text such as 1.2.3 can still
// be typed and readers have to parse it.
QLineEdit* fxNumberField(const char* key, const QString& code, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(key) + code);
    edit->setAlignment(Qt::AlignRight);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edit));
    return edit;
}

// Adding the layout to the box makes the box the field's parent. That is why _build has to take
// the long-lived fields back before it drops the old rows.
QWidget* fxLabelled(const QString& label, QWidget* field, const QString& suffix = {}) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(styledLabel(label, 11, false, kFxGrey, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(field, 1);
    if (!suffix.isEmpty()) row->addWidget(styledLabel(suffix, 11, false, kFxGrey, box));
    column->addLayout(row);
    return box;
}

} // namespace

// Four decimals below 100 and two from there on, with trailing zeros cut: 7.25 goes from 7.2500 to
// 7.25, and 1500 from 1500.00 to 1500. The cutting stops at the point, so zeros of the whole part
// stay.
QString FxPanel::_plain(double rate) {
    QString text = QString::number(rate, 'f', rate >= 100 ? 2 : 4);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

FxPanel::FxPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fx-panel"));
    const BizRepository& store = BizRepository::instance();
    _home = store.currency().toUpper();
    _list = store.fxCodes();
    // USD is the reference the rates are quoted against, so it is put first when the stored list
    // lacks it. The home currency joins at the end only while there is room.
    if (!_list.contains(QStringLiteral("USD"))) _list.prepend(QStringLiteral("USD"));
    if (!_list.contains(_home) && _list.size() < kMaxCodes) _list.append(_home);
    const QMap<QString, double> live = store.fxLive();
    // An empty stored map leaves _live unset, which the rest of the panel reads as no live rates
    // yet.
    if (!live.isEmpty()) _live = FxLive{live, store.fxLiveAt(), store.fxLiveSource()};
    // Without a stored manual rate the field stays blank here; live rates are offered only for
    // codes added or picked later.
    for (const QString& code : _list) _ensureFields(code, false);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    _unsavedNote = styledLabel(fxTr("fx_unsaved"), 12, true, kFxAlert, this);
    _unsavedNote->setObjectName(QStringLiteral("fx-unsaved"));
    _unsavedNote->hide();
    // _build uses both the column layout and the unsaved note, so they have to exist by now.
    // _recompute comes last because it fills the fields that _build has placed.
    _build();
    _recompute();
}

void FxPanel::showEvent(QShowEvent*) {
    // The silent fetch runs when the panel first shows, not for a settings tab built unseen.
    if (_shownOnce) return;
    // Set before the fetch is queued, so hiding and showing the panel again does not start another
    // silent one.
    _shownOnce = true;
    QPointer<FxPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) QCoro::connect(self->_fetch(true), self.data(), [] {});
    });
}

// A code without fields gives a default entry and so a null pointer, which callers such as _rate
// and _copyLive test for.
QLineEdit* FxPanel::rateField(const QString& code) const {
    return _fields.value(code).rate.data();
}

QLineEdit* FxPanel::amountField(const QString& code) const {
    return _fields.value(code).amount.data();
}

// Makes the two line edits of a code once. They stay in _fields when the code leaves the list, so
// adding it again brings back the rate that was typed.
void FxPanel::_ensureFields(const QString& code, bool fromLive) {
    if (_fields.contains(code)) return;
    Fields f;
    f.rate = fxNumberField("fx-rate-", code, this);
    f.amount = fxNumberField("fx-amount-", code, this);
    f.rate->hide();
    f.amount->hide();
    const QMap<QString, double> manual = BizRepository::instance().fxManual();
    // A stored manual rate wins over the live one.
    if (manual.contains(code)) f.rate->setText(_plain(manual.value(code)));
    else if (fromLive && _live && _live->rates.contains(code)) f.rate->setText(_plain(_live->rates.value(code)));
    // _rate and _save take USD as 1 whatever the field holds, so it is not open for editing.
    f.rate->setEnabled(code != QLatin1String("USD"));
    // textEdited fires for the user's typing but not for setText, so the fields _recompute writes
    // do not call back into it.
    connect(f.rate, &QLineEdit::textEdited, this, [this] {
        _markUnsaved();
        _recompute();
    });
    connect(f.amount, &QLineEdit::textEdited, this, [this, code](const QString& text) { _typed(code, text); });
    QLineEdit* amount = f.amount;
    amount->installEventFilter(this);
    // _recompute passes over the source field while it has focus. Clearing the focus first lets
    // the finished amount be rewritten in its formatted form.
    connect(f.amount, &QLineEdit::editingFinished, this, [this, amount] {
        amount->clearFocus();
        _recompute();
    });
    _fields.insert(code, f);
}

void FxPanel::_markUnsaved() {
    _unsaved = true;
    _unsavedNote->show();
}

// Gives the units of a currency per USD 1, or nothing when the chosen basis has no usable rate.
// USD is exactly one in both bases.
std::optional<FxDecimal> FxPanel::_rate(const QString& code, bool live) const {
    if (code == QLatin1String("USD")) return FxDecimal{1, 0};
    if (!live) {
        // The manual basis reads the field itself, so a rate counts as soon as it is typed, before
        // it is saved.
        const QLineEdit* field = rateField(code);
        return field ? fxParseDecimal(field->text()) : std::nullopt;
    }
    if (!_live || !_live->rates.contains(code)) return std::nullopt;
    return fxDecimalOf(_live->rates.value(code));
}

// Works out each amount from the stored source amount, not from the rounded text of another field,
// so repeated runs do not pile up rounding. With 7.2 and 0.9 units per USD, a source amount of 72
// stands for USD 10 and so for 9 of the second currency.
void FxPanel::_recompute() {
    const std::optional<FxDecimal> from = _rate(_source, _liveBasis);
    const QLocale locale;
    for (const QString& code : _list) {
        QLineEdit* field = amountField(code);
        if (!field) continue;
        // Rewriting the field under the cursor would disturb the typing.
        if (code == _source && field->hasFocus()) continue;
        const std::optional<FxDecimal> to = _rate(code, _liveBasis);
        QString text;
        // The text stays empty when either rate is missing or the source rate is zero, which also
        // clears an amount left from before.
        if (from && from->mantissa > 0 && to)
            if (const auto v = fxConvert(_sourceAmount, *from, *to, fxDigits(code))) text = fxDecimalText(*v, locale);
        // Unchanged text is left alone, since setText would drop the selection and move the
        // cursor.
        if (field->text() != text) field->setText(text);
    }
    // A loop of its own, because the one above skips the focused source field, and that field
    // needs the highlight too.
    for (const QString& code : _list)
        if (QLineEdit* field = amountField(code))
            field->setStyleSheet(code == _source ? QStringLiteral("QLineEdit { background: #ECFDF5; }") : QString());
}

// The field typed in becomes the source the others follow. Text that does not parse counts as
// zero.
void FxPanel::_typed(const QString& code, const QString& text) {
    _source = code;
    _sourceAmount = fxParseDecimal(text).value_or(FxDecimal{0, 0});
    _recompute();
}

// The rebuild makes the switch again with the right half checked. Amounts are then recomputed with
// the rates of the new basis; nothing is marked unsaved, as the basis is not part of what _save
// stores.
void FxPanel::setLiveBasis(bool live) {
    _liveBasis = live;
    _build();
    _recompute();
}

// Appends the first known code not yet listed, with its live rate filled in when there is one. At
// the limit, or with every known code in use, nothing changes.
void FxPanel::_add() {
    if (_list.size() >= kMaxCodes) return;
    for (const QString& code : fxKnownCodes()) {
        if (_list.contains(code)) continue;
        _list.append(code);
        _ensureFields(code, true);
        _markUnsaved();
        _build();
        _recompute();
        return;
    }
}

// USD and the home currency cannot be removed. If the removed code was the source, USD takes over
// with the same number: an amount of 100 in the removed currency goes on as USD 100.
void FxPanel::_remove(const QString& code) {
    if (code == QLatin1String("USD") || code == _home || !_list.contains(code)) return;
    _list.removeAll(code);
    if (_source == code) _source = QStringLiteral("USD");
    _markUnsaved();
    _build();
    _recompute();
}

// Puts another code in the place of old. Both codes are taken by value because the coroutine may
// wait on a dialog, and references could dangle by the time it resumes.
QCoro::Task<> FxPanel::_pickCode(QString old, QString code) {
    QPointer<FxPanel> self(this);
    if (code == QLatin1String("__custom")) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("fx-custom-dialog"));
        box->setFixedWidth(320);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(20, 18, 20, 14);
        column->addWidget(styledLabel(fxTr("fx_customCode"), 16, true, kFxInk, box));
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("fx-custom-field"));
        edit->setPlaceholderText(fxTr("fx_customHint"));
        edit->setMaxLength(3);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,3}")), edit));
        // setText does not fire textEdited, so turning the text to capitals does not call this
        // handler again.
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
            if (t != t.toUpper()) edit->setText(t.toUpper());
        });
        column->addWidget(edit);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(fxTr("commonCancel"), box);
        cancel->setObjectName(QStringLiteral("fx-custom-cancel"));
        auto* ok = new QPushButton(fxTr("commonOk"), box);
        ok->setObjectName(QStringLiteral("fx-custom-ok"));
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        // An invalid QVariant stands for cancel, which sets it apart from an OK with an empty
        // field.
        connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
        connect(ok, &QPushButton::clicked, box, [box, edit] { ModalOverlay::finishFrom(box, edit->text()); });
        connect(edit, &QLineEdit::returnPressed, box, [box, edit] { ModalOverlay::finishFrom(box, edit->text()); });
        // Deferred to the event loop, since the dialog is opened only further down and cannot take
        // the focus yet.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        QCoro::Task<QVariant> asking = ModalOverlay::open(this, box);
        const QVariant answer = co_await std::move(asking);
        // The panel may have been destroyed while the dialog was open, so this comes before any
        // use of its members.
        if (!self || !answer.isValid()) co_return;
        const QString typed = answer.toString().trimmed().toUpper();
        // The validator lets one or two letters through as an unfinished entry, so the full length
        // is checked here.
        static const QRegularExpression three(QStringLiteral("^[A-Z]{3}$"));
        if (!three.match(typed).hasMatch()) co_return;
        code = typed;
    }
    // The list may have changed during the wait, so old is looked up now. A code that is already
    // listed is refused, which keeps the list free of duplicates.
    const int at = int(_list.indexOf(old));
    if (at < 0 || _list.contains(code)) co_return;
    // Replacing in place keeps the row's position.
    _list[at] = code;
    _ensureFields(code, true);
    if (_source == old) _source = QStringLiteral("USD");
    _markUnsaved();
    _build();
    _recompute();
}

// Gathers the rates of the whole list before storing any. The first code without a rate above zero
// stops the save with a message that names it, and the stored rates stay as they were.
void FxPanel::_save() {
    QMap<QString, double> rates;
    for (const QString& code : _list) {
        if (code == QLatin1String("USD")) {
            rates.insert(code, 1);
            continue;
        }
        const std::optional<FxDecimal> r = _rate(code, false);
        if (!r || r->mantissa <= 0) {
            TimedSnackBar::showIn(this, fxT("fx_needRate", {{QStringLiteral("code"), code}}));
            return;
        }
        rates.insert(code, rateField(code)->text().remove(QLatin1Char(',')).trimmed().toDouble());
    }
    // When storing throws, the message is shown and the unsaved mark stays, so the edits still
    // count as pending.
    try {
        BizRepository::instance().saveFx(_list, rates);
    } catch (const std::exception& e) {
        TimedSnackBar::showIn(this, QString::fromUtf8(e.what()));
        return;
    }
    _unsaved = false;
    _unsavedNote->hide();
    TimedSnackBar::showIn(this, fxTr("fx_saved"));
}

// Gets live rates, one request at a time. A silent run leaves a failure to the status line;
// otherwise a snack bar reports it as well.
QCoro::Task<> FxPanel::_fetch(bool silent) {
    if (_fetching) co_return;
    QPointer<FxPanel> self(this);
    _fetching = true;
    _error.clear();
    // Nothing is rebuilt until the request ends, so the button on show is disabled directly.
    if (_fetchButton) _fetchButton->setEnabled(false);
    try {
        QCoro::Task<FxLive> fetching = fetchLiveFx();
        const FxLive got = co_await std::move(fetching);
        // Stored before the panel is checked, so rates that arrive after it has closed are still
        // kept. A failure to store lands in the same handler as a failed request, and _live then
        // keeps its earlier rates.
        BizRepository::instance().saveFxLive(got.rates, got.at, got.src);
        if (self) {
            _live = got;
            _recompute();
        }
    } catch (const std::exception& e) {
        if (self) {
            _error = QString::fromUtf8(e.what());
            if (!silent) TimedSnackBar::showIn(this, fxTr("fx_fetchFailed") + QLatin1Char(' ') + _error);
        }
    }
    if (!self) co_return;
    // Cleared before _build, which reads it for the label and the enabled state of the new fetch
    // button.
    _fetching = false;
    _build();
    _recompute();
}

// Overwrites manual rates with live ones once the user confirms. The result sits in the fields as
// an unsaved edit until _save runs.
QCoro::Task<> FxPanel::_copyLive() {
    if (!_live) co_return;
    QPointer<FxPanel> self(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("fx-copy-dialog"));
    box->setFixedWidth(380);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    column->addWidget(styledLabel(fxTr("fx_copyLive"), 16, true, kFxInk, box));
    QLabel* text = styledLabel(fxTr("fx_copyLiveConfirm"), 13, false, kFxInk, box);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(fxTr("commonCancel"), box);
    cancel->setObjectName(QStringLiteral("fx-copy-cancel"));
    auto* ok = new QPushButton(fxTr("fx_copyLive"), box);
    ok->setObjectName(QStringLiteral("fx-copy-ok"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    connect(ok, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    QCoro::Task<QVariant> asking = ModalOverlay::open(this, box);
    const QVariant answer = co_await std::move(asking);
    // Cancel gives an invalid QVariant, which toBool reads as false. The panel and its live rates
    // are checked again because time has passed in the dialog.
    if (!answer.toBool() || !self || !_live) co_return;
    for (const QString& code : _list) {
        // A code without a live rate keeps the manual one it had.
        if (code == QLatin1String("USD") || !_live->rates.contains(code)) continue;
        if (QLineEdit* f = rateField(code)) f->setText(_plain(_live->rates.value(code)));
    }
    // setText does not fire textEdited, so the mark and the recalculation that typing would bring
    // are called here.
    _markUnsaved();
    _recompute();
}

// The selection waits for the event loop, because the line edit handles the release after this
// filter and could undo it. The event itself is passed on.
bool FxPanel::eventFilter(QObject* watched, QEvent* event) {
    // A tap on an amount selects all of it, ready to be typed over.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->objectName().startsWith(QStringLiteral("fx-amount-")))
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    return QWidget::eventFilter(watched, event);
}

// Below 640 pixels the rows turn into cards; below 560 the basis switch and the live actions also
// move into the section bodies. At 600, for example, there are cards but the switch stays in the
// header.
void FxPanel::resizeEvent(QResizeEvent*) {
    const bool cards = width() < 640, narrow = width() < 560;
    // A rebuild happens only when a limit is crossed, so ordinary resizing leaves the widgets and
    // the focus alone. It is deferred because replacing the layout inside its own resize event
    // would re-enter it.
    if (cards != _cards || narrow != _narrow) {
        _cards = cards;
        _narrow = narrow;
        QTimer::singleShot(0, this, [this] {
            _build();
            _recompute();
        });
    }
}

// Builds one row and moves the code's lasting fields into it. Everything else in the row is new on
// each build.
QWidget* FxPanel::_row(const QString& code) {
    const bool locked = code == QLatin1String("USD") || code == _home;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("fx-row-") + code);
    QVariantList items;
    QStringList choices = fxKnownCodes();
    // A custom code is not among the known ones, so it is added for the picker to have its own
    // value on offer. Codes used by other rows are left out below.
    if (!choices.contains(code)) choices.append(code);
    for (const QString& c : choices)
        if (c == code || !_list.contains(c)) items.append(c);
    items.append(QStringLiteral("__custom"));
    QPointer<FxPanel> self(this);
    auto* picker = new BizDropdown(
        QVariant(code), fxTr("fx_colCurrency"), items,
        [](const QVariant& v) {
            const QString c = v.toString();
            return c == QLatin1String("__custom") ? fxTr("fx_customCode") : fxName(c) + QStringLiteral("  ") + c;
        },
        [self, code](const std::optional<QVariant>& v) {
            if (!self || !v || v->toString() == code) return;
            const QString picked = v->toString();
            // _pickCode can rebuild the panel and so discard this picker; waiting for the event
            // loop lets the picker's callback return first.
            QTimer::singleShot(0, self.data(), [self, code, picked] {
                if (self) QCoro::connect(self->_pickCode(code, picked), self.data(), [] {});
            });
        },
        false, QStringLiteral("fx-pick-") + code);
    picker->setEnabled(!locked);
    auto* pickBox = new QWidget;
    auto* pickColumn = new QVBoxLayout(pickBox);
    pickColumn->setContentsMargins(0, 0, 0, 0);
    pickColumn->setSpacing(0);
    pickColumn->addWidget(picker);
    if (locked) {
        QLabel* lock = styledLabel(fxTr(code == QLatin1String("USD") ? "fx_usdRef" : "fx_baseLocked"), 11, false, kFxGrey, pickBox);
        lock->setObjectName(QStringLiteral("fx-lock-") + code);
        pickColumn->addWidget(lock);
    }
    Fields f = _fields.value(code);
    QString liveText = QStringLiteral("—");
    QString gap;
    bool strong = false;
    if (_live && (code == QLatin1String("USD") || _live->rates.contains(code)))
        liveText = fxRateText(code == QLatin1String("USD") ? 1.0 : _live->rates.value(code));
    // The gap is how far the manual rate lies from the live one, in percent of the live rate: 7.3
    // against 7.2 shows as +1.4%. A blank manual field reads as 0 and shows no gap.
    if (code != QLatin1String("USD") && _live && _live->rates.value(code) > 0) {
        const double manual = f.rate->text().remove(QLatin1Char(',')).trimmed().toDouble();
        const double live = _live->rates.value(code);
        if (manual > 0) {
            const double pct = (manual - live) / live * 100;
            gap = (pct >= 0 ? QStringLiteral("+") : QString()) + QString::number(pct, 'f', 1) + QLatin1Char('%');
            // From 0.05 up the gap rounds to at least 0.1 at one decimal, so the warning colour
            // goes with a figure other than zero.
            strong = std::fabs(pct) >= 0.05;
        }
    }
    QLabel* liveCell = styledLabel(gap.isEmpty() ? liveText : liveText + QStringLiteral("  ") + gap, 12, strong, strong ? kFxAlert : kFxInk, nullptr);
    liveCell->setObjectName(QStringLiteral("fx-live-") + code);
    if (!gap.isEmpty()) liveCell->setToolTip(fxTr("fx_gapTip"));
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("fx-remove-") + code);
    remove->setText(QStringLiteral("✕"));
    remove->setAutoRaise(true);
    remove->setToolTip(fxTr("commonDelete"));
    // The hidden button keeps its space, so the columns of locked rows line up with the others.
    if (locked) {
        QSizePolicy keep = remove->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        remove->setSizePolicy(keep);
        remove->hide();
    }
    connect(remove, &QToolButton::clicked, this, [self, code] {
        if (self) QTimer::singleShot(0, self.data(), [self, code] {
            if (self) self->_remove(code);
        });
    });
    QWidget* rateBox = fxLabelled(fxTr("fx_colManual"), f.rate, code);
    QWidget* liveBox = fxLabelled(fxTr("fx_colLive"), liveCell);
    QWidget* amountBox = fxLabelled(fxTr("fx_colAmount"), f.amount, code);
    // _build hid the fields when it took them back, and a new parent does not show them again.
    f.rate->show();
    f.amount->show();
    if (!_cards) {
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(pickBox, 3);
        line->addWidget(rateBox, 2);
        line->addWidget(liveBox, 2);
        line->addWidget(amountBox, 3);
        line->addWidget(remove);
    } else {
        // The selector names this row, so the border is not drawn around the widgets inside it.
        row->setStyleSheet(QStringLiteral("#fx-row-%1 { border: 1px solid #E5E7EB; border-radius: 8px; }").arg(code));
        // Without this attribute a plain QWidget does not paint the border from its style sheet.
        row->setAttribute(Qt::WA_StyledBackground);
        auto* card = new QVBoxLayout(row);
        card->setContentsMargins(10, 8, 10, 8);
        auto* top = new QHBoxLayout;
        top->addWidget(pickBox, 1);
        top->addWidget(remove);
        card->addLayout(top);
        auto* mid = new QHBoxLayout;
        mid->addWidget(rateBox, 1);
        mid->addWidget(liveBox, 1);
        card->addLayout(mid);
        card->addWidget(amountBox);
    }
    return row;
}

// Shows a status line while there are no live rates, and otherwise their source and one tile per
// code. After a failed refresh the earlier rates stay, with the error below them.
QWidget* FxPanel::_liveBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    const QString failed = _error.isEmpty() ? QString() : fxTr("fx_fetchFailed") + QLatin1Char(' ') + _error;
    if (!_live) {
        QLabel* none = styledLabel(failed.isEmpty() ? fxTr("fx_noLive") : failed, 12, false, failed.isEmpty() ? kFxGrey : kFxAlert, body);
        none->setObjectName(QStringLiteral("fx-live-status"));
        none->setWordWrap(true);
        column->addWidget(none);
        return body;
    }
    QLabel* source = styledLabel(fxT("fx_source", {{QStringLiteral("src"), _live->src}, {QStringLiteral("at"), _live->at}}), 12, false,
                                 kFxGrey, body);
    source->setObjectName(QStringLiteral("fx-live-source"));
    column->addWidget(source);
    auto* tiles = new QWidget(body);
    auto* flow = new FlowLayout(tiles, 8, 8);
    for (const QString& code : _list) {
        // Each tile reads as USD 1 in another currency, so USD itself has none.
        if (code == QLatin1String("USD")) continue;
        const QString rate = _live->rates.contains(code) ? fxRateText(_live->rates.value(code)) : QStringLiteral("—");
        QLabel* tile = styledLabel(QStringLiteral("USD 1 = ") + code + QLatin1Char(' ') + rate + QLatin1Char('\n') + fxName(code), 12,
                                   false, kFxInk, tiles);
        tile->setObjectName(QStringLiteral("fx-tile-") + code);
        tile->setContentsMargins(10, 6, 10, 6);
        tile->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 8px;"));
        flow->addWidget(tile);
    }
    column->addWidget(tiles);
    if (!failed.isEmpty()) {
        QLabel* error = styledLabel(failed, 12, false, kFxAlert, body);
        error->setObjectName(QStringLiteral("fx-live-status"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    return body;
}

void FxPanel::_build() {
    // The fields live across builds; the rest is made again.
    for (auto it = _fields.begin(); it != _fields.end(); ++it)
        for (QLineEdit* f : {it->rate.data(), it->amount.data()})
            if (f && f->parentWidget() != this) {
                // A field still inside an old row would be deleted along with it, so each goes
                // back to the panel before the rows are dropped.
                f->hide();
                f->setParent(this);
            }
    // The unsaved note also outlives the build and is taken back for the same reason.
    _unsavedNote->hide();
    _unsavedNote->setParent(this);
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the old widget alive until the event loop runs, so it is hidden
            // now to keep it from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<FxPanel> self(this);
    // Called once per build, for the body when narrow or for the section header when wide.
    const auto basisSwitch = [this, self] {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("fx-basis"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (const bool live : {false, true}) {
            auto* seg = new QPushButton(fxTr(live ? "fx_basisLive" : "fx_basisManual"), box);
            seg->setObjectName(live ? QStringLiteral("fx-basis-live") : QStringLiteral("fx-basis-manual"));
            seg->setCheckable(true);
            seg->setChecked(_liveBasis == live);
            connect(seg, &QPushButton::clicked, box, [self, live] {
                // setLiveBasis rebuilds the panel and discards this button, so it runs after the
                // click has been handled.
                if (self) QTimer::singleShot(0, self.data(), [self, live] {
                    if (self) self->setLiveBasis(live);
                });
            });
            row->addWidget(seg);
        }
        return box;
    };
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (_narrow) column->addWidget(basisSwitch(), 0, Qt::AlignLeft);
    for (const QString& code : _list) column->addWidget(_row(code));
    auto* line = new QHBoxLayout;
    // At the limit the button is left out; _add checks the same limit.
    if (_list.size() < kMaxCodes) {
        auto* add = new QPushButton(fxT("fx_add", {{QStringLiteral("n"), QString::number(_list.size())},
                                                   {QStringLiteral("max"), QString::number(kMaxCodes)}}));
        add->setObjectName(QStringLiteral("fx-add"));
        connect(add, &QPushButton::clicked, this, [self] {
            if (self) QTimer::singleShot(0, self.data(), [self] {
                if (self) self->_add();
            });
        });
        line->addWidget(add);
    }
    auto* save = new QPushButton(fxTr("acc_save"));
    save->setObjectName(QStringLiteral("fx-save"));
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 6px 16px; "
                                       "font-weight: bold; }")
                            .arg(kFxAccent.name()));
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    line->addWidget(save);
    line->addWidget(_unsavedNote);
    // The note was hidden while it moved, so its visibility is set again from the flag.
    _unsavedNote->setVisible(_unsaved);
    line->addStretch(1);
    column->addLayout(line);
    QLabel* note = styledLabel(fxT("fx_note", {{QStringLiteral("base"), _home}}), 11, false, kFxGrey, body);
    note->setWordWrap(true);
    column->addWidget(note);
    auto* first = new BizSection(fxTr("fx_title"), fxT("fx_sub", {{QStringLiteral("base"), _home}}), _narrow ? nullptr : basisSwitch(), body);
    first->setObjectName(QStringLiteral("fx-rates"));
    _column->addWidget(first);

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    // Label and enabled state come from _fetching, so a rebuild in the middle of a request still
    // shows it as running.
    auto* fetch = new QPushButton(_fetching ? QStringLiteral("⟳ ") + fxTr("fx_fetch") : fxTr("fx_fetch"));
    fetch->setObjectName(QStringLiteral("fx-fetch"));
    fetch->setEnabled(!_fetching);
    // _fetch disables the button through this pointer, so it has to follow each new one.
    _fetchButton = fetch;
    connect(fetch, &QPushButton::clicked, this, [self] {
        if (self) QCoro::connect(self->_fetch(false), self.data(), [] {});
    });
    actionRow->addWidget(fetch);
    // Copying needs live rates, so the button appears only once there are some.
    if (_live) {
        auto* copy = new QPushButton(fxTr("fx_copyLive"));
        copy->setObjectName(QStringLiteral("fx-copy-live"));
        connect(copy, &QPushButton::clicked, this, [self] {
            if (self) QCoro::connect(self->_copyLive(), self.data(), [] {});
        });
        actionRow->addWidget(copy);
    }
    QWidget* liveBody = _liveBody();
    // A narrow header has no room for the buttons, so they go above the live rates in a holder
    // that takes the body's place.
    if (_narrow) {
        auto* holder = new QWidget;
        auto* h = new QVBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(actions, 0, Qt::AlignLeft);
        h->addWidget(liveBody);
        liveBody = holder;
    }
    auto* second = new BizSection(fxTr("fx_liveTitle"), fxTr("fx_liveSub"), _narrow ? nullptr : actions, liveBody);
    second->setObjectName(QStringLiteral("fx-live"));
    _column->addWidget(second);
    // Takes up the spare height, so both sections stay at the top.
    _column->addStretch(1);
    _built = true;
}

} // namespace zelvora
