/*
 * Bounds a picture to the embed size in two passes, the width while loading and the height
 * afterwards, and supplies the placeholder text and the pictures folder that go with it.
 */
#include "ui/agenda/ag_image_embed.h"

#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "ui/writing/local_image.h"

#include <QDir>

namespace zelvora {

// ---- image embeds --------------------------------------------------------------------------

QImage AgImageEmbed::load(const QString& path) {
    if (path.trimmed().isEmpty()) return {};
    QImage img = loadLocalImage(path, kMaxWidth);
    // The loader is given only the width, so a tall picture may still be too high: 640 by 960
    // becomes 320 by 480.
    if (!img.isNull() && img.height() > kMaxHeight) img = img.scaledToHeight(kMaxHeight, Qt::SmoothTransformation);
    return img;
}

QString AgImageEmbed::placeholder() {
    return l10n().uiLanguage() == QLatin1String("ko") ? QStringLiteral("(이미지)") : l10n().tE(QStringLiteral("(image)"));
}

QString agendaImagesFolder() {
    const QString folder = QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("agenda_images"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace zelvora
