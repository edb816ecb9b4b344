#include "ui/mail/compose/mail_templates_ui.h"

#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_fill.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/long_press.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/theme/scaled_font.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString mtplTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

const QColor kMtplEdited(0xE6, 0x51, 0x00);
const QColor kMtplMine(0x00, 0x89, 0x7B);
const QColor kMtplKoText(0x30, 0x3F, 0x9F);
const QColor kMtplKoBack(0xE8, 0xEA, 0xF6);
const QColor kMtplEnText(0x00, 0x69, 0x5C);
const QColor kMtplEnBack(0xE0, 0xF7, 0xFA);

// A store call that failed: its key, ": " and the error, where the user is.
void mtplReportFailure(const QWidget* where, const char* key, const std::exception& e) {
    SnackBarHost::showMessage(where, mtplTr(key) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}


QIcon mtplPlainFolderIcon(const QColor& color) {
    return IconPainter::icon(IconFamily::compact, QStringLiteral("folder"), color, 18);
}

// A window-modal dialog's name, title and bold heading; the column the rest goes into.
QVBoxLayout* mtplDialogFrame(QDialog* dialog, const QString& name, const QString& title) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    return column;
}

// The language chips of a template list: all, Korean, English.
QHBoxLayout* mtplLangChipRow(QWidget* parent, const QString& namePrefix, QList<QPushButton*>& chips,
                             const std::function<void(const std::optional<QString>&)>& onChoose) {
    auto* row = new QHBoxLayout;
    const QList<QPair<std::optional<QString>, const char*>> chipValues = {
        {std::nullopt, "mtpl_langAll"}, {QStringLiteral("ko"), "mtpl_langKo"}, {QStringLiteral("en"), "mtpl_langEn"}};
    for (const auto& [value, key] : chipValues) {
        auto* chip = new QPushButton(mtplTr(key), parent);
        chip->setObjectName(namePrefix + value.value_or(QStringLiteral("all")));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        const std::optional<QString> v = value;
        const auto choose = onChoose;
        QObject::connect(chip, &QPushButton::clicked, parent, [choose, v] { choose(v); });
        row->addWidget(chip);
        chips.append(chip);
    }
    row->addStretch(1);
    return row;
}

void mtplCheckLangChips(const QList<QPushButton*>& chips, const std::optional<QString>& lang) {
    const QList<std::optional<QString>> values = {std::nullopt, QStringLiteral("ko"), QStringLiteral("en")};
    for (int i = 0; i < chips.size() && i < values.size(); ++i) chips[i]->setChecked(values[i] == lang);
}

QLineEdit* mtplSearchField(QWidget* parent, const QString& name) {
    auto* search = new QLineEdit(parent);
    search->setObjectName(name);
    search->setPlaceholderText(mtplTr("mtpl_search"));
    search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), QColor(Qt::gray), 16), QLineEdit::LeadingPosition);
    return search;
}

// The folder name prompt: Enter or Save with a non-blank name closes it with that name.
class MtplNameDialog : public QDialog {
  public:
    MtplNameDialog(QWidget* parent, const QString& title, const QString& initial) : QDialog(parent) {
        QVBoxLayout* column = mtplDialogFrame(this, QStringLiteral("mtpl-name-dialog"), title);
        auto* label = new QLabel(mtplTr("mtpl_folderName"), this);
        column->addWidget(label);
        _c = new QLineEdit(initial, this);
        _c->setObjectName(QStringLiteral("mtpl-name-field"));
        _c->setFixedWidth(360);
        label->setBuddy(_c);
        column->addWidget(_c);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(mtplTr("commonCancel"), this);
        cancel->setObjectName(QStringLiteral("mtpl-name-cancel"));
        auto* save = new QPushButton(mtplTr("commonSave"), this);
        save->setObjectName(QStringLiteral("mtpl-name-save"));
        for (QPushButton* b : {cancel, save}) {
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(save, &QPushButton::clicked, this, [this] { _ok(); });
        connect(_c, &QLineEdit::returnPressed, this, [this] { _ok(); });
        _c->setFocus();
    }
    std::optional<QString> result;

  private:
    void _ok() {
        const QString name = _c->text().trimmed();
        if (name.isEmpty()) return;
        result = name;
        accept();
    }
    QLineEdit* _c = nullptr;
};

// A titled dialog of entries that close it with their value.
class MtplChoiceDialog : public QDialog {
  public:
    struct Entry {
        QString value;
        QString iconName;
        QString text;
        bool danger = false;
    };
    MtplChoiceDialog(QWidget* parent, const QString& title, const QList<Entry>& entries) : QDialog(parent) {
        QVBoxLayout* column = mtplDialogFrame(this, QStringLiteral("mtpl-choice-dialog"), title);
        for (const Entry& e : entries) {
            const QColor color = e.danger ? QColor(0xD3, 0x2F, 0x2F) : palette().color(QPalette::ButtonText);
            auto* b = new QPushButton(IconPainter::icon(IconFamily::line, e.iconName, color, 18), e.text, this);
            b->setObjectName(QStringLiteral("mtpl-choice-") + e.value);
            b->setFlat(true);
            b->setAutoDefault(false);
            if (e.danger) b->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;text-align:left;}"));
            else b->setStyleSheet(QStringLiteral("QPushButton{text-align:left;}"));
            const QString value = e.value;
            connect(b, &QPushButton::clicked, this, [this, value] {
                result = value;
                accept();
            });
            column->addWidget(b);
        }
    }
    std::optional<QString> result;
};

// Shows a dialog window-modally and waits until it closes or its context goes.
template <class Dialog> QCoro::Task<bool> mtplRun(Dialog* dialog) {
    QPointer<Dialog> guard(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    dialog->open();
    co_await closed;
    co_return !guard.isNull();
}

} // namespace

// --- shared pieces ---

bool mtplStoreCall(const QWidget* where, const char* failureKey, const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        mtplReportFailure(where, failureKey, e);
        return false;
    }
}

void mtplClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) mtplClearLayout(inner);
        delete item;
    }
}

QIcon mtplFolderIcon(const QString& iconName) {
    static const QStringList known = {QStringLiteral("shopping_cart"), QStringLiteral("fact_check"),     QStringLiteral("favorite"),
                                      QStringLiteral("request_quote"), QStringLiteral("reply_all"),      QStringLiteral("event"),
                                      QStringLiteral("handshake"),     QStringLiteral("payments"),       QStringLiteral("local_shipping"),
                                      QStringLiteral("report"),        QStringLiteral("description"),    QStringLiteral("gavel"),
                                      QStringLiteral("support_agent"), QStringLiteral("celebration"),    QStringLiteral("campaign")};
    const QColor color = QApplication::palette().color(QPalette::ButtonText);
    if (!known.contains(iconName)) return mtplPlainFolderIcon(color);
    for (IconFamily family : {IconFamily::line, IconFamily::glyph})
        if (IconPainter::knows(family, iconName)) return IconPainter::icon(family, iconName, color, 18);
    // A name the painter has no drawing for still marks a built-in folder, with the library's folder glyph.
    return IconPainter::icon(IconFamily::glyph, QStringLiteral("folder_rounded"), color, 18);
}

QString _uiLang() {
    return AppLocaleX::code(l10n().current());
}

QCoro::Task<std::optional<QString>> mtplPromptName(QWidget* context, QString title, QString initial) {
    if (!context) co_return std::nullopt;
    auto* dialog = new MtplNameDialog(context, title, initial);
    QPointer<MtplNameDialog> guard(dialog);
    const bool stayed = co_await mtplRun(dialog);
    if (!stayed || !guard) co_return std::nullopt;
    const std::optional<QString> name = guard->result;
    guard->deleteLater();
    co_return name;
}

