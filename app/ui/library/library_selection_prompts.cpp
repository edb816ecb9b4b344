/*
 * Asks the user questions through four function slots, each holding a default dialog until a
 * caller assigns another function. The confirm and text defaults are coroutines: they build a
 * content widget on a shared frame, open it in a ModalOverlay and wait for the value that a button
 * hands to finishFrom(). The two file defaults block in the platform's dialog and return a plain
 * optional.
 */
#include "ui/library/library_selection_prompts.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Makes the content widget without a parent and sets `column` to its layout, so the caller adds
// its own rows under the heading. An empty title hides the heading, and a hidden widget takes no
// room in a box layout.
QWidget* dialogFrame(const QString& title, QVBoxLayout*& column) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("libSelDialog"));
    column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 14);
    auto* heading = new QLabel(title, content);
    heading->setVisible(!title.isEmpty());
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    return content;
}

// The strings come by value because the coroutine outlives the call: its frame keeps the copies
// until the dialog is answered, while references could point at temporaries already gone.
QCoro::Task<bool> defaultConfirm(QWidget* from, QString title, QString text, QString okLabel, bool danger) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = dialogFrame(title, column);
    auto* body = new QLabel(text, content);
    body->setWordWrap(true);
    body->setMinimumWidth(280);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), content);
    auto* ok = new QPushButton(okLabel, content);
    ok->setObjectName(QStringLiteral("libSelConfirmOk"));
    ok->setStyleSheet(
        danger ? QStringLiteral("background: %1; color: white; padding: 6px 14px; border-radius: 6px;")
                     .arg(palette::hex(palette::kRed800))
               : QStringLiteral("background: %1; color: white; padding: 6px 14px; border-radius: 6px;")
                     .arg(palette::hex(palette::kBrand)));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Both buttons end the overlay with a bool, which is what the co_await below resumes with.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, false); });
    QObject::connect(ok, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, true); });
    const QVariant result = co_await ModalOverlay::open(from, content);
    // An invalid result, one that carries no answer, counts as a no.
    co_return result.isValid() && result.toBool();
}

// Keeps cancelling apart from submitting nothing: cancel finishes with an invalid QVariant and
// gives nullopt, while an empty field finishes with a valid empty string and gives an optional
// that holds "".
QCoro::Task<std::optional<QString>> defaultAskText(QWidget* from, QString title, QString prefill,
                                                   QString submitLabel) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* content = dialogFrame(title, column);
    auto* field = new QLineEdit(prefill, content);
    field->setObjectName(QStringLiteral("libSelDialogField"));
    field->setMinimumWidth(280);
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), content);
    auto* ok = new QPushButton(submitLabel, content);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, QVariant()); });
    // Shared by the button and the Return key, so both submit the text as it stands at that
    // moment.
    const auto accept = [content, field] { ModalOverlay::finishFrom(content, field->text()); };
    QObject::connect(ok, &QPushButton::clicked, content, accept);
    QObject::connect(field, &QLineEdit::returnPressed, content, accept);
    // Waits for the next turn of the event loop, since the field is not yet in an open overlay
    // here. With `field` as context the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field, [field] {
        field->setFocus();
        field->selectAll();
    });
    const QVariant result = co_await ModalOverlay::open(from, content);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

std::optional<QString> defaultSaveFile(QWidget* from, QString title, QString suggestedName) {
    // Joins the name to the documents folder: "notes.txt" starts the dialog at
    // <documents>/notes.txt.
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(from, title, start);
    // The dialog returns an empty path on cancel, which becomes nullopt.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> defaultChooseFolder(QWidget* from) {
    const QString path = QFileDialog::getExistingDirectory(
        from, QString(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

} // namespace

// The static is made with the default on the first call, and the reference lets a caller replace
// it by assignment: `confirm() = fn` holds for later calls until the next assignment or reset().
// The other three accessors work alike.
LibrarySelectionPrompts::Confirm& LibrarySelectionPrompts::confirm() {
    static Confirm fn = defaultConfirm;
    return fn;
}

LibrarySelectionPrompts::AskText& LibrarySelectionPrompts::askText() {
    static AskText fn = defaultAskText;
    return fn;
}

LibrarySelectionPrompts::SaveFile& LibrarySelectionPrompts::saveFile() {
    static SaveFile fn = defaultSaveFile;
    return fn;
}

LibrarySelectionPrompts::ChooseFolder& LibrarySelectionPrompts::chooseFolder() {
    static ChooseFolder fn = defaultChooseFolder;
    return fn;
}

// Assigns through the same references, so a reference a caller kept sees the default again too.
void LibrarySelectionPrompts::reset() {
    confirm() = defaultConfirm;
    askText() = defaultAskText;
    saveFile() = defaultSaveFile;
    chooseFolder() = defaultChooseFolder;
}

} // namespace zelvora
