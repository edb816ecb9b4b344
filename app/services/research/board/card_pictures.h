#pragma once

#include "services/research/board/research_cards.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// A card's picture references ("rdb:<uuid>/<id>", an absolute path, or a name found by its last
// path part) turned into files, the board's pictures in viewer order with their captions, and
// quarter turns. Only regular files resolve: a FIFO or a device named by a card would block the
// reader that opens it.

// The file a reference names: the empty text for a blank one, the trimmed reference itself when
// nothing is found. Successful answers are kept for the run.
QString rsResolveImagePath(const QString& reference);
// Forgets one kept answer, or all of them.
void _rsForgetResolved(const std::optional<QString>& reference = std::nullopt);

// The date order of cards: year, then month, then day.
int rsCmp(const RsYmd& a, const RsYmd& b);

// Every picture of the board once: events by date, then stories in store order.
QStringList rsAllImages();
// The caption of the first event, else story, that shows the picture; none when no card does.
std::optional<QString> rsCaptionFor(const QString& reference);

// Told when pictures changed under the same file name or reference (a turned research-database
// picture), so that views drop what they decoded.
class RsPictureCache : public QObject {
    Q_OBJECT
  public:
    static RsPictureCache& instance();
    quint64 generation() const { return _generation; }
    void bump(const QString& path);

  Q_SIGNALS:
    void changed(const QString& path);

  private:
    quint64 _generation = 0;
};

// The picture turned clockwise by `turns` quarter turns (modulo 4), as a PNG: a research-database
// picture in place of the same reference, any other beside its file under a new name. Decoding,
// turning, encoding and writing run on a worker. None when any step fails; the caller keeps the
// old reference.
QCoro::Task<std::optional<QString>> rsRotateImage(QString reference, int turns);

// The image turned clockwise by quarter turns, exact (no resampling).
QImage rsTurned(const QImage& image, int turns);

} // namespace zelvora