QCoro::Task<bool> _confirm(QWidget* context, QString message, QString confirmLabel, bool danger, QString cancelLabel) {
    if (!context) co_return false;
    auto answer = std::make_shared<bool>(false);
    KeyboardActionsDialog* dialog =
        KeyboardActionsDialog::confirm(context, QString(), message, confirmLabel, [answer](bool ok) { *answer = ok; });
    dialog->setObjectName(QStringLiteral("mtpl-confirm"));
    if (!cancelLabel.isEmpty()) dialog->cancelButton()->setText(cancelLabel);
    if (!danger)
        dialog->confirmButton()->setStyleSheet(
            QStringLiteral("QPushButton{background:#00897b;color:white;border-radius:4px;padding:6px 14px;}"));
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    co_return *answer;
}

QList<MtplBadge> _badgesFor(const MailTemplate& t) {
    if (t.builtin && t.modified) return {{mtplTr("mtpl_badgeEdited"), kMtplEdited}};
    if (!t.builtin) return {{mtplTr("mtpl_badgeMine"), kMtplMine}};
    return {};
}

QLabel* _tagBadge(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QColor border = color;
    border.setAlphaF(0.5);
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;border:1px solid %2;border-radius:3px;padding:0 4px;font-size:9.5pt;}")
                             .arg(color.name(), border.name(QColor::HexArgb)));
    return label;
}

QLabel* _langBadge(const QString& lang, QWidget* parent) {
    const bool ko = lang == QLatin1String("ko");
    auto* label = new QLabel(ko ? QStringLiteral("KO") : QStringLiteral("EN"), parent);
    label->setObjectName(QStringLiteral("mtpl-lang-badge"));
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:3px;padding:0 4px;font-weight:bold;font-size:9pt;}")
                             .arg((ko ? kMtplKoText : kMtplEnText).name(), (ko ? kMtplKoBack : kMtplEnBack).name()));
    return label;
}

QWidget* _dropdown(const QList<QPair<QString, QString>>& entries, const QString& label,
                   const std::function<void(const QString&)>& onChange, const std::optional<QString>& value, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, box);
    caption->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
    column->addWidget(caption);
    auto* combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("mtpl-dropdown"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(4);
    for (const auto& [v, text] : entries) combo->addItem(text, v);
    combo->setCurrentIndex(value ? combo->findData(*value) : -1);
    caption->setBuddy(combo);
    column->addWidget(combo);
    const auto changed = onChange;
    QObject::connect(combo, &QComboBox::activated, combo, [combo, changed](int index) {
        const QVariant v = combo->itemData(index);
        if (v.isValid() && changed) changed(v.toString());
    });
    return box;
}

// --- the template editor ---

namespace {

class MtplTemplateEditor : public QDialog {
  public:
    MtplTemplateEditor(QWidget* parent, const std::optional<MailTemplate>& existing, const std::optional<QString>& folderId,
                       const std::optional<QString>& lang)
        : QDialog(parent), _existing(existing) {
        _lang = existing ? existing->lang : lang ? *lang : (_uiLang() == QLatin1String("ko") ? QStringLiteral("ko") : QStringLiteral("en"));
        if (existing) _folderId = existing->folderId;
        else if (folderId) _folderId = *folderId;
        else if (const auto shown = MailTemplateRepository::instance().folders(); !shown.isEmpty()) _folderId = shown.first().id;

        const QWidget* window = parent ? parent->window() : nullptr;
        const QSize area = window ? window->size() : QSize(1024, 768);
        resize(std::max(320, std::min(760, area.width() - 48)), std::max(360, std::min(560, area.height() - 220)));

        QVBoxLayout* column = mtplDialogFrame(this, QStringLiteral("mtpl-editor"), mtplTr(existing ? "mtpl_editTemplate" : "mtpl_newTemplate"));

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
            b->setAutoDefault(false);
            actions->addWidget(b);
        }
        column->addLayout(actions);
        connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(_save, &QPushButton::clicked, this, [this] { _saveTemplate(); });
        connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _buildFirstBlock(); });
        _buildFirstBlock();
        if (!existing) _name->setFocus();
    }

    std::optional<MailTemplate> result;
    const QString& lang() const { return _lang; }
    const QString& folderId() const { return _folderId; }

    void _setLang(const QString& lang) {
        if (lang == _lang) return;
        _subject->setText(mtplDisplay(mtplCanonical(_subject->text()), lang));
        _body->setPlainText(mtplDisplay(mtplCanonical(_body->toPlainText()), lang));
        _lang = lang;
        _buildFirstBlock();
    }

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

    void _buildFirstBlock() {
        delete _firstBlock->layout();
        for (QWidget* w : _firstBlock->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != _name) w->deleteLater();
        QList<QPair<QString, QString>> langs = {{QStringLiteral("ko"), mtplTr("mtpl_langKo")}, {QStringLiteral("en"), mtplTr("mtpl_langEn")}};
        QWidget* langBox = _dropdown(langs, mtplTr("mtpl_lang"), [this](const QString& v) { _setLang(v); }, _lang, _firstBlock);
        langBox->setObjectName(QStringLiteral("mtpl-editor-lang"));
        QList<QPair<QString, QString>> folders;
        for (const MailTemplateFolder& f : MailTemplateRepository::instance().folders()) folders.append({f.id, f.displayName(_uiLang())});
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
        _name->setParent(nameBox);
        nameColumn->addWidget(_name);
        _name->show();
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

    void _saveTemplate() {
        const QString name = _name->text().trimmed();
        if (name.isEmpty()) {
            _nameError->setText(mtplTr("mtpl_nameRequired"));
            _nameError->show();
            return;
        }
        _saving(true);
        MailTemplate t;
        if (_existing) t.id = _existing->id;
        t.folderId = _folderId;
        t.lang = _lang;
        t.name = name;
        t.subject = _subject->text().trimmed();
        QString body = _body->toPlainText();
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

QCoro::Task<std::optional<MailTemplate>> showMailTemplateEditor(QWidget* context, std::optional<MailTemplate> existing,
                                                                std::optional<QString> folderId, std::optional<QString> lang) {
    if (!context) co_return std::nullopt;
    auto* editor = new MtplTemplateEditor(context, existing, folderId, lang);
    QPointer<MtplTemplateEditor> guard(editor);
    const bool stayed = co_await mtplRun(editor);
    if (!stayed || !guard) co_return std::nullopt;
    const std::optional<MailTemplate> saved = guard->result;
    guard->deleteLater();
    co_return saved;
}

// --- placeholder runs and the preview ---

namespace {

const QColor kMtplPlaceholderText(0x8A, 0x5A, 0x00);
const QColor kMtplPlaceholderBack(0xFF, 0xF1, 0xC9);

} // namespace

QList<MtplSpan> mtplSpans(const QString& text, const QTextCharFormat& style) {
    QList<MtplSpan> spans;
    QTextCharFormat highlight = style;
    highlight.setForeground(kMtplPlaceholderText);
    highlight.setBackground(kMtplPlaceholderBack);
    highlight.setFontWeight(QFont::DemiBold);
    qsizetype plainFrom = 0;
    auto it = _tokenRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!mtplKeyOf(m.captured(1))) continue;
        if (m.capturedStart() > plainFrom) spans.append({text.mid(plainFrom, m.capturedStart() - plainFrom), false, {}});
        spans.append({m.captured(0), true, highlight});
        plainFrom = m.capturedEnd();
    }
    if (plainFrom < text.size()) spans.append({text.mid(plainFrom), false, {}});
    return spans;
}

