/*
 * Asks sync questions in modal dialogs and returns the user's answer through a coroutine. Each
 * dialog function fills a shared frame using the heading, body and button helpers, hands it to
 * ModalOverlay::open and suspends until the overlay closes. A button carries its answer to the
 * waiting coroutine through ModalOverlay::finishFrom, as a bool or a word. Closing without a
 * button yields no such answer, and each dialog treats that as its do-nothing case. Device names
 * and book titles pass through peerLine before they go into a translated sentence.
 */
#include "ui/settings/sync_prompts.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/sync_service.h"
#include "ui/common/text/elided_label.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/sync_page_icons.h"
#include "ui/theme/palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>
#include <memory>

namespace zelvora {

namespace {

// Returns the content widget without a parent and its layout through `column`; the caller fills
// the layout, then passes the widget to ModalOverlay::open. The width is held between 300 and 460
// pixels, so long bodies wrap instead of stretching the dialog.
QWidget* promptFrame(const QString& objectName, QVBoxLayout*& column) {
    auto* content = new QWidget;
    content->setObjectName(objectName);
    content->setMinimumWidth(300);
    content->setMaximumWidth(460);
    column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    return content;
}

QLabel* promptHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    return heading;
}

QLabel* promptBody(const QString& text, QWidget* parent) {
    auto* body = new QLabel(text, parent);
    body->setObjectName(QStringLiteral("syncPromptBody"));
    // QLabel's default AutoText would render text that looks like HTML as rich text. A body can
    // contain a name sent by another device, so the format is fixed to plain.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    return body;
}

QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 6px 12px; border: none; }")
                         .arg(palette::hex(palette::kBrand)));
    return b;
}

QPushButton* filledButton(const QString& text, const QString& objectName, const QColor& colour, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; "
                                    "border: none; }")
                         .arg(palette::hex(colour)));
    return b;
}

} // namespace

