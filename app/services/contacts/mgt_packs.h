#pragma once

#include <QString>
#include <optional>

namespace zelvora {

// What a recognised pack carries; only `contacts` is ever answered here.
enum class MgtPackKind { contacts, accounts };

// "MgtPackKind.contacts"
QString mgtPackKindText(MgtPackKind kind);

// Recognisers of contact data packs, for screens that meet files from outside (mail, import).
class MgtPacks {
  public:
    // By the file name alone (icons): ".qrvcpkg" or ".conimpkg", perhaps with one short extra
    // extension, or "_qrvcpkg.zip" / "_conimpkg.zip".
    static std::optional<MgtPackKind> kindByName(const QString& nameOrPath);
    // By name, then for a ".zip" or a name without extension by the head's "kind". Reads the
    // central directory and the head only. A box file answers none even when its name looks like
    // a pack: box files share the ".qrvcpkg" ending. Never fails.
    static std::optional<MgtPackKind> kindOf(const QString& path);
    // One file-name component: separators, reserved and control characters as "_", white space
    // runs as one "_", at most 60 characters, "Tavir" for nothing.
    static QString safeName(const QString& text);

    // The largest head this reads; a larger one is no head.
    static constexpr qint64 kMaxHeadBytes = 1024 * 1024;
};

} // namespace zelvora
