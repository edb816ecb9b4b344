/*
 * Saves the bytes of a chat export to disk: saveChatBytes first puts a copy in the private
 * temporary folder through writeChatTempFile, then asks for a target and writes the same bytes
 * there. Both writes go through writeOrThrow, which turns an error text into a localised
 * StateError.
 */
#include "services/chat/chat_file_save.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/settings/l10n_service.h"
#include "util/private_temp.h"
#include "util/state_error.h"
#include "util/whole_file.h"

#include <QDir>
#include <QFileInfo>

namespace zelvora {

namespace {

FileDialogPlugin& chatFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

void writeOrThrow(const QString& path, const QByteArray& bytes, const char* killPointName) {
    // An empty text means success here. A folder is caught before the write is tried.
    const QString error = QFileInfo(path).isDir() ? QStringLiteral("is a folder") : writeWholeFile(path, bytes, killPointName);
    if (!error.isEmpty())
        throw StateError(L10nService::instance().t(QStringLiteral("aiChatExportWriteFailed"),
                                                   {{QStringLiteral("path"), path}, {QStringLiteral("error"), error}}));
}

} // namespace

QString writeChatTempFile(const QByteArray& bytes, const QString& name) {
    const QString folder = privateTempFolder();
    QString base = QFileInfo(name).fileName();
    // A name ending in a slash has no last part, and ".." would lead out of the folder, so both
    // become "export".
    if (base.isEmpty() || base == QLatin1String("..") || base == QLatin1String(".")) base = QStringLiteral("export");
    if (folder.isEmpty())
        throw StateError(L10nService::instance().tr(QStringLiteral("aiChatExportTempFailed")));
    const QString path = QDir(folder).filePath(base);
    writeOrThrow(path, bytes, "chat_export.temp");
    return path;
}

QCoro::Task<std::optional<QString>> saveChatBytes(QByteArray bytes, QString suggestedName, QString title) {
    // A failure here throws before the dialog opens.
    writeChatTempFile(bytes, suggestedName);
    const QString chosen = chatFileDialogs().pickSaveFile(suggestedName, title);
    if (chosen.trimmed().isEmpty()) co_return std::nullopt;
    writeOrThrow(chosen, bytes, "chat_export.file");
    co_return chosen;
}

} // namespace zelvora
