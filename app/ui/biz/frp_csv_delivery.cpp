/*
 * Saves CSV bytes under a path picked by the user, then announces the result and reveals the file.
 * exportFinanceReportCsv builds the bytes and a file name from the report, and _deliver takes them
 * through picking, extension, writing, message and reveal, in that order. An exception up to the
 * commit ends the run with an empty path; one while revealing only adds a message, since the file
 * is already on disk.
 */
#include "ui/biz/frp_csv_delivery.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/finance/frp_csv.h"
#include "services/library/book_actions.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QDesktopServices>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace zelvora {

namespace {

QString frdTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

void frdFailed(QWidget* host, const QString& reason) {
    if (host) TimedSnackBar::showIn(host, frdTr("bkaExportFailed") + QLatin1Char(' ') + reason);
}

} // namespace

QString _deliver(QWidget* context, const QByteArray& bytes, const QString& suggestedName) {
    // Turns null if the widget is destroyed while this runs, so later messages are skipped.
    const QPointer<QWidget> host(context);
    QString path;
    try {
        auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs);
        path = dialogs ? dialogs->pickSaveFile(suggestedName, frdTr("srp_exportCsv")) : QString();
        // Without a plugin or a chosen path the run ends quietly, with no message.
        if (path.isEmpty()) return {};
        const qsizetype dot = suggestedName.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : suggestedName.mid(dot).toLower();
        // With report.csv suggested, "June" becomes "June.csv" and "June.CSV" stays; a suggestion
        // without a dot adds nothing.
        if (!ext.isEmpty() && !path.toLower().endsWith(ext)) path += ext;
        // Written aside and put in place whole: a failure leaves any earlier file as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
        if (file.write(bytes) != bytes.size()) throw std::runtime_error(file.errorString().toStdString());
        if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::exception& e) {
        frdFailed(host, QString::fromUtf8(e.what()));
        return {};
    }
    if (host) {
        TimedSnackBarOptions options;
        options.duration = std::chrono::seconds(20);
        // The path is captured by value because the action can run after this function has
        // returned.
        options.action = SnackBarAction{frdTr("rcptOpenApp"), [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }};
        TimedSnackBar::showIn(host, l10n().t(QStringLiteral("bkaExported"), {{QStringLiteral("path"), path}}), options);
    }
    try {
        BookActions::reveal(path);
    } catch (const std::exception& e) {
        frdFailed(host, QString::fromUtf8(e.what()));
    }
    return path;
}

QString exportFinanceReportCsv(QWidget* context, const FrpReport& report, const QString& currency) {
    return _deliver(context, buildFinanceReportCsv(report, currency), _fileStem(report.options.type, QDate::currentDate()));
}

} // namespace zelvora
