/*
 * Shows a window-modal dialog in which the user edits mail signatures, sees them rendered and
 * picks a default signature for each mail account. Edits live in the widgets, marked by a dirty
 * flag, until they are saved to the template repository, whose changed signal rebuilds the list,
 * the editor's state and the defaults. Selecting another signature, making a new one and closing
 * first wait for one shared question about unsaved edits. The coroutines watch the dialog through
 * a QPointer, since it can be gone when they resume. The function that opens the dialog readies
 * the signatures first and finishes when the dialog does.
 */
#include "ui/mail/compose/mail_signature_dialog.h"

#include "repositories/email_account_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_values.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/compose/mail_templates_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString msigTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// A store write that failed is said where the user is; the editor keeps its text.
bool msigStoreCall(QWidget* where, const std::function<void()>& call) {
    // Callers read true as written: _saveCurrent clears the dirty flag and the others load the new
    // state only then.
    return mtplStoreCall(where, "mtpl_saveFailed", call);
}

// A signature tied to neither language gets a dash.
QString msigLangBadge(const QString& lang) {
    if (lang == QLatin1String("ko")) return QStringLiteral("KO");
    if (lang == QLatin1String("en")) return QStringLiteral("EN");
    return QStringLiteral("—");
}

// The body of a signature as the editor shows it: Korean names for "ko", English keys otherwise.
QString msigEditForm(const QString& body, const QString& lang) {
    // Taken to the canonical form first, so the text may come in with the names of either
    // language. _setLang depends on this to convert what is already in the editor.
    return mtplDisplay(mtplCanonical(body), lang == QLatin1String("ko") ? QStringLiteral("ko") : QStringLiteral("en"));
}

} // namespace

