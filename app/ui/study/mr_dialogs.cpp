/*
 * Builds two small modal dialogs and hands their answers back through coroutines. Each function
 * fills a white panel, gives it to ModalOverlay::open and stays suspended until a button calls
 * ModalOverlay::finishFrom with a QVariant. That variant carries the answer: a text, a bool, or an
 * invalid value for a cancelled title. The buttons are connected before the co_await, since the
 * code after it runs once the dialog has its result.
 */
#include "ui/study/mr_dialogs.h"

#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {
QPushButton* textButton(const QString& key, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(L10nService::instance().tr(key), parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The colour goes into the style sheet as it stands, so it must be in a form Qt style sheets
// accept, such as #2F6FD0.
QPushButton* filledButton(const QString& key, const QString& name, const QString& colour, QWidget* parent) {
    auto* b = new QPushButton(L10nService::instance().tr(key), parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:7px 18px;"
                                    "font-weight:600}")
                         .arg(colour));
    return b;
}

// The name serves as both object name and style selector, so the background and round corners
// apply to the panel and not to the widgets inside it. The panel has no parent yet.
QWidget* panel(const QString& name) {
    auto* box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:14px}").arg(name));
    return box;
}
} // namespace

// The strings are taken by value, so the coroutine holds its own copies while suspended and the
// caller's may go.
QCoro::Task<std::optional<QString>> _askTitle(QWidget* context, QString heading, QString initial) {
    QWidget* box = panel(QStringLiteral("mrAskTitle"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(22, 18, 22, 14);
    column->setSpacing(14);
    auto* title = new QLabel(heading, box);
    title->setObjectName(QStringLiteral("mrAskHeading"));
    // Markup characters in the heading are shown as typed.
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto* field = new QLineEdit(initial, box);
    field->setObjectName(QStringLiteral("mrAskField"));
    field->setPlaceholderText(mrText(QStringLiteral("제목"), QStringLiteral("Title")));
    field->setFixedWidth(360);
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = textButton(QStringLiteral("commonCancel"), QStringLiteral("mrAskCancel"), box);
    QPushButton* ok = filledButton(QStringLiteral("commonOk"), QStringLiteral("mrAskOk"), QStringLiteral("#2F6FD0"), box);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    // An invalid variant means cancel, which keeps it distinct from an empty title.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    const auto answer = [box, field] { ModalOverlay::finishFrom(box, field->text()); };
    QObject::connect(ok, &QPushButton::clicked, box, answer);
    QObject::connect(field, &QLineEdit::returnPressed, box, answer);
    // The overlay focuses its panel when shown; the field takes the focus after that.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    const QVariant result = co_await ModalOverlay::open(context, box);
    if (!result.isValid()) co_return std::nullopt;
    // An empty field still gives a value: two spaces become an empty string, not nullopt, so the
    // caller has to handle an empty title itself.
    co_return result.toString().trimmed();
}

QCoro::Task<bool> _confirm(QWidget* context, QString message) {
    QWidget* box = panel(QStringLiteral("mrConfirm"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(16);
    auto* text = new QLabel(message, box);
    text->setObjectName(QStringLiteral("mrConfirmText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = textButton(QStringLiteral("commonCancel"), QStringLiteral("mrConfirmCancel"), box);
    QPushButton* del = filledButton(QStringLiteral("commonDelete"), QStringLiteral("mrConfirmDelete"), QStringLiteral("#C62828"), box);
    row->addWidget(cancel);
    row->addWidget(del);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(del, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    const QVariant result = co_await ModalOverlay::open(context, box);
    // Cancel gives a valid false, and a result without a value also counts as no.
    co_return result.isValid() && result.toBool();
}

} // namespace zelvora
