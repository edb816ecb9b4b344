#pragma once

#include "models/library_tables.h"

#include <QString>
#include <optional>

namespace zelvora {

// What the faces of the home screen share. It lives in memory only, as long as the page.
struct HomeState {
    std::optional<Book> openBook;
    std::optional<QString> rememberedWorkspaceId;
    bool scriptureFace = false; // false: the life face, which the application starts on
    std::optional<qint64> openChapterId;
    QString marksDrawerTab = QStringLiteral("toc"); // "toc", "hl" or "bm"
    QString viewMode = QStringLiteral("both");      // "both", "ko" or "en"
    bool translit = false;
    bool chromeVisible = true;
    bool requireUnlock = false;
    bool minutes = true;
    bool locked = false;
    std::optional<QString> netMode; // the sync network mode last read or chosen in the settings
    std::optional<qint64> focusParaId;
    std::optional<qint64> reviewBookId;
    std::optional<qint64> searchBookId;
    std::optional<QString> returnPlaceId;
    std::optional<qint64> returnPlaceBookId;
    std::optional<QString> returnEventKey;
    std::optional<QString> returnEventLabel;
    std::optional<qint64> returnEventBookId;
};

} // namespace zelvora