// The account, when given, is the one whose values fill the preview; without it the first loaded
// account is used.
MailSignatureManager::MailSignatureManager(QWidget* parent, std::optional<EmailAccount> account)
    : QDialog(parent), _givenAccount(std::move(account)) {
    setObjectName(QStringLiteral("msig-manager"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(msigTr("msig_title"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a size of 1280 by 800 is assumed. The dialog then stays 32 pixels smaller
    // than the space there is.
    const QSize area = screen ? screen->availableSize() : QSize(1280, 800);
    resize(std::min(980, area.width() - 32), std::min(720, area.height() - 32));
    // Settled here from the opening size: a screen less than 752 wide leaves under 720 and gets
    // the stacked form, with a drop-down in place of the list. The layouts below are built for one
    // form, so a later resize does not switch it.
    _narrow = width() < 720;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto* header = new QHBoxLayout;
    auto* pen = new QLabel(this);
    pen->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("history_edu"), palette().color(QPalette::ButtonText), 20).pixmap(20, 20));
    header->addWidget(pen);
    auto* title = new QLabel(msigTr("msig_title"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("msig-close"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette().color(QPalette::ButtonText), 18));
    close->setToolTip(msigTr("commonClose"));
    // Goes through _close instead of accept, so that unsaved edits are asked about.
    connect(close, &QToolButton::clicked, this, [this] { _close(); });
    header->addWidget(close);
    column->addLayout(header);

    // The cast gives both branches a common type, as the two layout classes are related only
    // through QBoxLayout.
    auto* middle = _narrow ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    _listHost = new QWidget(this);
    _listHost->setObjectName(QStringLiteral("msig-list"));
    _listLayout = new QVBoxLayout(_listHost);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    if (!_narrow) _listHost->setFixedWidth(230);
    middle->addWidget(_listHost);
    auto* divider = new QFrame(this);
    divider->setFrameShape(_narrow ? QFrame::HLine : QFrame::VLine);
    middle->addWidget(divider);

    _editorBox = new QWidget(this);
    auto* editor = new QVBoxLayout(_editorBox);
    editor->setContentsMargins(0, 0, 0, 0);
    _editorEmpty = new QLabel(msigTr("msig_empty"), this);
    _editorEmpty->setObjectName(QStringLiteral("msig-editor-empty"));
    _editorEmpty->setAlignment(Qt::AlignCenter);
    auto* nameRow = new QHBoxLayout;
    _nameCtrl = new QLineEdit(_editorBox);
    _nameCtrl->setObjectName(QStringLiteral("msig-name"));
    _nameCtrl->setPlaceholderText(msigTr("msig_name"));
    nameRow->addWidget(_nameCtrl, 1);
    _langDrop = new QComboBox(_editorBox);
    _langDrop->setObjectName(QStringLiteral("msig-lang"));
    _langDrop->setFixedWidth(130);
    _langDrop->addItem(msigTr("mtpl_langKo"), QStringLiteral("ko"));
    _langDrop->addItem(msigTr("mtpl_langEn"), QStringLiteral("en"));
    // The empty string stands for a signature of no particular language. _editor picks this item
    // by its index 2, so the order of the three must stay.
    _langDrop->addItem(msigTr("mtpl_langAny"), QString());
    _langDrop->setToolTip(msigTr("mtpl_lang"));
    nameRow->addWidget(_langDrop);
    editor->addLayout(nameRow);

    auto* tools = new QHBoxLayout;
    auto* placeholders = new QToolButton(_editorBox);
    placeholders->setObjectName(QStringLiteral("msig-placeholders"));
    placeholders->setText(msigTr("mtpl_insertPlaceholder"));
    placeholders->setToolTip(msigTr("mtpl_insertPlaceholder"));
    placeholders->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(placeholders);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Filled anew at each opening, because the tokens are written in the language chosen at
        // that moment. Clearing also deletes the old actions together with their connections.
        menu->clear();
        const QString lang = _lang == QLatin1String("ko") ? QStringLiteral("ko") : QStringLiteral("en");
        for (const char* key : {"my_name", "my_title", "my_company", "my_phone", "my_email", "website"}) {
            const QString k = QString::fromLatin1(key);
            QAction* a = menu->addAction(mtplTokenFor(k, lang) + QStringLiteral("  ·  ") + mtplPlaceholderLabel(k));
            a->setData(k);
            connect(a, &QAction::triggered, this, [this, k] { _insertToken(k); });
        }
    });
    placeholders->setMenu(menu);
    tools->addWidget(placeholders);
    tools->addStretch(1);
    _resetButton = new QPushButton(msigTr("mtpl_reset"), _editorBox);
    _resetButton->setObjectName(QStringLiteral("msig-reset"));
    _deleteButton = new QPushButton(msigTr("commonDelete"), _editorBox);
    _deleteButton->setObjectName(QStringLiteral("msig-delete"));
    _deleteButton->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;}"));
    _saveButton = new QPushButton(msigTr("commonSave"), _editorBox);
    _saveButton->setObjectName(QStringLiteral("msig-save"));
    _saveButton->setStyleSheet(QStringLiteral("QPushButton{background:#00897b;color:white;border-radius:4px;padding:5px 12px;}"
                                              "QPushButton:disabled{background:#9e9e9e;}"));
    for (QPushButton* b : {_resetButton, _deleteButton, _saveButton}) {
        // In a QDialog these would otherwise be auto-default buttons, and Enter in the name field
        // would press one of them.
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    connect(_resetButton, &QPushButton::clicked, this, [this] { _reset(); });
    connect(_deleteButton, &QPushButton::clicked, this, [this] { _delete(); });
    connect(_saveButton, &QPushButton::clicked, this, [this] {
        _saveCurrent();
        // A change signal sent during the write finds the dirty flag still set. This build runs
        // after _saveCurrent has cleared it, and so disables Save again.
        _build();
    });
    editor->addLayout(tools);
    _bodyCtrl = new QPlainTextEdit(_editorBox);
    _bodyCtrl->setObjectName(QStringLiteral("msig-body"));
    _bodyCtrl->setPlaceholderText(msigTr("msig_body"));
    const int line = _bodyCtrl->fontMetrics().lineSpacing();
    // Between 6 and 10 lines of text, with 12 pixels to spare; further height goes to the preview,
    // which has the stretch.
    _bodyCtrl->setMinimumHeight(line * 6 + 12);
    _bodyCtrl->setMaximumHeight(line * 10 + 12);
    editor->addWidget(_bodyCtrl);
    _previewCaption = new QLabel(_editorBox);
    _previewCaption->setObjectName(QStringLiteral("msig-preview-caption"));
    _previewCaption->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
    editor->addWidget(_previewCaption);
    _preview = new QLabel(_editorBox);
    _preview->setObjectName(QStringLiteral("msig-preview"));
    _preview->setTextFormat(Qt::RichText);
    _preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _preview->setWordWrap(true);
    _preview->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    editor->addWidget(_preview, 1);
    auto* hint = new QLabel(msigTr("msig_previewHint"), _editorBox);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
    editor->addWidget(hint);
    // The notice and the editor share this place with equal stretch, and _editor shows one of them
    // at a time.
    middle->addWidget(_editorEmpty, 1);
    middle->addWidget(_editorBox, 1);
    column->addLayout(middle, 1);

    auto* divider2 = new QFrame(this);
    divider2->setFrameShape(QFrame::HLine);
    column->addWidget(divider2);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(_narrow ? 220 : 200);
    _defaultsHost = new QWidget(scroll);
    _defaultsHost->setObjectName(QStringLiteral("msig-defaults"));
    _defaultsLayout = new QVBoxLayout(_defaultsHost);
    scroll->setWidget(_defaultsHost);
    column->addWidget(scroll);

    // Filling the fields from code sends these signals as well. _markDirty ignores them while
    // _loading is set, whereas the preview follows every change of the body.
    connect(_nameCtrl, &QLineEdit::textChanged, this, [this] { _markDirty(); });
    connect(_bodyCtrl, &QPlainTextEdit::textChanged, this, [this] {
        _markDirty();
        _renderPreview();
    });
    // activated comes only from a choice by the user, so the setCurrentIndex calls in _editor do
    // not end up in _setLang, which would mark the signature as edited.
    connect(_langDrop, &QComboBox::activated, this, [this](int index) { _setLang(_langDrop->itemData(index).toString()); });
    connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _build(); });

    const QList<MailSignature>& all = MailTemplateRepository::instance().signatures();
    // Also does the first build, so all widgets it touches must exist by now. With no signatures
    // the editor gives way to the notice.
    _load(all.isEmpty() ? std::nullopt : std::optional<MailSignature>(all.first()));
    // Runs on after the constructor has returned; the preview is drawn again once the values are
    // there.
    _fetchPreviewValues();
}

