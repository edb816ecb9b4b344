/*
 * Runs a window-modal dialog in which the user narrows templates by folder, language and search
 * text, previews one and picks it. showMailTemplatePicker loads the store, opens the dialog and
 * returns the pick, or nothing when the user cancels or the load fails. Inside the dialog, filter
 * and selection changes go through _build, which brings state and widgets back into line. The
 * folder and language of a pick are remembered for the next dialog in the process. Wide dialogs
 * show folders, list and preview side by side, narrow ones a drop-down and one pane at a time.
 */
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/compose/mail_templates_parts.h"

#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_fill.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Kept for the life of the process. An empty optional means no restriction, here all folders and
// below any language. Only _pick stores a choice in them, so cancelling the dialog keeps the
// earlier values.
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
        // Leaves 32 pixels of the window free, within limits: a window of 900 by 600 gives 868 by
        // 568, one of 1200 by 800 gives 1040 by 680. The lower limit of 300 wins even over a
        // smaller window.
        resize(std::max(300, std::min(1040, area.width() - 32)), std::max(300, std::min(680, area.height() - 32)));
        // Decided once from the starting width and not updated on resize, because the layout below
        // is built for one form only. A window 900 wide gives 868 and the wide form, one 700 wide
        // gives 668 and the narrow one.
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
        // Going back clears only the preview flag. The selection stays, so the row is still
        // highlighted and Insert remains enabled.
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
            // A tap opens the preview only in the narrow form, where it replaces the list. In the
            // wide form the preview sits beside the list and follows _selected alone.
            _showPreview = _narrow;
            _build();
        };
        _list->setModel(_model);
        _list->setItemDelegate(_delegate);
        _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(_list, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
            // The row is checked against the model again, because the first click of the pair has
            // already run _build and may have changed the rows.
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

        // Only the needed parts enter the row. In the narrow form list and preview share it and
        // _build shows one of them; the folder column and the hint stay hidden, with a drop-down
        // taking over from the column.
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
            // About a third of the dialog, capped: 868 wide gives 277, while 1040 wide would give
            // 332 and is held at 320.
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
        // Push buttons in a dialog are auto-default otherwise, and Enter typed in the search field
        // could then press Cancel or Insert.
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
            // Names, icons or counts may have changed while the folder and language, and so the
            // key, are the same; the flag forces the folder widgets to be rebuilt.
            _foldersStale = true;
            _build();
        });
        _build();
        if (!_narrow) _search->setFocus();
    }

    std::optional<MailTemplate> result;

  private:
    // Counts follow the language filter but not the search text. With no folder given, the
    // matching templates of all folders are listed and their number is taken.
    int _countFor(const std::optional<QString>& folder) const {
        auto& store = MailTemplateRepository::instance();
        if (!folder) return int(store.templatesIn(std::nullopt, _pickLang).size());
        return store.countIn(*folder, _pickLang);
    }

    QString _folderLabel(const MailTemplateFolder& f) const { return f.displayName(_uiLang()); }

    // The single place that applies state to the widgets, so it can be called after any change.
    // The order matters: a folder that is gone is dropped before the query, the query decides
    // whether the selection survives, and buttons, list and preview then follow from that.
    void _build() {
        auto& store = MailTemplateRepository::instance();
        // The remembered folder may have been deleted or hidden since the last pick, or may vanish
        // while the dialog is open. Falling back to all folders avoids a filter that no folder row
        // shows as chosen.
        if (_pickFolder) {
            const std::optional<MailTemplateFolder> f = store.folderById(*_pickFolder);
            if (!f || f->hidden) _pickFolder.reset();
        }
        QList<MailTemplate> list = store.templatesIn(_pickFolder, _pickLang, _search->text());
        // The selection lasts only while its id is in the list. Typing a query that leaves it out
        // also disables Insert, so a template that is not listed cannot be inserted.
        if (_selected) {
            bool listed = false;
            for (const MailTemplate& t : list) listed = listed || t.id == _selected->id;
            if (!listed) _selected.reset();
        }
        // Otherwise the narrow form would show the back button over a list with no preview open.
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
        // There is no loading state as in the list pane, because showMailTemplatePicker creates
        // the dialog only after the store call has succeeded.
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

    // Builds a badge just to read its style sheet and frees it again, so the preview's label
    // follows whatever style _langBadge gives.
    static QString _langBadgeStyle(const QString& lang) {
        std::unique_ptr<QLabel> probe(_langBadge(lang));
        return probe->styleSheet();
    }

    // Recreates all rows, since the counts, names and highlight are fixed when a row is built.
    // Called only from _build, which first makes sure that _pickFolder is valid.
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

    // The drop-down works with plain strings, so __all__ stands for no folder both in the entries
    // and in the initial value, and the callback turns it back into an empty optional. Each folder
    // entry carries its count in brackets, as in Orders (3).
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

    // The only way to a result. Filters and template are stored before accept, because accept ends
    // the dialog and lets the waiting coroutine read result. The copy also frees the result from
    // its source, which may be a row of the model or _selected.
    void _pick(const MailTemplate& t) {
        lastPickFolder() = _pickFolder;
        lastPickLang() = _pickLang;
        result = t;
        accept();
    }

    std::optional<QString> _pickFolder;
    std::optional<QString> _pickLang;
    // A copy of the tapped template, so it does not point into the model's rows, which _build can
    // replace.
    std::optional<MailTemplate> _selected;
    bool _showPreview = false;
    bool _narrow = false;
    // Starts true so that the first _build fills the folder widgets.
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

// The two values outlive each dialog, so a test has to clear them to start from all folders and
// any language.
void mtplForgetLastPickForTests() {
    lastPickFolder().reset();
    lastPickLang().reset();
}

// Every early way out gives an empty result: no caller, a failed load, a caller hidden or
// destroyed, or a dialog that is gone. The awaiting code cannot tell these from a cancel.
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

} // namespace zelvora
