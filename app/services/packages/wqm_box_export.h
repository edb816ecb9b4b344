#pragma once

#include <QList>
#include <QString>

namespace zelvora {

// Writes box files (a ZIP whose one entry "wqm_box.json" holds sections of bookmarks or
// highlights) that another installation's box import reads back.
class WqmBoxExport {
  public:
    // One section per non-empty list, one entry per paragraph id whose paragraph and book still
    // exist, in the order given. The file goes into the active workspace's "exports" folder (the
    // documents folder without a workspace), named after the title, never over an existing file.
    // Returns its full path; fails with a StateError.
    static QString exportBox(const QString& title, const QList<qint64>& bookmarkParagraphIds,
                             const QList<qint64>& highlightParagraphIds);

    // The title with \ / : * ? " < > | made "_", trimmed; "QRV_<section>_<yyyymmdd>" when empty.
    static QString fileStem(const QString& title, const QString& sectionName);
    // `stem` + `ext` in `folder`, or with "(2)", "(3)" … before the extension when taken.
    static QString uniquePath(const QString& folder, const QString& stem, const QString& ext);
};

} // namespace zelvora
