// A file offered to the rules panel's "Import…": refused with a reason, or copied into the rules
// folder under a name made from its version and nowhere else.
#include "support/fuzz_support.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFolder folder;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString path = folder.write(QStringLiteral("offered.json"), bytes);
    RevisionRulesStore& store = revisionRules();
    const QDir rules(store._dir());
    const std::optional<QString> refused = store.importFile(path);
    const QStringList files = rules.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (refused) {
        if (refused->isEmpty() || !files.isEmpty()) __builtin_trap();
        return 0;
    }
    const QString version = JsonText::field(JsonText::parse(QString::fromUtf8(bytes)), "version");
    const QString expected = QStringLiteral("QRV_Revision_Rules_") + version + QStringLiteral(".json");
    if (!RevisionRulesStore::versionNamesFile(version) || files != QStringList{expected}) __builtin_trap();
    QFile copy(rules.filePath(expected));
    if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != bytes) __builtin_trap();
    copy.close();
    QFile::remove(rules.filePath(expected));
    // Nothing may appear beside the rules folder either.
    if (QFileInfo::exists(QFileInfo(rules.path()).absolutePath() + QStringLiteral("/QRV_Revision_Rules_.json"))) __builtin_trap();
    return 0;
}
