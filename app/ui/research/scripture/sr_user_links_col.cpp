/*
 * Shows the user's links of one cell as rows of icon, label and pencil, and runs the dialog that
 * adds, changes or deletes one. The kind of a link is worked out from its value by
 * SrUserLink::guess, both for drawing the row and for a tap. A tap opens a web address or a card,
 * and for plain text goes to the same dialog as the pencil. The dialog writes to SrUserLinks under
 * the cell's paraUid and leaves the row widgets alone.
 */
#include "ui/research/scripture/sr_user_links_col.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_tr.h"
#include "ui/research/scripture/sr_user_notes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

bool linksKo() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

// Longer labels are cut long before the two or six lines they may fill.
constexpr qsizetype kLinkShownChars = 600;

QString linkIcon(const QString& type) {
    if (type == QLatin1String("card")) return QStringLiteral("🃏");
    if (type == QLatin1String("url")) return QStringLiteral("🔗");
    return QStringLiteral("🗒");
}

} // namespace

// One hook is shared by all callers, made on first use and returned by reference so that it can be
// assigned as well as called.
SrOpenEvent& srOpenEventHook() {
    static SrOpenEvent hook;
    return hook;
}

// The link's own label comes first. Without one, a card gets the word for a card plus its trimmed
// value less the first eight characters, and other values are shown as they are, subject to the
// length cut at the end.
QString srLinkShown(const SrUserLink& link) {
    QString shown = link.label;
    if (shown.isEmpty()) {
        if (SrUserLink::guess(link.value) == QLatin1String("card")) {
            const QString word =
                linksKo() ? QStringLiteral("카드") : L10nService::instance().tE(QStringLiteral("Card"));
            shown = word + QLatin1Char(' ') + link.value.trimmed().mid(8);
        } else {
            shown = link.value;
        }
    }
    // A text of exactly 600 characters stays whole; one of 601 shows its first 600 and an
    // ellipsis. Only the shown text is cut, not the stored link.
    return shown.size() > kLinkShownChars ? shown.left(kLinkShownChars) + QStringLiteral("…") : shown;
}