QString mtplSpansHtml(const QList<MtplSpan>& spans) {
    QString html;
    for (const MtplSpan& span : spans) {
        const QString escaped = span.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (!span.placeholder) {
            html += escaped;
            continue;
        }
        html += QStringLiteral("<span style=\"color:%1;background-color:%2;font-weight:600\">%3</span>")
                    .arg(kMtplPlaceholderText.name(), kMtplPlaceholderBack.name(), escaped);
    }
    return html;
}

namespace {

// A read-only view of a text with its placeholders highlighted.
// A preview lays out at most this much of a text: Qt's layout of a single huge paragraph takes
// minutes, and the stored text is never cut.
constexpr qsizetype kMtplPreviewMaxChars = 100000;

void mtplShowText(QPlainTextEdit* view, const QString& fullText, qreal pointSize, int lineHeightPercent) {
    const QString text = fullText.size() > kMtplPreviewMaxChars ? fullText.left(kMtplPreviewMaxChars) + QStringLiteral(" …") : fullText;
    view->clear();
    QFont font = view->font();
    font.setPointSizeF(pointSize);
    view->document()->setDefaultFont(font);
    QTextCursor cursor(view->document());
    QTextBlockFormat block;
    block.setLineHeight(lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    cursor.beginEditBlock();
    cursor.setBlockFormat(block);
    for (const MtplSpan& span : mtplSpans(text)) cursor.insertText(span.text, span.format);
    cursor.endEditBlock();
}

} // namespace

QString mtplPlaceholderLabel(const QString& key) {
    // One label per placeholder key; a test holds the tables to every key of mtplKeys.
    const QString labelKey = QStringLiteral("mtpl_ph_") + key;
    return l10n().tr(labelKey);
}

MailTemplatePreviewPane::MailTemplatePreviewPane(std::optional<MailTemplate> shown, std::function<void(const MailTemplate&)> onUse,
                                                 std::function<void(const std::optional<MailTemplate>&)> onChanged,
                                                 std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _template(std::move(shown)), _onUse(std::move(onUse)), _onChanged(std::move(onChanged)),
      _onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("mtpl-preview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _rebuild(); });
    _rebuild();
}

std::optional<MailTemplate> MailTemplatePreviewPane::_current() const {
    if (!_template) return std::nullopt;
    // The passed copy stands in for a template the store no longer has.
    if (auto stored = MailTemplateRepository::instance().templateById(_template->id)) return stored;
    return _template;
}

void MailTemplatePreviewPane::_rebuild() {
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    layout()->addWidget(_content);
    _bodyView = nullptr;
    auto* column = new QVBoxLayout(_content);
    const std::optional<MailTemplate> t = _current();
    if (!t) {
        auto* hint = new QLabel(mtplTr("mtpl_selectHint"), _content);
        hint->setObjectName(QStringLiteral("mtpl-preview-hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
        column->addWidget(hint);
        _content->show();
        return;
    }
    auto* header = new QWidget(_content);
    header->setObjectName(QStringLiteral("mtpl-preview-header"));
    header->setAutoFillBackground(true);
    QPalette light = header->palette();
    light.setColor(QPalette::Window, light.color(QPalette::AlternateBase));
    header->setPalette(light);
    auto* headerColumn = new QVBoxLayout(header);
    auto* top = new QHBoxLayout;
    if (_onBack) {
        auto* back = new QToolButton(header);
        back->setObjectName(QStringLiteral("mtpl-preview-back"));
        back->setAutoRaise(true);
        back->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("chevron_left"), palette().color(QPalette::ButtonText), 18));
        back->setToolTip(mtplTr("mlay_backToList"));
        connect(back, &QToolButton::clicked, this, [this] {
            if (_onBack) _onBack();
        });
        top->addWidget(back);
    }
    top->addWidget(_langBadge(t->lang, header));
    auto* name = new QLabel(t->name, header);
    name->setObjectName(QStringLiteral("mtpl-preview-name"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 3);
    QFont big = name->font();
    big.setPointSizeF(16);
    big.setBold(true);
    name->setFont(big);
    name->setMaximumHeight(QFontMetrics(big).lineSpacing() * 2 + 4);
    top->addWidget(name, 1);
    for (const MtplBadge& b : _badgesFor(*t)) {
        QLabel* badge = _tagBadge(b.text, b.color, header);
        badge->setObjectName(QStringLiteral("mtpl-preview-badge"));
        top->addWidget(badge);
    }
    headerColumn->addLayout(top);
    auto* subject = new QLabel(header);
    subject->setObjectName(QStringLiteral("mtpl-preview-subject"));
    subject->setTextFormat(Qt::RichText);
    subject->setWordWrap(true);
    subject->setText(QStringLiteral("<span style=\"color:gray\">%1: </span>").arg(mtplTr("mtpl_subject").toHtmlEscaped()) +
                     mtplSpansHtml(mtplSpans(mtplDisplay(t->subject, t->lang))));
    headerColumn->addWidget(subject);

    auto* buttons = new QWidget(header);
    auto* flow = new FlowLayout(buttons, 6, 6);
    auto button = [&](const char* id, const QString& text, const QString& style) {
        auto* b = new QPushButton(text, buttons);
        b->setObjectName(QLatin1String(id));
        b->setAutoDefault(false);
        if (!style.isEmpty()) b->setStyleSheet(style);
        flow->addWidget(b);
        return b;
    };
    QPushButton* use = button("mtpl-preview-use", mtplTr("mtpl_use"),
                              QStringLiteral("QPushButton{background:#00897b;color:white;border-radius:4px;padding:5px 12px;}"));
    QPushButton* edit = button("mtpl-preview-edit", mtplTr("commonEdit"), {});
    QPushButton* copy = button("mtpl-preview-duplicate", mtplTr("mtpl_duplicate"), {});
    QPushButton* remove = button("mtpl-preview-delete", mtplTr(t->builtin ? "mtpl_hide" : "commonDelete"),
                                 QStringLiteral("QPushButton{color:#d32f2f;border:1px solid #d32f2f;border-radius:4px;padding:5px 12px;}"));
    remove->setIcon(IconPainter::icon(IconFamily::line, t->builtin ? QStringLiteral("remove_circle_outline") : QStringLiteral("close"),
                                      QColor(0xD3, 0x2F, 0x2F), 16));
    const MailTemplate chosen = *t;
    connect(use, &QPushButton::clicked, this, [this, chosen] {
        if (_onUse) _onUse(chosen);
    });
    connect(edit, &QPushButton::clicked, this, [this] { _edit(); });
    connect(copy, &QPushButton::clicked, this, [this] { _duplicate(); });
    connect(remove, &QPushButton::clicked, this, [this] { _delete(); });
    if (MailTemplateRepository::instance().canReset(*t)) {
        QPushButton* reset = button("mtpl-preview-reset", mtplTr("mtpl_reset"), QStringLiteral("QPushButton{border:none;}"));
        reset->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings_backup_restore"), palette().color(QPalette::ButtonText), 16));
        connect(reset, &QPushButton::clicked, this, [this] { _reset(); });
    }
    headerColumn->addWidget(buttons);
    column->addWidget(header);
    auto* divider = new QFrame(_content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    // A plain-text layout: a long template lays out the lines on screen, not the whole text.
    _bodyView = new QPlainTextEdit(_content);
    _bodyView->setObjectName(QStringLiteral("mtpl-preview-body"));
    _bodyView->setReadOnly(true);
    _bodyView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _bodyView->setFrameShape(QFrame::NoFrame);
    mtplShowText(_bodyView, mtplDisplay(t->body, t->lang), 13.5, 155);
    column->addWidget(_bodyView, 1);
    _content->show();
}

QCoro::Task<> MailTemplatePreviewPane::_edit() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    QPointer<MailTemplatePreviewPane> self(this);
    const std::optional<QString> none;
    auto editing = showMailTemplateEditor(this, t, none, none);
    const std::optional<MailTemplate> saved = co_await editing;
    if (saved && self && self->_onChanged) self->_onChanged(saved);
}

QCoro::Task<> MailTemplatePreviewPane::_duplicate() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    std::optional<MailTemplate> copy;
    if (mtplStoreCall(this, "mtpl_saveFailed", [&] { copy = MailTemplateRepository::instance().duplicate(*t, mtplTr("mtpl_copySuffix")); }) &&
        _onChanged)
        _onChanged(copy);
}

QCoro::Task<> MailTemplatePreviewPane::_delete() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    QPointer<MailTemplatePreviewPane> self(this);
    const QString message = l10n().t(QString::fromLatin1(t->builtin ? "mtpl_hideTemplateConfirm" : "mtpl_deleteConfirm"),
                                     {{QStringLiteral("name"), t->name}});
    const QString label = mtplTr(t->builtin ? "mtpl_hide" : "commonDelete");
    auto asked = _confirm(this, message, label, true);
    const bool yes = co_await asked;
    if (!yes || !self) co_return;
    if (mtplStoreCall(self, "mtpl_deleteFailed", [&] { MailTemplateRepository::instance().deleteTemplate(t->id); }) && self->_onChanged)
        self->_onChanged(std::nullopt);
}

QCoro::Task<> MailTemplatePreviewPane::_reset() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    QPointer<MailTemplatePreviewPane> self(this);
    const QString message = mtplTr("mtpl_resetConfirm");
    const QString label = mtplTr("mtpl_reset");
    auto asked = _confirm(this, message, label, false);
    const bool yes = co_await asked;
    if (!yes || !self) co_return;
    if (mtplStoreCall(self, "mtpl_saveFailed", [&] { MailTemplateRepository::instance().resetBuiltin(t->id); }) && self->_onChanged)
        self->_onChanged(MailTemplateRepository::instance().templateById(t->id));
}

