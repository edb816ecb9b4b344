#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// A font file of the assets; when it is missing, a bundled Noto font of the same kind stands in.
// Throws when the stand-in is missing too.
QByteArray loadFontAsset(const QString& path);

// The Debian Noto file (fonts-noto-core, fonts-noto-cjk) that serves a bundled font's file name
// ("NotoSansKR-Regular.ttf") when the bundle has neither it nor its stand-in; empty when this
// machine has none for that name.
QString systemNotoFontPath(const QString& fileName);

// A font for the PDF writers by its file name under "assets/fonts/": the asset, its stand-in
// (loadFontAsset), or the machine's Noto file; nothing when none can be read.
std::optional<QByteArray> loadFontFile(const QString& fileName);

// Tests put their own fonts in place of the three sources; an empty function restores them.
using FontFileSource = std::function<std::optional<QByteArray>(const QString& fileName)>;
void setFontFileSourceForTests(FontFileSource source);

} // namespace zelvora