// Separators are turned into blanks before plainText drops control characters. In the other order
// "A\nB" would come out as "AB" rather than "A B".
QString peerLine(const QString& text) {
    QString spaced = text;
    for (QChar& c : spaced) {
        // Going through UTF-16 units one at a time is enough, because the characters replaced here
        // all fit in one unit and the halves of a surrogate pair match none of the tests. Line
        // feed, carriage return and tab have the control category, so they are compared by value.
        const QChar::Category cat = c.category();
        if (cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return SyncDiscovery::plainText(spaced, INT_MAX);
}

QLabel* plainPeerLabel(const QString& text, int lines, QWidget* parent) {
    // Fitted to its width when it is laid out; the format is set before anything is drawn.
    auto* label = new ElidedLabel(text, lines, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QCoro::Task<bool> syncConfirm(QWidget* from, QString objectName, QString title, QString body, QString okLabel,
                              bool danger) {
    QVBoxLayout* column = nullptr;
    QWidget* content = promptFrame(objectName, column);
    // An empty title gets no label at all; an empty one would still take up a line and its
    // spacing.
    if (!title.isEmpty()) column->addWidget(promptHeading(title, content));
    column->addWidget(promptBody(body, content));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton(L10nService::instance().tr(QStringLiteral("commonCancel")), QStringLiteral("syncConfirmCancel"),
                              content);
    auto* ok = filledButton(okLabel, QStringLiteral("syncConfirmOk"), danger ? palette::kRed700 : palette::kBrand, content);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // `content` is also the connection's context object, so the lambda is disconnected when the
    // dialog's widget is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, false); });
    QObject::connect(ok, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, true); });
    auto opened = ModalOverlay::open(from, content);
    const QVariant result = co_await std::move(opened);
    // Closing the dialog without a button gives an invalid result, which counts as false just as
    // Cancel does.
    co_return result.isValid() && result.toBool();
}

// `request` is taken by value so that it lives in the coroutine frame: its device id is needed
// again after the dialog has closed, when the caller's object may be gone.
QCoro::Task<> showSyncApprovalPrompt(QWidget* context, SyncPending request) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = promptFrame(QStringLiteral("lsy-approve-dialog"), column);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel(content);
    icon->setPixmap(syncPageIcon(QStringLiteral("devices"), palette::kBrand, 22));
    titleRow->addWidget(icon);
    titleRow->addWidget(promptHeading(l10n.tr(QStringLiteral("lsy_title")), content), 1);
    column->addLayout(titleRow);
    // The test is on the cleaned name. A name made up only of characters that peerLine drops
    // therefore falls back to the device id instead of leaving a gap in the sentence.
    const QString name = peerLine(request.name).isEmpty() ? peerLine(request.deviceId) : peerLine(request.name);
    column->addWidget(promptBody(
        l10n.t(QStringLiteral("lsy_approveBody"), {{QStringLiteral("name"), name}, {QStringLiteral("plat"), peerLine(request.platform)}}),
        content));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* reject = textButton(l10n.tr(QStringLiteral("lsy_reject")), QStringLiteral("lsy-approve-reject"), content);
    auto* allow = filledButton(l10n.tr(QStringLiteral("lsy_allow")), QStringLiteral("lsy-approve-allow"), palette::kBrand, content);
    buttons->addWidget(reject);
    buttons->addWidget(allow);
    column->addLayout(buttons);
    QObject::connect(reject, &QPushButton::clicked, content,
                     [content] { ModalOverlay::finishFrom(content, QStringLiteral("reject")); });
    QObject::connect(allow, &QPushButton::clicked, content,
                     [content] { ModalOverlay::finishFrom(content, QStringLiteral("allow")); });
    auto opened = ModalOverlay::open(context, content);
    const QString answer = (co_await std::move(opened)).toString();
    // When no button was pressed the text is empty and matches neither word, so the service is not
    // called. Approve and reject get the id as it arrived; the cleaned form is for display only.
    if (answer == u"allow") {
        auto approving = syncService().approve(request.deviceId);
        co_await std::move(approving);
    } else if (answer == u"reject") {
        syncService().reject(request.deviceId);
    }
}

QCoro::Task<SameBookAnswer> showSameBookDialog(QWidget* context, QString title, QString where) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = promptFrame(QStringLiteral("pkg-same-dialog"), column);
    column->addWidget(promptHeading(l10n.tr(QStringLiteral("pkgSameTitle")), content));
    // The trimmed copy only decides whether there is a place to show; a blank one becomes a dash
    // so that the sentence still reads.
    const QString place = where.trimmed().isEmpty() ? QStringLiteral("—") : where;
    column->addWidget(
        promptBody(l10n.t(QStringLiteral("pkgSameBody"), {{QStringLiteral("title"), peerLine(title)}, {QStringLiteral("where"), peerLine(place)}}),
                   content));
    auto* all = new QCheckBox(koOrE("남은 책도 모두 같게 (All)", "Apply to all remaining books (All)"), content);
    all->setObjectName(QStringLiteral("pkg-same-all"));
    QFont bold = all->font();
    bold.setBold(true);
    all->setFont(bold);
    column->addWidget(all);
    // Read when the dialog closes, whatever closed it; the box itself goes with the dialog.
    auto ticked = std::make_shared<bool>(false);
    // The lambda shares ownership of the flag, so it stays valid whether the check box or this
    // coroutine goes first.
    QObject::connect(all, &QCheckBox::toggled, content, [ticked](bool on) { *ticked = on; });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton(l10n.tr(QStringLiteral("commonCancel")), QStringLiteral("pkg-same-cancel"), content);
    auto* copy = textButton(l10n.tr(QStringLiteral("pkgSameCopy")), QStringLiteral("pkg-same-copy"), content);
    auto* merge = filledButton(l10n.tr(QStringLiteral("pkgSameMerge")), QStringLiteral("pkg-same-merge"), palette::kBrand, content);
    buttons->addWidget(cancel);
    buttons->addWidget(copy);
    buttons->addWidget(merge);
    column->addLayout(buttons);
    // The words are the values that callers find in SameBookAnswer::answer, so a change here must
    // be matched there. Each lambda keeps its own copy of its word.
    for (const auto& [button, word] : {std::pair{cancel, "cancel"}, std::pair{copy, "copy"}, std::pair{merge, "merge"}}) {
        const QString answer = QString::fromLatin1(word);
        QObject::connect(button, &QPushButton::clicked, content, [content, answer] { ModalOverlay::finishFrom(content, answer); });
    }
    auto opened = ModalOverlay::open(context, content);
    const QVariant result = co_await std::move(opened);
    SameBookAnswer out;
    // The answer and the box are reported independently: ticking the box and then closing without
    // a button gives "cancel" with `all` true.
    out.answer = result.isValid() ? result.toString() : QStringLiteral("cancel");
    out.all = *ticked;
    co_return out;
}

} // namespace zelvora
