/*
 * Runs the dialog for creating or editing a mail template and hands back the saved template, or
 * nothing if the user cancels. The coroutine at the end creates the dialog, waits for it to finish
 * and copies out its result. Inside the dialog, the chosen language decides how placeholder tokens
 * are written, so a language change rewrites both the subject and the body. The block with name,
 * language and folder is rebuilt on each such change and whenever the repository reports one,
 * while the name field itself is carried over. Saving goes through the repository, and the dialog
 * closes only when that call returns without throwing.
 */
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/compose/mail_templates_parts.h"

#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_fill.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/gestures/long_press.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Needs no Q_OBJECT, since it declares no signals or slots. The language and folder chosen so far
// live in _lang and _folderId rather than in the dropdowns, because the dropdowns are thrown away
// and recreated while the dialog is open.
class MtplTemplateEditor : public QDialog {
  public:
    MtplTemplateEditor(QWidget* parent, const std::optional<MailTemplate>& existing, const std::optional<QString>& folderId,
                       const std::optional<QString>& lang)
        : QDialog(parent), _existing(existing) {
        // An existing template's language wins over the lang argument, and the UI language is
        // asked only when both are absent. With a UI language other than ko, a new template starts
        // as en.
        _lang = existing ? existing->lang : lang ? *lang : (_uiLang() == QLatin1String("ko") ? QStringLiteral("ko") : QStringLiteral("en"));
        // Same order of preference for the folder: the template's own, then the caller's, then the
        // first one in the repository. With no folders at all, the id stays empty.
        if (existing) _folderId = existing->folderId;
        else if (folderId) _folderId = *folderId;
        else if (const auto shown = MailTemplateRepository::instance().folders(); !shown.isEmpty()) _folderId = shown.first().id;

        const QWidget* window = parent ? parent->window() : nullptr;
        const QSize area = window ? window->size() : QSize(1024, 768);
        // Leaves a margin inside the parent window but keeps a minimum size. The 1024 x 768
        // fallback gives 760 x 548, and a window 360 wide gives 320 rather than 312. This must
        // come before _buildFirstBlock, which reads width() to choose its layout.
        resize(std::max(320, std::min(760, area.width() - 48)), std::max(360, std::min(560, area.height() - 220)));

        QVBoxLayout* column = mtplDialogFrame(this, QStringLiteral("mtpl-editor"), mtplTr(existing ? "mtpl_editTemplate" : "mtpl_newTemplate"));

        // Added to the column once and then kept, so later rebuilds swap its contents without
        // disturbing the order of the rows below.
        _firstBlock = new QWidget(this);
        column->addWidget(_firstBlock);
        _name = new QLineEdit(existing ? existing->name : QString(), this);
        _name->setObjectName(QStringLiteral("mtpl-editor-name"));
        _name->setPlaceholderText(mtplTr("mtpl_name"));
        _nameError = new QLabel(this);
        _nameError->setObjectName(QStringLiteral("mtpl-editor-name-error"));
        _nameError->setStyleSheet(QStringLiteral("QLabel{color:#d32f2f;font-size:9pt;}"));
        _nameError->hide();

        auto* subjectLabel = new QLabel(mtplTr("mtpl_subject"), this);
        _subject = new QLineEdit(mtplDisplay(existing ? existing->subject : QString(), _lang), this);
        _subject->setObjectName(QStringLiteral("mtpl-editor-subject"));
        subjectLabel->setBuddy(_subject);

        auto* placeholderRow = new QHBoxLayout;
        _placeholders = new QToolButton(this);
        _placeholders->setObjectName(QStringLiteral("mtpl-editor-placeholders"));
        _placeholders->setText(mtplTr("mtpl_insertPlaceholder"));
        _placeholders->setToolTip(mtplTr("mtpl_insertPlaceholder"));
        _placeholders->setPopupMode(QToolButton::InstantPopup);
        _placeholders->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        _placeholders->setMenu(new QMenu(_placeholders));
        // Refilled at each opening, so the tokens follow a language chosen since the last time.
        connect(_placeholders->menu(), &QMenu::aboutToShow, this, [this] { _fillPlaceholderMenu(); });
        _fillPlaceholderMenu();
        auto* help = new QLabel(mtplTr("mtpl_placeholderHelp"), this);
        help->setWordWrap(true);
        help->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
        placeholderRow->addWidget(_placeholders);
        placeholderRow->addWidget(help, 1);

        auto* bodyLabel = new QLabel(mtplTr("mtpl_body"), this);
        _body = new QPlainTextEdit(mtplDisplay(existing ? existing->body : QString(), _lang), this);
        _body->setObjectName(QStringLiteral("mtpl-editor-body"));
        bodyLabel->setBuddy(_body);
        // Only these two fields are watched. Focus in the name field or on a button therefore
        // leaves the last of them as the target for placeholders.
        _subject->installEventFilter(this);
        _body->installEventFilter(this);

        column->addWidget(_nameError);
        column->addWidget(subjectLabel);
        column->addWidget(_subject);
        column->addLayout(placeholderRow);
        column->addWidget(bodyLabel);
        column->addWidget(_body, 1);

        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        _cancel = new QPushButton(mtplTr("commonCancel"), this);
        _cancel->setObjectName(QStringLiteral("mtpl-editor-cancel"));
        _save = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("save"), Qt::white, 16), mtplTr("commonSave"), this);
        _save->setObjectName(QStringLiteral("mtpl-editor-save"));
        _save->setStyleSheet(QStringLiteral("QPushButton{background:#00897b;color:white;border-radius:4px;padding:6px 14px;}"
                                            "QPushButton:disabled{background:#9e9e9e;}"));
        for (QPushButton* b : {_cancel, _save}) {
            // Push buttons in a QDialog are auto-default, so Enter in a single-line field could
            // otherwise press one of them.
            b->setAutoDefault(false);
            actions->addWidget(b);
        }
        column->addLayout(actions);
        connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(_save, &QPushButton::clicked, this, [this] { _saveTemplate(); });
        // Folders may change while the editor is open. Rebuilding refreshes the folder list and
        // keeps the name typed so far.
        connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _buildFirstBlock(); });
        _buildFirstBlock();
        if (!existing) _name->setFocus();
    }

    // Empty until a save succeeds. If saveTemplate throws, the assignment never happens, so
    // cancelling after a failed save still returns nothing.
    std::optional<MailTemplate> result;
    const QString& lang() const { return _lang; }
    const QString& folderId() const { return _folderId; }

    // Switches the template's language. Tokens go from their displayed form to the canonical one
    // and from there to the new language, so no direct mapping between two languages is needed.
    // Replacing the text also clears the undo history of both fields. _lang has to be set before
    // the rebuild, which uses it as the selected entry.
    void _setLang(const QString& lang) {
        if (lang == _lang) return;
        _subject->setText(mtplDisplay(mtplCanonical(_subject->text()), lang));
        _body->setPlainText(mtplDisplay(mtplCanonical(_body->toPlainText()), lang));
        _lang = lang;
        _buildFirstBlock();
    }

    // Puts the token into whichever of subject and body had focus last, or into the body if
    // neither has had it. Selected text is replaced by the token.
    void _insertToken(const QString& key) {
        const QString token = mtplTokenFor(key, _lang);
        if (_subjectActive) {
            if (_subjectTouched) _subject->insert(token);
            else _subject->setText(_subject->text() + token);
            _subject->setFocus();
            return;
        }
        if (_bodyTouched) {
            _body->textCursor().insertText(token);
        } else {
            // A body that never had focus still has its cursor at the start, so the token is
            // appended instead. textCursor() returns a copy, and setting it back leaves the cursor
            // behind the token, where a second one then lands.
            QTextCursor end = _body->textCursor();
            end.movePosition(QTextCursor::End);
            end.insertText(token);
            _body->setTextCursor(end);
        }
        _body->setFocus();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            if (watched == _subject) {
                _subjectActive = true;
                _subjectTouched = true;
            } else if (watched == _body) {
                _subjectActive = false;
                _bodyTouched = true;
            }
        }
        // The event is only observed. Passing it on lets the field handle its focus as usual.
        return QDialog::eventFilter(watched, event);
    }
    // A press outside the editor never closes it; Escape is Cancel.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            reject();
            return;
        }
        QDialog::keyPressEvent(event);
    }

  private:
    void _fillPlaceholderMenu() {
        QMenu* menu = _placeholders->menu();
        menu->clear();
        for (const QString& key : mtplKeys()) {
            QAction* a = menu->addAction(mtplTokenFor(key, _lang) + QStringLiteral("  ·  ") + mtplPlaceholderLabel(key));
            a->setData(key);
            connect(a, &QAction::triggered, this, [this, key] { _insertToken(key); });
        }
    }

    // Recreates the captions, dropdowns and layout from _lang, _folderId and the repository's
    // current folders. Whether the parts sit side by side or stacked is decided here from the
    // width at that moment.
    void _buildFirstBlock() {
        // A widget accepts no second layout while it has one, so the old one must go first.
        // Deleting it leaves the widgets alive, and on the first run it is null, which delete
        // ignores.
        delete _firstBlock->layout();
        // Deletion has to be deferred for two reasons. The old name box still contains _name,
        // which is moved out further down, and an immediate delete would destroy it too. The
        // language dropdown may also be the very widget whose callback led here through _setLang.
        for (QWidget* w : _firstBlock->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != _name) w->deleteLater();
        QList<QPair<QString, QString>> langs = {{QStringLiteral("ko"), mtplTr("mtpl_langKo")}, {QStringLiteral("en"), mtplTr("mtpl_langEn")}};
        QWidget* langBox = _dropdown(langs, mtplTr("mtpl_lang"), [this](const QString& v) { _setLang(v); }, _lang, _firstBlock);
        langBox->setObjectName(QStringLiteral("mtpl-editor-lang"));
        QList<QPair<QString, QString>> folders;
        for (const MailTemplateFolder& f : MailTemplateRepository::instance().folders()) folders.append({f.id, f.displayName(_uiLang())});
        // A folder id missing from the list is shown as no selection. _folderId itself changes
        // only when the user picks an entry.
        bool known = false;
        for (const auto& f : folders) known = known || f.first == _folderId;
        QWidget* folderBox = _dropdown(folders, mtplTr("mtpl_folder"), [this](const QString& v) { _folderId = v; },
                                       known ? std::optional<QString>(_folderId) : std::nullopt, _firstBlock);
        folderBox->setObjectName(QStringLiteral("mtpl-editor-folder"));
        auto* nameBox = new QWidget(_firstBlock);
        auto* nameColumn = new QVBoxLayout(nameBox);
        nameColumn->setContentsMargins(0, 0, 0, 0);
        nameColumn->setSpacing(2);
        auto* nameCaption = new QLabel(mtplTr("mtpl_name"), nameBox);
        nameCaption->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
        nameColumn->addWidget(nameCaption);
        // Rescues the field from the old box before its deferred deletion runs. setParent hides a
        // widget, hence the show() below.
        _name->setParent(nameBox);
        nameColumn->addWidget(_name);
        _name->show();
        // A dialog 544 or wider gets a single row, with name and folder sharing the space 5 to 3
        // beside a fixed language box. At 543 the name takes its own line above the other two.
        if (width() >= 520 + 24) {
            auto* row = new QHBoxLayout(_firstBlock);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(nameBox, 5);
            langBox->setFixedWidth(120);
            row->addWidget(langBox);
            row->addWidget(folderBox, 3);
        } else {
            auto* rows = new QVBoxLayout(_firstBlock);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->addWidget(nameBox);
            auto* pair = new QHBoxLayout;
            pair->addWidget(langBox, 1);
            pair->addWidget(folderBox, 1);
            rows->addLayout(pair);
        }
    }

    // An empty name stops the save before the buttons are disabled, so the user can correct it and
    // press Save again.
    void _saveTemplate() {
        const QString name = _name->text().trimmed();
        if (name.isEmpty()) {
            _nameError->setText(mtplTr("mtpl_nameRequired"));
            _nameError->show();
            return;
        }
        _saving(true);
        MailTemplate t;
        // Only the id is taken from the existing template; the fields below come from the editor.
        // For a new template the id keeps its default.
        if (_existing) t.id = _existing->id;
        t.folderId = _folderId;
        t.lang = _lang;
        t.name = name;
        t.subject = _subject->text().trimmed();
        QString body = _body->toPlainText();
        // Strips whitespace from the end only, so a leading indent or blank line survives. "Hi"
        // followed by a space and two line breaks has size 5 and is cut to 2, and a body of
        // nothing but whitespace becomes empty.
        qsizetype end = body.size();
        while (end > 0 && body.at(end - 1).isSpace()) --end;
        t.body = body.left(end);
        try {
            result = MailTemplateRepository::instance().saveTemplate(t);
        } catch (const std::exception& e) {
            // What the user typed stays, and so do working buttons to try again or cancel.
            mtplReportFailure(this, "mtpl_saveFailed", e);
            _saving(false);
            return;
        }
        accept();
    }

    void _saving(bool on) {
        _save->setEnabled(!on);
        _cancel->setEnabled(!on);
    }

    std::optional<MailTemplate> _existing;
    QString _lang;
    QString _folderId;
    // Set by eventFilter and read by _insertToken. It stays as it is when focus moves to a widget
    // other than the subject or body.
    bool _subjectActive = false;
    bool _subjectTouched = false;
    bool _bodyTouched = false;
    QWidget* _firstBlock = nullptr;
    QLineEdit* _name = nullptr;
    QLabel* _nameError = nullptr;
    QLineEdit* _subject = nullptr;
    QToolButton* _placeholders = nullptr;
    QPlainTextEdit* _body = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace

// The arguments are taken by value because a coroutine may outlive the caller's own objects while
// it is suspended.
QCoro::Task<std::optional<MailTemplate>> showMailTemplateEditor(QWidget* context, std::optional<MailTemplate> existing,
                                                                std::optional<QString> folderId, std::optional<QString> lang) {
    if (!context) co_return std::nullopt;
    auto* editor = new MtplTemplateEditor(context, existing, folderId, lang);
    // The editor is a child of context and is destroyed with it, possibly during the wait. The
    // guard then turns null and nothing is read from the dead dialog.
    QPointer<MtplTemplateEditor> guard(editor);
    const bool stayed = co_await mtplRun(editor);
    if (!stayed || !guard) co_return std::nullopt;
    // Copied out before the dialog is scheduled for deletion, since the result lives inside it.
    const std::optional<MailTemplate> saved = guard->result;
    guard->deleteLater();
    co_return saved;
}

} // namespace zelvora
