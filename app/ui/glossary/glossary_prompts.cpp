/*
 * Builds small prompts in code and awaits each in a modal overlay. The shared helpers make the
 * frame and the buttons, and each button ends the overlay with a QVariant that stands for its
 * meaning. After the await, the prompt turns that variant into its own result type, with an
 * invalid one meaning that the user chose nothing. Strings and lists are taken by value because
 * these functions are coroutines: the copies live in the coroutine frame while the prompt is open,
 * when a caller's temporaries may be gone.
 */
#include "ui/glossary/glossary_prompts.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Filled button style with white text. QColor::name yields #rrggbb, so any transparency of the
// colour is dropped.
QString filledStyle(const QColor& colour) {
    return QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; }")
        .arg(colour.name());
}

// Creates the prompt's root widget without a parent and hands its layout back through `column`, to
// which the caller adds its own rows. An empty title leaves the heading out instead of keeping an
// empty line.
QWidget* frame(const QString& objectName, const QString& title, QVBoxLayout*& column) {
    auto* content = new QWidget;
    content->setObjectName(objectName);
    content->setMinimumWidth(320);
    column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, content);
        QFont f = heading->font();
        f.setPixelSize(17);
        f.setBold(true);
        heading->setFont(f);
        column->addWidget(heading);
    }
    return content;
}

// Adds a button whose result is fixed when it is built. An answer that depends on later input,
// such as typed text, needs its own connection, as in askName.
QPushButton* addButton(QHBoxLayout* row, QWidget* content, const QString& objectName, const QString& text,
                       const QVariant& result) {
    auto* b = new QPushButton(text, content);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    // The result is captured by value because the click comes after this function has returned.
    // Using content as context ends the connection together with the prompt.
    QObject::connect(b, &QPushButton::clicked, content, [content, result] { ModalOverlay::finishFrom(content, result); });
    row->addWidget(b);
    return b;
}

} // namespace

// Only the confirming button yields true. Cancel sends a valid false, and an invalid answer counts
// as a no as well.
QCoro::Task<bool> GlossaryPrompts::confirm(QWidget* from, QString title, QString text, QString okLabel, bool danger) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = frame(QStringLiteral("glossaryConfirm"), title, column);
    auto* body = new QLabel(text, content);
    body->setObjectName(QStringLiteral("glossaryConfirmText"));
    body->setWordWrap(true);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    addButton(row, content, QStringLiteral("glossaryConfirmNo"), l10n.tr(QStringLiteral("commonCancel")), false);
    QPushButton* ok = addButton(row, content, QStringLiteral("glossaryConfirmYes"), okLabel, true);
    // `danger` changes just the colour of the confirming button, not the result or the order of
    // the buttons.
    ok->setStyleSheet(filledStyle(danger ? palette::kFieldError : palette::kBrand));
    column->addLayout(row);
    const QVariant answer = co_await ModalOverlay::open(from, content);
    co_return answer.isValid() && answer.toBool();
}

// Returns the trimmed text, or no value on Cancel. Saving a blank field gives an empty string
// rather than no value, because a variant holding an empty string is still valid; callers have to
// handle an empty name themselves.
QCoro::Task<std::optional<QString>> GlossaryPrompts::askName(QWidget* from, QString title, QString label, QString hint) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = frame(QStringLiteral("glossaryNamePrompt"), title, column);
    column->addWidget(new QLabel(label, content));
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("glossaryNameField"));
    field->setPlaceholderText(hint);
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    addButton(row, content, QStringLiteral("glossaryNameCancel"), l10n.tr(QStringLiteral("commonCancel")), QVariant());
    auto* save = new QPushButton(l10n.tr(QStringLiteral("commonSave")), content);
    save->setObjectName(QStringLiteral("glossaryNameSave"));
    save->setStyleSheet(filledStyle(palette::kBrand));
    row->addWidget(save);
    column->addLayout(row);
    // Shared by the Save button and the Return key, so both give the same answer. The field is
    // read at that moment, not when the prompt is built.
    const auto accept = [content, field] { ModalOverlay::finishFrom(content, field->text().trimmed()); };
    QObject::connect(save, &QPushButton::clicked, content, accept);
    QObject::connect(field, &QLineEdit::returnPressed, content, accept);
    // Focus is requested once the event loop runs again, since the field is not yet shown here;
    // with the field as context the call lapses if it is deleted.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    const QVariant answer = co_await ModalOverlay::open(from, content);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

