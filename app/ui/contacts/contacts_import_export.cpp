/*
 * Carries out the contacts screen's imports, exports, sharing and mailing as coroutines on the UI
 * side. A menu entry's string value selects the operation: buildMenu hands it to its callback, and
 * run passes it to ioTaskFor, which starts the matching task. File imports run as futures beside a
 * progress display; CSV rows are stored directly, while vCard and phone contacts first go through
 * a picker and share one storing step. Each operation creates a StillShownGuard before its first
 * wait, because the page may close meanwhile, and messages are shown only if that guard still
 * holds.
 */
#include "ui/contacts/contacts_import_export.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/standard_folders.h"
#include "repositories/contact_repository.h"
#include "repositories/email_account_repository.h"
#include "services/contacts/contact_file_import.h"
#include "services/contacts/contact_import_service.h"
#include "services/contacts/contacts_csv.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "services/contacts/vcf_service.h"
#include "services/settings/l10n_service.h"
#include "ui/backup/mgt_pack_import.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/still_shown_guard.h"
#include "ui/contacts/contact_cleanup_dialog.h"
#include "ui/contacts/contact_groups_pane.h"
#include "ui/contacts/contact_import_picker.h"
#include "ui/contacts/contact_import_progress.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/compose/compose_mail_to.h"
#include "ui/shell/share_files.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QPointer>

namespace zelvora {

namespace {

QString ioTr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }

// A StateError carries its text as a QString and is asked for it directly; for other exceptions
// what() is read as UTF-8.
QString ioError(const std::exception& e) {
    if (const auto* state = dynamic_cast<const StateError*>(&e)) return state->message();
    return QString::fromUtf8(e.what());
}

// The guard is asked here, so callers may report after a wait without checking it themselves. They
// still have to check before opening anything else on the page.
void ioSnack(const StillShownGuard& shown, const QString& text) {
    if (shown) TimedSnackBar::showIn(shown.page(), text);
}

// The registry is asked at each call, so a dialog plugin registered later takes over from then on.
// The static Qt one serves only while none is registered.
FileDialogPlugin& ioDialogs() {
    static QtFileDialogPlugin qtDialogs;
    FileDialogPlugin* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs);
    return registered ? *registered : static_cast<FileDialogPlugin&>(qtDialogs);
}

// Where an export goes when the save dialog gives no path.
QString ioFallbackPath(const QString& fileName) {
    // mkpath also succeeds when the folder already exists. On failure the folder's path becomes
    // the error text, so the export's failure message names the place that could not be made. Both
    // callers call this inside their try block.
    const QString folder = StandardFolders::documents() + QStringLiteral("/Contacts");
    if (!QDir().mkpath(folder)) throw StateError(folder);
    return folder + u'/' + fileName;
}

// A task that is already finished, so that run can await the result for an unknown value just like
// any other.
QCoro::Task<> ioNothing() {
    co_return;
}

} // namespace

// Not a coroutine: it only picks the task.
QCoro::Task<> ioTaskFor(QWidget* context, const QString& value, const QList<Contact>& exportTargets) {
    using IO = ContactsImportExport;
    if (value == QLatin1String("import_vcf")) return IO::_importVcf(context);
    if (value == QLatin1String("export_vcf")) return IO::_exportVcf(context, exportTargets);
    if (value == QLatin1String("import_csv")) return IO::_importCsv(context);
    // CSV takes no targets and writes every contact of the repository, which is why its menu entry
    // shows no count while the vCard and pack entries do.
    if (value == QLatin1String("export_csv")) return IO::_exportCsv(context);
    if (value == QLatin1String("export_pack")) return IO::_exportPack(context, exportTargets);
    if (value == QLatin1String("import_pack")) return pickAndImportMgtPack(context);
    if (value == QLatin1String("country_groups")) return _autoCountryGroups(context);
    if (value == QLatin1String("dedupe")) return showContactCleanupDialog(context);
    if (value == QLatin1String("import_phone")) return IO::_importFromPhone(context);
    return ioNothing();
}