// --- the template picker ---

namespace {

std::optional<QString>& lastPickFolder() {
    static std::optional<QString> folder;
    return folder;
}
std::optional<QString>& lastPickLang() {
    static std::optional<QString> lang;
    return lang;
}

class TemplatePickerState : public QDialog {
  public:
    explicit TemplatePickerState(QWidget* parent) : QDialog(parent), _pickFolder(lastPickFolder()), _pickLang(lastPickLang()) {
        setObjectName(QStringLiteral("mtpl-picker"));
        setWindowModality(Qt::WindowModal);
        setWindowTitle(mtplTr("mtpl_pickTitle"));
        const QWidget* window = parent ? parent->window() : nullptr;
        const QSize area = window ? window->size() : QSize(1040, 680);
        resize(std::max(300, std::min(1040, area.width() - 32)), std::max(300, std::min(680, area.height() - 32)));
        _narrow = width() < 700;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* header = new QWidget(this);
        header->setStyleSheet(QStringLiteral("background:#E0F2F1;"));
        auto* headerRow = new QHBoxLayout(header);
        _back = new QToolButton(header);
        _back->setObjectName(QStringLiteral("mtpl-picker-back"));
        _back->setAutoRaise(true);
        _back->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("chevron_left"), palette().color(QPalette::ButtonText), 18));
        _back->setToolTip(mtplTr("mlay_backToList"));
        connect(_back, &QToolButton::clicked, this, [this] {
            _showPreview = false;
            _build();
        });
        headerRow->addWidget(_back);
        auto* icon = new QLabel(header);
        icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("description"), palette().color(QPalette::ButtonText), 18).pixmap(18, 18));
        headerRow->addWidget(icon);
        auto* title = new QLabel(mtplTr("mtpl_pickTitle"), header);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        headerRow->addWidget(title, 1);
        auto* close = new QToolButton(header);
        close->setObjectName(QStringLiteral("mtpl-picker-close"));
        close->setAutoRaise(true);
        close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette().color(QPalette::ButtonText), 18));
        close->setToolTip(mtplTr("commonClose"));
        connect(close, &QToolButton::clicked, this, &QDialog::reject);
        headerRow->addWidget(close);
        column->addWidget(header);

        auto* middle = new QWidget(this);
        auto* middleRow = new QHBoxLayout(middle);
        middleRow->setContentsMargins(0, 0, 0, 0);
        _folderColumn = new QWidget(middle);
        _folderColumn->setObjectName(QStringLiteral("mtpl-picker-folders"));
        _folderColumn->setFixedWidth(190);
        _folderRows = new QVBoxLayout(_folderColumn);
        _folderRows->setContentsMargins(4, 4, 4, 4);
        _folderRows->setSpacing(0);

        _listColumn = new QWidget(middle);
        auto* listLayout = new QVBoxLayout(_listColumn);
        _folderDropHolder = new QVBoxLayout;
        listLayout->addLayout(_folderDropHolder);
        _search = mtplSearchField(_listColumn, QStringLiteral("mtpl-picker-search"));
        connect(_search, &QLineEdit::textChanged, this, [this] { _build(); });
        listLayout->addWidget(_search);
        listLayout->addLayout(mtplLangChipRow(_listColumn, QStringLiteral("mtpl-picker-lang-"), _chips, [this](const std::optional<QString>& v) {
            _pickLang = v;
            _build();
        }));
        _listStack = new QStackedWidget(_listColumn);
        _noResults = new QLabel(mtplTr("mtpl_noResults"), _listStack);
        _noResults->setObjectName(QStringLiteral("mtpl-picker-empty"));
        _noResults->setAlignment(Qt::AlignCenter);
        _noResults->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
        _list = new QListView(_listStack);
        _list->setObjectName(QStringLiteral("mtpl-picker-list"));
        _list->setUniformItemSizes(true);
        _list->setFrameShape(QFrame::NoFrame);
        _model = new MtplListModel(_list);
        _delegate = new MtplRowDelegate(_list);
        _delegate->withBadges = false;
        _delegate->onTap = [this](const MailTemplate& t) {
            _selected = t;
            _showPreview = _narrow;
            _build();
        };
        _list->setModel(_model);
        _list->setItemDelegate(_delegate);
        _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(_list, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid() && index.row() < _model->rowCount()) _pick(_model->at(index.row()));
        });
        _listStack->addWidget(_noResults);
        _listStack->addWidget(_list);
        listLayout->addWidget(_listStack, 1);

        _previewBox = new QWidget(middle);
        _previewBox->setObjectName(QStringLiteral("mtpl-picker-preview"));
        auto* previewLayout = new QVBoxLayout(_previewBox);
        auto* nameRow = new QHBoxLayout;
        _previewLang = new QLabel(_previewBox);
        nameRow->addWidget(_previewLang);
        _previewName = new QLabel(_previewBox);
        _previewName->setObjectName(QStringLiteral("mtpl-picker-preview-name"));
        QFont big = _previewName->font();
        big.setPointSizeF(15);
        big.setBold(true);
        _previewName->setFont(big);
        nameRow->addWidget(_previewName, 1);
        previewLayout->addLayout(nameRow);
        _previewSubject = new QLabel(_previewBox);
        _previewSubject->setObjectName(QStringLiteral("mtpl-picker-preview-subject"));
        _previewSubject->setTextFormat(Qt::RichText);
        _previewSubject->setWordWrap(true);
        previewLayout->addWidget(_previewSubject);
        auto* line = new QFrame(_previewBox);
        line->setFrameShape(QFrame::HLine);
        previewLayout->addWidget(line);
        _previewBody = new QPlainTextEdit(_previewBox);
        _previewBody->setObjectName(QStringLiteral("mtpl-picker-preview-body"));
        _previewBody->setReadOnly(true);
        _previewBody->setTextInteractionFlags(Qt::NoTextInteraction);
        _previewBody->setFrameShape(QFrame::NoFrame);
        previewLayout->addWidget(_previewBody, 1);
        _hint = new QLabel(mtplTr("mtpl_selectHint"), middle);
        _hint->setObjectName(QStringLiteral("mtpl-picker-hint"));
        _hint->setAlignment(Qt::AlignCenter);
        _hint->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));

        if (_narrow) {
            _folderColumn->hide();
            middleRow->addWidget(_listColumn, 1);
            middleRow->addWidget(_previewBox, 1);
            _hint->hide();
        } else {
            auto divider = [&] {
                auto* v = new QFrame(middle);
                v->setFrameShape(QFrame::VLine);
                return v;
            };
            middleRow->addWidget(_folderColumn);
            middleRow->addWidget(divider());
            _listColumn->setFixedWidth(std::min(320, int(width() * 0.32)));
            middleRow->addWidget(_listColumn);
            middleRow->addWidget(divider());
            middleRow->addWidget(_previewBox, 1);
            middleRow->addWidget(_hint, 1);
        }
        column->addWidget(middle, 1);

        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(12, 8, 12, 8);
        auto* help = new QLabel(mtplTr("mtpl_placeholderHelp"), this);
        help->setWordWrap(true);
        help->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
        footer->addWidget(help, 1);
        auto* cancel = new QPushButton(mtplTr("commonCancel"), this);
        cancel->setObjectName(QStringLiteral("mtpl-picker-cancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        footer->addWidget(cancel);
        _insert = new QPushButton(mtplTr("mtpl_insert"), this);
        _insert->setObjectName(QStringLiteral("mtpl-picker-insert"));
        _insert->setAutoDefault(false);
        _insert->setStyleSheet(QStringLiteral("QPushButton{background:#00897b;color:white;border-radius:4px;padding:6px 14px;}"
                                              "QPushButton:disabled{background:#9e9e9e;}"));
        connect(_insert, &QPushButton::clicked, this, [this] {
            if (_selected) _pick(*_selected);
        });
        footer->addWidget(_insert);
        column->addLayout(footer);

        connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] {
            _foldersStale = true;
            _build();
        });
        _build();
        if (!_narrow) _search->setFocus();
    }

    std::optional<MailTemplate> result;

  private:
    int _countFor(const std::optional<QString>& folder) const {
        auto& store = MailTemplateRepository::instance();
        if (!folder) return int(store.templatesIn(std::nullopt, _pickLang).size());
        return store.countIn(*folder, _pickLang);
    }

    QString _folderLabel(const MailTemplateFolder& f) const { return f.displayName(_uiLang()); }

    void _build() {
        auto& store = MailTemplateRepository::instance();
        if (_pickFolder) {
            const std::optional<MailTemplateFolder> f = store.folderById(*_pickFolder);
            if (!f || f->hidden) _pickFolder.reset();
        }
        QList<MailTemplate> list = store.templatesIn(_pickFolder, _pickLang, _search->text());
        if (_selected) {
            bool listed = false;
            for (const MailTemplate& t : list) listed = listed || t.id == _selected->id;
            if (!listed) _selected.reset();
        }
        if (!_selected) _showPreview = false;
        _back->setVisible(_narrow && _showPreview);
        _insert->setEnabled(_selected.has_value());
        mtplCheckLangChips(_chips, _pickLang);

        // The counts ignore the search: a keystroke leaves the folders as they are.
        const QString folderKey = _pickFolder.value_or(QStringLiteral("\x01")) + QLatin1Char('|') + _pickLang.value_or(QString());
        if (_foldersStale || folderKey != _folderKey) {
            _folderKey = folderKey;
            _foldersStale = false;
            if (_narrow) _buildFolderDropdown();
            else _buildFolderColumn();
        }

        _delegate->selectedId = _selected ? std::optional<QString>(_selected->id) : std::nullopt;
        _model->setRows(list);
        _listStack->setCurrentWidget(list.isEmpty() ? static_cast<QWidget*>(_noResults) : _list);

        if (_selected) {
            const MailTemplate& t = *_selected;
            const bool ko = t.lang == QLatin1String("ko");
            _previewLang->setText(ko ? QStringLiteral("KO") : QStringLiteral("EN"));
            _previewLang->setStyleSheet(_langBadgeStyle(t.lang));
            _previewName->setText(t.name);
            _previewSubject->setText(QStringLiteral("<span style=\"color:gray\">%1: </span>").arg(mtplTr("mtpl_subject").toHtmlEscaped()) +
                                     mtplSpansHtml(mtplSpans(mtplDisplay(t.subject, t.lang))));
            mtplShowText(_previewBody, mtplDisplay(t.body, t.lang), 13, 150);
        }
        if (_narrow) {
            const bool preview = _showPreview && _selected;
            _listColumn->setVisible(!preview);
            _previewBox->setVisible(preview);
        } else {
            _previewBox->setVisible(_selected.has_value());
            _hint->setVisible(!_selected);
        }
    }

    static QString _langBadgeStyle(const QString& lang) {
        std::unique_ptr<QLabel> probe(_langBadge(lang));
        return probe->styleSheet();
    }

    void _buildFolderColumn() {
        mtplClearLayout(_folderRows);
        auto row = [&](const std::optional<QString>& value, const QIcon& icon, const QString& label) {
            auto* b = new QToolButton(_folderColumn);
            b->setObjectName(QStringLiteral("mtpl-picker-folder-") + value.value_or(QStringLiteral("__all__")));
            b->setAutoRaise(true);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setMinimumHeight(30);
            auto* line = new QHBoxLayout(b);
            line->setContentsMargins(8, 2, 8, 2);
            auto* i = new QLabel(b);
            i->setPixmap(icon.pixmap(16, 16));
            auto* name = new QLabel(b->fontMetrics().elidedText(label, Qt::ElideRight, 120), b);
            auto* count = new QLabel(QString::number(_countFor(value)), b);
            count->setObjectName(QStringLiteral("mtpl-picker-folder-count"));
            count->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
            const bool selected = value == _pickFolder;
            if (selected) {
                QFont bold = name->font();
                bold.setBold(true);
                name->setFont(bold);
                b->setStyleSheet(QStringLiteral("QToolButton{background:palette(midlight);}"));
            }
            b->setProperty("selected", selected);
            for (QLabel* l : {i, name, count}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(i);
            line->addWidget(name, 1);
            line->addWidget(count);
            connect(b, &QToolButton::clicked, this, [this, value] {
                _pickFolder = value;
                _build();
            });
            _folderRows->addWidget(b);
            b->setVisible(true);
        };
        const QColor color = palette().color(QPalette::ButtonText);
        row(std::nullopt, IconPainter::icon(IconFamily::line, QStringLiteral("inbox"), color, 16), mtplTr("mtpl_langAll"));
        for (const MailTemplateFolder& f : MailTemplateRepository::instance().folders())
            row(f.id, f.builtin ? mtplFolderIcon(f.icon) : mtplPlainFolderIcon(color), _folderLabel(f));
        _folderRows->addStretch(1);
    }

    void _buildFolderDropdown() {
        mtplClearLayout(_folderDropHolder);
        QList<QPair<QString, QString>> entries = {{QStringLiteral("__all__"), mtplTr("mtpl_langAll")}};
        for (const MailTemplateFolder& f : MailTemplateRepository::instance().folders())
            entries.append({f.id, QStringLiteral("%1 (%2)").arg(_folderLabel(f)).arg(_countFor(f.id))});
        QWidget* drop = _dropdown(
            entries, mtplTr("mtpl_folder"),
            [this](const QString& v) {
                if (v == QLatin1String("__all__")) _pickFolder.reset();
                else _pickFolder = v;
                // Rebuilt after the drop-down's own signal has returned.
                QMetaObject::invokeMethod(this, [this] { _build(); }, Qt::QueuedConnection);
            },
            _pickFolder.value_or(QStringLiteral("__all__")), _listColumn);
        drop->setObjectName(QStringLiteral("mtpl-picker-folder-drop"));
        _folderDropHolder->addWidget(drop);
        drop->setVisible(true);
    }

    void _pick(const MailTemplate& t) {
        lastPickFolder() = _pickFolder;
        lastPickLang() = _pickLang;
        result = t;
        accept();
    }

    std::optional<QString> _pickFolder;
    std::optional<QString> _pickLang;
    std::optional<MailTemplate> _selected;
    bool _showPreview = false;
    bool _narrow = false;
    bool _foldersStale = true;
    QString _folderKey;
    QToolButton* _back = nullptr;
    QWidget* _folderColumn = nullptr;
    QVBoxLayout* _folderRows = nullptr;
    QWidget* _listColumn = nullptr;
    QVBoxLayout* _folderDropHolder = nullptr;
    QLineEdit* _search = nullptr;
    QList<QPushButton*> _chips;
    QStackedWidget* _listStack = nullptr;
    QLabel* _noResults = nullptr;
    QListView* _list = nullptr;
    MtplListModel* _model = nullptr;
    MtplRowDelegate* _delegate = nullptr;
    QWidget* _previewBox = nullptr;
    QLabel* _previewLang = nullptr;
    QLabel* _previewName = nullptr;
    QLabel* _previewSubject = nullptr;
    QPlainTextEdit* _previewBody = nullptr;
    QLabel* _hint = nullptr;
    QPushButton* _insert = nullptr;
};

} // namespace

