#pragma once

#include <QImage>
#include <QString>

namespace zelvora {

// How the editors show an image embed: the file at its path, read as a local file of bounded
// size and scaled to fit 640 by 480; a null image (the placeholder) for anything else.
class AgImageEmbed {
  public:
    static constexpr int kMaxWidth = 640;
    static constexpr int kMaxHeight = 480;
    static QImage load(const QString& path);
    static QString placeholder();
};

// Where the gallery button copies pictures; made when missing.
QString agendaImagesFolder();

} // namespace zelvora