// The parent owns the menu, and the entries' connections end with it. The stable value is kept
// apart from the translated label, so a change of language does not affect which operation runs.
QMenu* ContactsImportExport::buildMenu(QWidget* parent, int ticked, std::function<void(const QString&)> run) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ct-io-menu-list"));
    const QColor tint(0x1D, 0x60, 0x73);
    const QIcon down = IconPainter::icon(IconFamily::glyph, QStringLiteral("download"), tint, 18);
    const QIcon up = IconPainter::icon(IconFamily::glyph, QStringLiteral("upload_file"), tint, 18);
    const auto entry = [&](const char* value, const QString& label, const QIcon& icon, const char* objectName = nullptr) {
        QAction* a = menu->addAction(icon, label);
        a->setData(QString::fromLatin1(value));
        if (objectName) a->setObjectName(QString::fromLatin1(objectName));
        // The callback and the value are copied into each connection, because both are used long
        // after this function and its local lambdas are gone.
        QObject::connect(a, &QAction::triggered, menu, [run, v = QString::fromLatin1(value)] { run(v); });
    };
    // With nothing ticked the label speaks of all contacts; with 3 ticked it is the other text
    // with n = 3. Only the label is chosen here: the contacts to export are passed to run
    // separately.
    const auto withCount = [ticked](const char* all, const char* some) {
        return ticked > 0 ? l10n().t(QString::fromLatin1(some), {{QStringLiteral("n"), ticked}}) : ioTr(all);
    };
    entry("import_vcf", ioTr("contactsImportVcf"), down);
    entry("export_vcf", withCount("contactsExportVcf", "ctg_exportVcfSel"), up);
    menu->addSeparator();
    entry("import_csv", ioTr("contactsImportCsv"), down);
    entry("export_csv", ioTr("contactsExportCsv"), up);
    menu->addSeparator();
    entry("export_pack", withCount("mgp_exportContactsAll", "mgp_exportContactsSel"), up);
    entry("import_pack", ioTr("mgp_importContacts"), down);
    menu->addSeparator();
    entry("country_groups", ioTr("ctg_auto"), IconPainter::icon(IconFamily::line, QStringLiteral("public"), tint, 18));
    entry("dedupe", ioTr("cdup_menu"), IconPainter::icon(IconFamily::line, QStringLiteral("auto_awesome"), tint, 18), "cdup-menu");
    return menu;
}

// The arguments are taken by value because they then live in the coroutine's frame; a reference
// could dangle once the caller has moved on. A QCoro task begins when it is called, so the chosen
// operation is already under way when ioTaskFor returns.
QCoro::Task<> ContactsImportExport::run(QWidget* context, QString value, QList<Contact> exportTargets) {
    auto task = ioTaskFor(context, value, exportTargets);
    co_await std::move(task);
}

// ---- CSV -------------------------------------------------------------------------------------

QCoro::Task<> ContactsImportExport::_importCsv(QWidget* context) {
    StillShownGuard shown(context);
    QStringList picked;
    try {
        picked = ioDialogs().pickOpenFiles({QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("txt")}, false);
    } catch (const std::exception& e) {
        ioSnack(shown, ioTr("contactsCsvImportFail") + QStringLiteral(": ") + ioError(e));
        co_return;
    }
    // No file picked means the user backed out, which ends without a message.
    if (picked.isEmpty()) co_return;
    // Read, checked and stored in batches on a worker; the rows before a failing one stay.
    auto control = std::make_shared<ContactImportControl>();
    // The work and its progress display are given the same control object under shared ownership,
    // so neither depends on the other for its lifetime.
    QFuture<ContactStoreOutcome> work = ContactFileImport::startCsv(picked.first(), control);
    ContactImportProgress::follow(context, ioTr("contactsImportCsv"), QFuture<void>(work), control);
    co_await work;
    // takeResult would block the UI thread on an unfinished future, so it comes after the await.
    // It moves the result out and leaves the future invalid, so it can be called only once.
    ContactStoreOutcome outcome = work.takeResult();
    // Runs before the outcome is judged and without asking the guard: rows stored before an error
    // or a stop remain stored, even when the page has closed.
    ContactFileImport::adoptRows(outcome);
    // The order decides which single message appears: an error wins over a stop, and the success
    // text is left for when neither happened. A stop after 12 stored rows reports 12.
    if (outcome.empty) ioSnack(shown, ioTr("contactsCsvEmpty"));
    else if (!outcome.error.isEmpty()) ioSnack(shown, outcome.error);
    else if (outcome.cancelled) ioSnack(shown, l10n().t(QStringLiteral("contactsImportStopped"), {{QStringLiteral("n"), outcome.stored}}));
    else ioSnack(shown, ioTr("contactsCsvImported").replace(QStringLiteral("{n}"), QString::number(outcome.stored)));
}

