/*
 * Takes a contact pack from a chosen file into the stored contacts, and copies a built pack to a
 * place the user picks. An import goes from the file dialog through the box check and the read to
 * a worker that splits the contacts into already stored and new. Up to two questions follow, and
 * only then one merge, so cancelling either question leaves the store as it was. The screen can go
 * away at any wait, so a guard is asked again before each dialog or message. Whoever reads a pack
 * must also dispose of it, on failure and cancel too.
 */
#include "ui/backup/mgt_pack_import.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_file_import.h"
#include "services/contacts/contact_import_service.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/plain_label.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/contacts/contact_import_picker.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"
#include "util/safe_copy.h"
#include "util/state_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <chrono>

namespace zelvora {

namespace {

// A registered dialog plugin wins over the Qt one. The fallback is a function static, so the
// returned reference stays valid after the call.
FileDialogPlugin& mgtFileDialogs() {
    static QtFileDialogPlugin qtDialogs;
    FileDialogPlugin* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs);
    return registered ? *registered : static_cast<FileDialogPlugin&>(qtDialogs);
}

// A StateError carries its text as a QString, which is taken directly; other exceptions give
// bytes, read as UTF-8.
QString mgtErrorText(const std::exception& e) {
    if (const auto* state = dynamic_cast<const StateError*>(&e)) return state->message();
    return QString::fromUtf8(e.what());
}

QPushButton* mgtButton(const QString& text, const QString& objectName, bool filled, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; border: none; }")
                                  .arg(palette::hex(palette::kBrand))
                            : QStringLiteral("QPushButton { color: %1; padding: 6px 12px; border: none; background: transparent; }")
                                  .arg(palette::hex(palette::kBrand)));
    return b;
}

} // namespace

QString _from(const MgtPackInfo& info) {
    QStringList parts;
    QString device = info.device;
    // The device name comes from the pack, so control characters and invisible format characters,
    // such as those that turn the text direction, are dropped before it reaches a title. A name
    // made of nothing else counts as unknown.
    device.removeIf([](QChar c) { return c.unicode() < 32 || c.category() == QChar::Other_Format; });
    if (!device.isEmpty()) parts << device;
    // Sixteen characters reach to the minute: "2026-03-05T14:07:31" is cut to "2026-03-05T14:07"
    // and its T becomes a space. A shorter time is left out altogether.
    if (info.created.size() > 15) {
        QString when = info.created.left(16);
        const qsizetype t = when.indexOf(u'T');
        if (t >= 0) when[t] = u' ';
        when.removeIf([](QChar c) { return c.unicode() < 32; });
        parts << when;
    }
    return parts.join(QStringLiteral(" · "));
}

void _snack(QWidget* context, const QString& text) {
    // The context may be null here, so callers can pass it on unchecked.
    if (!context || !SnackBarHost::of(context)) return;
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(6);
    SnackBarHost::showMessage(context, text, options);
}

QCoro::Task<std::optional<bool>> showMgtSameContactsDialog(QWidget* context, int sameCount) {
    auto& l10n = L10nService::instance();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mgp-same-dialog"));
    content->setMinimumWidth(300);
    content->setMaximumWidth(460);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(plainHeading(l10n.tr(QStringLiteral("mgp_contactsTitle")), content, 17));
    auto* body = new QLabel(l10n.t(QStringLiteral("mgp_sameContacts"), {{QStringLiteral("n"), sameCount}}), content);
    body->setObjectName(QStringLiteral("mgp-same-body"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = mgtButton(l10n.tr(QStringLiteral("mgp_keepMine")), QStringLiteral("mgp-same-keep"), false, content);
    auto* update = mgtButton(l10n.tr(QStringLiteral("mgp_updateThem")), QStringLiteral("mgp-same-update"), true, content);
    buttons->addWidget(keep);
    buttons->addWidget(update);
    column->addLayout(buttons);
    // Both buttons complete the overlay with a bool, which is the answer awaited below.
    QObject::connect(keep, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, false); });
    QObject::connect(update, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, true); });
    auto opened = ModalOverlay::open(context, content);
    const QVariant answer = co_await std::move(opened);
    // An invalid answer means the dialog was closed without a button. It must stay apart from
    // false, which is the choice to keep the stored contacts and lets the import go on.
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toBool();
}

