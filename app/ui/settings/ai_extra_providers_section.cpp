/*
 * Edits the list of additional AI providers, one row of fields for each. A row keeps its id and
 * enabled flag as members and the rest in its line edits, and toProvider() collects them on
 * demand. Each user change goes through refresh() and then edited(), which the section passes on
 * to its owner; this code saves nothing itself. Rows ask to be deleted, while the section alone
 * adds and removes them, enforces the limit and updates the counter. Switching between wide and
 * narrow rebuilds a row's layout around the same widgets.
 */
#include "ui/settings/ai_extra_providers_section.h"

#include "services/ai/ai_extra_providers.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/settings/ai_provider_card.h"
#include "ui/settings/settings_switch.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {

QString exTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// The field starts without a parent; the constructor passes it to aiLabeledField() and then makes
// the returned box a child of the row.
QLineEdit* exField(const QString& name, const QString& text) {
    auto* f = new QLineEdit(text);
    f->setObjectName(name);
    return f;
}

} // namespace

// The fields receive their text before any signal is connected, so building a row from stored data
// does not emit edited().
AiExtraRow::AiExtraRow(QString id, const QString& name, const QString& url, const QString& model, const QString& key,
                       bool enabled)
    : _id(std::move(id)), _enabled(enabled) {
    setObjectName(QStringLiteral("aiExtraRow"));
    _name = exField(QStringLiteral("aiExtraName"), name);
    _url = exField(QStringLiteral("aiExtraUrl"), url);
    _model = exField(QStringLiteral("aiExtraModel"), model);
    _key = exField(QStringLiteral("aiExtraKey"), key);
    _eye = new QToolButton;
    _eye->setObjectName(QStringLiteral("aiExtraEye"));
    _eye->setAutoRaise(true);
    _led = new AiKeyLed(this);
    _nameBox = aiLabeledField(_name, QString(), exTr("aiExtraName"));
    _urlBox = aiLabeledField(_url, QString(), QStringLiteral("EI API URL"));
    _modelBox = aiLabeledField(_model, QString(), QStringLiteral("EI Model"));
    _keyBox = aiLabeledField(_key, QString(), QStringLiteral("EI API Key"), true, _eye);
    for (QWidget* w : {_nameBox, _urlBox, _modelBox, _keyBox}) w->setParent(this);
    _switch = new SettingsSwitch(this);
    _switch->setObjectName(QStringLiteral("aiExtraSwitch"));
    _delete = new QToolButton(this);
    _delete->setObjectName(QStringLiteral("aiExtraDelete"));
    _delete->setAutoRaise(true);
    _delete->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("delete"), palette::kCoolGrey500, 18));
    _delete->setToolTip(exTr("commonDelete"));
    _warn = new QLabel(this);
    _warn->setObjectName(QStringLiteral("aiExtraWarning"));
    _warn->setWordWrap(true);
    _warn->setStyleSheet(QStringLiteral("color: #B45309; font-size: 11px;"));

    for (QLineEdit* f : {_name, _url, _model, _key})
        connect(f, &QLineEdit::textChanged, this, [this] {
            refresh();
            Q_EMIT edited();
        });
    connect(_eye, &QToolButton::clicked, this, [this] {
        _showKey = !_showKey;
        refresh();
        Q_EMIT edited();
    });
    // _enabled is the real state and the switch merely shows it. Listening to clicked matters,
    // because setChecked() in refresh() does not emit that signal and so cannot flip the flag
    // again.
    connect(_switch, &QAbstractButton::clicked, this, [this] {
        _enabled = !_enabled;
        refresh();
        Q_EMIT edited();
    });
    // The row does not delete itself; the section has to drop it from its list first.
    connect(_delete, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(this); });
    _place();
    refresh();
}

AiExtraRow* AiExtraRow::from(const AiProvider& p) {
    return new AiExtraRow(p.id, p.name, p.url, p.model, p.key, p.enabled);
}

