#pragma once

// Clearing a benchmark's large trees untimed.

#include <QFile>
#include <QString>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace zelvora::bench {

// Removes `path` with everything below it, several files at a time. On a disk that discards the
// blocks a file frees as it goes, each unlink waits for the device: 6,800 files of 150 KB took
// 11.6 s to go one after another, 2.1 s eight at a time. For what a program clears untimed; a
// figure that deletes keeps the deletion it measures.
inline void removeTree(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(QFile::encodeName(path).toStdString());
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    // Links are removed, never followed.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path());
        else files.push_back(it->path());
    }
    std::atomic<size_t> next{0};
    const auto unlinkSome = [&] {
        std::error_code e;
        for (size_t i; (i = next.fetch_add(1)) < files.size();) fs::remove(files[i], e);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < 8 && size_t(t) * 256 < files.size(); ++t) threads.emplace_back(unlinkSome);
    unlinkSome();
    for (std::thread& t : threads) t.join();
    // A folder comes before what it holds: backwards, each is empty by its turn.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) fs::remove(*it, error);
    // Whatever the walk missed (a file made meanwhile, an error) goes one at a time.
    fs::remove_all(root, error);
}

} // namespace zelvora::bench
