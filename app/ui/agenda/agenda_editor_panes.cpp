// The panes and the formatting toolbar of the document editor.

#include "services/settings/l10n_service.h"
#include "ui/agenda/agenda_edit_card.h"
#include "services/shell/shell_opener.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/agenda/agenda_scroll_link.h"
#include "ui/common/flow_layout.h"
#include "ui/common/rich_text/delta_toolbar.h"
#include "ui/selection/wqm_selection_menu.h"
#include "ui/writing/writing_find_bar.h"
#include "util/json_text.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zelvora {

// Builds the two editing panes, one above the other, and wires what acts on them: find bar,
// captions, scroll link and formatting. Both cards exist from the start; _dual only decides
// whether the second one and the divider show, and _transActive which card is marked active. The
// toolbar and the inline toggles ask activeEdit() for their target at the moment of use, so one
// set of controls serves both panes. _qMain has to be ready before the panes are built, and both
// cards and the divider before _styleCards runs.
void AgendaEditorScreen::_buildPanes() {
    _panes = new QWidget(_content);
    _panes->setObjectName(QStringLiteral("agendaPanes"));
    auto* column = new QVBoxLayout(_panes);
    column->setContentsMargins(8, 4, 8, 8);
    column->setSpacing(6);
    _cardMain = new AgendaEditCard(_panes);
    _cardTrans = new AgendaEditCard(_panes);
    _cardMain->setObjectName(QStringLiteral("agendaCardMain"));
    _cardTrans->setObjectName(QStringLiteral("agendaCardTrans"));
    _paneDivider = DeltaToolbar::divider(_panes, false);
    column->addWidget(_cardMain, 1);
    column->addWidget(_paneDivider);
    column->addWidget(_cardTrans, 1);
    for (AgendaEditCard* card : {_cardMain, _cardTrans}) {
        AgendaPaneEdit* edit = card->edit();
        edit->installEventFilter(this);
        // Qt delivers mouse events to a scroll area's viewport and key events to the edit itself,
        // so the filter goes on both.
        edit->viewport()->installEventFilter(this);
        edit->onContextMenu = [this, edit](const QPoint& at) { _selectionMenu(edit, at); };
    }
    _cardMain->edit()->setDocument(_qMain);
    // setDocument takes no ownership, so the screen is made the parent of this empty document.
    _cardTrans->edit()->setDocument(new QTextDocument(this));
    _bindFindBar();
    _styleCards();
    _wireDualSync();
}

void AgendaEditorScreen::_wireDualSync() {
    // The link is made once; a second call must not tie the same two edits together twice. It gets
    // a callback that reads _dual, not the value _dual has now.
    if (_dualLink) return;
    _dualLink = new AgendaScrollLink(_cardMain->edit(), _cardTrans->edit(), [this] { return _dual; }, this);
}

void AgendaEditorScreen::_styleCards() {
    // Tolerates a call before the panes exist. Testing one card is enough because _buildPanes
    // creates the divider and both cards before it calls this.
    if (!_cardMain) return;
    const L10nService& l = l10n();
    _cardMain->setCaption(_dual ? l.tr(QStringLiteral("wqmViewSource")) : QString());
    _cardTrans->setCaption(_dual ? l.tr(QStringLiteral("wqmViewTrans")) : QString());
    _cardTrans->setVisible(_dual);
    _paneDivider->setVisible(_dual);
    _cardMain->setActive(!_transActive);
    _cardTrans->setActive(_transActive);
}

void AgendaEditorScreen::_deskToolbar() {
    auto* flow = new FlowLayout(_toolbarBox, 4, 4);
    flow->setContentsMargins(6, 4, 6, 4);
    // The selector matches by object name, so the white stays on the box and does not spread to
    // the buttons inside it.
    _toolbarBox->setStyleSheet(QStringLiteral("#agendaToolbar { background: white; }"));
    _toolbarBox->setAttribute(Qt::WA_StyledBackground, true);
    DeltaToolbarSpec spec;
    spec.editor = [this] { return activeEdit(); };
    spec.smallText = true;
    spec.onFind = [this] {
        _bindFindBar();
        _findBar->show();
    };
    spec.onQuote = [this] { _wrapQuote(); };
    DeltaToolbar::build(_toolbarBox, flow, spec);
}

