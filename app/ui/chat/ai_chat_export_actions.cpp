/*
 * Puts chat exports behind two menus and turns a picked entry into a short choice string that a
 * coroutine carries out. The toolbar menu ends in _onExport, which renders the active session or
 * all sessions and saves them at a place the user picks. A message menu ends in
 * _handleExportAction, which saves, previews, mails or shares a single message. Both coroutines
 * can outlive the page, so they hold a QPointer to this object across their waits and report
 * through _report, which stays quiet when the page is gone or hidden.
 */
#include "ui/chat/ai_chat_export_actions.h"

#include "repositories/email_account_repository.h"
#include "services/chat/ai_chat_export_service.h"
#include "services/chat/ai_message_export_service.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/chat/chat_export_share.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/pdf_preview_dialog.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QMenu>
#include <QToolButton>

namespace zelvora {

namespace {

// One presenter for the whole process, created empty on first use. _handleExportAction reads it at
// each PDF preview, so a new presenter counts from the next preview on.
AiChatExportActions::PreviewPresenter& previewOverride() {
    static AiChatExportActions::PreviewPresenter presenter;
    return presenter;
}

// The icon is plain text set before the label with two spaces between; with an empty icon the
// label stands alone. The size is in points and replaces that of the action's font.
QAction* addEntry(QMenu* menu, const QString& icon, const QString& label, int pointSize) {
    QAction* a = menu->addAction(icon.isEmpty() ? label : icon + QStringLiteral("  ") + label);
    QFont f = a->font();
    f.setPointSizeF(pointSize);
    a->setFont(f);
    return a;
}

} // namespace

// The first 19 characters of the ISO text end with the seconds, so the fraction falls away, and a
// time part of 07:08:09 becomes 07-08-09. Colons have to go because Windows does not allow them in
// file names. Two messages of the same second get the same base name.
QString messageBaseFileName(const AiChatMessage& message) {
    QString stamp = isoTime(message.createdAt.toLocalTime(), 3).left(19);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("ai-chat-") + stamp;
}

void AiChatExportActions::setPreviewPresenterForTests(PreviewPresenter presenter) {
    previewOverride() = std::move(presenter);
}

// The page is the QObject parent, so this object is deleted with it. Both slot and transcript may
// be null: without a slot the button is built but not placed, without a transcript no message menu
// is offered.
AiChatExportActions::AiChatExportActions(QWidget* page, QBoxLayout* slot, ChatTranscript* transcript)
    : QObject(page), _page(page) {
    _exportButton = _buildExportMenu();
    if (slot) slot->addWidget(_exportButton);
    if (transcript) connect(transcript, &ChatTranscript::messageMenuRequested, this, &AiChatExportActions::_onMessageMenu);
}

// Coroutines call this after long waits, when the page may be closed or hidden; the text is then
// dropped.
void AiChatExportActions::_report(const QString& text) {
    if (_page && _page->isVisible()) TimedSnackBar::showIn(_page, text);
}

QToolButton* AiChatExportActions::_buildExportMenu() {
    auto& l10n = L10nService::instance();
    auto* button = new QToolButton(_page);
    button->setObjectName(QStringLiteral("aiChatExportButton"));
    button->setText(QStringLiteral("⇪"));
    button->setToolTip(l10n.tr(QStringLiteral("aiChatExport")));
    button->setAutoRaise(true);
    button->setMinimumSize(32, 32);
    QFont f = button->font();
    f.setPixelSize(18);
    button->setFont(f);
    button->setPopupMode(QToolButton::InstantPopup);
    // With InstantPopup the style would draw a small arrow beside the glyph; this rule removes it
    // and the room it takes.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("aiChatExportMenu"));
    const QString current = l10n.tr(QStringLiteral("aiChatExportCurrent"));
    const QString all = l10n.tr(QStringLiteral("aiChatExportAll"));
    // The choice string is the contract with _onExport, which compares it literally: a new entry
    // here needs a branch there, or it does nothing. The inner lambda copies the choice because it
    // runs long after this builder has returned.
    auto entry = [&](const QString& label, const QString& choice) {
        QAction* a = addEntry(menu, QString(), label, 12);
        a->setData(choice);
        connect(a, &QAction::triggered, this, [this, choice] { _onExport(choice); });
    };
    entry(current + QStringLiteral(" (.md)"), QStringLiteral("current_md"));
    entry(current + QStringLiteral(" (.json)"), QStringLiteral("current_json"));
    menu->addSeparator();
    entry(all + QStringLiteral(" (.md)"), QStringLiteral("all_md"));
    entry(all + QStringLiteral(" (.json)"), QStringLiteral("all_json"));
    button->setMenu(menu);
    return button;
}

QCoro::Task<> AiChatExportActions::_onExport(QString choice) {
    // The shared pointer keeps the session alive while the save is awaited. Without an active
    // session nothing is exported, and this holds for the two choices that cover all sessions too.
    const std::shared_ptr<AiChatSession> active = aiChatService().activeSession();
    if (!active) co_return;
    // The first ten characters, yyyy-MM-dd, lose their dashes and become eight digits. A single
    // chat is then named ai_chat_, the digits, an underscore, its id and the extension; the id
    // keeps two chats saved on one day apart.
    const QString date = isoLocalNow(3).left(10).remove(QLatin1Char('-'));
    AiChatExportService& svc = aiChatExportService();
    QString content;
    QString name;
    if (choice == QLatin1String("current_md")) {
        content = svc.sessionToMarkdown(*active);
        name = QStringLiteral("ai_chat_") + date + QLatin1Char('_') + active->id + QStringLiteral(".md");
    } else if (choice == QLatin1String("current_json")) {
        content = AiChatExportService::prettyJson(svc.sessionToJson(*active));
        name = QStringLiteral("ai_chat_") + date + QLatin1Char('_') + active->id + QStringLiteral(".json");
    } else if (choice == QLatin1String("all_md")) {
        content = svc.allSessionsToMarkdown(aiChatService().sessions());
        name = QStringLiteral("ai_chat_all_") + date + QStringLiteral(".md");
    } else if (choice == QLatin1String("all_json")) {
        content = svc.allSessionsToJson(aiChatService().sessions());
        name = QStringLiteral("ai_chat_all_") + date + QStringLiteral(".json");
    } else {
        co_return;
    }
    // The content is complete before the wait, so later changes to the chat do not reach the file.
    // After the wait this object may be gone, hence the guarded pointer.
    QPointer<AiChatExportActions> self(this);
    std::optional<QString> path;
    try {
        auto save = svc.saveToUserChosenLocation(content, name);
        path = co_await std::move(save);
    } catch (const std::exception& e) {
        // A failed write must not pass for a saved file.
        if (self) _report(L10nService::instance().tF(QStringLiteral("Export failed: {0}"), {exportErrorText(e)}));
        co_return;
    }
    // A save that ends without a path and without an exception is passed over in silence; a
    // message appears only when there is a path to name.
    if (self && path) _report(L10nService::instance().tr(QStringLiteral("aiChatExportedTo")) + QStringLiteral(": ") + *path);
}

// The caller owns the returned menu although _page is its QObject parent; it must either keep the
// pointer or release it to a menu that deletes itself.
std::unique_ptr<QMenu> AiChatExportActions::_buildMessageExportMenu(std::shared_ptr<AiChatMessage> message) {
    auto& l10n = L10nService::instance();
    auto menu = std::make_unique<QMenu>(_page);
    menu->setObjectName(QStringLiteral("aiChatMessageExportMenu"));
    menu->setToolTip(l10n.tr(QStringLiteral("aiChatExportMessage")));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 40px; padding: 4px 16px 4px 8px; }"));
    // An entry whose key is null stands for a separator, as the fourth one does between the files
    // and the ways to send.
    struct Entry {
        const char* icon;
        const char* key;
        const char* choice;
    };
    const Entry entries[] = {{"📄", "aiChatSaveAsTxt", "txt"},       {"📕", "aiChatSaveAsPdf", "pdf"},
                             {"📝", "aiChatSaveAsDocx", "docx"},     {nullptr, nullptr, nullptr},
                             {"✉", "aiChatSendViaEmail", "email"},   {"⇪", "aiChatShareExternal", "share"}};
    for (const Entry& e : entries) {
        if (!e.key) {
            menu->addSeparator();
            continue;
        }
        QAction* a = addEntry(menu.get(), QString::fromUtf8(e.icon), l10n.tr(QString::fromLatin1(e.key)), 13);
        const QString choice = QString::fromLatin1(e.choice);
        a->setData(choice);
        // The lambda holds the shared message, so the message lives as long as its menu even if
        // the session drops it meanwhile.
        connect(a, &QAction::triggered, this, [this, choice, message] { _handleExportAction(choice, message); });
    }
    return menu;
}

