#include "services/writing/writing_transfer_service.h"

#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"
#include "services/writing/my_writings_service.h"
#include "util/debug_log.h"
#include "util/json_text.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

namespace zelvora {

namespace {
WritingTransferService::Writer& writerOverride() {
    static WritingTransferService::Writer writer;
    return writer;
}
} // namespace

void WritingTransferService::setWriterForTests(Writer writer) {
    writerOverride() = std::move(writer);
}

QString WritingTransferService::readImportText(const QString& path) {
    try {
        // A pipe or a device named like a text would never end.
        if (!QFileInfo(path).isFile()) return {};
        const bool rtf = QFileInfo(path).suffix().toLower() == QLatin1String("rtf");
        const QString text = rtf ? TextImportService::instance().extractRtfText(path) : TextImportService::readTextFile(path);
        // Valid UTF-8 can still be a binary file; a NUL never stands in a text.
        if (text.contains(QChar(0))) return {};
        return text;
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("import unread: file=%1 error=%2").arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
    } catch (...) {
    }
    return {};
}

QString WritingTransferService::importTitle(const QString& fileName) {
    const QString base = QFileInfo(fileName).completeBaseName().trimmed();
    return base.isEmpty() ? L10nService::instance().tE(QStringLiteral("Imported")) : base;
}

QString WritingTransferService::createImported(const QString& folder, const QString& title, const QString& text) {
    // The name createFile would give, written once with the whole text: no empty writing is ever
    // left under the imported name, not even by a killed process.
    const QString path = MyWritingsService::_unique(folder, MyWritingsService::_safe(title), QStringLiteral(".qdelta"));
    QString body = text;
    if (!body.endsWith(QLatin1Char('\n'))) body += QLatin1Char('\n');
    nlohmann::ordered_json ops = nlohmann::ordered_json::array();
    ops.push_back(nlohmann::ordered_json{{"insert", JsonText::str(body)}});
    try {
        if (writerOverride()) writerOverride()(path, JsonText::dump(ops));
        else MyWritingsService::write(path, JsonText::dump(ops));
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return path;
}

QList<NoteExportEntry> WritingTransferService::exportEntries(const QString& plainText) {
    return {NoteExportEntry{QString(), plainText}};
}

} // namespace zelvora