void AgendaEditorScreen::_toggleInline(const char* key) {
    QTextEdit* edit = activeEdit();
    if (!edit) return;
    QTextCursor c = edit->textCursor();
    // The key's presence alone counts as on, whatever its value. Toggling then passes an empty
    // value for a key that is there and true for one that is not.
    const bool on = JsonText::member(RichTextDelta::inlineAt(c), key) != nullptr;
    RichTextDelta::setInline(c, key, on ? RichTextDelta::Json() : RichTextDelta::Json(true));
    // textCursor() returned a copy, so a format set without a selection reaches the next typed
    // text only once the cursor is handed back.
    edit->setTextCursor(c);
}

void AgendaEditorScreen::_selectionMenu(AgendaPaneEdit* edit, const QPoint& globalPos) {
    // Only one selection menu is kept; an earlier one closes before its pointer is overwritten
    // below.
    if (_selectionToolbar) _selectionToolbar->close();
    const QTextCursor c = edit->textCursor();
    // characterCount includes the final paragraph separator, which is not a position the cursor
    // can pass. A document holding "abc" counts 4, so the last valid position is 3.
    const int length = std::max(0, edit->document()->characterCount() - 1);
    const int start = std::clamp(c.selectionStart(), 0, length);
    const int end = std::clamp(c.selectionEnd(), 0, length);
    QString selected;
    if (start != end) {
        QTextCursor range(edit->document());
        range.setPosition(start);
        range.setPosition(end, QTextCursor::KeepAnchor);
        selected = range.selectedText();
        // Qt marks paragraph breaks in selected text with U+2029; the menu's actions get ordinary
        // newlines instead.
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    // The menu's callbacks may run after the screen or the edit has been destroyed, so they hold
    // guarded pointers and test them first.
    const QPointer<AgendaEditorScreen> self(this);
    const QPointer<AgendaPaneEdit> target(edit);
    auto closeMenu = [self] {
        if (self && self->_selectionToolbar) self->_selectionToolbar->close();
    };
    WqmSelectionOptions options;
    options.defaults = {
        WqmButtonItem{std::nullopt, [target] { if (target) target->cut(); }, WqmButtonType::cut},
        WqmButtonItem{std::nullopt, [target] { if (target) target->copy(); }, WqmButtonType::copy},
        WqmButtonItem{std::nullopt, [target] { if (target) target->paste(); }, WqmButtonType::paste},
        WqmButtonItem{std::nullopt, [target] { if (target) target->selectAll(); }, WqmButtonType::selectAll},
    };
    for (const auto& entry : {std::pair{"B", "bold"}, {"I", "italic"}, {"U", "underline"}, {"S", "strike"}}) {
        // Named copies, not a structured binding: clang before 16 cannot capture bindings.
        const char* label = entry.first;
        // The pointer refers to a string literal, so it stays valid in the callback after this
        // loop's list is gone.
        const char* key = entry.second;
        options.extra << WqmButtonItem{QString::fromLatin1(label), [self, closeMenu, key] {
                                           if (!self) return;
                                           self->_toggleInline(key);
                                           closeMenu();
                                       }};
    }
    options.hide = closeMenu;
    // Left unset when the shell does not offer the agenda, so the search handler exists only where
    // it can lead somewhere.
    if (ShellOpener::offers(ShellReach::agenda)) options.inAppSearch = [](const QString& q) { ShellOpener::agendaSearch(q); };
    options.selectedText = selected;
    options.keepAllDefaults = true;
    options.shareContext = this;
    _selectionToolbar = wqmToolbar(this, WqmMenuAnchors{globalPos, std::nullopt}, wqmSelectionItems(options));
}

} // namespace zelvora
