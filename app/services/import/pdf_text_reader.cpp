#include "services/import/pdf_text_reader.h"

#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <mutex>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace zelvora {

namespace {

[[noreturn]] void throwPdfUnreadable(const char* key) {
    throw StateError(L10nService::instance().tr(QString::fromLatin1(key)));
}

std::mutex& engineMutex() {
    static std::mutex m;
    return m;
}

QString& engineOverride() {
    static QString path;
    return path;
}

// The engine lies beside the application library, wherever that was loaded from. Asked once: the
// lookup walks the library's symbols, which took a tenth of the time of opening a small file.
QString defaultEnginePath() {
    static const QString path = [] {
        // The suffix is the platform's; QLibrary adds it.
        const QString name = QStringLiteral("libapp_pdf_text");
#ifdef Q_OS_UNIX
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&defaultEnginePath), &info) && info.dli_fname)
            return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/') + name;
#endif
        return name;
    }();
    return path;
}

// The engine's open entry, loaded at the first call for its path; null when it cannot be.
ZelvoraPdfTextOpenFn engineOpen() {
    const std::lock_guard lock(engineMutex());
    const QString path = engineOverride().isEmpty() ? defaultEnginePath() : engineOverride();
    // Never unloaded: the documents it made may live as long as the process.
    static QHash<QString, ZelvoraPdfTextOpenFn> loaded;
    if (const auto it = loaded.constFind(path); it != loaded.cend()) return *it;
    QLibrary lib(path);
    if (!lib.load()) {
        logStepFailure(QStringLiteral("PDF engine"), lib.errorString());
        return nullptr;
    }
    const auto abi = reinterpret_cast<ZelvoraPdfTextAbiFn>(lib.resolve("zelvora_pdf_text_abi"));
    const auto open = reinterpret_cast<ZelvoraPdfTextOpenFn>(lib.resolve("zelvora_pdf_text_open"));
    if (!abi || !open || abi() != kPdfTextEngineAbi) {
        logStepFailure(QStringLiteral("PDF engine"), QStringLiteral("%1 is not this build's engine").arg(lib.fileName()));
        return nullptr;
    }
    loaded.insert(path, open);
    return open;
}

} // namespace

void PdfTextReader::setEngineLibraryForTests(const QString& path) {
    const std::lock_guard lock(engineMutex());
    engineOverride() = path;
}

PdfTextReader::PdfTextReader(const QString& path) {
    if (!QFileInfo(path).isFile()) throwPdfUnreadable("pdfImportDamaged");
    const ZelvoraPdfTextOpenFn open = engineOpen();
    if (!open) throwPdfUnreadable("pdfImportNoEngine");
    int result = int(PdfTextOpen::damaged);
    _doc.reset(open(path, &result));
    if (_doc) return;
    throwPdfUnreadable(result == int(PdfTextOpen::encrypted) ? "pdfImportEncrypted" : "pdfImportDamaged");
}

PdfTextReader::~PdfTextReader() = default;

int PdfTextReader::pageCount() const {
    return _doc->pageCount();
}

PdfPageRuns PdfTextReader::runs(int index) const {
    PdfPageRuns out;
    if (!_doc->runs(index, out)) throwPdfUnreadable("pdfImportDamaged");
    return out;
}

PdfRawText PdfTextReader::rawText(int index) const {
    PdfRawText out;
    if (!_doc->rawText(index, out)) throwPdfUnreadable("pdfImportDamaged");
    return out;
}

} // namespace zelvora
