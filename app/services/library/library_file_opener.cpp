#include "services/library/library_file_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace zelvora {

namespace {

bool endsWithAny(const QString& lowerName, std::initializer_list<const char*> endings) {
    for (const char* e : endings)
        if (lowerName.endsWith(QLatin1String(e))) return true;
    return false;
}

// Endings of programs, scripts, installers, launchers and libraries on any desktop.
bool isRunnableName(const QString& lowerName) {
    return endsWithAny(lowerName,
                       {".exe",  ".msi",  ".msp",      ".bat",   ".cmd",     ".com",  ".scr",  ".pif",    ".cpl",
                        ".ps1",  ".psm1", ".vbs",      ".vbe",   ".js",      ".jse",  ".mjs",  ".wsf",    ".wsh",
                        ".hta",  ".jar",  ".sh",       ".bash",  ".zsh",     ".ksh",  ".csh",  ".fish",   ".py",
                        ".pyw",  ".pl",   ".rb",       ".php",   ".lua",     ".tcl",  ".run",  ".bin",    ".appimage",
                        ".desktop", ".deb", ".rpm",    ".apk",   ".xapk",    ".app",  ".command", ".tool", ".action",
                        ".workflow", ".lnk", ".url",   ".scpt",  ".reg",     ".inf",  ".so",   ".dylib",  ".dll",
                        ".elf",  ".out",  ".flatpakref", ".snap", ".html",   ".htm",  ".xhtml", ".svg",   ".docm",
                        ".xlsm", ".pptm", ".dotm",     ".xltm",  ".potm"});
}

// Kinds the desktop opens in a viewer or editor.
bool isDocumentName(const QString& lowerName) {
    return endsWithAny(lowerName, {".doc",  ".docx", ".odt", ".ods",  ".odp",  ".odg",  ".xls",  ".xlsx", ".ppt",
                                   ".pptx", ".rtf",  ".txt", ".md",   ".csv",  ".tsv",  ".epub", ".hwp",  ".hwpx",
                                   ".tif",  ".tiff", ".ico", ".mp3",  ".m4a",  ".aac",  ".wav",  ".flac", ".ogg",
                                   ".oga",  ".opus", ".wma", ".mpg",  ".mpeg", ".wmv"});
}

// The first bytes of programs and scripts, and the header of a desktop entry.
bool looksRunnable(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4096);
    static const QByteArray magics[] = {
        QByteArray("\x7f" "ELF"),        QByteArray("MZ"),
        QByteArray("#!"),                QByteArray("\xfe\xed\xfa\xce", 4),
        QByteArray("\xfe\xed\xfa\xcf", 4), QByteArray("\xce\xfa\xed\xfe", 4),
        QByteArray("\xcf\xfa\xed\xfe", 4), QByteArray("\xca\xfe\xba\xbe", 4),
    };
    for (const QByteArray& m : magics)
        if (head.startsWith(m)) return true;
    // A byte-order mark or blank lines may stand before the shebang's interpreter elsewhere too.
    return head.contains("[Desktop Entry]") || head.startsWith("\xef\xbb\xbf#!");
}

bool isMarkedExecutable(const QFileInfo& info) {
    return (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                  QFileDevice::ExeOther)) != 0;
}

bool mayLeave(LibraryFileKind kind) {
    return kind == LibraryFileKind::document || kind == LibraryFileKind::image || kind == LibraryFileKind::video ||
           kind == LibraryFileKind::pdf;
}

} // namespace

LibraryFileOpener& LibraryFileOpener::instance() {
    static LibraryFileOpener opener;
    return opener;
}

void LibraryFileOpener::setLauncher(LibraryFileLauncher launcher) {
    _launcher = std::move(launcher);
}

bool LibraryFileOpener::isImageName(const QString& name) {
    return endsWithAny(name.toLower(), {".jpg", ".jpeg", ".png", ".gif", ".webp", ".heic", ".heif", ".bmp"});
}

bool LibraryFileOpener::isVideoName(const QString& name) {
    return endsWithAny(name.toLower(), {".mp4", ".mov", ".m4v", ".webm", ".mkv", ".avi", ".3gp"});
}

LibraryFileKind LibraryFileOpener::kindOf(const QString& path, const QString& name) {
    const QFileInfo info(path);
    // exists() follows links: a link to nothing is missing.
    if (path.isEmpty() || !info.exists()) return LibraryFileKind::missing;
    const QFileInfo target(info.canonicalFilePath());
    if (!target.isFile()) return LibraryFileKind::unknown;
    // The shown name, the stored name and a link's target all count: any of them may be the one
    // the desktop goes by.
    for (const QString& n : {name, info.fileName(), target.fileName()})
        if (isRunnableName(n.toLower())) return LibraryFileKind::executable;
    if (isMarkedExecutable(info) || isMarkedExecutable(target) || looksRunnable(target.filePath()))
        return LibraryFileKind::executable;
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".pdf"))) return LibraryFileKind::pdf;
    if (isVideoName(lower)) return LibraryFileKind::video;
    if (isImageName(lower)) return LibraryFileKind::image;
    if (isDocumentName(lower)) return LibraryFileKind::document;
    return LibraryFileKind::unknown;
}

LibraryFileAction LibraryFileOpener::open(const LibraryFileItem& file) {
    switch (kindOf(file.path, file.name)) {
    case LibraryFileKind::missing:
        return LibraryFileAction::missing;
    case LibraryFileKind::pdf:
        return LibraryFileAction::pdfPage;
    case LibraryFileKind::video:
        return LibraryFileAction::videoPage;
    case LibraryFileKind::image:
        return LibraryFileAction::imageViewer;
    case LibraryFileKind::document:
        return openOutside(file);
    case LibraryFileKind::executable:
        return LibraryFileAction::refused;
    case LibraryFileKind::unknown:
        break;
    }
    const QString folder = QFileInfo(QFileInfo(file.path).canonicalFilePath()).absolutePath();
    std::function<bool(const QString&)> show = _launcher.showFolder;
    if (!show) show = [](const QString& dir) { return QDesktopServices::openUrl(QUrl::fromLocalFile(dir)); };
    return show(folder) ? LibraryFileAction::shownFolder : LibraryFileAction::openFailed;
}

LibraryFileAction LibraryFileOpener::openOutside(const LibraryFileItem& file) {
    const LibraryFileKind kind = kindOf(file.path, file.name);
    if (kind == LibraryFileKind::missing) return LibraryFileAction::missing;
    if (!mayLeave(kind)) return LibraryFileAction::refused;
    // The checked file itself, not a link that could be turned elsewhere in between.
    const QString target = QFileInfo(file.path).canonicalFilePath();
    std::function<bool(const QString&)> openWith = _launcher.openWith;
    if (!openWith) openWith = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return openWith(target) ? LibraryFileAction::openedWith : LibraryFileAction::openFailed;
}

std::pair<QList<LibraryFileItem>, int> LibraryFileOpener::imageSiblings(const LibraryFileItem& file,
                                                                        const QList<LibraryFileItem>& folderFiles) {
    QList<LibraryFileItem> pictures;
    int at = -1;
    for (const LibraryFileItem& f : folderFiles) {
        if (!isImageName(f.name) || !QFileInfo::exists(f.path)) continue;
        if (f.id == file.id) at = int(pictures.size());
        pictures.append(f);
    }
    if (pictures.isEmpty()) return {{file}, 0};
    return {pictures, at < 0 ? 0 : at};
}

} // namespace zelvora
