#pragma once

#include "services/research/hub/research_db_file.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace zelvora {

// Pictures, videos and source documents stored inside research files, written out of their
// file into "<hub folder>/.cache" on first use and served from there as plain files. Names from
// files and peers are outside input: each must be a relative path of plain components, and what
// is written lies inside ".cache" with no link on the way.
class ResearchMediaCache {
  public:
    // Why the last call gave none or false.
    enum class Fault { none, notFound, refusedName, cacheUnwritable };

    // "rdb:<uuid>/<id>": the file of the item in the cache folder of the first open file of that
    // uuid ("<uuid>@<version>"), written from the first open file that holds the id.
    std::optional<QString> mediaPath(const QString& hubFolder, const QList<RdbFile>& open, const QString& ref);
    // Puts `png` in place of the item in the first open file that holds it and drops the cached
    // copy; false when no file took it. Nothing travels to other devices.
    bool replaceMedia(const QString& hubFolder, const QList<RdbFile>& open, const QString& ref, const QByteArray& png);
    // The source document cited by `url` (a trailing "/" either way) from the first of `docsFiles`
    // that has it, written under "<uuid>/<file>", with its title (the file name when it has none).
    std::optional<std::pair<QString, QString>> docPath(const QString& hubFolder, const QList<RdbFile>& docsFiles,
                                                       const QString& url);
    void clear() { _paths.clear(); }
    Fault lastFault() const { return _fault; }

  private:
    QHash<QString, QString> _paths;
    Fault _fault = Fault::none;
};

} // namespace zelvora
