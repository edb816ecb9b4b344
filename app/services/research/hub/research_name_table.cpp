/*
 * Merges the name tables of the given files into one hash and keeps it until the key changes. The
 * files are read in list order, and earlier entries are never overwritten.
 */
#include "services/research/hub/research_name_table.h"

#include "db/database.h"
#include "util/debug_log.h"

namespace zelvora {

QHash<QString, QString> ResearchNameTable::names(qint64 generation, const QList<RdbFile>& on) {
    // For example "7|3" for generation 7 with three files. A file that failed is not read again
    // until this key changes or clear() is called.
    const QString key = QString::number(generation) + QLatin1Char('|') + QString::number(on.size());
    if (_key == key) return _names;
    QHash<QString, QString> merged;
    for (const RdbFile& f : on) {
        try {
            if (f.handle->scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'rs_name_en'")).isNull()) continue;
            QHash<QString, QString> own;
            f.handle->forEach(QStringLiteral("SELECT name, en FROM rs_name_en"), {}, [&](const SqlCursor& c) {
                const QString name = c.text(0);
                const QString en = c.isNull(1) ? QString() : c.text(1).trimmed();
                // Blank forms are skipped, so a later file can still supply the name.
                if (!en.isEmpty() && !merged.contains(name) && !own.contains(name)) own.insert(name, en);
            });
            // A file that fails half-way gives nothing, so the next file's names are not hidden by half a table.
            merged.insert(own);
        } catch (const std::exception& e) {
            debugLog("RDB", QStringLiteral("names not read: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    _key = key;
    _names = merged;
    return _names;
}

void ResearchNameTable::clear() {
    _key.reset();
    _names.clear();
}

} // namespace zelvora