void AiChatExportActions::_onMessageMenu(int index, const QPoint& globalPos) {
    const std::shared_ptr<AiChatSession> session = aiChatService().activeSession();
    // The index is checked against the session that is active now, not the one the transcript had
    // drawn, and an empty slot in the list opens no menu.
    if (!session || index < 0 || index >= session->messages.size() || !session->messages.at(index)) return;
    std::unique_ptr<QMenu> menu = _buildMessageExportMenu(session->messages.at(index));
    // popup() returns at once, so a menu still held by the unique_ptr would be destroyed before it
    // could be used. Released, it deletes itself on closing.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPos);
}

// Both parameters are taken by value and so live in the coroutine's frame; the menu that started
// the export may be deleted while the export still runs.
QCoro::Task<> AiChatExportActions::_handleExportAction(QString choice, std::shared_ptr<AiChatMessage> message) {
    if (!message) co_return;
    QPointer<AiChatExportActions> self(this);
    AiMessageExportService& svc = aiMessageExportService();
    const QString base = messageBaseFileName(*message);
    try {
        if (choice == QLatin1String("txt")) {
            auto save = svc.saveText(svc.toTxt(*message), base + QStringLiteral(".txt"));
            co_await std::move(save);
        } else if (choice == QLatin1String("pdf")) {
            auto build = svc.toPdfBytes(*message);
            const QByteArray bytes = co_await std::move(build);
            // Building the PDF suspends. If the page was closed or hidden in that time, no preview
            // is opened over whatever is shown now.
            if (!self || !_page || !_page->isVisible()) co_return;
            QPointer<PdfPreviewDialog> dialog = new PdfPreviewDialog(bytes, base + QStringLiteral(".pdf"), _page);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            if (previewOverride()) {
                auto shown = previewOverride()(dialog);
                co_await std::move(shown);
            } else {
                // Not modal: a modal window would never see the press outside it that closes it.
                dialog->show();
                // The coroutine stays here until the preview is finished, so an exception from
                // showing it would still reach the catch below.
                SignalWait closed;
                closed.endOn(dialog.data(), &QDialog::finished);
                co_await closed;
            }
        } else if (choice == QLatin1String("docx")) {
            auto save = svc.saveBytes(svc.toDocxBytes(*message), base + QStringLiteral(".docx"));
            co_await std::move(save);
        } else if (choice == QLatin1String("email")) {
            auto send = _sendViaEmail(message, base);
            co_await std::move(send);
        } else if (choice == QLatin1String("share")) {
            auto build = svc.toPdfBytes(*message);
            const QByteArray bytes = co_await std::move(build);
            auto share = shareChatExport(bytes, base + QStringLiteral(".pdf"),
                                         L10nService::instance().tr(QStringLiteral("aiChatShareSubject")), _page);
            co_await std::move(share);
        }
    } catch (const std::exception& e) {
        // Failures of the branches above end here as one message, including the unreadable account
        // list that _sendViaEmail throws.
        if (self) _report(L10nService::instance().tF(QStringLiteral("Export failed: {0}"), {exportErrorText(e)}));
    }
}