QCoro::Task<bool> _importContacts(QWidget* context, const MgtPackData& data) {
    // The pack is held by reference across several waits, so the caller has to keep it alive until
    // this task completes; importMgtPackWithUi does so by awaiting it with the pack in its own
    // frame.
    StillShownGuard shown(context);
    ContactRepository& repo = ContactRepository::instance();
    // The stored contacts must be loaded before they are compared, or contacts already stored
    // would look new and be offered again.
    if (!repo.loaded()) repo.reload();
    // Sorted out on a worker: a pack may hold a few hundred thousand contacts.
    struct Sorted {
        QList<PackContact> same, offered;
        QList<ContactImportCandidate> candidates;
        QList<qsizetype> source; // each candidate's place in `offered`
    };
    // The worker gets its own copies of both lists, so it touches neither the repository nor the
    // caller's pack while the screen's thread goes on.
    QFuture<Sorted> sorting = QtConcurrent::run([packed = data.contacts, stored = repo.contacts()] {
        Sorted out;
        QSet<QString> storedIds;
        for (const Contact& c : stored) storedIds.insert(c.id);
        // Only the id decides. A contact without an id cannot be matched to a stored one and is
        // therefore always offered as new.
        for (const PackContact& pc : packed)
            (!pc.contact.id.isEmpty() && storedIds.contains(pc.contact.id) ? out.same : out.offered) << pc;
        QList<Contact> contacts;
        for (const PackContact& pc : out.offered) contacts << pc.contact;
        out.candidates = contactCandidates(contacts, stored, &out.source);
        return out;
    });
    co_await sorting;
    // Moves the lists out of the future instead of copying them; the future holds no result
    // afterwards.
    Sorted sorted = sorting.takeResult();
    const QList<PackContact>& same = sorted.same;
    const QList<PackContact>& offered = sorted.offered;

    // Stays false when no question is asked, whether because nothing is already stored or because
    // the screen is no longer shown. Stored contacts are overwritten only after an explicit yes.
    bool overwrite = false;
    if (!same.isEmpty() && shown) {
        auto asking = showMgtSameContactsDialog(context, int(same.size()));
        const std::optional<bool> answer = co_await std::move(asking);
        if (!answer) co_return false;
        overwrite = *answer;
    }

    QList<PackContact> picked;
    if (!offered.isEmpty() && shown) {
        const QList<ContactImportCandidate>& candidates = sorted.candidates;
        const QList<qsizetype>& source = sorted.source;
        QString title = L10nService::instance().tr(QStringLiteral("mgp_contactsTitle"));
        if (const QString from = _from(data.info); !from.isEmpty()) title += QStringLiteral(" · ") + from;
        auto picking = showContactImportPicker(context, candidates, title);
        const std::optional<QList<int>> positions = co_await std::move(picking);
        // Nothing has been merged yet, so the answer to the first question is dropped along with
        // the import.
        if (!positions) co_return false;
        // Turns picker positions into pack contacts by way of `source`. With three offered
        // contacts, source {0, 2} and position 1 chosen, ticked[2] is set and the third contact is
        // taken. Marking first and collecting after keeps the pack's order, and a position given
        // twice adds its contact once.
        QFuture<QList<PackContact>> gathering = QtConcurrent::run([source, offered, chosen = *positions] {
            QList<bool> ticked(offered.size(), false);
            for (const int p : chosen)
                if (p >= 0 && p < source.size() && source[p] >= 0) ticked[source[p]] = true;
            QList<PackContact> out;
            for (qsizetype j = 0; j < offered.size(); ++j)
                if (ticked[j]) out << offered[j];
            return out;
        });
        co_await gathering;
        picked = gathering.takeResult();
    }
    // Counted before `picked` is moved from. Ten offered and four picked leave six, which the
    // closing message reports as skipped. When the picker was not shown, all offered contacts
    // count here.
    const qsizetype notPicked = offered.size() - picked.size();

    QList<PackContact> items = std::move(picked);
    // The contacts already stored join the merge only when they are to be updated; otherwise the
    // service is never handed them.
    if (overwrite) items << same;
    // "Keep mine" leaves the stored ones as they were: they are counted, not passed over in silence.
    // Counted here, while `same` still refers to the sorted lists.
    const int kept = overwrite ? 0 : int(same.size());
    // Large lists are freed on a worker, not on the screen's thread.
    letGoOnWorker(std::move(sorted));
    auto merging = MgtDataPackService::instance().putContacts(items, overwrite);
    MgtPutResult result = co_await std::move(merging);
    // The merge has finished by now. Until then the list had to stay in this frame.
    letGoOnWorker(std::move(items));
    debugLog("MGP", QStringLiteral("merged: inserted=%1 updated=%2 skipped=%3 unpicked=%4")
                        .arg(result.inserted)
                        .arg(result.updated)
                        .arg(result.skipped)
                        .arg(notPicked));
    // Contacts the user left unticked are added to those the service skipped: six unpicked and one
    // skipped show as 7. Stored contacts left as they were have their own count and, when there
    // are any, their own wording.
    QVariantMap counts{{QStringLiteral("n"), result.inserted},
                       {QStringLiteral("u"), result.updated},
                       {QStringLiteral("k"), kept},
                       {QStringLiteral("skip"), result.skipped + int(notPicked)}};
    if (shown)
        _snack(context, kept > 0 ? L10nService::instance().t(QStringLiteral("mgp_contactsDoneKept"), counts)
                                 : L10nService::instance().t(QStringLiteral("mgp_contactsDone"), counts));
    letGoOnWorker(std::move(result));
    co_return true;
}

