/*
 * Shows the template folders as a collapsible list with buttons to add a folder and to restore
 * hidden built-in ones. The header is built once, while the rows are thrown away and rebuilt from
 * MailTemplateRepository on its changed signal, a new selection or a toggle. User actions run as
 * coroutines that open a dialog, wait, write to the repository and then report the result through
 * the owner's callbacks. The section can be destroyed during such a wait, so the code resumes
 * through a QPointer and tests it first.
 */
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/compose/mail_templates_parts.h"

#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/long_press.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

MailTemplateFolderSection::MailTemplateFolderSection(std::optional<QString> selectedFolderId,
                                                     std::function<void(const QString&)> onSelectFolder,
                                                     std::function<void()> onSelectedFolderRemoved, QWidget* parent)
    : QWidget(parent), _selectedFolderId(std::move(selectedFolderId)), _onSelectFolder(std::move(onSelectFolder)),
      _onSelectedFolderRemoved(std::move(onSelectedFolderRemoved)) {
    setObjectName(QStringLiteral("mtpl-section"));
    // The memo outlives the section, so a new one opens in the state the last toggle left. While
    // the memo is empty the section starts open, until the preference is read further down.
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
            // A missing preference is stored as false, so it also counts as read and later
            // sections skip the lookup. An exception leaves the memo empty, and the next section
            // tries again.
            _collapsedMemo = Preferences::instance().getBool(QStringLiteral("mtpl_sidebar_collapsed")).value_or(false);
            _collapsed = *_collapsedMemo;
        } catch (const std::exception&) {
        }
    }
    _rebuild();
    QPointer<MailTemplateFolderSection> self(this);
    // Loading is queued until control is back in the event loop, so the constructor finishes first
    // and the section can appear with its placeholder. The guard covers a section that is gone by
    // then.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            mtplStoreCall(self, "mtpl_loadFailed", [] { MailTemplateRepository::instance().ensureLoaded(); });
        },
        Qt::QueuedConnection);
}

// Updates the highlight without calling _onSelectFolder, so an owner can pass back the id it was
// just given without starting a loop. An equal id returns early and spares the rows a rebuild.
void MailTemplateFolderSection::setSelectedFolderId(const std::optional<QString>& id) {
    if (_selectedFolderId == id) return;
    _selectedFolderId = id;
    _rebuild();
}

void MailTemplateFolderSection::_toggle() {
    _collapsed = !_collapsed;
    // The memo is set before the write, so if storing the preference throws, the new state still
    // holds for this section and for those created later in the process.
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
    // Clearing comes before both early returns. A collapsed section therefore holds no tiles, and
    // old rows do not stay beside the loading label; opening it again needs the full _rebuild that
    // _toggle makes.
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
        // A widget created under a parent that is already on screen starts hidden, so the tile is
        // shown explicitly.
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

// Builds one row and leaves placing it to _rebuild. The button itself has neither text nor icon:
// the labels in its layout draw the content, and the button supplies the click, hover and
// background.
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
    // The labels lie on top of the button. Letting mouse events through them means a press on the
    // icon, name or count lands on the tile, for the click as well as the long press.
    for (QLabel* l : {icon, name, count}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(tile, &QToolButton::clicked, this, [this, id] {
        if (_onSelectFolder) _onSelectFolder(id);
    });
    new LongPress(tile, openMenu);
    return tile;
}

// The id is taken by value because it is kept in the coroutine frame; a reference to the caller's
// string could dangle once the dialog is awaited.
QCoro::Task<> MailTemplateFolderSection::_folderMenu(QString folderId) {
    QPointer<MailTemplateFolderSection> self(this);
    const std::optional<MailTemplateFolder> found = MailTemplateRepository::instance().folderById(folderId);
    if (!found) co_return;
    // A copy, since the repository may change while the dialogs are open. The later steps use its
    // id and its builtin flag as they were when the menu opened.
    const MailTemplateFolder folder = *found;
    const QString display = folder.displayName(_uiLang());
    // Built-in and own folders share the key delete and differ only in icon and wording, so one
    // branch below handles both.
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
    // An empty choice means the menu was closed without picking. A section that was destroyed or
    // hidden meanwhile does not go on to open a second dialog.
    if (!choice || !self || !self->isVisible()) co_return;
    if (*choice == QLatin1String("new")) {
        const std::optional<QString> inFolder = folder.id;
        const std::optional<MailTemplate> none;
        const std::optional<QString> anyLang;
        auto edited = showMailTemplateEditor(self, none, inFolder, anyLang);
        co_await edited;
        // The folder is selected after the editor closes whether or not a template was saved,
        // unlike MailTemplateListPane::_new, which reacts only to a saved one.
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
        // The selection is read now and not when the menu opened, as it may have moved on.
        // Deleting folder B while A is selected does not call the owner.
        if (done && self && self->_selectedFolderId == folder.id && self->_onSelectedFolderRemoved) self->_onSelectedFolderRemoved();
    }
}

// Asks for a name, adds the folder and selects it. If the section disappears while the prompt is
// open, the folder is still added: errors are then reported on the active window and the selection
// step is skipped.
QCoro::Task<> MailTemplateFolderSection::_addFolder() {
    QPointer<MailTemplateFolderSection> self(this);
    const QString title = mtplTr("mtpl_folderNameTitle");
    const QString empty;
    auto prompt = mtplPromptName(this, title, empty);
    const std::optional<QString> name = co_await prompt;
    if (!name) co_return;
    // Filled inside the lambda, so it stays empty when addFolder throws, and the test below then
    // selects nothing.
    std::optional<MailTemplateFolder> added;
    const QWidget* where = self ? static_cast<QWidget*>(self) : QApplication::activeWindow();
    mtplStoreCall(where, "mtpl_saveFailed", [&] { added = MailTemplateRepository::instance().addFolder(*name); });
    if (added && self && self->_onSelectFolder) self->_onSelectFolder(added->id);
}

// Contains no co_await, so it runs to its end within the triggering click; the co_return is what
// makes it a coroutine matching the declared Task.
QCoro::Task<> MailTemplateFolderSection::_restoreAll() {
    const bool done = mtplStoreCall(this, "mtpl_restoreFailed", [] { MailTemplateRepository::instance().restoreAllBuiltins(); });
    if (done && isVisible()) SnackBarHost::showMessage(this, mtplTr("mtpl_restoreAllDone"));
    co_return;
}

} // namespace zelvora