// Creates an enabled row with an empty key, so its lamp stays off until a key is typed.
AiExtraRow* AiExtraRow::preset(const QString& name, const QString& url, const QString& model) {
    static qint64 last = 0;
    // Two rows added within one microsecond still get ids of their own.
    using namespace std::chrono;
    qint64 now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Ids rise strictly within one run, even if the system clock is set back: with last at 1000
    // and a reading of 900, the new value is 1001.
    if (now <= last) now = last + 1;
    last = now;
    return new AiExtraRow(QStringLiteral("ai") + QString::number(now), name, url, model, QString(), true);
}

// Text is trimmed here rather than in the fields, so spaces around a pasted key or address never
// reach the result while the user's typing is left alone.
AiProvider AiExtraRow::toProvider() const {
    AiProvider p;
    p.id = _id;
    p.name = _name->text().trimmed();
    p.url = _url->text().trimmed();
    p.model = _model->text().trimmed();
    p.key = _key->text().trimmed();
    p.enabled = _enabled;
    return p;
}

// The layout is rebuilt only on a real change. refresh() follows because the visibility of the
// warning depends on the width mode.
void AiExtraRow::setNarrow(bool narrow) {
    if (narrow == _narrow) return;
    _narrow = narrow;
    _place();
    refresh();
}