QCoro::Task<> ContactsImportExport::_exportCsv(QWidget* context) {
    StillShownGuard shown(context);
    const QList<Contact> all = ContactRepository::instance().contacts();
    if (all.isEmpty()) {
        ioSnack(shown, ioTr("contactsVcfNothingToExport"));
        co_return;
    }
    try {
        QString path = ioDialogs().pickSaveFile(QStringLiteral("Tavir_contacts_%1.csv").arg(QDateTime::currentMSecsSinceEpoch()),
                                                ioTr("contactsExportCsv"));
        // The text is complete before the file is written, so a failure while building it leaves
        // the chosen path untouched.
        const QString text = ContactsCsv::_buildCsv(all);
        if (path.isEmpty()) path = ioFallbackPath(QStringLiteral("Tavir_contacts.csv"));
        ContactsCsv::writeFile(path, text);
        ioSnack(shown, ioTr("contactsVcfExportedTo") + QStringLiteral(": ") + path);
    } catch (const std::exception& e) {
        ioSnack(shown, ioTr("contactsCsvExportFail") + QStringLiteral(": ") + ioError(e));
    }
}

// ---- vCard -----------------------------------------------------------------------------------

QCoro::Task<> ContactsImportExport::_importVcf(QWidget* context) {
    StillShownGuard shown(context);
    QStringList picked;
    try {
        picked = ioDialogs().pickOpenFiles({QStringLiteral("vcf"), QStringLiteral("vcard")}, false);
    } catch (const std::exception& e) {
        ioSnack(shown, ioTr("contactsVcfImportFail") + QStringLiteral(": ") + ioError(e));
        co_return;
    }
    if (picked.isEmpty()) co_return;
    auto control = std::make_shared<ContactImportControl>();
    // This step only reads: the present contacts go in for comparison, candidates come out, and
    // nothing is stored until the user has picked.
    QFuture<ContactReadOutcome> reading = ContactFileImport::startVcf(picked.first(), ContactRepository::instance().contacts(), control);
    ContactImportProgress::follow(context, ioTr("contactsImportVcf"), QFuture<void>(reading), control);
    co_await reading;
    ContactReadOutcome read = reading.takeResult();
    // A stopped reading ends silently, even if it also carries an error. The guard is asked here
    // because a picker is about to open on the page.
    if (read.cancelled || !shown) co_return;
    if (!read.error.isEmpty()) {
        ioSnack(shown, read.error);
        co_return;
    }
    if (read.candidates.isEmpty()) {
        ioSnack(shown, ioTr("contactsVcfNoneFound"));
        co_return;
    }
    auto picking = _pickFromCandidates(context, ioTr("contactsImportVcf"), std::move(read.candidates));
    co_await std::move(picking);
}

QString ContactsImportExport::vcfSuggestion(const QDate& day, int count) {
    return QStringLiteral("Tavir_contacts_") + day.toString(QStringLiteral("yyyy-MM-dd")) + u'_' + QString::number(count) +
           QStringLiteral(".vcf");
}

QCoro::Task<> ContactsImportExport::_exportVcf(QWidget* context, QList<Contact> targets) {
    StillShownGuard shown(context);
    // An empty list is not taken to mean all contacts; the caller has to pass the full list for
    // that.
    if (targets.isEmpty()) {
        ioSnack(shown, ioTr("contactsVcfNothingToExport"));
        co_return;
    }
    try {
        QString path = ioDialogs().pickSaveFile(vcfSuggestion(QDate::currentDate(), int(targets.size())), ioTr("contactsExportVcf"));
        if (path.isEmpty()) path = ioFallbackPath(QStringLiteral("Tavir_contacts.vcf"));
        VcfService::instance().writeFile(targets, path);
        ioSnack(shown, ioTr("contactsVcfExportedTo") + QStringLiteral(": ") + path);
    } catch (const std::exception& e) {
        ioSnack(shown, ioTr("contactsVcfExportFail") + QStringLiteral(": ") + ioError(e));
    }
}

