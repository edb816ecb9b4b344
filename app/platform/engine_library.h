#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <mutex>

namespace zelvora {

// An engine library: a library of its own beside the application library, loaded at its first
// use so that a start does not load the libraries it brings. Loaded once per file and never
// unloaded: what it made may live as long as the process. Safe from any thread.
class EngineLibrary {
  public:
    // `name` is the file's name without its suffix; `what` names the engine in the log.
    EngineLibrary(QString what, QString name, const char* abiSymbol, int abi, const char* entrySymbol);

    // The library's entry; null when the library is missing, cannot be loaded or is of another
    // build (its ABI entry answers another number), logged as a failure.
    QFunctionPointer entry();
    // The library's file instead of the one beside the application library; empty for that one.
    void setFileForTests(const QString& path);

  private:
    const QString _what;
    const QString _name;
    const char* const _abiSymbol;
    const int _abi;
    const char* const _entrySymbol;
    std::mutex _mutex;
    QString _override;
    QFunctionPointer _besideEntry = nullptr;
    QHash<QString, QFunctionPointer> _loaded;
};

} // namespace zelvora