void mtplForgetLastPickForTests() {
    lastPickFolder().reset();
    lastPickLang().reset();
}

QCoro::Task<std::optional<MailTemplate>> showMailTemplatePicker(QWidget* context) {
    QPointer<QWidget> caller(context);
    if (!caller) co_return std::nullopt;
    if (!mtplStoreCall(caller, "mtpl_loadFailed", [] { MailTemplateRepository::instance().ensureLoaded(); })) co_return std::nullopt;
    if (!caller || !caller->isVisible()) co_return std::nullopt;
    auto* picker = new TemplatePickerState(caller);
    QPointer<TemplatePickerState> guard(picker);
    const bool stayed = co_await mtplRun(picker);
    if (!stayed || !guard) co_return std::nullopt;
    const std::optional<MailTemplate> picked = guard->result;
    guard->deleteLater();
    co_return picked;
}

// --- folder section ---

MailTemplateFolderSection::MailTemplateFolderSection(std::optional<QString> selectedFolderId,
                                                     std::function<void(const QString&)> onSelectFolder,
                                                     std::function<void()> onSelectedFolderRemoved, QWidget* parent)
    : QWidget(parent), _selectedFolderId(std::move(selectedFolderId)), _onSelectFolder(std::move(onSelectFolder)),
      _onSelectedFolderRemoved(std::move(onSelectedFolderRemoved)) {
    setObjectName(QStringLiteral("mtpl-section"));
    _collapsed = _collapsedMemo.value_or(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    _chevron = new QToolButton(this);
    _chevron->setObjectName(QStringLiteral("mtpl-section-toggle"));
    _chevron->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _chevron->setAutoRaise(true);
    _chevron->setText(mtplTr("mtpl_section"));
    _chevron->setStyleSheet(QStringLiteral("QToolButton{color:gray;font-weight:bold;font-size:9pt;}"));
    connect(_chevron, &QToolButton::clicked, this, [this] { _toggle(); });
    header->addWidget(_chevron);
    header->addStretch(1);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("mtpl-add-folder"));
    add->setAutoRaise(true);
    add->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("library_add"), palette().color(QPalette::ButtonText), 18));
    add->setToolTip(mtplTr("mtpl_addFolder"));
    connect(add, &QToolButton::clicked, this, [this] { _addFolder(); });
    header->addWidget(add);
    _more = new QToolButton(this);
    _more->setObjectName(QStringLiteral("mtpl-more"));
    _more->setAutoRaise(true);
    _more->setText(QStringLiteral("⋮"));
    _more->setToolTip(mtplTr("mtpl_more"));
    _more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_more);
    _restoreAction = menu->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("settings_backup_restore"),
                                                       palette().color(QPalette::ButtonText), 18),
                                     mtplTr("mtpl_restoreAll"));
    _restoreAction->setData(QStringLiteral("restore"));
    connect(_restoreAction, &QAction::triggered, this, [this] { _restoreAll(); });
    _more->setMenu(menu);
    header->addWidget(_more);
    column->addLayout(header);

    _rows = new QWidget(this);
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    column->addWidget(_rows);

    connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _rebuild(); });
    if (!_collapsedMemo) {
        // Read at most once per process while it reads; a failed read leaves the section open.
        try {
            _collapsedMemo = Preferences::instance().getBool(QStringLiteral("mtpl_sidebar_collapsed")).value_or(false);
            _collapsed = *_collapsedMemo;
        } catch (const std::exception&) {
        }
    }
    _rebuild();
    QPointer<MailTemplateFolderSection> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            mtplStoreCall(self, "mtpl_loadFailed", [] { MailTemplateRepository::instance().ensureLoaded(); });
        },
        Qt::QueuedConnection);
}

