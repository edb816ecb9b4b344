#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace zelvora {

// The question asked when shared files are not all for the library: where they go. The UI that
// answers it sets itself as the current one; without one the files are left where they are.
class ShareInAsk {
  public:
    virtual ~ShareInAsk();

    static ShareInAsk* current();
    static void setCurrent(ShareInAsk* ask);
    // Clears the current one only when it is `ask`.
    static void clearCurrent(ShareInAsk* ask);

    // `library`: the library is a fit for some of the files; `media`: some are pictures, videos or
    // sound. Answers "library", "docs" or "album"; anything else leaves the files.
    virtual QCoro::Task<QString> askWhere(QStringList paths, bool library, bool media) = 0;
};

} // namespace zelvora