std::optional<EmailAccount> MailSignatureManager::_account() const {
    if (_givenAccount) return _givenAccount;
    const QList<EmailAccount>& accounts = EmailAccountRepository::instance().accounts();
    if (accounts.isEmpty()) return std::nullopt;
    return accounts.first();
}

bool MailSignatureManager::_uiKo() {
    return l10n().currentCode() == QLatin1String("ko");
}

// Works with its own copy of the account, so the account list may change while the values are on
// their way.
QCoro::Task<> MailSignatureManager::_fetchPreviewValues() {
    const std::optional<EmailAccount> account = _account();
    if (!account) co_return;
    QPointer<MailSignatureManager> self(this);
    try {
        auto values = mtplSenderValues(*account);
        const MtplValues got = co_await values;
        // The dialog may have been closed and deleted during the wait, so no member is touched
        // before this test.
        if (!self) co_return;
        self->_previewValues = got;
        self->_renderPreview();
    } catch (const std::exception&) {
        // The preview goes on without values.
    }
}

// The order counts: _loading keeps the filling from looking like an edit, _lang is set before the
// body is converted with it, and _dirty is cleared before _build reads it for the Save button. No
// signature means empty fields and no selection.
void MailSignatureManager::_load(const std::optional<MailSignature>& signature) {
    _loading = true;
    _selectedId = signature ? std::optional<QString>(signature->id) : std::nullopt;
    _nameCtrl->setText(signature ? signature->name : QString());
    _lang = signature ? signature->lang : QString();
    _bodyCtrl->setPlainText(signature ? msigEditForm(signature->body, _lang) : QString());
    _loading = false;
    _dirty = false;
    _build();
}

void MailSignatureManager::_markDirty() {
    // Just the first edit gets through; later keystrokes return here until the flag is cleared by
    // saving, loading or discarding.
    if (_loading || _dirty) return;
    _dirty = true;
    // Only Save shows the edit: the list and the defaults rebuilt here would make the first
    // keystroke wait for every signature's row.
    _saveButton->setEnabled(true);
}

// Rewrites the placeholders of the text in the editor, unsaved edits included, in the names of the
// new language. The filling is hidden from _markDirty, so the dirty flag is set by hand: the
// language itself is a change to be saved.
void MailSignatureManager::_setLang(const QString& lang) {
    _loading = true;
    _bodyCtrl->setPlainText(msigEditForm(_bodyCtrl->toPlainText(), lang));
    _loading = false;
    _lang = lang;
    _dirty = true;
    _build();
}