void MailTemplateFolderSection::setSelectedFolderId(const std::optional<QString>& id) {
    if (_selectedFolderId == id) return;
    _selectedFolderId = id;
    _rebuild();
}

void MailTemplateFolderSection::_toggle() {
    _collapsed = !_collapsed;
    _collapsedMemo = _collapsed;
    try {
        Preferences::instance().setBool(QStringLiteral("mtpl_sidebar_collapsed"), _collapsed);
    } catch (const std::exception&) {
    }
    _rebuild();
}

void MailTemplateFolderSection::_rebuild() {
    auto& store = MailTemplateRepository::instance();
    _chevron->setIcon(IconPainter::icon(IconFamily::compact, _collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"),
                                        QColor(Qt::gray), 16));
    _restoreAction->setEnabled(store.hasHiddenBuiltins());
    mtplClearLayout(_rowsLayout);
    _rows->setVisible(!_collapsed);
    if (_collapsed) return;
    if (!store.isReady()) {
        auto* busy = new QLabel(QStringLiteral("…"), _rows);
        busy->setObjectName(QStringLiteral("mtpl-section-loading"));
        busy->setAlignment(Qt::AlignCenter);
        _rowsLayout->addWidget(busy);
        return;
    }
    for (const MailTemplateFolder& f : store.folders()) {
        QWidget* tile = _tile(f);
        _rowsLayout->addWidget(tile);
        tile->setVisible(true);
    }
}

namespace {

// A folder row: a tap selects it; a long press or a secondary click opens its menu.
class MtplFolderTile : public QToolButton {
  public:
    MtplFolderTile(QWidget* parent, std::function<void()> onMenu) : QToolButton(parent), _onMenu(std::move(onMenu)) {}

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        event->accept();
        if (_onMenu) _onMenu();
    }

  private:
    std::function<void()> _onMenu;
};

} // namespace