QWidget* srLinks(SrPageState* page, const SrCell& cell, QWidget* parent) {
    const bool ko = linksKo();
    QWidget* fit = srFitBox(parent);
    auto* fitCol = new QVBoxLayout(fit);
    fitCol->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(fit);
    fitCol->addWidget(box);
    box->setObjectName(QStringLiteral("srLinks"));
    // The #srLinks selector matters: QLabel is a QFrame too, so a bare QFrame rule would also draw
    // the border round the labels inside.
    box->setStyleSheet(
        QStringLiteral("QFrame#srLinks{background:#FFF8E1;border:1px solid #FFE082;border-radius:8px;}"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(4);
    for (const SrUserLink& link : SrUserLinks::of(cell.paraUid)) {
        const QString type = SrUserLink::guess(link.value);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        QLabel* icon = srPlainLabel(linkIcon(type), srEnFont(14), 0xFF8D6E00, box);
        icon->setWordWrap(false);
        row->addWidget(icon, 0, Qt::AlignTop);
        // The lambda holds copies of the cell and the link, since both references end with this
        // call while the tap comes later.
        QLabel* label = srTapLabel([page, cell, link] { srTapLink(page, cell, link); }, box);
        label->setObjectName(QStringLiteral("srLink:") + link.id);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(ko ? srKoFont(12.5) : srEnFont(12.5));
        const bool text = type == QLatin1String("text");
        const int lines = text ? 6 : 2;
        // With a line spacing of 17, a plain text may grow to 17 * 6 + 2 = 104 pixels and a url or
        // card to 17 * 2 + 2 = 36.
        label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines + 2);
        label->setStyleSheet(text ? QStringLiteral("color:#263238;") : QStringLiteral("color:#6D4C1F;"));
        if (!text) {
            QFont f = label->font();
            f.setUnderline(true);
            label->setFont(f);
        }
        label->setText(srLinkShown(link));
        row->addWidget(label, 1);
        auto* edit = new QToolButton(box);
        edit->setObjectName(QStringLiteral("srLinkEdit:") + link.id);
        edit->setAutoRaise(true);
        edit->setText(QStringLiteral("✎"));
        edit->setStyleSheet(QStringLiteral("color:#8D6E00;font-size:14px;"));
        QObject::connect(edit, &QToolButton::clicked, box,
                         [page, cell, link] { srEditLink(page, cell, link); });
        row->addWidget(edit, 0, Qt::AlignTop);
        col->addLayout(row);
    }
    auto* add = new QToolButton(box);
    add->setObjectName(QStringLiteral("srLinkAdd:") + cell.paraUid);
    add->setAutoRaise(true);
    add->setText(QStringLiteral("＋ ") + srTr("srLinkAdd"));
    add->setStyleSheet(QStringLiteral("color:#8D6E00;font-size:11.5px;font-weight:700;"));
    QObject::connect(add, &QToolButton::clicked, box, [page, cell] { srEditLink(page, cell); });
    col->addWidget(add, 0, Qt::AlignLeft);
    return fit;
}

// Without a link the dialog adds one; with a link it edits or deletes that one. Both arguments are
// taken by value because the coroutine goes on after its caller has returned, when a reference
// could be gone.
QCoro::Task<> srEditLink(SrPageState* page, SrCell cell, std::optional<SrUserLink> link) {
    QWidget* context = srPageWidget(page);
    if (!context) co_return;
    const bool ko = linksKo();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("srLinkDialog"));
    content->setFixedWidth(580);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    QLabel* title =
        srPlainLabel(srTr(link ? "srLinkEditTitle" : "srLinkAdd") + QStringLiteral(" · ") + cell.num,
                     srEnFont(16), 0xFF263238, content);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);
    column->addWidget(srPlainLabel(srTr("srLinkHelp"), srEnFont(12), 0xFF6B7C85, content));
    auto* value = new QPlainTextEdit(link ? link->value : QString(), content);
    value->setObjectName(QStringLiteral("srLinkValue"));
    value->setPlaceholderText(srTr("srLinkValueHint"));
    value->setFont(ko ? srKoFont(14) : srEnFont(14));
    const int line = QFontMetrics(value->font()).lineSpacing();
    value->setMinimumHeight(line + 14);
    value->setMaximumHeight(line * 8 + 14);
    column->addWidget(value);
    auto* label = new QLineEdit(link ? link->label : QString(), content);
    label->setObjectName(QStringLiteral("srLinkLabel"));
    label->setPlaceholderText(srTr("srLinkLabelHint"));
    label->setFont(ko ? srKoFont(13) : srEnFont(13));
    column->addWidget(label);
    QHBoxLayout* buttons = srCancelSave(content, QStringLiteral("srLink"), [value, label] {
        return QVariant(QStringList{QStringLiteral("ok"), value->toPlainText(), label->text()});
    });
    if (link) {
        auto* del = new QPushButton(srTr("srLinkDelete"), content);
        del->setObjectName(QStringLiteral("srLinkDelete"));
        del->setStyleSheet(QStringLiteral("color:#B4533C;"));
        QObject::connect(del, &QPushButton::clicked, content,
                         [content] { ModalOverlay::finishFrom(content, QStringLiteral("__del")); });
        // Index 0 lies before the stretch that srCancelSave puts first, so Delete stands at the
        // left edge, apart from Cancel and Save.
        buttons->insertWidget(0, del);
    }
    column->addLayout(buttons);
    QTimer::singleShot(0, value, [value] { value->setFocus(Qt::OtherFocusReason); });

    QCoro::Task<QVariant> shown = ModalOverlay::open(context, content);
    const QVariant answer = co_await shown;
    if (!answer.isValid()) co_return;
    // A saved answer is a list of three strings, which QVariant turns into an empty string here,
    // so typing __del as the text isn't taken for the delete button.
    if (answer.toString() == QLatin1String("__del")) {
        if (!link) co_return;
        QCoro::Task<> removed = SrUserLinks::remove(cell.paraUid, link->id);
        co_await removed;
        co_return;
    }
    const QStringList texts = answer.toStringList();
    const QString text = texts.value(1).trimmed();
    // An empty text stores nothing: an edited link stays as it was.
    if (text.isEmpty()) co_return;
    // An edited link keeps its id and a new one gets a fresh id. The type is guessed again, so a
    // text changed into a web address changes its type with it.
    const SrUserLink made{link ? link->id : SrUserLink::newId(), SrUserLink::guess(text), text,
                          texts.value(2).trimmed()};
    QCoro::Task<> stored = SrUserLinks::upsert(cell.paraUid, made);
    co_await stored;
}

QCoro::Task<> srTapLink(SrPageState* page, SrCell cell, SrUserLink link) {
    const QString type = SrUserLink::guess(link.value);
    if (type == QLatin1String("url")) {
        // Only http and https go out; anything else is dropped without a word.
        if (const std::optional<QString> address = link.webAddress())
            ExternalLinkOpener::instance().open(srPageWidget(page), QUrl(*address, QUrl::StrictMode));
        co_return;
    }
    if (type == QLatin1String("card")) {
        const std::optional<QString> id = link.eventId();
        // No event id or an unset hook makes the tap do nothing. The event gets the link's raw
        // label in two fields, not the caption that srLinkShown makes up for an empty one.
        if (id && srOpenEventHook()) srOpenEventHook()(page, SrEvent{*id, link.label, link.label, QString()});
        co_return;
    }
    QCoro::Task<> edited = srEditLink(page, cell, link);
    co_await edited;
}

} // namespace zelvora
