#pragma once

#include "services/packages/book_package_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"

#include <optional>

namespace zelvora::test {

// The callbacks the sync service hands the reconcile pass: the package service's adoption, else
// its import, and the paragraph extras service's user notes, all on the session database.
inline KqzBridge::PackageImporter packageServiceImporter() {
    return [](QString path, QString folder) -> QCoro::Task<std::optional<qint64>> {
        auto adopt = BookPackageService::instance().adoptIntoExisting(path, folder);
        std::optional<qint64> id = co_await adopt;
        if (!id) {
            auto import = BookPackageService::instance().importPackage(path, folder);
            id = co_await import;
        }
        co_return id;
    };
}

inline KqzBridge::NoteReader extrasNoteReader() {
    return [](qint64 id) { return ParagraphExtrasService::instance().userNoteOf(id); };
}

inline KqzBridge::NoteWriter extrasNoteWriter() {
    return [](qint64 id, const QString& text) { ParagraphExtrasService::instance().setUserNote(id, text); };
}

} // namespace zelvora::test
