// A SQLite file from outside as the template of a new research database, and as a file the
// manager asks whether it looks like research: the new file is made whole from its schema or not
// at all, and the template is never written.
#include "support/fuzz_support.h"

#include "services/research/hub/research_db_create.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

using namespace zelvora;

namespace {

QByteArray digestOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFolder folder(fuzz::InputFolder::Storage::memory);
    const QString templ = folder.write(QStringLiteral("template.db"), fuzz::bytesOf(data, size));
    const QByteArray before = digestOf(templ);
    (void)rdbLooksLikeResearch(templ);
    const QString made = folder.path() + QStringLiteral("/QRV_New.qrvr");
    RdbNewFields fields{QStringLiteral("새 DB"), {}, QStringLiteral("qrvr"), {}, {}, {}, {}};
    const RdbCreateResult r = createResearchDb(templ, QStringLiteral("fuzz"), made, fields, RdbMoment{1700000000000000});
    const bool there = QFileInfo::exists(made);
    if ((r.outcome == RdbCreateResult::Outcome::created) != there) __builtin_trap();
    if (QFileInfo::exists(made + QStringLiteral(".part"))) __builtin_trap();
    if (digestOf(templ) != before) __builtin_trap();
    if (there && !rdbLooksLikeResearch(made) && rdbLooksLikeResearch(templ)) __builtin_trap();
    return 0;
}
