/*
 * Builds the compose dialog's widgets and moves them between three frames: floating, phone and
 * modal. The form with its fields is made once by _leftColumn and handed from frame to frame, so
 * typed text survives a rebuild, while the title row, buttons, recipient chips and address book
 * are made anew. build only refreshes when the layout is unchanged; otherwise _rebuildFrame
 * retires the old frame and builds the next. What has to outlast a frame, such as the book's
 * target, group and search, is kept in _st. The form and its chip slots must exist before the
 * first rebuild, which fills them.
 */
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_compose_parts.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_body_text.h"
#include "services/mail/mail_sig_ops.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/hangul_translate_icon.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_doc_picker.h"
#include "ui/mail/compose/mail_address_book_panel.h"
#include "ui/mail/compose/mail_compose_window.h"
#include "ui/mail/compose/mail_placeholder_menu.h"
#include "ui/mail/compose/mail_recipient_chips.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/compose/mail_translation_language_drop.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_account_dot.h"
#include "ui/theme/scaled_font.h"
#include "util/js_text.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

namespace {

// Buttons laid left to right, each line aligned to the right, wrapping when the width runs out.
class ComposeActionFlow : public QWidget {
  public:
    explicit ComposeActionFlow(QWidget* parent) : QWidget(parent) {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a parent layout would not ask heightForWidth, and wrapped lines would
        // get no room.
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    // The flow becomes the Qt parent and so the owner of the button, whatever parent it had. The
    // order of the calls is the order on screen.
    void add(QWidget* w) {
        w->setParent(this);
        _items << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Only measures: the buttons stay where they are.
    int heightForWidth(int width) const override { return _arrange(width, false); }
    // The size with everything on one line: widths 80 and 100 give 80 + 8 + 100 = 188, and the
    // height is that of the tallest button.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QWidget* i : _items) {
            w += i->sizeHint().width() + (w ? kGap : 0);
            h = std::max(h, i->sizeHint().height());
        }
        return {w, h};
    }
    // As narrow as the widest button, with the height that the wrapping then needs. Widths 80, 120
    // and 100 at height 30 give a width of 120 and three lines: 3 * 30 + 2 * 8 = 106.
    QSize minimumSizeHint() const override {
        int w = 0;
        for (QWidget* i : _items) w = std::max(w, i->sizeHint().width());
        return {w, _arrange(w, false)};
    }

  protected:
    // The one place where the buttons get their positions. The minimum height follows the number
    // of lines, so the parent layout makes room when they wrap; it is set only on a change, to
    // spare needless layout passes.
    void resizeEvent(QResizeEvent*) override {
        const int h = _arrange(width(), true);
        if (minimumHeight() != h) setMinimumHeight(h);
    }

  private:
    static constexpr int kGap = 8;
    // Splits the buttons into lines, then measures or places them, and returns the total height.
    // With width 300 and buttons of 80, 120, 60 and 70, the first three take 276; the fourth would
    // make 354 and starts a new line. Aligned to the right, the lines begin at x = 24 and x = 230.
    // With buttons 30 high the result is 30 + 8 + 30 = 68.
    int _arrange(int width, bool apply) const {
        QList<QList<QWidget*>> lines(1);
        int used = 0;
        for (QWidget* i : _items) {
            const int w = i->sizeHint().width();
            // The first button of a line is taken even if it is wider than the flow, so no line is
            // left empty before it.
            if (!lines.last().isEmpty() && used + kGap + w > width) {
                lines.append(QList<QWidget*>());
                used = 0;
            }
            used += (lines.last().isEmpty() ? 0 : kGap) + w;
            lines.last() << i;
        }
        int y = 0;
        for (const QList<QWidget*>& line : lines) {
            int lineWidth = 0, lineHeight = 0;
            for (QWidget* i : line) {
                lineWidth += (lineWidth ? kGap : 0) + i->sizeHint().width();
                lineHeight = std::max(lineHeight, i->sizeHint().height());
            }
            // A line wider than the flow starts at the left edge and runs over on the right.
            int x = std::max(0, width - lineWidth);
            for (QWidget* i : line) {
                const QSize s = i->sizeHint();
                // Lower buttons are centred in their line: one of 30 in a line of 36 sits 3 pixels
                // down.
                if (apply) i->setGeometry(x, y + (lineHeight - s.height()) / 2, s.width(), s.height());
                x += s.width() + kGap;
            }
            y += lineHeight + (line.isEmpty() ? 0 : kGap);
        }
        // Takes off the gap added after the last line. Without buttons y is 0, and the result
        // stays 0 instead of -8.
        return std::max(0, y - kGap);
    }
    // In display order; the buttons belong to the flow as its Qt children, not to this list.
    QList<QWidget*> _items;
};

} // namespace

