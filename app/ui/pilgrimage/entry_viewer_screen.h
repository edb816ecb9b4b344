#pragma once

#include "services/media/mpv_player.h"
#include "services/records/holy_place.h"
#include "services/records/j_entry.h"
#include "ui/preview/media_surface.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace zelvora {


// One journal entry that is no photo: a video plays on a black page, a recording behind one
// button, a note reads with its links. Edits, shares and deletes it; closes after a deletion.
class EntryViewerScreen : public QWidget {
    Q_OBJECT
  public:
    EntryViewerScreen(JEntry entry, HolyPlace place, QWidget* parent = nullptr);
    ~EntryViewerScreen() override;

    const JEntry& e() const { return _entry; }
    // The entry's file in the journal folder; none for a name that is no plain file name.
    std::optional<QString> _path() const;
    bool playing() const { return _playing; }
    MpvPlayer* player() const { return _player; }
    MediaPreview* video() const { return _video; }
    QPushButton* audioButton() const { return _audioButton; }

    // The text that goes with a share: the place, the time, and the note after a blank line.
    QString shareText() const;
    QCoro::Task<> _delete();
    QCoro::Task<> _share();
    QCoro::Task<> _edit();
    void toggleAudio();

    // How players of the viewer are made; tests play to no sound device.
    static MpvPlayer::Options& playerOptions();
    // Offscreen runs draw the video through mpv's software renderer.
    static MediaSurface::Renderer& videoRenderer();

  Q_SIGNALS:
    void deleteDialogShown(QDialog* dialog);
    void rebuilt();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _rebuild();
    void _back();
    void _startWhenLoaded();

    JEntry _entry;
    HolyPlace _place;
    QPointer<MpvPlayer> _player;
    QPointer<MediaPreview> _video;
    QPointer<QPushButton> _audioButton;
    bool _playing = false;
    QWidget* _body = nullptr;
    QVBoxLayout* _col = nullptr;
};

} // namespace zelvora