void AiExtraRow::_place() {
    // A widget accepts one layout at a time, so the old one must go before a new one is installed.
    // Deleting it leaves the fields alive, since they are children of the row and not of the
    // layout. On the first call there is none, and deleting null does nothing.
    delete layout();
    if (!_narrow) {
        setStyleSheet(QString());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->addWidget(_led, 0, Qt::AlignBottom);
        _nameBox->setFixedWidth(130);
        row->addWidget(_nameBox);
        // Spare width is shared 3:2:2 between address, model and key, so 700 extra pixels would
        // split into about 300, 200 and 200.
        row->addWidget(_urlBox, 3);
        row->addWidget(_modelBox, 2);
        row->addWidget(_keyBox, 2);
        row->addWidget(_switch, 0, Qt::AlignBottom);
        row->addWidget(_delete, 0, Qt::AlignBottom);
        row->addWidget(_warn);
        return;
    }
    // The id selector limits the border to the row's frame; a bare rule would also draw it around
    // the child widgets.
    setStyleSheet(QStringLiteral("#aiExtraRow { border: 1px solid #CBD5E1; border-radius: 8px; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    auto* first = new QHBoxLayout;
    first->addWidget(_led, 0, Qt::AlignBottom);
    // Undoes the fixed width of 130 from the wide layout, which had set both minimum and maximum.
    // Without these two calls the name box could not fill the narrow row.
    _nameBox->setMinimumWidth(0);
    _nameBox->setMaximumWidth(QWIDGETSIZE_MAX);
    first->addWidget(_nameBox, 1);
    first->addWidget(_switch, 0, Qt::AlignBottom);
    first->addWidget(_delete, 0, Qt::AlignBottom);
    col->addLayout(first);
    col->addWidget(_urlBox);
    col->addWidget(_modelBox);
    col->addWidget(_keyBox);
    col->addWidget(_warn);
}

// Derives everything visible from the fields and flags, and does not emit edited(), so it may be
// called at any time.
void AiExtraRow::refresh() {
    const std::optional<QString> warning = aiKeyWarnFor(_url->text(), _key->text());
    // The lamp needs both the enabled flag and a key that is not blank; a key of spaces counts as
    // empty, in line with the trimming in toProvider().
    _led->set(_enabled && !_key->text().trimmed().isEmpty(), warning);
    _key->setEchoMode(_showKey ? QLineEdit::Normal : QLineEdit::Password);
    _eye->setText(_showKey ? QStringLiteral("◎") : QStringLiteral("◉"));
    _switch->setChecked(_enabled);
    // The wide row has the lamp's tooltip only; the narrow box spells the warning out.
    _warn->setVisible(_narrow && warning.has_value());
    _warn->setText(warning.value_or(QString()));
}

// --- section --------------------------------------------------------------------------------------

AiExtraProvidersSection::AiExtraProvidersSection(const QList<AiProvider>& stored, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aiExtraSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(exTr("aiExtraTitle"), this);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title);
    _counter = new QLabel(this);
    _counter->setObjectName(QStringLiteral("aiExtraCounter"));
    _counter->setStyleSheet(QStringLiteral("color: #64748B;"));
    header->addWidget(_counter);
    header->addStretch(1);
    _add = new QToolButton(this);
    _add->setObjectName(QStringLiteral("aiExtraAdd"));
    _add->setText(QStringLiteral("+ ") + exTr("aiExtraAdd"));
    _add->setToolTip(exTr("aiExtraAdd"));
    _add->setPopupMode(QToolButton::InstantPopup);
    // The button is given as parent because setMenu() does not take ownership of the menu.
    _menu = new QMenu(_add);
    _menu->setObjectName(QStringLiteral("aiExtraMenu"));
    const QList<AiExtraPreset>& presets = aiExtraPresets();
    for (int i = 0; i < presets.size(); ++i)
        _menu->addAction(aiPresetName(i) + QStringLiteral("   ·   ") + presets.at(i).model, this, [this, i] { addPreset(i); });
    _menu->addSeparator();
    // -1 lies outside the preset range, which addPreset() treats as a request for a blank row.
    _menu->addAction(exTr("aiExtraBlank"), this, [this] { addPreset(-1); });
    _add->setMenu(_menu);
    header->addWidget(_add);
    col->addLayout(header);
    auto* hint = new QLabel(exTr("aiExtraSubtitle"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #64748B;"));
    col->addWidget(hint);
    _rowsBox = new QVBoxLayout;
    col->addLayout(_rowsBox);
    // Entries beyond the limit get no row, so providers() does not return them either. Using
    // _append() instead of addPreset() keeps loading from emitting edited().
    for (const AiProvider& p : stored.mid(0, AiProviderSettings::kMaxExtraProviders)) _append(AiExtraRow::from(p));
    _refreshHeader();
}

QList<AiProvider> AiExtraProvidersSection::providers() const {
    QList<AiProvider> out;
    for (const AiExtraRow* r : _rows) out << r->toProvider();
    return out;
}

// The mode is stored as well as applied, so that _append() can give it to rows added later.
void AiExtraProvidersSection::setNarrow(bool narrow) {
    _narrow = narrow;
    for (AiExtraRow* r : _rows) r->setNarrow(narrow);
}

void AiExtraProvidersSection::addPreset(int index) {
    // The limit is checked before anything is allocated, so a refused call leaves no row without
    // an owner.
    if (_rows.size() >= AiProviderSettings::kMaxExtraProviders) return;
    const QList<AiExtraPreset>& presets = aiExtraPresets();
    AiExtraRow* row = index >= 0 && index < presets.size()
                          ? AiExtraRow::preset(aiPresetName(index), presets.at(index).url, presets.at(index).model)
                          : AiExtraRow::blank();
    _append(row);
    _refreshHeader();
    Q_EMIT edited();
}

// Makes the section the owner of the row and is the one place where its signals are connected, so
// both stored and new rows must come through here.
void AiExtraProvidersSection::_append(AiExtraRow* row) {
    row->setParent(this);
    row->setNarrow(_narrow);
    _rows << row;
    _rowsBox->addWidget(row);
    connect(row, &AiExtraRow::edited, this, &AiExtraProvidersSection::edited);
    connect(row, &AiExtraRow::deleteRequested, this, &AiExtraProvidersSection::_remove);
}

void AiExtraProvidersSection::_remove(AiExtraRow* row) {
    // A second request for the same row finds it gone from the list and stops, so the row is not
    // scheduled for deletion twice.
    if (!_rows.removeOne(row)) return;
    row->hide();
    // The row is still emitting the signal that led here, so it must outlive this call. Hiding it
    // first makes it vanish at once, and the event loop deletes it later.
    row->deleteLater();
    _refreshHeader();
    Q_EMIT edited();
}

void AiExtraProvidersSection::_refreshHeader() {
    // Shows two more than the number of rows: three rows read "5 / 10". The total is a literal,
    // while the add button below follows kMaxExtraProviders, so a change of that limit has to be
    // carried over here.
    _counter->setText(QString::number(_rows.size() + 2) + QStringLiteral(" / 10"));
    const bool full = _rows.size() >= AiProviderSettings::kMaxExtraProviders;
    _add->setEnabled(!full);
    _add->setStyleSheet(full ? QStringLiteral("color: #94A3B8;") : QString());
}

} // namespace zelvora