// The entry for contacts already in memory, such as those read from the phone. They are marked
// against the stored ones first and then join the vCard import at the picker.
QCoro::Task<> ContactsImportExport::_pickAndImport(QWidget* context, QString title, QList<Contact> contacts) {
    StillShownGuard shown(context);
    QFuture<ContactReadOutcome> marking = ContactFileImport::startCandidates(contacts, ContactRepository::instance().contacts());
    co_await marking;
    ContactReadOutcome marked = marking.takeResult();
    if (!shown) co_return;
    auto picking = _pickFromCandidates(context, title, std::move(marked.candidates));
    co_await std::move(picking);
}

QCoro::Task<> ContactsImportExport::_pickFromCandidates(QWidget* context, QString title, QList<ContactImportCandidate> candidates) {
    // A guard of its own, since the picker may stay open for long and the page can go away behind
    // it.
    StillShownGuard shown(context);
    auto picking = showContactImportPicker(context, candidates, title);
    const std::optional<QList<int>> positions = co_await std::move(picking);
    // Closing the picker and confirming it with nothing picked are treated alike: nothing is
    // stored and no message appears.
    if (!positions || positions->isEmpty() || !shown) co_return;
    auto control = std::make_shared<ContactImportControl>();
    // The positions refer to the candidates in the order the picker was given, so the list is
    // moved on unchanged and only after the picker is done. The stored contacts are fetched
    // afresh, because they may have changed while it was open.
    QFuture<ContactStoreOutcome> storing =
        ContactFileImport::startStore(std::move(candidates), *positions, ContactRepository::instance().contacts(), control);
    ContactImportProgress::follow(context, title, QFuture<void>(storing), control);
    co_await storing;
    ContactStoreOutcome outcome = storing.takeResult();
    ContactFileImport::adoptRows(outcome);
    // The closing message counts rows left out by the storing together with those the user did not
    // pick: stored 5, skipped 1 and notPicked 4 read as n = 5 and skip = 5.
    if (!outcome.error.isEmpty()) ioSnack(shown, outcome.error);
    else if (outcome.cancelled) ioSnack(shown, l10n().t(QStringLiteral("contactsImportStopped"), {{QStringLiteral("n"), outcome.stored}}));
    else
        ioSnack(shown, l10n().t(QStringLiteral("cti_done"), {{QStringLiteral("n"), outcome.stored},
                                                             {QStringLiteral("skip"), outcome.skipped + outcome.notPicked}}));
}

QCoro::Task<> ContactsImportExport::_importFromPhone(QWidget* context) {
    StillShownGuard shown(context);
    QList<Contact> read;
    try {
        // Asking for access and reading share one try block, so an exception from either ends in
        // the same message about failed reading. A refusal is not an exception and is answered
        // separately below.
        const PhoneContactsAccess access = requestPhoneContactsAccess();
        if (access != PhoneContactsAccess::granted) {
            if (!shown) co_return;
            TimedSnackBarOptions options;
            // Only a permanent refusal adds the button to the settings; a plain refusal shows the
            // message alone.
            if (access == PhoneContactsAccess::permanentlyDenied)
                options.action = SnackBarAction{ioTr("cti_openSettings"), [] {
                                                    // The button is pressed after this coroutine has
                                                    // left its try block, so the action needs a catch of
                                                    // its own.
                                                    try {
                                                        openPhoneContactsSettings();
                                                    } catch (const std::exception&) {
                                                        // No settings to open: the message has said what it could.
                                                    }
                                                }};
            TimedSnackBar::showIn(context, ioTr("cti_denied"), options);
            co_return;
        }
        read = readPhoneContacts();
    } catch (const std::exception& e) {
        ioSnack(shown, ioTr("cti_readFail") + QStringLiteral(": ") + ioError(e));
        co_return;
    }
    if (!shown) co_return;
    if (read.isEmpty()) {
        ioSnack(shown, ioTr("cti_none"));
        co_return;
    }
    auto picking = _pickAndImport(context, ioTr("cti_fromPhone"), read);
    co_await std::move(picking);
}

// ---- packs, share, mail ----------------------------------------------------------------------

