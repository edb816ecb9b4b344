#pragma once

#include "models/library_tree_records.h"

#include <QList>
#include <QString>
#include <functional>

namespace zelvora {

// What a library file is, judged by its name, the name of what a link points to, and its first
// bytes: a name can lie, so content that would run decides over the name.
enum class LibraryFileKind {
    missing,
    pdf,
    video,
    image,
    document,   // documents, other pictures and sound that the desktop opens in an application
    executable, // programs, scripts, desktop entries and files marked executable
    unknown,
};

// What opening the file came to.
enum class LibraryFileAction {
    missing,     // nothing at the stored path
    pdfPage,     // the caller shows the PDF page
    videoPage,   // the caller shows the video page
    imageViewer, // the caller shows the picture viewer
    openedWith,  // handed to the desktop's choice of application
    openFailed,  // the desktop refused it
    shownFolder, // a kind that is not opened: its folder was shown instead
    refused,     // would run something: nothing was opened
};

// Hands a checked file to the desktop. Tests put recorders here.
struct LibraryFileLauncher {
    std::function<bool(const QString& path)> openWith;
    std::function<bool(const QString& folder)> showFolder;
};

// The one road from a library file to anything outside the application. Only kinds that the
// desktop opens in a viewer or editor go out; nothing that could start a program or script does.
class LibraryFileOpener {
  public:
    static LibraryFileOpener& instance();

    // Empty functions bring back the desktop's own.
    void setLauncher(LibraryFileLauncher launcher);

    static bool isImageName(const QString& name);
    static bool isVideoName(const QString& name);
    static LibraryFileKind kindOf(const QString& path, const QString& name);

    // For viewer kinds only says which page to show; other kinds go to the launcher here.
    LibraryFileAction open(const LibraryFileItem& file);
    // The desktop's application for a file already shown in a viewer; refused unless its kind
    // may leave the application.
    LibraryFileAction openOutside(const LibraryFileItem& file);

    // The pictures of the folder that exist on disk, in order, and where the file stands among
    // them; the file alone at 0 when it is not among them.
    static std::pair<QList<LibraryFileItem>, int> imageSiblings(const LibraryFileItem& file,
                                                                const QList<LibraryFileItem>& folderFiles);

  private:
    LibraryFileOpener() = default;
    LibraryFileLauncher _launcher;
};

} // namespace zelvora
