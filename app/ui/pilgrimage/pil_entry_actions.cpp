/*
 * Asks before a delete, removes a journal entry and shares one, on behalf of the screen that shows
 * it. The three coroutines take their data by value, so that it outlives the caller's statement,
 * and hold the widget in a QPointer that is tested again after a wait before the widget is used. A
 * std::exception from saving or sharing ends in a snack bar instead of reaching the caller.
 */
#include "ui/pilgrimage/pil_entry_actions.h"

#include "services/records/pilgrimage_store.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/stamp.h"
#include "ui/shell/share_files.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

QCoro::Task<bool> pilConfirmDelete(QWidget* parent, QString question, QString prefix, std::function<void(QDialog*)> shown) {
    QPointer<QWidget> self(parent);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(prefix + QStringLiteral("DeleteDialog"));
    dialog->setWindowTitle(question);
    auto* c = new QVBoxLayout(dialog);
    c->addWidget(pilLabel(question, dialog, 1.1, true));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(_t("취소", "Cancel"), QDialogButtonBox::RejectRole)->setObjectName(prefix + QStringLiteral("DeleteCancel"));
    buttons->addButton(_t("지우기", "Delete"), QDialogButtonBox::AcceptRole)->setObjectName(prefix + QStringLiteral("DeleteYes"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    c->addWidget(buttons);
    dialog->open();
    if (shown) shown(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    const SignalWait::End end = co_await closed;
    // The dialog is a child of the parent and goes with it, so self is tested before the dialog is
    // read. A lost parent counts as no, and so does Cancel.
    if (end != SignalWait::End::signal || !self) co_return false;
    const bool yes = dialog->result() == QDialog::Accepted;
    dialog->deleteLater();
    co_return yes;
}

QCoro::Task<> pilRemoveEntry(QWidget* screen, JEntry entry) {
    QPointer<QWidget> self(screen);
    PilgrimageStore& store = PilgrimageStore::instance();
    const QString id = entry.id;
    // The entry leaves the list in memory first, so that the save below writes the journal without
    // it.
    store.entries.removeIf([&](const JEntry& e) { return e.id == id; });
    // Only the journal's own file: a plain name inside its folder, never a name from another device.
    if (entry.file)
        if (const std::optional<QString> path = store.fileIn(*entry.file)) QFile::remove(*path);
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(self->window(), QString::fromUtf8(e.what()));
    }
}

QString pilShareText(const HolyPlace& place, const JEntry& entry) {
    QString text = (_journalKo() ? place.nameKo : place.nameEn) + QStringLiteral(" \u00B7 ") + _stampText(entry.time);
    // An entry without text is shared as its first line alone, with no blank line after it.
    if (!entry.text.isEmpty()) text += QStringLiteral("\n\n") + entry.text;
    return text;
}

QCoro::Task<> pilShareEntryFile(QWidget* screen, HolyPlace place, JEntry entry) {
    QPointer<QWidget> self(screen);
    const std::optional<QString> path = entry.file ? PilgrimageStore::instance().fileIn(*entry.file) : std::nullopt;
    ShareOptions options;
    options.context = screen;
    options.subject = _journalKo() ? place.nameKo : place.nameEn;
    options.text = pilShareText(place, entry);
    const QStringList paths{path.value_or(QString())};
    try {
        // Thrown inside the try so that a missing file reaches the user by the same snack bar as a
        // failed share; the empty path put in paths above is then not used.
        if (!path) throw FileToShareMissingError(entry.file.value_or(QString()));
        QCoro::Task<ShareResult> sharing = shareFilesSafe(paths, options);
        (void)co_await std::move(sharing);
    } catch (const StateError& e) {
        if (self) TimedSnackBar::showIn(self->window(), e.message());
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(self->window(), QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