QCoro::Task<> ContactsImportExport::_exportPack(QWidget* context, QList<Contact> targets) {
    StillShownGuard shown(context);
    if (targets.isEmpty()) co_return;
    try {
        // The first ten characters of the ISO time are the date, yyyy-MM-dd, so the name ends in
        // the day and the number of contacts.
        const QString name = QStringLiteral("Tavir_Contacts_") + isoLocalNow(3).left(10) + u'_' + QString::number(targets.size());
        // An exception thrown inside an awaited task comes out again at its co_await, so this one
        // try block covers both building and saving the pack.
        auto writing = MgtDataPackService::instance().exportContacts(targets, name);
        const QString built = co_await std::move(writing);
        if (!shown.alive()) co_return;
        auto saving = saveOrShareMgtPack(built);
        const std::optional<QString> saved = co_await std::move(saving);
        // Without a path there is nothing to name, so the operation ends without a message.
        if (saved)
            ioSnack(shown, l10n().t(QStringLiteral("mgp_saved"), {{QStringLiteral("n"), int(targets.size())}, {QStringLiteral("path"), *saved}}));
    } catch (const std::exception& e) {
        ioSnack(shown, l10n().t(QStringLiteral("mgp_importFail"), {{QStringLiteral("e"), ioError(e)}}));
    }
}

// The time is passed in, which keeps the result predictable: two contacts at 5000 give
// "contacts-5000.vcf". With a single contact the time plays no part.
QString ContactsImportExport::shareFileName(const QList<Contact>& targets, qint64 nowMs) {
    QString name = targets.size() == 1 ? targets.first().effectiveName() + QStringLiteral(".vcf")
                                       : QStringLiteral("contacts-%1.vcf").arg(nowMs);
    // A contact's name may hold characters that Windows forbids in file names, and a slash would
    // point into another folder. "A/B" becomes "A_B.vcf".
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) name.replace(c, u'_');
    return name;
}

QCoro::Task<> ContactsImportExport::_shareSelected(QWidget* context, QList<Contact> targets) {
    StillShownGuard shown(context);
    if (targets.isEmpty()) co_return;
    try {
        const QString path = QDir(shareTempDir()).filePath(shareFileName(targets, QDateTime::currentMSecsSinceEpoch()));
        VcfService::instance().writeFile(targets, path);
        if (!shown) co_return;
        ShareOptions options;
        options.context = context;
        // The subject is read by people and keeps the name as it is; only the file name has
        // characters replaced. Four contacts give "4 contacts".
        options.subject = targets.size() == 1 ? targets.first().effectiveName() : QString::number(targets.size()) + QStringLiteral(" contacts");
        options.text = ioTr("contactsShareBody");
        options.mimeTypes = {QStringLiteral("text/vcard")};
        auto sharing = shareFilesSafe({path}, options);
        co_await std::move(sharing);
    } catch (const std::exception& e) {
        ioSnack(shown, ioTr("contactsShareFail") + QStringLiteral(": ") + ioError(e));
    }
}

QCoro::Task<> ContactsImportExport::_mailToSelected(QWidget* context, QList<Contact> targets) {
    StillShownGuard shown(context);
    if (targets.isEmpty()) co_return;
    auto& accounts = EmailAccountRepository::instance();
    try {
        // The accounts are loaded only if nothing has done so yet, since an unloaded repository
        // would look like one without accounts and give the wrong message below.
        if (!accounts.loaded()) accounts.reload();
    } catch (const std::exception& e) {
        ioSnack(shown, ioError(e));
        co_return;
    }
    if (accounts.accounts().isEmpty()) {
        ioSnack(shown, ioTr("contactsNoEmailAccount"));
        co_return;
    }
    QStringList to;
    // Only a contact's first address counts, trimmed. Contacts with none, or with a blank first
    // one, are left out silently, and the message below appears only when nobody remains.
    for (const Contact& c : targets)
        if (!c.emails.isEmpty() && !c.emails.first().value.trimmed().isEmpty()) to << c.emails.first().value.trimmed();
    if (to.isEmpty()) {
        ioSnack(shown, ioTr("contactsNoEmailForTargets"));
        co_return;
    }
    // The account choice and the compose screen are the mail screen's own.
    auto composing = composeMail(context, to.join(QStringLiteral(", ")));
    co_await std::move(composing);
}

} // namespace zelvora
