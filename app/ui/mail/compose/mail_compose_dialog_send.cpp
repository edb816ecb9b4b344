/*
 * Handles the attachments of a compose and sends its message. The list in _st._attachments is the
 * source for the chips: picking and removing change the list and then call _refresh() and
 * _onEdited(), and _refreshAttachments() builds the chips from it. _send() checks the recipients,
 * freezes the form into a MailDraft through _outgoing() and hands it to the mail service. What
 * goes wrong is put in _st._error, followed by _refresh(). The coroutines hold a QPointer to the
 * dialog, since it can be destroyed while they wait.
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
#include "services/library/book_actions.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_body_text.h"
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
#include "ui/mail/keyboard_actions_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvora {

namespace {

// The part of a path after its last "/" or "\", whichever comes later.
QString composeFileName(const QString& path) {
    // For "C:\docs/a.pdf" the last "\" is at 2 and the last "/" at 7, so the name starts at 8.
    // With neither in the path both searches give -1 and the whole path is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

QWidget* MailComposeDialog::_attachmentChip(const QString& path, QWidget* parent) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("mattChip"));
    chip->setFrameShape(QFrame::StyledPanel);
    chip->setToolTip(path);
    auto* h = new QHBoxLayout(chip);
    h->setContentsMargins(6, 2, 2, 2);
    h->setSpacing(4);
    auto* icon = new QLabel(chip);
    icon->setPixmap(composeIcon("page", kComposeGrey, 14, IconFamily::compact).pixmap(14, 14));
    h->addWidget(icon);
    auto* name = new QLabel(composeFileName(path), chip);
    name->setObjectName(QStringLiteral("mattChipName"));
    // A QLabel guesses the format by default, so a file name that looks like HTML would be
    // rendered as markup.
    name->setTextFormat(Qt::PlainText);
    h->addWidget(name);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("mattRemove"));
    remove->setToolTip(L10nService::instance().tr(QStringLiteral("mattRemove")));
    remove->setAutoRaise(true);
    remove->setIcon(composeIcon("close", kComposeGrey, 14));
    // The path is captured by value because the button outlives this call and the reference passed
    // in.
    connect(remove, &QToolButton::clicked, this, [this, path] { _removeAttachment(path); });
    h->addWidget(remove);
    return chip;
}

void MailComposeDialog::_refreshAttachments() {
    // The last item of the row is not a chip and stays; chips are inserted in front of it.
    while (_chipRow->count() > 1) {
        QLayoutItem* item = _chipRow->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            // The click that led here may come from the button inside this chip, so the widget
            // must survive until control is back in the event loop.
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting the item does not delete its
        // widget.
        delete item;
    }
    for (int i = 0; i < _st._attachments.size(); ++i)
        _chipRow->insertWidget(i, _attachmentChip(_st._attachments.at(i), _chipRow->parentWidget()));
}

void MailComposeDialog::_pickAttachment() {
    try {
        QStringList picked;
        // A registered dialog plugin goes first; without one a temporary Qt dialog answers the
        // same call.
        if (auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs))
            picked = dialogs->pickOpenFiles({}, true);
        else
            picked = QtFileDialogPlugin().pickOpenFiles({}, true);
        // An empty pick changes nothing, so the compose is not reported as edited.
        if (picked.isEmpty()) return;
        _st._attachments << picked;
    } catch (const std::exception& e) {
        _st._error = QString::fromUtf8(e.what());
        _refresh();
        return;
    }
    _refresh();
    _onEdited();
}

QCoro::Task<> MailComposeDialog::_pickLibraryAttachment() {
    QPointer<MailComposeDialog> self(this);
    const QString title = L10nService::instance().tr(QStringLiteral("mattPickTitle"));
    auto picking = showLibraryDocPicker(this, title);
    const std::optional<QList<Book>> books = co_await std::move(picking);
    // self is tested first, because _stillShown() is a member call on a dialog that may be gone.
    if (!self || !books || !_stillShown()) co_return;
    int missing = 0;
    // Books without a real path are only counted, and paths already attached are passed over. With
    // three books, one without a path and one attached before, one path is added and the message
    // says n = 1.
    for (const Book& book : *books) {
        const std::optional<QString> path = BookActions::realPath(book);
        if (!path) ++missing;
        else if (!_st._attachments.contains(*path)) _st._attachments << *path;
    }
    if (missing > 0) _st._error = L10nService::instance().t(QStringLiteral("mattMissing"), {{QStringLiteral("n"), missing}});
    _refresh();
    _onEdited();
}

void MailComposeDialog::_removeAttachment(const QString& path) {
    // Only the first equal entry goes; a path listed twice keeps its other entry.
    _st._attachments.removeOne(path);
    _refresh();
    _onEdited();
}

// Reads the current widget contents, so it has to run while the dialog exists; the result holds no
// reference to it.
MailDraft MailComposeDialog::_outgoing(const QStringList& to, const QStringList& cc) const {
    MailDraft mail;
    mail.to = to;
    mail.cc = cc;
    mail.subject = _st._subject->text().trimmed();
    mail.body = _st._body->toPlainText();
    mail.attachments = _st._attachments;
    if (_options.mode == ComposeMode::reply && _options.source) {
        // The source's own mid goes before the messageId of its loaded body. If neither is there,
        // or the chosen one is blank, the mail goes out without reply headers.
        const std::optional<QString> parent = _options.source->mid ? _options.source->mid
                                              : _options.sourceBody ? _options.sourceBody->messageId
                                                                    : std::nullopt;
        if (parent && !parent->trimmed().isEmpty()) {
            mail.inReplyTo = parent->trimmed();
            mail.references = mailReplyReferences(*mail.inReplyTo, _options.sourceBody ? _options.sourceBody->references : QStringList());
        }
    }
    return mail;
}

QCoro::Task<> MailComposeDialog::_send() {
    auto& l10n = L10nService::instance();
    // The flag is set below before the first wait, so a second click while the mail is under way
    // ends here.
    if (_st._sending) co_return;
    const QStringList to = _parseAddresses(_st._to->text());
    if (to.isEmpty()) {
        _st._error = l10n.tr(QStringLiteral("mailErrorNoRecipient"));
        _refresh();
        co_return;
    }
    const QStringList cc = _parseAddresses(_st._cc->text());
    // Both lists are checked in one go, and the message names the entry that failed.
    if (const std::optional<QString> bad = _invalidRecipient(to + cc)) {
        _st._error = l10n.t(QStringLiteral("mailErrorInvalidRecipient"), {{QStringLiteral("entry"), *bad}});
        _refresh();
        co_return;
    }
    // Stopped only once the recipients passed, so a refused attempt leaves autosave running. A
    // save must not fire while the send is waiting.
    _st._autoSaveTimer->stop();
    _st._sending = true;
    _st._error.reset();
    _refresh();
    // Mail, account and draft id are copied before the wait: the code after it needs them even if
    // the dialog is gone by then.
    const MailDraft mail = _outgoing(to, cc);
    const EmailAccount account = _st._account;
    const QString draftId = _st._draftId;
    QPointer<MailComposeDialog> self(this);
    // The window stays when the compose goes: what was left out is said there.
    const QPointer<QWidget> messenger = SnackBarHost::surfaceFor(this);
    QStringList skipped;
    try {
        auto sending = EmailService::instance().sendMessage(account, mail);
        skipped = co_await std::move(sending);
    } catch (const std::exception& e) {
        // With no dialog left there is nowhere to show the error. Otherwise clearing _sending lets
        // the user try again.
        if (!self || !_stillShown()) co_return;
        _st._sending = false;
        _st._error = QString::fromUtf8(e.what());
        _refresh();
        co_return;
    }
    // This comes before the check of self: the mail is out, so its draft has to go even when the
    // dialog was destroyed meanwhile. Only local copies are used.
    mailDraftRepository().discard(account, draftId);
    if (!self) co_return;
    // Set before finishing, so that signature or template steps still waiting see it and stop.
    _st._closed = true;
    if (!skipped.isEmpty() && messenger)
        TimedSnackBar::showIn(messenger, l10n.t(QStringLiteral("mailAttachmentSkipped"),
                                                {{QStringLiteral("names"), skipped.join(QStringLiteral(", "))}}));
    if (_stillShown()) _finish(true);
}

} // namespace zelvora
