#pragma once

#include "models/contact.h"
#include "services/contacts/contact_import_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace zelvora {

// The contacts screen's moves in and out: CSV, vCard, packs, the phone, share and mail. Every
// operation reports in a message of `context` and only while it is still shown; what was written
// before a failure stays.
class ContactsImportExport {
  public:
    // The menu's entries with their values, in order; the vCard and pack exports name the ticked.
    static QMenu* buildMenu(QWidget* parent, int ticked, std::function<void(const QString& value)> run);
    // Runs the entry of that value ("import_phone" too, though the menu lists none).
    static QCoro::Task<> run(QWidget* context, QString value, QList<Contact> exportTargets);

    static QCoro::Task<> _importCsv(QWidget* context);
    static QCoro::Task<> _exportCsv(QWidget* context);
    static QCoro::Task<> _importVcf(QWidget* context);
    static QCoro::Task<> _exportVcf(QWidget* context, QList<Contact> targets);
    static QCoro::Task<> _pickAndImport(QWidget* context, QString title, QList<Contact> contacts);
    // The picker over candidates marked on a worker, then the picked stored on a worker.
    static QCoro::Task<> _pickFromCandidates(QWidget* context, QString title, QList<ContactImportCandidate> candidates);
    static QCoro::Task<> _importFromPhone(QWidget* context);
    static QCoro::Task<> _exportPack(QWidget* context, QList<Contact> targets);
    static QCoro::Task<> _shareSelected(QWidget* context, QList<Contact> targets);
    static QCoro::Task<> _mailToSelected(QWidget* context, QList<Contact> targets);

    // The shared file's name: the one contact's name, else "contacts-<ms>", made safe, ".vcf".
    static QString shareFileName(const QList<Contact>& targets, qint64 nowMs);
    // "Tavir_contacts_2026-12-20_3.vcf"
    static QString vcfSuggestion(const QDate& day, int count);
};

QCoro::Task<> ioTaskFor(QWidget* context, const QString& value, const QList<Contact>& exportTargets);

} // namespace zelvora