// Does nothing without a selection, without edits or when the signature is no longer in the store.
// The changes are laid over the record as stored now, not over the one that was loaded.
void MailSignatureManager::_saveCurrent() {
    if (!_selectedId || !_dirty) return;
    const std::optional<MailSignature> stored = MailTemplateRepository::instance().signatureById(*_selectedId);
    if (!stored) return;
    QString body = _bodyCtrl->toPlainText();
    qsizetype end = body.size();
    while (end > 0 && body.at(end - 1).isSpace()) --end;
    body.truncate(end);
    // A name of nothing but blanks is replaced, so that the row in the list has a text to show.
    const QString name = _nameCtrl->text().trimmed().isEmpty() ? msigTr("msig_unnamed") : _nameCtrl->text().trimmed();
    const MailSignature changed = stored->copyWith(body, _lang, name);
    // After a failed write the flag stays set, so Save can be pressed again.
    if (msigStoreCall(this, [&] { MailTemplateRepository::instance().saveSignature(changed); })) _dirty = false;
}

// True lets the caller go on, false means that the dialog is gone. Nothing is asked when there are
// no edits or when the signature has left the store, since there would be nothing to save them to.
QCoro::Task<bool> MailSignatureManager::_settleUnsaved() {
    if (!_dirty || !_selectedId || !MailTemplateRepository::instance().signatureById(*_selectedId)) co_return true;
    QPointer<MailSignatureManager> self(this);
    const QString message = msigTr("msig_unsavedAsk");
    const QString label = msigTr("commonSave");
    // The other answer drops the edits, so it says so rather than "Cancel".
    auto asked = _confirm(this, message, label, false, msigTr("msig_discard"));
    const bool save = co_await asked;
    // Tested before the answer is used, as both branches below work on the dialog.
    if (!self) co_return false;
    if (save) self->_saveCurrent();
    else self->_dirty = false;
    co_return true;
}

// Takes the signature by value, so that it lives on in the coroutine while the question is open,
// whatever happens to the row that was clicked.
QCoro::Task<> MailSignatureManager::_select(MailSignature signature) {
    QPointer<MailSignatureManager> self(this);
    auto settling = _settleUnsaved();
    if (!co_await settling || !self) co_return;
    // Read again after the question, because answering with Save may just have changed this very
    // signature. The copy passed in serves only if the store no longer has it.
    const std::optional<MailSignature> current = MailTemplateRepository::instance().signatureById(signature.id);
    self->_load(current ? current : std::optional<MailSignature>(signature));
}

// The new signature is stored before it is shown, so the editor works on a record with an id, as
// it does for any other.
QCoro::Task<> MailSignatureManager::_new() {
    QPointer<MailSignatureManager> self(this);
    auto settling = _settleUnsaved();
    if (!co_await settling || !self) co_return;
    MailSignature fresh;
    fresh.name = msigTr("msig_new");
    fresh.lang = _uiKo() ? QStringLiteral("ko") : QStringLiteral("en");
    // Written with the English keys for either language; _load turns them into the names the
    // editor shows.
    fresh.body = QStringLiteral("{my_name}\n{my_company}\n{my_email}");
    std::optional<MailSignature> saved;
    if (msigStoreCall(self, [&] { saved = MailTemplateRepository::instance().saveSignature(fresh); }) && self) self->_load(saved);
}

// The question uses the name as stored, which can differ from what is typed in the name field.
// stored is a copy and stays valid while the answer is awaited.
QCoro::Task<> MailSignatureManager::_delete() {
    if (!_selectedId) co_return;
    const std::optional<MailSignature> stored = MailTemplateRepository::instance().signatureById(*_selectedId);
    if (!stored) co_return;
    QPointer<MailSignatureManager> self(this);
    const QString message = l10n().t(QStringLiteral("msig_deleteConfirm"), {{QStringLiteral("name"), stored->name}});
    const QString label = msigTr("commonDelete");
    auto asked = _confirm(this, message, label, true);
    const bool yes = co_await asked;
    if (!yes || !self) co_return;
    if (!msigStoreCall(self, [&] { MailTemplateRepository::instance().deleteSignature(stored->id); })) co_return;
    const QList<MailSignature>& rest = MailTemplateRepository::instance().signatures();
    // Loading the first one left also clears the dirty flag, so edits of the deleted signature go
    // with it.
    self->_load(rest.isEmpty() ? std::nullopt : std::optional<MailSignature>(rest.first()));
}