QWidget* MailTemplateFolderSection::_tile(const MailTemplateFolder& folder) {
    const QString id = folder.id;
    QPointer<MailTemplateFolderSection> self(this);
    auto openMenu = [self, id] {
        if (self) self->_folderMenu(id);
    };
    auto* tile = new MtplFolderTile(_rows, openMenu);
    tile->setObjectName(QStringLiteral("mtpl-folder-") + id);
    tile->setAutoRaise(true);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tile->setMinimumHeight(32);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 2, 8, 2);
    auto* icon = new QLabel(tile);
    const QIcon shown = folder.builtin ? mtplFolderIcon(folder.icon) : mtplPlainFolderIcon(palette().color(QPalette::ButtonText));
    icon->setPixmap(shown.pixmap(18, 18));
    row->addWidget(icon);
    auto* name = new QLabel(tile);
    name->setObjectName(QStringLiteral("mtpl-folder-name"));
    const QString display = folder.displayName(_uiLang());
    name->setText(name->fontMetrics().elidedText(display, Qt::ElideRight, 180));
    name->setToolTip(display);
    const bool selected = _selectedFolderId && *_selectedFolderId == id;
    if (selected) {
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        tile->setStyleSheet(QStringLiteral("QToolButton{background:palette(midlight);}"));
    }
    tile->setProperty("selected", selected);
    row->addWidget(name, 1);
    auto* count = new QLabel(QString::number(MailTemplateRepository::instance().countIn(id)), tile);
    count->setObjectName(QStringLiteral("mtpl-folder-count"));
    count->setStyleSheet(QStringLiteral("QLabel{color:gray;font-size:9pt;}"));
    row->addWidget(count);
    for (QLabel* l : {icon, name, count}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(tile, &QToolButton::clicked, this, [this, id] {
        if (_onSelectFolder) _onSelectFolder(id);
    });
    new LongPress(tile, openMenu);
    return tile;
}

QCoro::Task<> MailTemplateFolderSection::_folderMenu(QString folderId) {
    QPointer<MailTemplateFolderSection> self(this);
    const std::optional<MailTemplateFolder> found = MailTemplateRepository::instance().folderById(folderId);
    if (!found) co_return;
    const MailTemplateFolder folder = *found;
    const QString display = folder.displayName(_uiLang());
    QList<MtplChoiceDialog::Entry> entries = {
        {QStringLiteral("new"), QStringLiteral("sticky_note_2"), mtplTr("mtpl_newTemplate")},
        {QStringLiteral("rename"), QStringLiteral("label"), mtplTr("mtpl_renameFolder")},
        folder.builtin ? MtplChoiceDialog::Entry{QStringLiteral("delete"), QStringLiteral("remove_circle_outline"), mtplTr("mtpl_hide"), true}
                       : MtplChoiceDialog::Entry{QStringLiteral("delete"), QStringLiteral("close"), mtplTr("mtpl_deleteFolder"), true},
    };
    auto* dialog = new MtplChoiceDialog(window(), display, entries);
    QPointer<MtplChoiceDialog> dialogGuard(dialog);
    const bool stayed = co_await mtplRun(dialog);
    if (!stayed || !dialogGuard) co_return;
    const std::optional<QString> choice = dialogGuard->result;
    dialogGuard->deleteLater();
    if (!choice || !self || !self->isVisible()) co_return;
    if (*choice == QLatin1String("new")) {
        const std::optional<QString> inFolder = folder.id;
        const std::optional<MailTemplate> none;
        const std::optional<QString> anyLang;
        auto edited = showMailTemplateEditor(self, none, inFolder, anyLang);
        co_await edited;
        if (self && self->_onSelectFolder) self->_onSelectFolder(folder.id);
    } else if (*choice == QLatin1String("rename")) {
        const QString title = mtplTr("mtpl_renameFolder");
        auto prompt = mtplPromptName(self, title, display);
        const std::optional<QString> name = co_await prompt;
        if (!name || !self) co_return;
        mtplStoreCall(self, "mtpl_saveFailed", [&] { MailTemplateRepository::instance().renameFolder(folder.id, *name); });
    } else if (*choice == QLatin1String("delete")) {
        const QString message = l10n().t(QString::fromLatin1(folder.builtin ? "mtpl_hideFolderConfirm" : "mtpl_deleteFolderConfirm"),
                                         {{QStringLiteral("name"), display}});
        const QString label = mtplTr(folder.builtin ? "mtpl_hide" : "commonDelete");
        auto asked = _confirm(self, message, label, true);
        const bool yes = co_await asked;
        if (!yes || !self) co_return;
        const bool done = mtplStoreCall(self, "mtpl_deleteFailed", [&] { MailTemplateRepository::instance().deleteFolder(folder.id); });
        if (done && self && self->_selectedFolderId == folder.id && self->_onSelectedFolderRemoved) self->_onSelectedFolderRemoved();
    }
}

QCoro::Task<> MailTemplateFolderSection::_addFolder() {
    QPointer<MailTemplateFolderSection> self(this);
    const QString title = mtplTr("mtpl_folderNameTitle");
    const QString empty;
    auto prompt = mtplPromptName(this, title, empty);
    const std::optional<QString> name = co_await prompt;
    if (!name) co_return;
    std::optional<MailTemplateFolder> added;
    const QWidget* where = self ? static_cast<QWidget*>(self) : QApplication::activeWindow();
    mtplStoreCall(where, "mtpl_saveFailed", [&] { added = MailTemplateRepository::instance().addFolder(*name); });
    if (added && self && self->_onSelectFolder) self->_onSelectFolder(added->id);
}

QCoro::Task<> MailTemplateFolderSection::_restoreAll() {
    const bool done = mtplStoreCall(this, "mtpl_restoreFailed", [] { MailTemplateRepository::instance().restoreAllBuiltins(); });
    if (done && isVisible()) SnackBarHost::showMessage(this, mtplTr("mtpl_restoreAllDone"));
    co_return;
}

// --- list pane ---

QVariant MtplListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const MailTemplate& t = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return t.name;
    case Qt::ToolTipRole: return mtplDisplay(t.subject, t.lang);
    case Qt::UserRole: return t.id;
    default: return {};
    }
}