QCoro::Task<bool> importMgtPackWithUi(QWidget* context, QString path) {
    StillShownGuard shown(context);
    // Box files share the ".qrvcpkg" ending; read as a pack, their events would vanish in an empty import.
    if (WqmBoxService::looksLikeBox(path)) {
        if (shown) _snack(context, L10nService::instance().tr(QStringLiteral("mgp_isBox")));
        co_return false;
    }
    // Declared outside the try block because the later steps and each clean-up need it. If the
    // read throws, it is still empty and there is nothing to dispose of.
    MgtPackData data;
    try {
        auto reading = MgtDataPackService::instance().read(path);
        data = co_await std::move(reading);
    } catch (const std::exception& e) {
        if (shown) _snack(context, L10nService::instance().t(QStringLiteral("mgp_readFail"), {{QStringLiteral("e"), mgtErrorText(e)}}));
        co_return false;
    }
    // The screen went away during the read, so there is nobody to ask. The pack has been read,
    // though, and must be disposed of before leaving.
    if (!shown.alive()) {
        data.dispose();
        co_return false;
    }
    bool ok = false;
    try {
        auto importing = _importContacts(context, data);
        ok = co_await std::move(importing);
    } catch (const std::exception& e) {
        // Logged even when the screen is gone and the message below cannot be shown.
        debugLog("MGP", QStringLiteral("import failed: %1").arg(mgtErrorText(e)));
        if (shown) _snack(context, L10nService::instance().t(QStringLiteral("mgp_importFail"), {{QStringLiteral("e"), mgtErrorText(e)}}));
        data.dispose();
        co_return false;
    }
    // A cancelled import comes through here as well, with `ok` false, so its pack is disposed of
    // like a finished one.
    data.disposeOnWorker();
    letGoOnWorker(std::move(data.contacts));
    co_return ok;
}

QCoro::Task<> pickAndImportMgtPack(QWidget* context) {
    StillShownGuard shown(context);
    QStringList chosen;
    try {
        chosen = mgtFileDialogs().pickOpenFiles({QStringLiteral("qrvcpkg"), QStringLiteral("zip")}, false);
    } catch (const std::exception& e) {
        if (shown) SnackBarHost::showError(context, e);
        co_return;
    }
    // An empty list means the dialog was cancelled. The screen is checked too, as it may have
    // closed while the dialog was open.
    if (chosen.isEmpty() || !shown) co_return;
    auto importing = importMgtPackWithUi(context, chosen.first());
    co_await std::move(importing);
}

QCoro::Task<std::optional<QString>> saveOrShareMgtPack(QString packPath) {
    // Either separator: a path from this system has slashes, one from another may have backslashes.
    const qsizetype slash = std::max(packPath.lastIndexOf(u'\\'), packPath.lastIndexOf(u'/'));
    // For "C:\tmp\a.qrvcpkg" the last separator is at 6 and the suggestion is "a.qrvcpkg". Without
    // any separator both searches give -1 and the whole text is used.
    const QString suggested = slash >= 0 ? packPath.mid(slash + 1) : packPath;
    QString chosen = mgtFileDialogs().pickSaveFile(suggested, L10nService::instance().tr(QStringLiteral("mgp_contactsTitle")));
    if (chosen.isEmpty()) co_return std::nullopt;
    // Compared in lower case, so "A.QRVCPKG" stays as typed, while "contacts.zip" becomes
    // "contacts.zip.qrvcpkg".
    if (!chosen.toLower().endsWith(QLatin1String(".qrvcpkg"))) chosen += QStringLiteral(".qrvcpkg");
    // The copy runs on a worker with its own copies of both paths. It reports failure as a text,
    // with empty meaning success, and the text is turned into an exception for the caller below.
    QFuture<QString> copying = QtConcurrent::run([packPath, chosen] { return copyFileSafely(packPath, chosen); });
    co_await copying;
    const QString error = copying.result();
    if (!error.isEmpty()) throw StateError(L10nService::instance().t(QStringLiteral("mgp_saveFail"), {{QStringLiteral("e"), error}}));
    co_return chosen;
}

} // namespace zelvora
