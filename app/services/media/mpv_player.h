#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

struct mpv_handle;
struct mpv_render_context;

namespace zelvora {

struct MpvApi;

// One media file played by libmpv. The player's state reaches the UI thread as signals; every
// call is made there. mpv runs locked down: no configuration, scripts, key bindings or on-screen
// controls of its own, and a file never pulls in another file or address (playlists, edit lists,
// references).
class MpvPlayer : public QObject {
    Q_OBJECT
  public:
    struct Options {
        // mpv's audio output; empty lets mpv choose. Tests use "null".
        QString audioOutput;
    };

    explicit MpvPlayer(QObject* parent = nullptr);
    MpvPlayer(const Options& options, QObject* parent);
    ~MpvPlayer() override;

    // False when libmpv could not be loaded or started; every call then does nothing.
    bool isValid() const { return _mpv != nullptr; }

    // Opens the file paused, replacing what was open.
    void open(const QString& path);
    void seek(qint64 positionMs);
    void playOrPause();
    void setPaused(bool paused);
    void setRate(double rate);
    void setVolume(double volume);

    qint64 positionMs() const { return _positionMs; }
    qint64 durationMs() const { return _durationMs; }
    bool playing() const { return _playing; }
    double rate() const { return _rate; }
    double volume() const { return _volume; }
    bool loaded() const { return _loaded; }
    bool failed() const { return _failed; }

    // A property of mpv as its text, empty when it has none.
    QString propertyText(const char* name) const;
    qint64 propertyInt(const char* name, qint64 fallback = -1) const;

    // The software renderer: the current frame scaled into `size` (RGBX). Used where no OpenGL
    // context exists (tests, offscreen); a player renders either this way or through OpenGL.
    QImage renderSoftware(const QSize& size);
    // The OpenGL renderer, made in the current context with its address resolver.
    bool startOpenGl(void* (*getProcAddress)(void* ctx, const char* name), void* ctx);
    void renderOpenGl(int fbo, int width, int height);
    void stopOpenGl();
    bool hasRenderer() const { return _render != nullptr; }

  Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void playingChanged(bool playing);
    void rateChanged(double rate);
    void volumeChanged(double volume);
    void fileLoaded();
    // The file could not be played; the view keeps its zero duration.
    void loadFailed();
    void endReached();
    // A new frame waits to be rendered.
    void frameReady();

  private:
    void drainEvents();
    void onRenderUpdate();
    bool startRenderer(void* params);
    static void wakeup(void* self);
    static void renderWakeup(void* self);

    const MpvApi* _api = nullptr;
    mpv_handle* _mpv = nullptr;
    mpv_render_context* _render = nullptr;
    bool _softwareRender = false;
    QString _path;
    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
    bool _playing = false;
    double _rate = 1.0;
    double _volume = 100.0;
    bool _loaded = false;
    bool _failed = false;
};

} // namespace zelvora
