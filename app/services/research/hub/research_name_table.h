#pragma once

#include "services/research/hub/research_db_file.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvora {

// The English forms of Korean person and place names kept in the research files' rs_name_en
// tables, merged over the files that are on (the first file that names a name wins) and built
// again only when the hub changed.
class ResearchNameTable {
  public:
    QHash<QString, QString> names(qint64 generation, const QList<RdbFile>& on);
    void clear();

  private:
    std::optional<QString> _key;
    QHash<QString, QString> _names;
};

} // namespace zelvora