// Can be called repeatedly: as long as the wanted layout is the one that stands, the frame and its
// widgets are kept and only refreshed.
void MailComposeDialog::build() {
    const Layout want = _layoutFor();
    if (_built && want == _layout) {
        _refresh();
        return;
    }
    _rebuildFrame(want);
}

// Replaces the frame even if the layout stays the same, which _setBook relies on. The form has to
// be taken out of the old frame before that frame is given up for deletion.
void MailComposeDialog::_rebuildFrame(Layout want) {
    _built = true;
    _layout = want;
    _st._phoneLayout = want == Layout::phone;
    // The entries point to controls of the old frame; the builders below fill the list with those
    // of the new one.
    _busyControls.clear();
    _placeChips(want == Layout::phone);
    if (_frame) {
        // A scroll area owns its widget and would take the form with it when deleted; takeWidget
        // gives the form back.
        for (QScrollArea* scroll : _frame->findChildren<QScrollArea*>())
            if (scroll->widget() == _form) scroll->takeWidget();
        // Covers the layouts where the form sits in a plain row. setParent also hides the form, so
        // the builder that places it shows it again.
        _form->setParent(this);
        _frame->hide();
        // Deletion waits for the event loop, so a handler of a widget in the old frame that is
        // still running can finish. Hidden until then, the frame takes no room in _root.
        _frame->deleteLater();
    }
    switch (want) {
    case Layout::floating:
        _frame = _buildFloating();
        break;
    case Layout::phone:
        _frame = _buildPhone();
        break;
    case Layout::modal:
        _frame = _buildModal();
        break;
    }
    _root->addWidget(_frame);
    // Comes last, because it works on the buttons and labels the builder has just made.
    _refresh();
    updateGeometry();
}

// Returns a translation key, not a text; callers pass it through tr. A new mail leaves the switch
// and gets the general title.
QString MailComposeDialog::_titleFor(ComposeMode mode) {
    switch (mode) {
    case ComposeMode::reply:
        return QStringLiteral("mailReplyTitle");
    case ComposeMode::forward:
        return QStringLiteral("mailForwardTitle");
    case ComposeMode::create:
        break;
    }
    return QStringLiteral("mailComposeTitle");
}

// Shared by the modal and the floating frame; the phone frame builds its own top bar.
QWidget* MailComposeDialog::_titleRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("mailComposeTitleRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 8);
    auto* icon = new QLabel(row);
    const char* name = _options.mode == ComposeMode::reply     ? "south_west"
                       : _options.mode == ComposeMode::forward ? "chevron_right"
                                                               : "history_edu";
    icon->setPixmap(composeIcon(name, palette().color(QPalette::WindowText), 20).pixmap(20, 20));
    h->addWidget(icon);
    auto* title = new QLabel(L10nService::instance().tr(_titleFor(_options.mode)), row);
    title->setObjectName(QStringLiteral("mailComposeTitle"));
    QFont f = title->font();
    f.setPointSizeF(14);
    f.setBold(true);
    title->setFont(f);
    h->addWidget(title);
    h->addStretch(1);
    h->addWidget(_fromSelector(row));
    // Only a compose shown inside a pane gets its own buttons for popping out and closing here.
    if (_options.inlinePane) {
        auto& l10n = L10nService::instance();
        auto* pop = new QToolButton(row);
        pop->setObjectName(QStringLiteral("mlay_popOut"));
        pop->setText(l10n.tr(QStringLiteral("mlay_popOut")));
        pop->setToolTip(l10n.tr(QStringLiteral("mlay_popOut")));
        pop->setIcon(composeIcon("open_in_new", palette().color(QPalette::WindowText), 16, IconFamily::compact));
        pop->setAutoRaise(true);
        connect(pop, &QToolButton::clicked, this, [this] { _popOut(); });
        auto* close = new QToolButton(row);
        close->setObjectName(QStringLiteral("mailComposeClose"));
        close->setToolTip(l10n.tr(QStringLiteral("commonClose")));
        close->setIcon(composeIcon("close", palette().color(QPalette::WindowText), 16));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { _finish(false); });
        h->addWidget(pop);
        h->addWidget(close);
        _busyControls << pop << close;
    }
    return row;
}

