#pragma once

#include "services/media/mpv_player.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;
class QMenu;
class QSlider;
class QToolButton;

namespace zelvora {


// An icon of `px` pixels at 1x and 2x, drawn by `paint` on a 24-unit grid.
QIcon gridIcon(int px, const std::function<void(QPainter&)>& paint);

// The video of one player, fitted on black in a box with round corners. It draws through
// OpenGL where a context can be made, else through mpv's software renderer (offscreen runs).
class MediaSurface : public QWidget {
    Q_OBJECT
  public:
    enum class Renderer { automatic, software };
    MediaSurface(MpvPlayer* player, Renderer renderer, QWidget* parent = nullptr);
    ~MediaSurface() override;

    bool usesSoftware() const { return _software; }
    bool isFullscreen() const { return _fullscreen; }
    void toggleFullscreen();
    // The last frame the software renderer drew (empty through OpenGL).
    QImage lastFrame() const { return _frame; }

  Q_SIGNALS:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void renderFrame();

    QPointer<MpvPlayer> _player;
    QWidget* _gl = nullptr;
    bool _software = true;
    bool _fullscreen = false;
    QImage _frame;
    QWidget* _homeParent = nullptr;
    QRect _homeGeometry;
};

// An audio or video file in the preview: the surface, a position slider and one row of controls
// (back and forward 10 s, play and pause, the time, mute and volume, speed, full screen), with
// Space and the arrows on key-down. Its mirrors follow the player's reports only.
class MediaPreview : public QWidget {
    Q_OBJECT
  public:
    MediaPreview(const QString& path, const MpvPlayer::Options& options,
                 MediaSurface::Renderer renderer = MediaSurface::Renderer::automatic, QWidget* parent = nullptr);
    ~MediaPreview() override;

    // "m:ss" style: minutes and seconds of two digits under an hour, else hours too.
    static QString formatDuration(qint64 ms);
    // Rates offered by the speed menu, and their "1.25x" text.
    static const QList<double>& rates();
    static QString rateText(double rate);

    void seekBy(int seconds);
    void togglePlay();
    void setRate(double rate);
    void setVolume(double volume);
    void toggleMute();
    void toggleFullscreen();

    MpvPlayer* player() const { return _player; }
    MediaSurface* surface() const { return _surface; }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    bool playing() const { return _playing; }
    double rate() const { return _rate; }
    double volume() const { return _volume; }
    double lastVolume() const { return _lastVolume; }
    // Why nothing plays, empty while it does.
    QString failureText() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void applyState();
    void buildSpeedMenu();

    MpvPlayer* _player = nullptr;
    MediaSurface* _surface = nullptr;
    QSlider* _position_slider = nullptr;
    QToolButton* _back = nullptr;
    QToolButton* _play = nullptr;
    QToolButton* _forward = nullptr;
    QLabel* _time = nullptr;
    QToolButton* _mute = nullptr;
    QSlider* _volume_slider = nullptr;
    QToolButton* _speed = nullptr;
    QMenu* _speedMenu = nullptr;
    QToolButton* _full = nullptr;
    QLabel* _failure = nullptr;
    qint64 _position = 0;
    qint64 _duration = 0;
    bool _playing = false;
    double _rate = 1.0;
    double _volume = 100.0;
    double _lastVolume = 100.0;
    bool _focusAsked = false;
};

} // namespace zelvora
