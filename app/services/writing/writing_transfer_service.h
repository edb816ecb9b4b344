#pragma once

#include "services/export/notes_export_service.h"

#include <QString>
#include <functional>

namespace zelvora {

// The file side of the writing editor's import and export: plain text in, plain text out.
class WritingTransferService {
  public:
    // The text of a picked file: an RTF file's plain text, else the file as UTF-8. Anything that
    // cannot be read as text (not a regular file, too large, not UTF-8, holding NUL characters)
    // gives "".
    static QString readImportText(const QString& path);
    // The title a new writing takes from the picked file: its base name trimmed, else "Imported".
    static QString importTitle(const QString& fileName);
    // A new ".qdelta" writing in `folder` under the safe, unique name of the title, holding the text
    // as one insert (with a final line break). A failed write leaves no file; throws StateError.
    static QString createImported(const QString& folder, const QString& title, const QString& text);
    // The one export entry: no heading, the plain text as its body.
    static QList<NoteExportEntry> exportEntries(const QString& plainText);

    // The write of a new writing; tests put a failing one here (an empty function restores it).
    using Writer = std::function<void(const QString& path, const QString& text)>;
    static void setWriterForTests(Writer writer);
};

} // namespace zelvora