// With fewer than two accounts there is nothing to choose, so a plain label stands in place of the
// menu button.
QWidget* MailComposeDialog::_fromSelector(QWidget* parent, double fontSize) {
    const QString text = accountLine(_st._account);
    const QList<EmailAccount>& accounts = EmailAccountRepository::instance().accounts();
    QFont f = font();
    f.setPointSizeF(fontSize);
    if (accounts.size() < 2) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QStringLiteral("mfrom-text"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, kComposeGrey);
        label->setPalette(p);
        return label;
    }
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("mfrom-picker"));
    button->setToolTip(L10nService::instance().tr(QStringLiteral("mfrom_change")));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setFont(f);
    button->setText(text);
    // The dot is a temporary widget painted once into a pixmap. It is gone after this statement,
    // so the icon does not follow later changes of the dot.
    button->setIcon(QIcon(MailAccountDot(_st._account.id, 8).grab()));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("mfrom-menu"));
    for (const EmailAccount& a : accounts) {
        QAction* item = menu->addAction(QIcon(MailAccountDot(a.id, 9).grab()), accountLine(a));
        item->setObjectName(QStringLiteral("mfrom-") + a.id);
        item->setCheckable(true);
        item->setChecked(a.id == _st._account.id);
        // The handler keeps the id, not the loop's reference, which may no longer be valid when
        // the item is clicked. An account removed since then is not found, and the click does
        // nothing.
        const QString id = a.id;
        connect(item, &QAction::triggered, this, [this, id] {
            if (const EmailAccount* found = EmailAccountRepository::instance().byId(id)) _switchAccount(*found);
        });
    }
    button->setMenu(menu);
    _busyControls << button;
    return button;
}

// The buttons are made without a parent; the flow adopts them in the loop below, which also sets
// their order from left to right.
QWidget* MailComposeDialog::_actionButtons(QWidget* parent) {
    auto& l10n = L10nService::instance();
    auto* flow = new ComposeActionFlow(parent);
    flow->setObjectName(QStringLiteral("mailComposeActions"));
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")));
    cancel->setObjectName(QStringLiteral("mailComposeCancel"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] { _finish(false); });
    auto* self = new QPushButton(composeIcon("people", palette().color(QPalette::ButtonText)), l10n.tr(QStringLiteral("mailSendToSelf")));
    self->setObjectName(QStringLiteral("mailSendToSelf"));
    connect(self, &QPushButton::clicked, this, [this] { _sendToSelf(); });
    auto* draft = new QPushButton(composeIcon("save", palette().color(QPalette::ButtonText)), l10n.tr(QStringLiteral("mailSaveDraft")));
    draft->setObjectName(QStringLiteral("mailSaveDraft"));
    connect(draft, &QPushButton::clicked, this, [this] { _saveDraft(); });
    // Set anew with each modal or floating frame. The phone frame has a menu entry for this
    // instead and keeps it in _draftAction.
    _draftButton = draft;
    auto* send = new QPushButton(composeIcon("mail", Qt::white), l10n.tr(QStringLiteral("mailSendButton")));
    send->setObjectName(QStringLiteral("mailSend"));
    send->setDefault(true);
    QPalette sp = send->palette();
    sp.setColor(QPalette::Button, palette().color(QPalette::Highlight));
    sp.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    send->setPalette(sp);
    send->setAutoFillBackground(true);
    connect(send, &QPushButton::clicked, this, [this] { _send(); });
    for (QPushButton* b : {cancel, self, draft, send}) {
        flow->add(b);
        _busyControls << b;
    }
    _sendButton = send;
    return flow;
}

