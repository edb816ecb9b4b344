#pragma once

#include <QCoro/QCoroTask>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// What the event editor keeps for its photo area while it is open.
struct RsPhotoState {
    bool editMode = false;
    // The image list as it was when photo edit mode began.
    std::optional<QStringList> snapshot;
    // Entry -> quarter turns clockwise (1..3) not yet written to the file.
    QHash<QString, int> turns;
    bool applying = false;
};

// The editor's working copy as the photo area sees it. `rebuild` redraws the editor (the area it is
// called from may be deleted by it, so the editor replaces it with deleteLater); `redrawPage` the
// page after rotations were written. `images` is the working image list, the first the main photo.
struct RsPhotoCopy {
    // Lives as long as the working copy (the editor): once it is gone, a Done still writing its
    // rotations touches the copy no more.
    QPointer<QObject> owner;
    QStringList& images;
    RsPhotoState& state;
    std::function<void()> rebuild;
    std::function<void()> redrawPage;
};

// The main photo, the photo buttons and the strip of the other images.
QWidget* rsPhotoArea(const RsPhotoCopy& copy, QWidget* parent);

// One image file from the system's dialog for images; none when cancelled or blank.
std::optional<QString> rsPickImage();

// The photo edit steps the buttons run, for the editor and its tests.
void rsPhotoEnter(const RsPhotoCopy& copy);
void rsPhotoReplace(const RsPhotoCopy& copy, const QString& path);
void rsPhotoAdd(const RsPhotoCopy& copy, const QString& path);
void rsPhotoRotate(const RsPhotoCopy& copy);
void rsPhotoRemove(const RsPhotoCopy& copy);
void rsPhotoMakeMain(const RsPhotoCopy& copy, int index);
void rsPhotoCancel(const RsPhotoCopy& copy);
// Writes the pending turns and leaves edit mode; completes with the number of rotations that
// failed. `shownOn` gets the message about them while it is on screen.
QCoro::Task<int> rsPhotoDone(RsPhotoCopy copy, QWidget* shownOn);

// A picture of the working list drawn turned by its pending quarter turns, decoded on a worker.
class RsTurnedPhoto : public QWidget {
    Q_OBJECT
  public:
    enum class State { decoding, shown, failed };
    RsTurnedPhoto(QString entry, int turns, QSize box, std::function<void()> onTap, QWidget* parent);
    ~RsTurnedPhoto() override;
    const QString& entry() const { return _entry; }
    int turns() const { return _turns; }
    State state() const { return _state; }
    // The decoded picture, already turned.
    const QImage& image() const { return _image; }
    QSize sizeHint() const override { return _box; }

  Q_SIGNALS:
    void settled();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString _entry;
    int _turns;
    QSize _box;
    std::function<void()> _onTap;
    State _state = State::decoding;
    QImage _image;
    QFutureWatcher<QImage>* _watcher;
};

} // namespace zelvora