// Offers append, overwrite or cancel. The two modes travel as ints and are cast back at the end,
// while Cancel sends an invalid variant.
QCoro::Task<std::optional<GlossaryImportMode>> GlossaryPrompts::askImportMode(QWidget* from) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = frame(QStringLiteral("glossaryImportMode"), l10n.tr(QStringLiteral("glossaryImportModeTitle")), column);
    auto* body = new QLabel(l10n.tr(QStringLiteral("glossaryImportModeBody")), content);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    addButton(row, content, QStringLiteral("glossaryImportCancel"), l10n.tr(QStringLiteral("commonCancel")), QVariant());
    QPushButton* append = addButton(row, content, QStringLiteral("glossaryImportAppend"),
                                    l10n.tr(QStringLiteral("glossaryImportModeAppend")), int(GlossaryImportMode::append));
    append->setIcon(content->style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    append->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; padding: 6px 14px; border-radius: 6px; }")
                              .arg(palette::kBrand.name()));
    QPushButton* overwrite = addButton(row, content, QStringLiteral("glossaryImportOverwrite"),
                                       l10n.tr(QStringLiteral("glossaryImportModeOverwrite")),
                                       int(GlossaryImportMode::overwrite));
    overwrite->setIcon(content->style()->standardIcon(QStyle::SP_BrowserReload));
    overwrite->setStyleSheet(filledStyle(palette::kBrand));
    column->addLayout(row);
    const QVariant answer = co_await ModalOverlay::open(from, content);
    // This test must precede toInt, which turns an invalid variant into 0 and would make a
    // cancelled prompt look like an import mode.
    if (!answer.isValid()) co_return std::nullopt;
    co_return static_cast<GlossaryImportMode>(answer.toInt());
}

// Lists one row per preset name, each with a button to pick it and one to delete it. Only a pick
// returns a name. With an empty list the prompt shows just its title and Cancel.
QCoro::Task<std::optional<QString>> GlossaryPrompts::pickPreset(QWidget* from, QString title, QStringList names,
                                                                 DeletePreset onDelete) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = frame(QStringLiteral("glossaryPresetList"), title, column);
    for (const QString& name : names) {
        auto* row = new QHBoxLayout;
        auto* pick = new QPushButton(QStringLiteral("🔖 ") + name, content);
        pick->setObjectName(QStringLiteral("glossaryPresetRow"));
        // All rows share the same object names, so this property is what tells one row's buttons
        // from another's.
        pick->setProperty("presetName", name);
        pick->setFlat(true);
        pick->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
        // The name is copied into the handler; the loop's reference is out of scope by the time of
        // the click.
        QObject::connect(pick, &QPushButton::clicked, content, [content, name] { ModalOverlay::finishFrom(content, name); });
        row->addWidget(pick, 1);
        auto* del = new QToolButton(content);
        del->setObjectName(QStringLiteral("glossaryPresetDelete"));
        del->setProperty("presetName", name);
        del->setIcon(content->style()->standardIcon(QStyle::SP_TrashIcon));
        del->setToolTip(l10n.tr(QStringLiteral("commonDelete")));
        del->setAutoRaise(true);
        // Deleting runs the callback first and then closes the prompt with an invalid variant, so
        // the caller gets no value, just as after Cancel. The rows are not rebuilt in place:
        // showing the shorter list takes a new call with fresh names. Without a callback the click
        // merely closes the prompt.
        QObject::connect(del, &QToolButton::clicked, content, [content, name, onDelete] {
            if (onDelete) onDelete(name);
            ModalOverlay::finishFrom(content, QVariant());
        });
        row->addWidget(del);
        column->addLayout(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    addButton(buttons, content, QStringLiteral("glossaryPresetCancel"), l10n.tr(QStringLiteral("commonCancel")), QVariant());
    column->addLayout(buttons);
    const QVariant answer = co_await ModalOverlay::open(from, content);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

} // namespace zelvora
