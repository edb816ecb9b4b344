// A command file of the developer command harness, read and run by the real poll. A JSON object
// gets the magic word and the folder's token, so that its operations run; operations that wait,
// reach the network or sync are left out, since a fuzz input must end quickly.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "services/sync/dev_harness/dev_harness.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <sys/stat.h>

using namespace zelvora;

namespace {

bool devCommandReady() {
    static const bool ready = [] {
        const QString dir = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("harness"));
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
        qputenv(DevHarness::kFolderVariable, QFile::encodeName(dir));
        return DevHarness::install();
    }();
    return ready;
}

bool devCommandOffline(const DevHarness::Json& op) {
    static const QSet<QString> local = {
        QStringLiteral("addFolder"),  QStringLiteral("renameFolder"), QStringLiteral("moveFolder"), QStringLiteral("trashFolder"),
        QStringLiteral("addFile"),    QStringLiteral("renameFile"),   QStringLiteral("moveFile"),   QStringLiteral("trashFile"),
        QStringLiteral("addBook"),    QStringLiteral("renameBook"),   QStringLiteral("moveBook"),   QStringLiteral("trashBook"),
        QStringLiteral("mark"),       QStringLiteral("marksOf"),      QStringLiteral("edit"),       QStringLiteral("decide"),
        QStringLiteral("highlight"),  QStringLiteral("bookState"),    QStringLiteral("sql"),        QStringLiteral("state"),
        QStringLiteral("deleteBookForever"), QStringLiteral("unknown")};
    return !op.is_object() || !op.contains("op") || local.contains(DevHarness::argText(op, "op"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    if (!devCommandReady()) __builtin_trap();
    static const QSet<qint64> baseline = fuzz::bookIds();
    const QString dir = *DevHarness::_dir();
    QByteArray bytes = fuzz::bytesOf(data, size);
    DevHarness::Json command = DevHarness::Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!command.is_discarded() && command.is_object()) {
        command["magic"] = DevHarness::kMagic.toStdString();
        command["token"] = DevHarness::token().toStdString();
        if (command.contains("ops") && command["ops"].is_array()) {
            DevHarness::Json kept = DevHarness::Json::array();
            for (const auto& op : command["ops"])
                if (devCommandOffline(op)) kept.push_back(op);
            command["ops"] = kept;
        }
        bytes = QByteArray::fromStdString(command.dump());
    }
    {
        QFile file(DevHarness::commandPath(dir));
        if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
        file.write(bytes);
    }
    const QString path = database().path();
    fuzz::runToEnd(DevHarness::poll({}, {}, {}));
    // The command is consumed whatever it held, the harness is free again and the workspace stays.
    if (QFile::exists(DevHarness::commandPath(dir)) || DevHarness::busy() || database().path() != path) __builtin_trap();
    fuzz::removeBooksBeyond(baseline);
    return 0;
}
