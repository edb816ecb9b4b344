// Makes the used home of the start-up pairing in $HOME, once, after the program's first start has
// seeded it: a book of 10,000 paragraphs in the workspace the home settles on, and the preferences
// a program in use has (sizes, theme, AI endpoints). Writes through the program's own import and
// settings, so the launches read what a user's copy would hold.
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/import/text_import_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

using namespace zelvora;

namespace {

constexpr int kParagraphs = 10000;
constexpr int kChapters = 20;

QString bookText() {
    QString text;
    for (int p = 0; p < kParagraphs; ++p) {
        if (p % (kParagraphs / kChapters) == 0) text += QStringLiteral("Chapter %1\n\n").arg(p / (kParagraphs / kChapters) + 1);
        text += QStringLiteral("And the word went out over the hills, and those who heard it kept it in their "
                               "hearts through the long winter of the years that followed %1.\n\n")
                    .arg(p);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("com.Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvora"));
    appSettings().load();
    L10nService::instance().ensureLoaded();
    auto& workspaces = DatabaseWorkspaceService::instance();
    workspaces.initialize();
    // The first start leaves the sample workspace active; the home settles on it at every start.
    std::optional<QString> target;
    for (const DatabaseWorkspace& ws : workspaces.workspaces())
        if (ws.title().startsWith(QStringLiteral("타비르 경전"))) target = ws.id();
    if (!target) {
        std::fprintf(stderr, "used home: no sample workspace; start the program once first\n");
        return 1;
    }
    workspaces.openWorkspace(*target);
    workspaces.activateWorkspace(*target);
    LibraryTreeRepository::instance().reload();

    const QString source = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("zelvora-startup-book.txt"));
    QFile out(source);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bookText().toUtf8()) < 0) return 1;
    out.close();
    auto& import = TextImportService::instance();
    const QList<ChapterDraft> chapters = import.parseText(TextImportService::readTextFile(source), true);
    int paragraphs = 0;
    for (const ChapterDraft& c : chapters) paragraphs += int(c.paragraphs.size());
    import.importBookWithSource(chapters, QStringLiteral("long-book"), source, TextImportService::keepTemporaryCopy(source),
                                LibraryTreeRepository::inboxId, QStringLiteral("The Long Book"), QStringLiteral("긴 책"));
    QFile::remove(source);

    // What a program in use has changed from its defaults.
    appSettings().setThemeMode(QStringLiteral("dark"));
    appSettings().setUiScale(1.1);
    appSettings().setReaderFontSize(19);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-startup-bench"));
    appSettings().setSecondaryApiUrl(QStringLiteral("https://api.example.org/v1/chat/completions"));
    appSettings().setSecondaryApiKey(QStringLiteral("sk-startup-bench-2"));
    appSettings().setSecondaryEnabled(true);
    Preferences::instance().flush();
    std::printf("used home: %d chapters, %d paragraphs\n", int(chapters.size()), paragraphs);
    return paragraphs == kParagraphs ? 0 : 1;
}