// The store's change signal alone would not bring the reset text into view, because _build leaves
// the name and body fields as they are; that takes the _load after the write.
void MailSignatureManager::_reset() {
    if (!_selectedId) return;
    const QString id = *_selectedId;
    if (msigStoreCall(this, [&] { MailTemplateRepository::instance().resetSignature(id); }))
        _load(MailTemplateRepository::instance().signatureById(id));
}

void MailSignatureManager::_insertToken(const QString& key) {
    const QString token = mtplTokenFor(key, _lang == QLatin1String("ko") ? QStringLiteral("ko") : QStringLiteral("en"));
    QTextCursor cursor = _bodyCtrl->textCursor();
    // An editor without focus and without a selection gets the token at its end. Otherwise it goes
    // in at the cursor, or in place of the selected text.
    if (!_bodyCtrl->hasFocus() && !cursor.hasSelection()) cursor.movePosition(QTextCursor::End);
    // Inserting sends textChanged, which marks the edit and redraws the preview, so neither is
    // done here.
    cursor.insertText(token);
    _bodyCtrl->setTextCursor(cursor);
    _bodyCtrl->setFocus();
}

QCoro::Task<> MailSignatureManager::_close() {
    QPointer<MailSignatureManager> self(this);
    auto settling = _settleUnsaved();
    if (!co_await settling || !self) co_return;
    // Ends the dialog through its finished signal, for which showMailSignatureManager is waiting.
    self->accept();
}

