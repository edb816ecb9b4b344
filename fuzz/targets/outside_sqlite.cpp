// A SQLite file from outside, as a research, lexicon or index file: opened defensively, checked,
// copied in or merged into the attached edition of its database, read as the research document
// map and by the code that uses each. The first byte picks the reader, the rest is the file: each
// input pays for the one reader it is for, not for all four.
#include "support/fuzz_support.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "db/database.h"
#include "services/research/hub/research_db_file.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/workspace/index_db.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <iterator>
#include <optional>

using namespace zelvora;

namespace {

// The hubs' folders, on a memory file system: an import copies the file in and syncs it, and the
// disk's wait is not what is fuzzed.
QString hubBase() {
    static const fuzz::InputFolder* base = new fuzz::InputFolder(fuzz::InputFolder::Storage::memory);
    return base->path();
}

// The copies an import keeps go, so every input starts from an empty folder; `keep` (with its
// journal files) stays.
void emptyFolder(const QString& folder, const QString& keep = {}) {
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name != QLatin1String("hub.json") && (keep.isEmpty() || !name.startsWith(keep))) QFile::remove(QDir(folder).filePath(name));
}

// The first edition of the database the seeds' editions belong to, attached before each input,
// so that an input of its uuid and a higher version is merged into it.
const char* kAttachedRows =
    "INSERT INTO db_info VALUES ('uuid', 'qrv-research-korea'), ('kind', 'korea'), ('version', '1'), ('spirit1012', 'x');"
    "INSERT INTO rs_event VALUES ('e1', 't', '1900', 'one', '{\"id\":\"e1\"}', 'received', 0, '', 'ship', 0),"
    " ('e2', 't', '1901', 'two', '{\"id\":\"e2\",\"title\":\"mine\"}', 'received', 1, '', 'me', 0);";

// Small pages keep it a few KB: every input reads it in the document map and checks it whole.
QByteArray attachedEdition() {
    return fuzz::sqliteFileBytes(QStringLiteral("attached-edition.qrvr"),
                                 QStringLiteral("PRAGMA page_size = 512;") + QString::fromUtf8(fuzz::researchTablesSql) +
                                     QString::fromUtf8(kAttachedRows));
}

const QString kAttachedName = QStringLiteral("attached.qrvr");

// The attached edition, fresh: written and imported again only when an input may have changed it.
// An input merged into it or wrote to it when another connection sees a new data version.
struct AttachedEdition {
    std::shared_ptr<Database> watch;
    qint64 seen = -1;

    // What the watching connection reads; none when it cannot read the file (then every input renews it).
    std::optional<qint64> version() const {
        try {
            if (watch) return watch->scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    bool stillFresh(const ResearchDbHub& hub) const {
        const std::optional<qint64> now = version();
        if (!now || *now != seen) return false;
        const bool open = std::any_of(hub.openFiles().cbegin(), hub.openFiles().cend(),
                                      [](const RdbFile& f) { return f.path.endsWith(QLatin1Char('/') + kAttachedName); });
        return open;
    }

    void renew(ResearchDbHub& hub) {
        for (const RdbFile& f : QList<RdbFile>(hub.openFiles()))
            hub.detach(f.uuid());
        watch.reset();
        emptyFolder(*hub.hubFolder());
        hub.rescan();
        const QString attached = QDir(*hub.hubFolder()).filePath(kAttachedName);
        {
            QFile f(attached);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(attachedEdition());
        }
        fuzz::runToEnd(hub.importFile(attached));
        OpenOptions o;
        o.readOnly = true;
        o.wal = false;
        watch = Database::openFile(attached, o);
        seen = version().value_or(-1);
    }
};

// The file as the research panel's list reads it, without taking it in.
void asResearchFile(const QString& path) {
    if (std::optional<RdbFile> f = openRdbFile(path, false)) {
        (void)f->kind();
        (void)f->version();
        (void)f->nameEn();
        closeRdbFile(*f);
    }
}

// The file taken into the hub: copied in, or merged into the attached edition, then read as the
// document map.
void asResearchImport(const QString& path) {
    ResearchDbHub& hub = researchDbHub();
    hub.init(hubBase());
    if (!hub.hubFolder()) return;
    static AttachedEdition* const edition = new AttachedEdition;
    if (!edition->stillFresh(hub)) edition->renew(hub);
    std::optional<RdbFile> imported;
    try {
        imported = test::awaitTask(hub.importFile(path), 60000);
    } catch (const std::exception&) {
    }
    // Whatever the edition held, a merge leaves the attached file whole.
    for (const RdbFile& f : hub.openFiles())
        if (f.handle->scalar(QStringLiteral("PRAGMA quick_check(1)")).toString() != QLatin1String("ok")) __builtin_trap();
    if (imported) {
        (void)ScriptureResearch::instance().books();
        ScriptureResearch::instance().refreshBookIds();
    }
    std::optional<nlohmann::ordered_json> map;
    try {
        map = test::awaitTask(hub.loadDocMapAsync(), 60000);
    } catch (const std::exception&) {
    }
    (void)hub.loadDocJson({QStringLiteral("t")});
    if (map) (void)hub.saveDocMap(*map);
    // Everything but the attached edition goes; the next input renews that one when this one changed it.
    for (const RdbFile& f : QList<RdbFile>(hub.openFiles()))
        if (!f.path.endsWith(QLatin1Char('/') + kAttachedName)) hub.detach(f.uuid());
    emptyFolder(*hub.hubFolder(), kAttachedName);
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

void asLexicon(const QString& path) {
    (void)LexiconDb::_read(path);
}

void (*const kReaders[])(const QString&) = {&asResearchFile, &asResearchImport, &asLexicon, &asIndex};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::openScratchWorkspace();
    fuzz::InputFolder folder;
    const QString path = folder.write(QStringLiteral("input.sqlite"), fuzz::bytesOf(data + 1, size - 1));
    kReaders[data[0] % std::size(kReaders)](path);
    // The hub's workers end their tasks with the input, before the next one or the exit. The pool
    // keeps its threads: a drain would end them, and every input would start new ones.
    fuzz::awaitPoolIdle();
    return 0;
}