// True when the open book has to take the place of the form because the screen is too narrow for
// both. A floating or inline compose shows the book beside the form at any width.
bool MailComposeDialog::_addressBookOverlay() const {
    return _st._bookOpen && !_options.floating && !_options.inlinePane && _screenWidth() < kBookBesideFrom;
}

// Picks between the form with the book beside it and the book alone. In the second case the form
// is only parked, so its fields keep their text and still receive the picked addresses.
QWidget* MailComposeDialog::_contentRow(bool wide, QWidget* parent) {
    if (!_addressBookOverlay()) return _contentRowWide(wide, parent);
    // The book covers the form: a line of the field it fills stands above it.
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("mailComposeContent"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 4, 16, 4);
    auto* summary = new QLabel(box);
    summary->setObjectName(QStringLiteral("mailComposeBookSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    // Room for two lines of text: with a line spacing of 16 that is 36 pixels. A long list of
    // recipients is cut off there instead of pushing the book down.
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 4);
    // Has to be set before _refreshBookSummary, which returns without it.
    _bookSummary = summary;
    _refreshBookSummary();
    v->addWidget(summary);
    v->addWidget(_addressBookPanel(box), 1);
    // The dialog holds the hidden form until a later rebuild places it in a frame again.
    _form->setParent(this);
    _form->hide();
    if (wide) box->setFixedWidth(kModalWidth);
    return box;
}

// Each rebuild makes a new panel. Target, group and search come from _st, so the user finds the
// book as it was before the rebuild.
QWidget* MailComposeDialog::_addressBookPanel(QWidget* parent) {
    auto* panel = new AddressBookPanel(_st._bookTarget, parent);
    panel->setObjectName(QStringLiteral("mailComposeBook"));
    panel->setGroupId(_st._bookGroup);
    panel->setQuery(_st._bookQuery);
    // The compose keeps the group and the search and hands them back to the panel.
    const QPointer<AddressBookPanel> shown(panel);
    panel->onGroup = [this, shown](const std::optional<QString>& group) {
        _st._bookGroup = group;
        if (shown) shown->setGroupId(group);
    };
    panel->onQuery = [this, shown](const QString& query) {
        _st._bookQuery = query;
        if (shown) shown->setQuery(query);
    };
    panel->onPick = [this](const QString& address) { _addAddressFromBook(address); };
    // Closing rebuilds the frame this panel sits in, so it waits until the panel's own callback
    // has returned. The timer is tied to the dialog and does not fire once that is destroyed.
    panel->onClose = [this] { QTimer::singleShot(0, this, [this] { _setBook(false, _st._bookTarget); }); };
    return panel;
}

// With the book open for "to", the button for "cc" keeps it open and changes the target; a second
// click on the "cc" button closes it.
void MailComposeDialog::_toggleBook(const QString& target) {
    if (_st._bookOpen && _st._bookTarget == target) _setBook(false, target);
    else _setBook(true, target);
}

void MailComposeDialog::_setBook(bool open, const QString& target) {
    _st._bookOpen = open;
    _st._bookTarget = target;
    // Calls the rebuild directly: build would see an unchanged layout and only refresh, and the
    // book would neither appear nor go.
    _rebuildFrame(_layoutFor());
    // The book changes the width of the content, so the overlay has to measure the dialog again.
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->relayout();
}

// Adds an address to the field the book is open for; a target other than "cc" means To. An address
// already there is not added twice, whatever its case: with "a, b" in the field, picking "B"
// changes nothing and picking "c" gives "a, b, c".
void MailComposeDialog::_addAddressFromBook(const QString& address) {
    QLineEdit* field = _st._bookTarget == QLatin1String("cc") ? _st._cc : _st._to;
    const QString text = field->text().trimmed();
    // Compiled once and reused. It splits at a comma or semicolon and swallows the white space
    // after it.
    static const QRegularExpression separator(QStringLiteral("[,;]") + jsSpaceClass() + QStringLiteral("*"));
    const QString wanted = address.toLower();
    for (const QString& piece : text.toLower().split(separator))
        if (piece.trimmed() == wanted) return;
    field->setText(text.isEmpty() ? address : text + QStringLiteral(", ") + address);
    // The Cc row may be folded away; it is opened so the new address can be seen.
    if (_st._bookTarget == QLatin1String("cc")) _st._showCc = true;
    _refresh();
}

// Does nothing while no summary label stands. An asterisk in the translated label is dropped, so
// "To *" would read "To: " here, and an empty field shows a dash.
void MailComposeDialog::_refreshBookSummary() {
    if (!_bookSummary) return;
    const bool cc = _st._bookTarget == QLatin1String("cc");
    const QString label = cc ? QStringLiteral("Cc") : L10nService::instance().tr(QStringLiteral("mailToLabel")).remove(QLatin1Char('*')).trimmed();
    const QString value = (cc ? _st._cc : _st._to)->text().trimmed();
    _bookSummary->setText(label + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("—") : value));
}