void MailSignatureManager::keyPressEvent(QKeyEvent* event) {
    // Escape closes through the same question as the close button while edits are unsaved.
    if (event->key() == Qt::Key_Escape) {
        // Taken here and not passed on, because QDialog answers Escape by rejecting at once,
        // before anything could be asked.
        event->accept();
        _close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Brings everything but the name and body fields up to date with the store and the selection.
// Since it leaves those two alone, a change signal in the middle of typing does not overwrite the
// edit.
void MailSignatureManager::_build() {
    if (_narrow) _pickerRow();
    else _list();
    _editor();
    _defaults();
}

void MailSignatureManager::_list() {
    mtplClearLayout(_listLayout);
    const QList<MailSignature>& all = MailTemplateRepository::instance().signatures();
    if (all.isEmpty()) {
        auto* empty = new QLabel(msigTr("msig_empty"), _listHost);
        empty->setAlignment(Qt::AlignCenter);
        _listLayout->addWidget(empty, 1);
        // A child made while its parent is on show starts hidden; showing it here does not wait
        // for the layout to do it later.
        empty->setVisible(true);
    }
    for (const MailSignature& s : all) {
        auto* row = new QPushButton(msigLangBadge(s.lang) + QStringLiteral("  ") + s.name, _listHost);
        row->setObjectName(QStringLiteral("msig-row-") + s.id);
        row->setFlat(true);
        row->setAutoDefault(false);
        // With nothing selected the optional is empty and equals no id, so no row is marked.
        const bool selected = _selectedId == s.id;
        row->setProperty("selected", selected);
        row->setStyleSheet(selected ? QStringLiteral("QPushButton{text-align:left;font-weight:bold;background:palette(midlight);}")
                                    : QStringLiteral("QPushButton{text-align:left;}"));
        // Held by value, because s refers into the repository's list, which can change before the
        // click.
        const MailSignature chosen = s;
        connect(row, &QPushButton::clicked, this, [this, chosen] { _select(chosen); });
        _listLayout->addWidget(row);
        row->setVisible(true);
    }
    _listLayout->addStretch(1);
    auto* add = new QPushButton(QStringLiteral("+ ") + msigTr("msig_new"), _listHost);
    add->setObjectName(QStringLiteral("msig-new"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { _new(); });
    _listLayout->addWidget(add);
    add->setVisible(true);
}

// The stacked form of the list: a drop-down and a plus button in the same host widget.
void MailSignatureManager::_pickerRow() {
    mtplClearLayout(_listLayout);
    auto* row = new QHBoxLayout;
    auto* drop = new QComboBox(_listHost);
    drop->setObjectName(QStringLiteral("msig-picker"));
    drop->setPlaceholderText(msigTr("msig_empty"));
    for (const MailSignature& s : MailTemplateRepository::instance().signatures()) drop->addItem(s.name, s.id);
    // Both an empty selection and an id that is not found give -1, at which the drop-down shows
    // its placeholder text.
    drop->setCurrentIndex(_selectedId ? drop->findData(*_selectedId) : -1);
    connect(drop, &QComboBox::activated, this, [this, drop](int index) {
        // Looked up by id at the moment of the choice, so a signature that has since gone is not
        // opened.
        if (auto s = MailTemplateRepository::instance().signatureById(drop->itemData(index).toString())) _select(*s);
    });
    row->addWidget(drop, 1);
    auto* add = new QToolButton(_listHost);
    add->setObjectName(QStringLiteral("msig-new"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(msigTr("msig_new"));
    connect(add, &QToolButton::clicked, this, [this] { _new(); });
    row->addWidget(add);
    _listLayout->addLayout(row);
}

// Sets the state around the text, not the text itself. The selected id is checked against the
// store each time, so a signature deleted elsewhere makes way for the notice.
void MailSignatureManager::_editor() {
    const std::optional<MailSignature> stored =
        _selectedId ? MailTemplateRepository::instance().signatureById(*_selectedId) : std::nullopt;
    _editorEmpty->setVisible(!stored);
    _editorBox->setVisible(stored.has_value());
    if (!stored) return;
    // findData gives -1 for a language that is not in the list; the max turns that into the first
    // item instead of a blank drop-down.
    _langDrop->setCurrentIndex(std::max(0, _langDrop->findData(_lang)));
    if (_lang.isEmpty()) _langDrop->setCurrentIndex(2);
    // Reset is offered only for a built-in signature that differs from its original.
    _resetButton->setVisible(stored->builtin && stored->modified);
    _saveButton->setEnabled(_dirty);
    const std::optional<EmailAccount> account = _account();
    _previewCaption->setText(msigTr("msig_preview") + (account ? QStringLiteral("  ·  ") + account->emailAddress : QString()));
    _renderPreview();
}

// The text goes to the canonical form first, so the rendering is the same whichever language's
// names the editor shows. Until the account's values have arrived it is drawn with what
// _previewValues holds.
void MailSignatureManager::_renderPreview() {
    const QString rendered = mtplRenderSignature(mtplCanonical(_bodyCtrl->toPlainText()), _previewValues);
    _preview->setText(mtplSpansHtml(mtplSpans(rendered)));
}

// Makes one drop-down for an account, for new mails or for replies. Item 0 means no signature and
// carries an empty id, which is also where a stored default lands when no signature has that id:
// findData gives -1 and the max makes it 0.
QComboBox* MailSignatureManager::_defaults_dd(const EmailAccount& account, bool reply, QWidget* parent) {
    auto& store = MailTemplateRepository::instance();
    auto* drop = new QComboBox(parent);
    drop->setObjectName(QStringLiteral("msig-default-") + (reply ? QStringLiteral("reply-") : QStringLiteral("new-")) + account.id);
    drop->addItem(msigTr("msig_none"), QString());
    for (const MailSignature& s : store.signatures()) drop->addItem(s.name, s.id);
    const std::optional<QString> current = store.defaultSignatureId(account.id, reply);
    drop->setCurrentIndex(current ? std::max(0, drop->findData(*current)) : 0);
    // The handler outlives this call, so it keeps its own copy of the id and no reference to the
    // account.
    const QString accountId = account.id;
    connect(drop, &QComboBox::activated, this, [this, drop, accountId, reply](int index) {
        const QString id = drop->itemData(index).toString();
        msigStoreCall(this, [&] {
            // The empty id of the first item is passed on as no value, which is how a default is
            // taken away.
            MailTemplateRepository::instance().setDefaultSignature(accountId, reply, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        });
    });
    return drop;
}

// Built again on each change of the store, with one row per loaded account, or two lines per
// account in the narrow form.
void MailSignatureManager::_defaults() {
    mtplClearLayout(_defaultsLayout);
    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(msigTr("msig_defaults"), _defaultsHost);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title, 1);
    auto* delimiter = new QCheckBox(msigTr("msig_delimiter"), _defaultsHost);
    delimiter->setObjectName(QStringLiteral("msig-delimiter"));
    // Set before the signal is connected; otherwise each rebuild with the box ticked would write
    // the setting again.
    delimiter->setChecked(MailTemplateRepository::instance().signatureDelimiter());
    connect(delimiter, &QCheckBox::toggled, this, [this](bool on) {
        // Written after the click's own signal has returned: the write rebuilds this section.
        QMetaObject::invokeMethod(
            this, [this, on] { msigStoreCall(this, [&] { MailTemplateRepository::instance().setSignatureDelimiter(on); }); },
            Qt::QueuedConnection);
    });
    heading->addWidget(delimiter);
    _defaultsLayout->addLayout(heading);
    const QList<EmailAccount>& accounts = EmailAccountRepository::instance().accounts();
    if (accounts.isEmpty()) {
        auto* none = new QLabel(msigTr("msig_noAccounts"), _defaultsHost);
        none->setObjectName(QStringLiteral("msig-no-accounts"));
        _defaultsLayout->addWidget(none);
        none->setVisible(true);
        // Without accounts the section ends here, with the delimiter box and the notice.
        return;
    }
    if (!_narrow) {
        auto* columns = new QHBoxLayout;
        // The stretches 2, 1 and 1 match those of the account rows below, which keeps the captions
        // over their drop-downs.
        columns->addStretch(2);
        for (const char* key : {"msig_defaultNew", "msig_defaultReply"}) {
            auto* caption = new QLabel(msigTr(key), _defaultsHost);
            caption->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
            columns->addWidget(caption, 1);
        }
        _defaultsLayout->addLayout(columns);
    }
    for (const EmailAccount& a : accounts) {
        if (_narrow) {
            auto* address = new QLabel(a.emailAddress, _defaultsHost);
            address->setFont(bold);
            _defaultsLayout->addWidget(address);
            auto* line = new QHBoxLayout;
            line->addWidget(new QLabel(msigTr("msig_defaultNew"), _defaultsHost));
            line->addWidget(_defaults_dd(a, false, _defaultsHost), 1);
            line->addWidget(new QLabel(msigTr("msig_defaultReply"), _defaultsHost));
            line->addWidget(_defaults_dd(a, true, _defaultsHost), 1);
            _defaultsLayout->addLayout(line);
            continue;
        }
        auto* line = new QHBoxLayout;
        auto* who = new QLabel(a.displayName + QStringLiteral("  <") + a.emailAddress + QLatin1Char('>'), _defaultsHost);
        // The label would otherwise guess the format, and an address in angle brackets could be
        // taken for a tag and vanish.
        who->setTextFormat(Qt::PlainText);
        line->addWidget(who, 2);
        line->addWidget(_defaults_dd(a, false, _defaultsHost), 1);
        line->addWidget(_defaults_dd(a, true, _defaultsHost), 1);
        _defaultsLayout->addLayout(line);
    }
}

// Finishes when the dialog is closed. Failing to ready the signatures is shown as a message and
// ends it without a dialog, while failing to load the accounts does not stop it.
QCoro::Task<> showMailSignatureManager(QWidget* context, std::optional<EmailAccount> account) {
    QPointer<QWidget> caller(context);
    try {
        // Has to come before the dialog is made, whose constructor reads the signatures.
        MailTemplateRepository::instance().ensureSignatures();
    } catch (const std::exception& e) {
        if (caller) SnackBarHost::showMessage(caller, msigTr("mtpl_loadFailed") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!EmailAccountRepository::instance().loaded()) {
        try {
            EmailAccountRepository::instance().reload();
        } catch (const std::exception&) {
            // The defaults show the accounts loaded so far.
        }
    }
    // A null context ends here as well, with the signatures ready but no dialog.
    if (!caller) co_return;
    auto* manager = new MailSignatureManager(caller, std::move(account));
    // The dialog deletes itself on closing, so manager is not used after the wait below.
    manager->setAttribute(Qt::WA_DeleteOnClose);
    SignalWait closed;
    // Set up before the dialog opens, so that its end cannot be missed.
    closed.endOn(manager, &QDialog::finished);
    manager->open();
    co_await closed;
}

} // namespace zelvora