void MtplListModel::setRows(QList<MailTemplate> rows) {
    // A rebuild that lists the same rows keeps the view's press and scroll state (a double tap
    // spans two rebuilds).
    if (rows == _rows) {
        if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

namespace {

constexpr int kMtplRowHeight = 52;

void paintMtplBadge(QPainter& p, const QRect& box, const QString& text, const QColor& fg, const QColor& back, const QColor& border) {
    QPainterPath path;
    path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (back.isValid()) p.fillPath(path, back);
    if (border.isValid()) {
        p.setPen(border);
        p.drawPath(path);
    }
    p.setPen(fg);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

QRect MtplRowDelegate::insertButtonRect(const QRect& row) {
    return QRect(row.right() - 36, row.center().y() - 14, 28, 28);
}

QSize MtplRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kMtplRowHeight);
}

void MtplRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const MtplListModel*>(index.model());
    if (!model) return;
    const MailTemplate& t = model->at(index.row());
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool selected = selectedId && *selectedId == t.id;
    if (selected) p.fillRect(r, option.palette.color(QPalette::Midlight));
    p.setPen(option.palette.color(QPalette::Mid));
    p.drawLine(r.bottomLeft(), r.bottomRight());

    QFont small = option.font;
    scaleFontSize(small, option.font, 1, -2);
    small.setBold(true);
    p.setFont(small);
    const bool ko = t.lang == QLatin1String("ko");
    const QRect langBox(r.left() + 10, r.center().y() - 9, 26, 18);
    paintMtplBadge(p, langBox, ko ? QStringLiteral("KO") : QStringLiteral("EN"), ko ? kMtplKoText : kMtplEnText,
                   ko ? kMtplKoBack : kMtplEnBack, QColor());

    const int textLeft = langBox.right() + 10;
    const int textRight = (withInsert ? insertButtonRect(r).left() : r.right()) - 8;
    QFont nameFont = option.font;
    nameFont.setWeight(selected ? QFont::Bold : QFont::DemiBold);
    p.setFont(nameFont);
    QFontMetrics nameMetrics(nameFont);
    const QList<MtplBadge> badges = withBadges ? _badgesFor(t) : QList<MtplBadge>();
    QFont badgeFont = option.font;
    scaleFontSize(badgeFont, option.font, 1, -2.5);
    QFontMetrics badgeMetrics(badgeFont);
    int badgeWidth = 0;
    for (const MtplBadge& b : badges) badgeWidth += badgeMetrics.horizontalAdvance(b.text) + 14;
    const int nameWidth = std::max(20, textRight - textLeft - badgeWidth);
    const QString name = nameMetrics.elidedText(t.name, Qt::ElideRight, nameWidth);
    const QRect nameBox(textLeft, r.top() + 7, nameMetrics.horizontalAdvance(name), nameMetrics.height());
    p.setPen(option.palette.color(QPalette::Text));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    int x = nameBox.right() + 6;
    p.setFont(badgeFont);
    for (const MtplBadge& b : badges) {
        const int w = badgeMetrics.horizontalAdvance(b.text) + 8;
        QColor border = b.color;
        border.setAlphaF(0.5);
        paintMtplBadge(p, QRect(x, nameBox.center().y() - badgeMetrics.height() / 2 - 1, w, badgeMetrics.height() + 2), b.text, b.color,
                       QColor(), border);
        x += w + 6;
    }

    QFont subFont = option.font;
    scaleFontSize(subFont, option.font, 1, -1.5);
    p.setFont(subFont);
    QFontMetrics subMetrics(subFont);
    p.setPen(QColor(Qt::gray));
    const QString subject = subMetrics.elidedText(mtplDisplay(t.subject, t.lang), Qt::ElideRight, std::max(10, textRight - textLeft));
    p.drawText(QRect(textLeft, nameBox.bottom() + 3, textRight - textLeft, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, subject);

    if (withInsert) {
        const QRect button = insertButtonRect(r);
        IconPainter::paint(p, IconFamily::compact, QStringLiteral("open_in_new"), option.palette.color(QPalette::ButtonText),
                           QRectF(button).adjusted(4, 4, -4, -4));
    }
    p.restore();
}

bool MtplRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const auto* rows = qobject_cast<const MtplListModel*>(model);
    if (!rows || !index.isValid()) return false;
    const MailTemplate t = rows->at(index.row());
    if (withInsert && insertButtonRect(option.rect).contains(mouse->position().toPoint())) {
        if (onInsertTap) onInsertTap(t);
    } else if (onTap) {
        onTap(t);
    }
    return true;
}

bool MtplRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && withInsert && insertButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), mtplTr("mtpl_insertIntoCompose"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

MailTemplateListPane::MailTemplateListPane(QString folderId, std::optional<QString> selectedTemplateId,
                                           std::function<void(const MailTemplate&)> onSelect, InsertCallback onInsert, QWidget* parent)
    : QWidget(parent), _folderId(std::move(folderId)), _selectedTemplateId(std::move(selectedTemplateId)),
      _onSelect(std::move(onSelect)), _onInsert(std::move(onInsert)) {
    setObjectName(QStringLiteral("mtpl-list-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);

    auto* header = new QHBoxLayout;
    _icon = new QLabel(this);
    header->addWidget(_icon);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("mtpl-list-title"));
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    header->addWidget(_title, 1);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("mtpl-list-count"));
    _count->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
    header->addWidget(_count);
    _newButton = new QToolButton(this);
    _newButton->setObjectName(QStringLiteral("mtpl-list-new"));
    _newButton->setAutoRaise(true);
    _newButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("sticky_note_2"), palette().color(QPalette::ButtonText), 18));
    _newButton->setToolTip(mtplTr("mtpl_newTemplate"));
    connect(_newButton, &QToolButton::clicked, this, [this] { _new(); });
    header->addWidget(_newButton);
    column->addLayout(header);

    _search = mtplSearchField(this, QStringLiteral("mtpl-list-search"));
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, [this] { _refreshList(); });
    column->addWidget(_search);
    column->addLayout(mtplLangChipRow(this, QStringLiteral("mtpl-lang-"), _chips, [this](const std::optional<QString>& v) {
        _langFilter = v;
        _rebuild();
    }));

    if (_onInsert) {
        auto* hint = new QLabel(mtplTr("mtpl_composeOpenHint"), this);
        hint->setObjectName(QStringLiteral("mtpl-compose-hint"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("QLabel{background:#FFF8E1;color:#6D4C41;padding:4px 8px;border-radius:4px;}"));
        column->addWidget(hint);
    }

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    _body = new QStackedWidget(this);
    _emptyText = new QLabel(_body);
    _emptyText->setObjectName(QStringLiteral("mtpl-list-empty"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _emptyText->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("mtpl-list"));
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _model = new MtplListModel(_list);
    _delegate = new MtplRowDelegate(_list);
    _delegate->withInsert = bool(_onInsert);
    _delegate->onTap = [this](const MailTemplate& t) {
        if (_onSelect) _onSelect(t);
    };
    _delegate->onInsertTap = [this](const MailTemplate& t) {
        if (_onInsert) _onInsert(t);
    };
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _body->addWidget(_emptyText);
    _body->addWidget(_list);
    column->addWidget(_body, 1);

    connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _rebuild(); });
    _rebuild();
    QPointer<MailTemplateListPane> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) mtplStoreCall(self, "mtpl_loadFailed", [] { MailTemplateRepository::instance().ensureLoaded(); });
        },
        Qt::QueuedConnection);
}

void MailTemplateListPane::setSelectedTemplateId(const std::optional<QString>& id) {
    _selectedTemplateId = id;
    _delegate->selectedId = id;
    _list->viewport()->update();
}

void MailTemplateListPane::_rebuild() {
    auto& store = MailTemplateRepository::instance();
    const std::optional<MailTemplateFolder> folder = store.folderById(_folderId);
    const QColor iconColor = palette().color(QPalette::ButtonText);
    const QIcon icon = folder && folder->builtin ? mtplFolderIcon(folder->icon) : mtplPlainFolderIcon(iconColor);
    _icon->setPixmap(icon.pixmap(20, 20));
    _title->setText(folder ? folder->displayName(_uiLang()) : QString());
    _count->setText(l10n().t(QStringLiteral("mtpl_count"), {{QStringLiteral("n"), store.countIn(_folderId)}}));
    _newButton->setEnabled(folder.has_value());
    mtplCheckLangChips(_chips, _langFilter);
    _refreshList();
}

void MailTemplateListPane::_refreshList() {
    auto& store = MailTemplateRepository::instance();
    _delegate->selectedId = _selectedTemplateId;
    if (!store.isReady()) {
        _emptyText->setText(QStringLiteral("…"));
        _body->setCurrentWidget(_emptyText);
        return;
    }
    const QString query = _search->text();
    QList<MailTemplate> rows = store.templatesIn(_folderId, _langFilter, query);
    if (rows.isEmpty()) {
        _model->setRows({});
        _emptyText->setText(mtplTr(query.trimmed().isEmpty() ? "mtpl_empty" : "mtpl_noResults"));
        _body->setCurrentWidget(_emptyText);
        return;
    }
    _model->setRows(std::move(rows));
    _body->setCurrentWidget(_list);
}

QCoro::Task<> MailTemplateListPane::_new() {
    QPointer<MailTemplateListPane> self(this);
    const std::optional<MailTemplate> none;
    const std::optional<QString> folder = _folderId;
    const std::optional<QString> lang = _langFilter;
    auto editing = showMailTemplateEditor(this, none, folder, lang);
    const std::optional<MailTemplate> saved = co_await editing;
    if (saved && self && self->_onSelect) self->_onSelect(*saved);
}

} // namespace zelvora