// The chips depend on the layout, so both slots are emptied and filled anew at each rebuild. They
// work on the line edits of the form, which stay the same throughout.
void MailComposeDialog::_placeChips(bool phone) {
    // takeAt passes the layout item to the caller, who must delete it; the widget in it is a
    // separate object and is hidden at once, since its own deletion waits for the event loop. The
    // loop ends when takeAt returns null.
    for (QVBoxLayout* slot : {_toChipsSlot, _ccChipsSlot})
        while (QLayoutItem* item = slot->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    auto* toChips = new RecipientChips(_st._to, phone, _form);
    toChips->setObjectName(QStringLiteral("mrcp-to"));
    _toChipsSlot->addWidget(toChips);
    auto* ccChips = new RecipientChips(_st._cc, phone, _ccRow);
    ccChips->setObjectName(QStringLiteral("mrcp-cc"));
    _ccChipsSlot->addWidget(ccChips);
}

// A wide row gives the form the fixed modal width and no stretch; otherwise the form takes all the
// width the book leaves.
QWidget* MailComposeDialog::_contentRowWide(bool wide, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("mailComposeContent"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    _form->setParent(row);
    if (wide) _form->setFixedWidth(kModalWidth);
    else _form->setMinimumWidth(0), _form->setMaximumWidth(QWIDGETSIZE_MAX);
    h->addWidget(_form, wide ? 0 : 1);
    // Needed because a change of parent hides a widget, and the book may have hidden the form
    // before.
    _form->show();
    if (_st._bookOpen) {
        QWidget* panel = _addressBookPanel(row);
        // A screen 1000 wide gives the book 400 pixels, one 600 wide gives it 260.
        panel->setFixedWidth(_screenWidth() >= 720 ? 400 : 260);
        h->addWidget(panel);
    }
    return row;
}

// The content has a fixed size, so the dialog does not grow or shrink with the text or the
// attachments.
QWidget* MailComposeDialog::_buildModal() {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("mailComposeModal"));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(0);
    v->addWidget(_titleRow(frame));
    QWidget* content = _contentRow(true, frame);
    content->setFixedHeight(kModalHeight);
    v->addWidget(content);
    auto* bar = new QWidget(frame);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 8, 16, 0);
    h->addWidget(_actionButtons(bar), 1);
    v->addWidget(bar);
    // The body moves along with the form, so the minimum height and the object name that the phone
    // frame gave it are put back.
    _st._body->setMinimumHeight(0);
    _st._body->setObjectName(QStringLiteral("mailComposeBody"));
    return frame;
}

