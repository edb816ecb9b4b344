#pragma once

#include <QPixmap>
#include <QString>
#include <optional>

namespace zelvora {

// A stop photo in a box of the given size: a blurred fill of the image under a white veil and the
// image fitted inside, decoded at `cacheWidth` when given; null when the image does not load.
QPixmap jrnSafeImage(const QString& assetPath, int height, int width, std::optional<int> cacheWidth = std::nullopt);

} // namespace zelvora
