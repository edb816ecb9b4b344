/*
 * Plays the mail screen for attachment imports in a test, over a real shown window. What the
 * import code asks for is answered from state and folderAnswer, which a test sets beforehand, and
 * what it does is noted in lists the test reads afterwards. Downloads go on to the shared email
 * service and write real files, while picking a folder and saving an attachment are just recorded.
 * The lists are not cleared here, so they grow over the life of one object.
 */
#pragma once

#include "mail/mail_servers.h"
#include "packages/packages/zip_maker.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/contact_repository.h"
#include "repositories/scripture_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "services/packages/book_package_service.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/contacts/contact_import_picker.h"
#include "ui/mail/mail_attachment_imports.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// The mail screen as the imports see it: an open message of an account, a message area, and a
// folder picker that answers what the test says.
class Ms3tImportsHost : public MailAttachmentImportsHost {
  public:
    Ms3tImportsHost() {
        root.resize(760, 520);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new QWidget(&root);
        layout->addWidget(page);
        SnackBarHost::install(&root);
        root.show();
    }
    const MailPageState& pageState() const override { return state; }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return h.box; }
    QCoro::Task<std::optional<QString>> downloadImapAttachment(EmailAccount account, QString fileName,
                                                              std::optional<QString> box, QString target,
                                                              std::optional<qint64> sequenceId,
                                                              std::optional<qint64> uid) override {
        // Noted before the download starts, so an attempt that fails still leaves its target and
        // folder mode at the same index in both lists.
        targets << target;
        const QFileInfo folder(QFileInfo(target).path());
        // For a target "/tmp/x/a.zip" this reads the mode of "/tmp/x" at the moment of the call,
        // as the importer may have removed the folder by the time a test looks.
        folderModes << folder.permissions();
        auto fetching = emailService().downloadImapAttachment(account, fileName, box, target, sequenceId, uid);
        const std::optional<QString> written = co_await std::move(fetching);
        if (written) {
            QFile f(*written);
            // Read before the path goes back, so the bytes outlast a file the importer deletes. A
            // file that can't be opened adds an empty array.
            fetched << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        co_return written;
    }
    QCoro::Task<std::optional<QString>> pickImportFolder(QStringList kinds, QString hintKey, QString confirmKey) override {
        // Two kinds give an entry of four strings: the kinds, then the hint key, then the confirm
        // key.
        pickerAsks << (kinds + QStringList{hintKey, confirmKey});
        co_return folderAnswer;
    }
    void downloadAttachment(const MailAttachmentInfo& attachment) override { saves << attachment; }
    QWidget* pageWidget() override { return page; }

    QString message() const {
        // No host and no bar both give an empty string.
        TimedSnackBar* bar = SnackBarHost::of(page) ? SnackBarHost::of(page)->current() : nullptr;
        return bar ? bar->message() : QString();
    }

    QWidget root;
    // Freed together with root, its Qt parent.
    QWidget* page = nullptr;
    MailPageState state;
    std::optional<QString> folderAnswer = QStringLiteral("__INBOX__");
    QList<QStringList> pickerAsks;
    QList<MailAttachmentInfo> saves;
    QStringList targets;
    QList<QFile::Permissions> folderModes;
    QList<QByteArray> fetched;
};

} // namespace zelvora::test
