/*
 * Answers two questions about shared libraries on Linux: where the application library was loaded
 * from, by asking the dynamic loader, and which libraries a file needs, by walking its ELF
 * sections.
 */
#include "support/shared_object.h"

#include "platform/asset_bundle.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <elf.h>

namespace zelvora::test {

// The probed address must belong to a function that lives in the application library, because
// dladdr names the object containing it. The result is empty when the lookup fails.
QString applicationLibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&AssetBundle::rootFolder), &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QStringList neededLibraries(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray elf = f.readAll();
    if (elf.size() < qsizetype(sizeof(Elf64_Ehdr)) || !elf.startsWith(ELFMAG)) return {};
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(elf.constData());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(elf.constData() + header->e_shoff);
    QStringList needed;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNAMIC) continue;
        // A dynamic section's sh_link is the index of its string table, and each DT_NEEDED value
        // is an offset into that table.
        const char* strings = elf.constData() + sections[sections[i].sh_link].sh_offset;
        const auto* entry = reinterpret_cast<const Elf64_Dyn*>(elf.constData() + sections[i].sh_offset);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_NEEDED) needed << QString::fromLatin1(strings + entry->d_un.d_val);
    }
    return needed;
}

} // namespace zelvora::test
