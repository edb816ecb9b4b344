#include "platform/engine_library.h"

#include "util/debug_log.h"

#include <QFileInfo>
#include <QLibrary>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace zelvora {

namespace {

// The application library's folder. Asked once: the lookup walks the library's symbols.
QString applicationLibraryFolder() {
    static const QString folder = [] {
#ifdef Q_OS_UNIX
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&applicationLibraryFolder), &info) && info.dli_fname)
            return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
        return QString();
    }();
    return folder;
}

} // namespace

EngineLibrary::EngineLibrary(QString what, QString name, const char* abiSymbol, int abi, const char* entrySymbol)
    : _what(std::move(what)), _name(std::move(name)), _abiSymbol(abiSymbol), _abi(abi), _entrySymbol(entrySymbol) {}

void EngineLibrary::setFileForTests(const QString& path) {
    const std::lock_guard lock(_mutex);
    _override = path;
}

QFunctionPointer EngineLibrary::entry() {
    const std::lock_guard lock(_mutex);
    // The usual case, asked at every mail parse: no path to make or look up.
    if (_override.isEmpty() && _besideEntry) return _besideEntry;
    QString file = _override;
    if (file.isEmpty()) {
        // The suffix is the platform's; QLibrary adds it.
        const QString folder = applicationLibraryFolder();
        file = folder.isEmpty() ? _name : folder + QLatin1Char('/') + _name;
    }
    if (const auto it = _loaded.constFind(file); it != _loaded.cend()) return *it;
    QLibrary lib(file);
    if (!lib.load()) {
        logStepFailure(_what, lib.errorString());
        return nullptr;
    }
    const auto abiOf = reinterpret_cast<int (*)()>(lib.resolve(_abiSymbol));
    const QFunctionPointer entry = lib.resolve(_entrySymbol);
    if (!abiOf || !entry || abiOf() != _abi) {
        logStepFailure(_what, QStringLiteral("%1 is not this build's engine").arg(lib.fileName()));
        return nullptr;
    }
    _loaded.insert(file, entry);
    if (_override.isEmpty()) _besideEntry = entry;
    return entry;
}

} // namespace zelvora
