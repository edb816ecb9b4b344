#pragma once

#include <QString>
#include <functional>

namespace zelvora {

inline constexpr int kMailAttachmentNameMaxBytes = 200;

// An attachment's name (or a folder's) as one path component: every run of \ / : * ? " < > |,
// control characters, direction overrides and broken surrogates becomes one "_"; ".", ".." and
// an empty name become "_"; a name past 200 UTF-8 bytes is cut before its extension.
QString mailSafeAttachmentName(const QString& name);

// The safe `name` when `taken` says it is free, else the first free of "stem (2).ext",
// "stem (3).ext", …, each within 200 bytes.
QString mailUniqueAttachmentName(const QString& name, const std::function<bool(const QString&)>& taken);

// True when `path` is `folder`, "/" and one component other than "." and "..", as written
// (no link is followed).
bool mailPathInFolder(const QString& folder, const QString& path);

} // namespace zelvora
