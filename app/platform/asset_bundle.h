#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The application's assets, read by their path ("assets/i18n/ko.json").
class AssetBundle {
public:
    // Throws StateError when the asset is missing or unreadable.
    static QByteArray loadBytes(const QString& path);
    static QString loadText(const QString& path);
    static std::optional<QByteArray> tryLoadBytes(const QString& path);
    // Every asset path of the build's manifest, in sorted order.
    static QStringList manifest();
    // The folder that holds "assets/": data/ beside the application library.
    static QString rootFolder();
    static void setRootFolderForTests(const QString& folder);
};

} // namespace zelvora