QWidget* MailComposeDialog::_buildFloating() {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("mailComposeFloating"));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(0);
    v->addWidget(_titleRow(frame));
    // The stretch gives spare height to the content, while the title row and the bottom bar keep
    // theirs.
    v->addWidget(_contentRow(false, frame), 1);
    if (_options.floating) {
        auto* divider = new QFrame(frame);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        v->addWidget(divider);
    }
    auto* bar = new QWidget(frame);
    bar->setObjectName(QStringLiteral("mailComposeBottomBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 8, 12, 0);
    // The left part stays for the autosave hint: the buttons never take the whole bar.
    h->addWidget(_autoSavedHint(bar), 1, Qt::AlignTop);
    h->addWidget(_actionButtons(bar), 0);
    v->addWidget(bar);
    _st._body->setMinimumHeight(0);
    _st._body->setObjectName(QStringLiteral("mailComposeBody"));
    return frame;
}

// Puts cancel, title, menu and send into one bar at the top and the whole form into a scroll area
// below it. Sending to oneself and saving the draft move into the menu to save width.
QWidget* MailComposeDialog::_buildPhone() {
    auto& l10n = L10nService::instance();
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("mailComposePhone"));
    frame->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* top = new QWidget(frame);
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(4, 6, 8, 6);
    // Large text leaves no room for the word: a close icon says it in its tooltip.
    const qreal base = QApplication::font().pointSizeF();
    // A font sized in pixels reports a point size of -1, and the scale is then taken as 1. With a
    // base of 10 points, a font of 13 gives 1.3 and shows the icon; one of 11 gives 1.1 and keeps
    // the word.
    const qreal textScale = base > 0 && font().pointSizeF() > 0 ? font().pointSizeF() / base : 1.0;
    QAbstractButton* cancel = nullptr;
    if (textScale > 1.2) {
        auto* icon = new QToolButton(top);
        icon->setIcon(composeIcon("close", palette().color(QPalette::WindowText), 20));
        icon->setToolTip(l10n.tr(QStringLiteral("commonCancel")));
        icon->setAutoRaise(true);
        cancel = icon;
    } else {
        auto* text = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), top);
        text->setFlat(true);
        text->setFixedWidth(92);
        cancel = text;
    }
    cancel->setObjectName(QStringLiteral("mcp-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { _finish(false); });
    h->addWidget(cancel);
    auto* titles = new QWidget(top);
    auto* tv = new QVBoxLayout(titles);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(0);
    auto* title = new QLabel(l10n.tr(_titleFor(_options.mode)), titles);
    title->setObjectName(QStringLiteral("mailComposeTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(14);
    title->setFont(tf);
    tv->addWidget(title);
    tv->addWidget(_fromSelector(titles, 11.5));
    h->addWidget(titles, 1);
    auto* more = new QToolButton(top);
    more->setObjectName(QStringLiteral("mcp-more"));
    more->setToolTip(l10n.tr(QStringLiteral("mtpl_more")));
    more->setText(QStringLiteral("⋮"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    QAction* self = menu->addAction(l10n.tr(QStringLiteral("mailSendToSelf")));
    self->setObjectName(QStringLiteral("self"));
    connect(self, &QAction::triggered, this, [this] { _sendToSelf(); });
    QAction* draft = menu->addAction(l10n.tr(QStringLiteral("mailSaveDraft")));
    draft->setObjectName(QStringLiteral("draft"));
    connect(draft, &QAction::triggered, this, [this] { _saveDraft(); });
    // The phone's counterpart to _draftButton.
    _draftAction = draft;
    more->setMenu(menu);
    h->addWidget(more);
    auto* send = new QPushButton(composeIcon("mail", palette().color(QPalette::ButtonText)), l10n.tr(QStringLiteral("mailSendButton")), top);
    send->setObjectName(QStringLiteral("mcp-send"));
    connect(send, &QPushButton::clicked, this, [this] { _send(); });
    h->addWidget(send);
    _busyControls << cancel << more << send;
    _sendButton = send;
    v->addWidget(top);
    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);
    // While the book covers the form there is nothing to scroll, so the frame ends here. Closing
    // the book rebuilds the frame and gives the form its scroll area.
    if (_addressBookOverlay()) {
        v->addWidget(_contentRow(false, frame), 1);
        return frame;
    }
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("mailComposePhoneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Lifts the fixed width a modal frame may have left, so the form can shrink to the width of
    // the phone.
    _form->setMinimumWidth(0);
    _form->setMaximumWidth(QWIDGETSIZE_MAX);
    // The scroll area now owns the form; _rebuildFrame has to take it back before this frame is
    // deleted.
    scroll->setWidget(_form);
    // The change of parent has hidden the form, so it must be shown explicitly.
    _form->show();
    v->addWidget(scroll, 1);
    const int lineHeight = QFontMetrics(_st._body->font()).lineSpacing();
    // Inside a scroll area the body would otherwise shrink to a few lines. A line spacing of 18
    // gives 18 * 10 + 12 = 192 pixels.
    _st._body->setMinimumHeight(lineHeight * 10 + 12);
    _st._body->setObjectName(QStringLiteral("mcp-body"));
    return frame;
}

// Makes the fields and stores them in _st and in the members that the builders and _refresh use.
// The chip slots stay empty until _placeChips runs.
QWidget* MailComposeDialog::_leftColumn(bool phone, bool typing) {
    (void)phone, (void)typing; // the form is made once; _refresh shows what the layout wants
    auto& l10n = L10nService::instance();
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("mailComposeForm"));
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(16, 4, 16, 8);
    v->setSpacing(6);
    const auto field = [&](const QString& labelKey, const QString& name) {
        auto* e = new QLineEdit(form);
        e->setObjectName(name);
        // A name that begins with "mail" is taken as a translation key, anything else as the
        // finished label.
        QString label = labelKey.startsWith(QLatin1String("mail")) ? l10n.tr(labelKey) : labelKey;
        e->setPlaceholderText(label);
        e->setAccessibleName(label);
        return e;
    };
    // A recipient field with its address-book button; the chips below it are made per layout.
    const auto recipientRow = [&](const QString& target, QWidget* parent, QHBoxLayout*& row) {
        auto* field = new ContactsAutocomplete(QString(), target == QLatin1String("cc") ? QStringLiteral("Cc") : l10n.tr(QStringLiteral("mailToLabel")), parent);
        field->setObjectName(target == QLatin1String("cc") ? QStringLiteral("mailComposeCcField") : QStringLiteral("mailComposeToField"));
        field->lineEdit()->setAccessibleName(field->lineEdit()->placeholderText());
        auto* book = new QToolButton(parent);
        book->setObjectName(target == QLatin1String("cc") ? QStringLiteral("mailComposeBookCc") : QStringLiteral("mailComposeBookTo"));
        book->setToolTip(l10n.tr(QStringLiteral("mailOpenAddressBook")));
        book->setAutoRaise(true);
        book->setCheckable(true);
        // The target is copied into the handler, since the reference parameter ends with this call
        // while the button stays.
        connect(book, &QToolButton::clicked, this, [this, target] { _toggleBook(target); });
        row->addWidget(field, 1);
        row->addWidget(book);
        return std::pair{field, book};
    };
    auto* toRow = new QWidget(form);
    auto* th = new QHBoxLayout(toRow);
    th->setContentsMargins(0, 0, 0, 0);
    std::tie(_toField, _toBook) = recipientRow(QStringLiteral("to"), toRow, th);
    _st._to = _toField->lineEdit();
    _st._to->setObjectName(QStringLiteral("mailComposeTo"));
    _ccToggle = new QPushButton(QStringLiteral("+ Cc"), toRow);
    _ccToggle->setObjectName(QStringLiteral("mailComposeCcToggle"));
    _ccToggle->setFlat(true);
    connect(_ccToggle, &QPushButton::clicked, this, [this] {
        _st._showCc = !_st._showCc;
        _refresh();
    });
    th->addWidget(_ccToggle);
    v->addWidget(toRow);
    _toChipsSlot = new QVBoxLayout;
    _toChipsSlot->setContentsMargins(0, 0, 0, 0);
    v->addLayout(_toChipsSlot);
    // Holds the Cc field together with its chips, so one widget shows or hides both.
    _ccRow = new QWidget(form);
    auto* cv = new QVBoxLayout(_ccRow);
    cv->setContentsMargins(0, 0, 0, 0);
    auto* ch = new QHBoxLayout;
    cv->addLayout(ch);
    std::tie(_ccField, _ccBook) = recipientRow(QStringLiteral("cc"), _ccRow, ch);
    _st._cc = _ccField->lineEdit();
    _st._cc->setObjectName(QStringLiteral("mailComposeCc"));
    _ccChipsSlot = new QVBoxLayout;
    _ccChipsSlot->setContentsMargins(0, 0, 0, 0);
    cv->addLayout(_ccChipsSlot);
    v->addWidget(_ccRow);
    _st._subject = field(QStringLiteral("mailSubject"), QStringLiteral("mailComposeSubject"));
    v->addWidget(_st._subject);

    _attachCount = new QLabel(form);
    _attachCount->setObjectName(QStringLiteral("mailComposeAttachCount"));
    v->addWidget(_attachCount);
    _attachBar = new QWidget(form);
    _attachBar->setObjectName(QStringLiteral("mailComposeAttachBar"));
    auto* ah = new QHBoxLayout(_attachBar);
    ah->setContentsMargins(0, 0, 0, 0);
    auto* external = new QPushButton(composeIcon("attach", palette().color(QPalette::ButtonText), 16, IconFamily::compact),
                                     l10n.tr(QStringLiteral("mattExternal")), _attachBar);
    external->setObjectName(QStringLiteral("mattExternal"));
    connect(external, &QPushButton::clicked, this, [this] { _pickAttachment(); });
    auto* library = new QPushButton(composeIcon("book", palette().color(QPalette::ButtonText), 16, IconFamily::compact),
                                    l10n.tr(QStringLiteral("mattLibrary")), _attachBar);
    library->setObjectName(QStringLiteral("mattLibrary"));
    connect(library, &QPushButton::clicked, this, [this] { _pickLibraryAttachment(); });
    ah->addWidget(external);
    ah->addWidget(library);
    _templateSigButtons(ah);
    auto* chips = new QScrollArea(_attachBar);
    chips->setObjectName(QStringLiteral("mailComposeChips"));
    chips->setFrameShape(QFrame::NoFrame);
    chips->setWidgetResizable(true);
    // The strip keeps a fixed height of one row; further attachments are reached by scrolling
    // sideways.
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* chipHolder = new QWidget(chips);
    _chipRow = new QHBoxLayout(chipHolder);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    // The stretch at the end takes up the spare width, so what stands before it keeps to the left.
    _chipRow->addStretch(1);
    chips->setWidget(chipHolder);
    chips->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the background filling of its widget on.
    chipHolder->setAutoFillBackground(false);
    chips->setFixedHeight(34);
    ah->addWidget(chips, 1);
    v->addWidget(_attachBar);
    _aiStrip = new ComposeAiStrip(form);
    _aiStrip->setObjectName(QStringLiteral("mtr-toolbar"));
    v->addWidget(_aiStrip);
    _phBar = new ComposePlaceholderBar(form, [this] { _placeholderBar(); });
    _phBar->setObjectName(QStringLiteral("mtpl-bar"));
    v->addWidget(_phBar);

    _st._body = new QPlainTextEdit(form);
    _st._body->setObjectName(QStringLiteral("mailComposeBody"));
    _st._body->setPlaceholderText(l10n.tr(QStringLiteral("mailBody")));
    _st._body->setAccessibleName(l10n.tr(QStringLiteral("mailBody")));
    _st._body->installEventFilter(this);
    // The body alone has a stretch in this column, so spare height goes to the text.
    v->addWidget(_st._body, 1);

    _errorLabel = new QLabel(form);
    _errorLabel->setObjectName(QStringLiteral("mailComposeError"));
    _errorLabel->setWordWrap(true);
    // Error texts can contain the words of an exception, as in _saveDraft; as plain text, any
    // markup in them is shown and not interpreted.
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 8px; }")
                                   .arg(kComposeErrorText.name(), kComposeErrorFill.name()));
    v->addWidget(_errorLabel);
    return form;
}

} // namespace zelvora
