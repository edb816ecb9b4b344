// A SQLite file from outside, as a research, lexicon and index file: opened defensively, checked,
// copied in and read by the code that uses each.
#include "support/fuzz_support.h"

#include "services/glossary/lexicon_db.h"
#include "services/research/research_db_file.h"
#include "services/research/research_db_hub.h"
#include "services/research/scripture_research.h"
#include "services/workspace/index_db.h"

#include <QDir>

using namespace zelvora;

namespace {

// The hubs' folders, on a memory file system: an import copies the file in and syncs it, and the
// disk's wait is not what is fuzzed.
QString hubBase() {
    static const fuzz::InputFolder* base = new fuzz::InputFolder(fuzz::InputFolder::Storage::memory);
    return base->path();
}

// The copies an import keeps go, so every input starts from an empty folder.
void emptyFolder(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name != QLatin1String("hub.json")) QFile::remove(QDir(folder).filePath(name));
}

void asResearch(const QString& path) {
    if (std::optional<RdbFile> f = openRdbFile(path, false)) {
        (void)f->kind();
        (void)f->version();
        (void)f->nameEn();
        closeRdbFile(*f);
    }
    ResearchDbHub& hub = researchDbHub();
    hub.init(hubBase());
    if (const std::optional<RdbFile> attached = hub.importFile(path)) {
        (void)ScriptureResearch::instance().books();
        ScriptureResearch::instance().refreshBookIds();
        hub.detach(attached->uuid());
    }
    if (hub.hubFolder()) emptyFolder(*hub.hubFolder());
    hub.rescan();
}

void asIndex(const QString& path) {
    IndexDb& index = indexDb();
    index.init(hubBase());
    if (index.importFile(path)) {
        (void)index.refLinks();
        (void)index.metaValue(QStringLiteral("title"));
        (void)index.inventoryJson();
        (void)index.loadEdits();
    }
    if (index.dir()) emptyFolder(*index.dir());
    index.rescan();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    fuzz::InputFolder folder;
    const QString path = folder.write(QStringLiteral("input.sqlite"), fuzz::bytesOf(data, size));
    asResearch(path);
    (void)LexiconDb::_read(path);
    asIndex(path);
    return 0;
}
