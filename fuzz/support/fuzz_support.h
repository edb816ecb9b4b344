#pragma once

#include "support/await_task.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>

// Every target defines this one entry; libFuzzer calls it in the fuzz build, the replay driver in
// the normal one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zelvora::fuzz {

// Once per process, before the first input: an offscreen application, a private HOME, in-memory
// preferences and credentials, the localisation loaded, and the debug lines silenced (set
// ZELVORA_FUZZ_LOG=1 to keep them). Later calls do nothing.
void setUpProcess();

// For targets whose engine would draw a file's text with an installed face where the file carries
// none (PDF): the process's font configuration then holds no faces, so such text is not drawn.
// The engine's substitution reads a face file whole for each page and keeps a record per font name
// it met, and that, not the file's own bytes, would set the speed. Call before the process is set
// up (from a static initialiser).
void useNoInstalledFonts();

// The input's bytes.
inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A private folder for one input, emptied and removed when the input is done.
class InputFolder {
  public:
    // `memory`: on a memory file system where there is one (/dev/shm), for parsers whose store
    // syncs each write to the disk: the sync still runs, but the disk's wait is not what is fuzzed.
    enum class Storage { disk, memory };
    explicit InputFolder(Storage storage = Storage::disk);
    ~InputFolder();
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

    QString path() const { return _path; }
    // The bytes as a file of that name in the folder; its full path.
    QString write(const QString& fileName, const QByteArray& bytes) const;

  private:
    QString _path;
};

// Archives carry a CRC the fuzzer cannot mend, so the parsers behind the ZIP layer are reached
// through a plain form as well: an input that starts with "PK" is written as it is; any other is
// the text of entries, the first named `firstEntry`, each further one after a line "==> <name>",
// stored in a fresh archive. The file's path; empty when no archive can hold those names.
QString writeArchive(const InputFolder& folder, const QString& fileName, const QByteArray& input,
                     const QString& firstEntry);

// The tables of a research file as shipped editions carry them, for targets that attach one.
extern const char* const researchTablesSql;
// The bytes of a SQLite file made once (per name) from `sql` in the private HOME.
QByteArray sqliteFileBytes(const QString& name, const QString& sql);

// Opens the process's one scratch workspace (made at the first call) as the session workspace,
// for targets whose parser imports into one, on the memory file system where there is one. It
// lives until the process ends.
void openScratchWorkspace();

// The books of the session workspace.
QSet<qint64> bookIds();
// The books an input made go again, with their kept files, their extras and their places in the
// tree: the next input meets the same workspace, and the heap the leak check scans stays small.
void removeBooksBeyond(const QSet<qint64>& before);

// Returns when no task of the global thread pool runs or waits; its threads stay for the next input.
void awaitPoolIdle();

// Runs a coroutine to its end; what it throws is the parser's refusal and is swallowed.
template <typename T> void runToEnd(QCoro::Task<T>&& task) {
    try {
        (void)test::awaitTask(std::move(task), 60000);
    } catch (const test::TaskTimedOut&) {
        // A parser that never finishes on an input is a fault the fuzzer must see.
        __builtin_trap();
    } catch (const std::exception&) {
    }
}

} // namespace zelvora::fuzz