// Builds the PDF, writes it to a temporary file and opens the compose dialog with that file
// attached. Failures are thrown to _handleExportAction, except a missing account, which is
// reported here.
QCoro::Task<> AiChatExportActions::_sendViaEmail(std::shared_ptr<AiChatMessage> message, QString base) {
    auto& l10n = L10nService::instance();
    EmailAccountRepository& accounts = EmailAccountRepository::instance();
    QPointer<AiChatExportActions> self(this);
    // The accounts are read only if nobody has loaded them yet. A failure is thrown again with a
    // translated text, so that an unreadable list is not taken for an empty one.
    if (!accounts.loaded()) {
        try {
            accounts.reload();
        } catch (const std::exception& e) {
            throw StateError(l10n.t(QStringLiteral("aiChatMailAccountsUnreadable"), {{QStringLiteral("error"), exportErrorText(e)}}));
        }
    }
    if (accounts.accounts().isEmpty()) {
        _report(l10n.tr(QStringLiteral("aiChatNoEmailAccount")));
        co_return;
    }
    // The first account of the list is the sender. It is copied, so a reload during the waits
    // below does not change it.
    const EmailAccount account = accounts.accounts().first();
    AiMessageExportService& svc = aiMessageExportService();
    auto build = svc.toPdfBytes(*message);
    const QByteArray bytes = co_await std::move(build);
    auto write = svc.writeTempFile(bytes, base + QStringLiteral(".pdf"));
    const QString path = co_await std::move(write);
    // Two waits lie behind this line, and the dialog needs a page that still exists and is
    // visible.
    if (!self || !_page || !_page->isVisible()) co_return;
    MailComposeOptions options;
    options.initialSubject = l10n.tr(QStringLiteral("aiChatShareSubject"));
    // The body carries the message as plain text while the attachment carries it as PDF, so it can
    // be read without opening the file.
    options.initialBody = svc.toTxt(*message);
    options.initialAttachments = {path};
    auto compose = MailComposeDialog::show(_page, account, options);
    co_await std::move(compose);
}

} // namespace zelvora
