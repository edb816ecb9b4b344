/*
 * Decides whether a link may leave the application: what safeLinkTarget() accepts goes to the URL
 * handler, and everything else is only shown in a question. Both open() overloads end in the same
 * check. A function set in _opener or _asker replaces the desktop's handler or message box for
 * every caller, since instance() is shared.
 */
#include "ui/pdf/external_link_opener.h"

#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/safe_link.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace zelvora {

ExternalLinkOpener& ExternalLinkOpener::instance() {
    static ExternalLinkOpener opener;
    return opener;
}

void ExternalLinkOpener::setOpener(Opener opener) {
    _opener = std::move(opener);
}

void ExternalLinkOpener::setAsker(Asker asker) {
    _asker = std::move(asker);
}

void ExternalLinkOpener::ask(QWidget* context, const QString& link) {
    if (_asker)
        _asker(context, link);
    else
        askAboutLink(context, link);
}

ExternalLinkOutcome ExternalLinkOpener::open(QWidget* context, const QString& link) {
    const std::optional<QUrl> url = safeLinkTarget(link);
    if (!url) {
        debugLog("WQM-LINK", QStringLiteral("refused: not a web or mail link"));
        ask(context, link);
        return ExternalLinkOutcome::asked;
    }
    // The parsed URL from the check is handed over, not the raw text, so what was judged is what
    // gets opened.
    const bool ok = _opener ? _opener(*url) : QDesktopServices::openUrl(*url);
    return ok ? ExternalLinkOutcome::opened : ExternalLinkOutcome::failed;
}

ExternalLinkOutcome ExternalLinkOpener::open(QWidget* context, const QUrl& url) {
    // Checked as the text the user would see, so both roads judge a link alike.
    return open(context, url.toString(QUrl::FullyEncoded));
}

void ExternalLinkOpener::askAboutLink(QWidget* context, const QString& link) {
    auto& l10n = L10nService::instance();
    auto* box = new QMessageBox(context ? context->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(l10n.tr(QStringLiteral("wqmLinkUnsafeTitle")));
    // Plain text: the link comes from a document and must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(l10n.tr(QStringLiteral("wqmLinkUnsafeAsk")) + QStringLiteral("\n\n") + link);
    QPushButton* copy = box->addButton(l10n.tr(QStringLiteral("wqmLinkCopy")), QMessageBox::AcceptRole);
    box->addButton(l10n.tr(QStringLiteral("wqmLinkClose")), QMessageBox::RejectRole);
    // The link is captured by value because the box outlives this call.
    QObject::connect(copy, &QPushButton::clicked, box, [link] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(link);
    });
    // Returns at once without waiting for an answer, so open() reports asked while the question
    // still stands. That is why the box is on the heap and deletes itself on close.
    box->open();
}

} // namespace zelvora
