/*
 * Plays one media file through libmpv, whose functions are reached through the _api table, and
 * turns mpv's events into Qt signals. Setters send a property or command and leave the cached
 * state alone; position, duration, playing, rate and volume change when mpv reports them, by way
 * of wakeup(), which queues drainEvents() on the object's thread. Frames take a like path:
 * renderWakeup() queues onRenderUpdate(), which emits frameReady(), and the picture is then drawn
 * by the software or the OpenGL renderer. Both renderers share _render, so while one holds a
 * context the other cannot start.
 */
#include "services/media/mpv_player.h"

#include "platform/plugin_registry.h"
#include "platform/video_output_plugin.h"
#include "services/shell/media_library.h"

#include <mpv/render_gl.h>
#include "util/debug_log.h"

#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <clocale>
#include <cmath>

namespace zelvora {

namespace {

// Set before mpv starts. The first group is the lock-down every player needs; a failure there
// stops the player. The second keeps mpv from reading files beside the media (subtitles, cover
// pictures, watch-later state); an older libmpv without one of them still plays.
constexpr const char* kRequiredOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osc", "no"},
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"vo", "libmpv"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"terminal", "no"},
};
constexpr const char* kExtraOptions[][2] = {
    {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
    {"sub-auto", "no"},           {"audio-file-auto", "no"},  {"cover-art-auto", "no"},
    {"autoload-files", "no"},     {"resume-playback", "no"},  {"hwdec", "no"},
};

// Handed to observeProperty() and given back in reply_userdata, where drainEvents() switches on
// it. Numbering starts at 1 because 0 is what mpv puts in events that answer no request.
enum ObservedProperty : uint64_t { kTimePos = 1, kDuration, kPause, kSpeed, kVolume, kEof };

// Converts mpv's seconds to whole milliseconds, rounded to the nearest: 12.3456 gives 12346. NaN,
// infinity and negative values give 0, since llround() has no defined result for a value that is
// not finite.
qint64 toMs(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    return qint64(std::llround(seconds * 1000.0));
}

} // namespace

MpvPlayer::MpvPlayer(QObject* parent) : MpvPlayer(Options{}, parent) {}

// On each failure the constructor returns with _mpv still null, and that is what isValid() and the
// other methods test. The handle therefore stays in a local variable until initialize() has
// succeeded.
MpvPlayer::MpvPlayer(const Options& options, QObject* parent) : QObject(parent), _api(mpvApi()) {
    if (!_api) return;
    // libmpv refuses to start under any numeric locale other than "C"; the start-up sets it, a
    // test program may not have.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = _api->create();
    if (!mpv) {
        logStepFailure(QStringLiteral("media playback"), QStringLiteral("mpv_create failed"));
        return;
    }
    for (const auto& option : kRequiredOptions) {
        const int rc = _api->setOptionString(mpv, option[0], option[1]);
        if (rc < 0) {
            logStepFailure(QStringLiteral("media playback"), QStringLiteral("option %1: %2")
                                                                 .arg(QString::fromLatin1(option[0]),
                                                                      QString::fromUtf8(_api->errorString(rc))));
            _api->terminateDestroy(mpv);
            return;
        }
    }
    for (const auto& option : kExtraOptions) _api->setOptionString(mpv, option[0], option[1]);
    // The UTF-8 temporary lives until the end of the full call, so the pointer is good for as long
    // as mpv reads it.
    if (!options.audioOutput.isEmpty())
        _api->setOptionString(mpv, "ao", options.audioOutput.toUtf8().constData());
    const int rc = _api->initialize(mpv);
    if (rc < 0) {
        logStepFailure(QStringLiteral("media playback"), QString::fromUtf8(_api->errorString(rc)));
        _api->terminateDestroy(mpv);
        return;
    }
    _mpv = mpv;
    // The format asked for here decides how drainEvents() casts the data: a DOUBLE is read as
    // double, a FLAG as int. Change both places together. mpv also reports each observed property
    // once at the start, which fills the cached values.
    _api->observeProperty(_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    _api->observeProperty(_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    _api->observeProperty(_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    _api->observeProperty(_mpv, kSpeed, "speed", MPV_FORMAT_DOUBLE);
    _api->observeProperty(_mpv, kVolume, "volume", MPV_FORMAT_DOUBLE);
    _api->observeProperty(_mpv, kEof, "eof-reached", MPV_FORMAT_FLAG);
    _api->setWakeupCallback(_mpv, &MpvPlayer::wakeup, this);
}

MpvPlayer::~MpvPlayer() {
    if (!_mpv) return;
    // No callback may reach this object once it is gone; queued drains die with it.
    _api->setWakeupCallback(_mpv, nullptr, nullptr);
    // libmpv requires the render context to be freed before the core it belongs to is destroyed.
    if (_render) {
        _api->renderFree(_render);
        _render = nullptr;
    }
    _api->terminateDestroy(_mpv);
}

// mpv calls this from a thread of its own and forbids calls to its API from inside the callback.
// The queued call moves the work to the thread this object lives in.
void MpvPlayer::wakeup(void* self) {
    QMetaObject::invokeMethod(static_cast<MpvPlayer*>(self), &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

// The same hand-over for the render context, whose callback may not call render functions either.
void MpvPlayer::renderWakeup(void* self) {
    QMetaObject::invokeMethod(static_cast<MpvPlayer*>(self), &MpvPlayer::onRenderUpdate, Qt::QueuedConnection);
}

void MpvPlayer::open(const QString& path) {
    if (!_mpv) return;
    // An absolute path never reads as a protocol ("edl://", "av://", "http://"), and as one
    // argument of the command it is never split or parsed as options.
    _path = QFileInfo(path).absoluteFilePath();
    // With _loaded false, seek() is ignored until the new file reports itself loaded. Clearing
    // _failed lets loadFailed() be emitted again, once, for this file.
    _loaded = false;
    _failed = false;
    // Pausing comes before loadfile, so no sound or frame runs ahead of the first request to play.
    int yes = 1;
    _api->setProperty(_mpv, "pause", MPV_FORMAT_FLAG, &yes);
    const QByteArray file = _path.toUtf8();
    const char* args[] = {"loadfile", file.constData(), "replace", nullptr};
    const int rc = _api->command(_mpv, args);
    // A negative result means that the command itself was refused. Loading goes on after the
    // command returns, so a file that cannot be opened shows up later as an END_FILE event.
    if (rc < 0) {
        _failed = true;
        Q_EMIT loadFailed();
    }
}

// Ignored until the file is loaded. Negative positions become 0, and 12345 ms is sent as "12.345";
// QByteArray::number() writes a point whatever the locale. "exact" makes mpv go to the position
// itself instead of a nearby keyframe.
void MpvPlayer::seek(qint64 positionMs) {
    if (!_mpv || !_loaded) return;
    const QByteArray seconds = QByteArray::number(double(std::max<qint64>(0, positionMs)) / 1000.0, 'f', 3);
    const char* args[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
    _api->command(_mpv, args);
}

void MpvPlayer::playOrPause() {
    if (!_mpv) return;
    // At the end a play starts over, as a player's play button does.
    if (!_playing && _durationMs > 0 && propertyText("eof-reached") == QLatin1String("yes")) seek(0);
    // _playing is the state mpv last reported, so passing it as the paused flag inverts it: while
    // playing this sends pause = 1, while paused it sends 0.
    setPaused(_playing);
}

void MpvPlayer::setPaused(bool paused) {
    if (!_mpv) return;
    // mpv reads a FLAG through a pointer to int, so the address of the bool would not do.
    int flag = paused ? 1 : 0;
    _api->setProperty(_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setRate(double rate) {
    // Written as !(rate > 0) so that NaN, for which each comparison is false, is refused along
    // with zero and negative rates.
    if (!_mpv || !(rate > 0) || !std::isfinite(rate)) return;
    _api->setProperty(_mpv, "speed", MPV_FORMAT_DOUBLE, &rate);
}

void MpvPlayer::setVolume(double volume) {
    // NaN has to be refused before the clamp, which would pass it through. Finite values are
    // limited: 130 becomes 100, and -5 becomes 0.
    if (!_mpv || !std::isfinite(volume)) return;
    double v = std::clamp(volume, 0.0, 100.0);
    _api->setProperty(_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
}

QString MpvPlayer::propertyText(const char* name) const {
    if (!_mpv) return {};
    char* text = _api->getPropertyString(_mpv, name);
    if (!text) return {};
    // The text belongs to mpv's allocator, so it is copied first and then released with mpv's own
    // free.
    QString out = QString::fromUtf8(text);
    _api->free(text);
    return out;
}

qint64 MpvPlayer::propertyInt(const char* name, qint64 fallback) const {
    if (!_mpv) return fallback;
    int64_t value = 0;
    // A negative result, for instance for a property that has no value at the moment, leaves the
    // caller with the fallback.
    if (_api->getProperty(_mpv, name, MPV_FORMAT_INT64, &value) < 0) return fallback;
    return qint64(value);
}

// One queued call handles all events that are waiting. A timeout of 0 keeps waitEvent() from
// blocking the thread, and NONE marks the empty queue. An event's data is valid until the next
// waitEvent(), so each value is read before the loop goes round.
void MpvPlayer::drainEvents() {
    while (_mpv) {
        mpv_event* event = _api->waitEvent(_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* prop = static_cast<mpv_event_property*>(event->data);
            // A property without a value, such as the position when no file is open, arrives with
            // FORMAT_NONE and must not be cast.
            const bool has = prop->data && prop->format != MPV_FORMAT_NONE;
            switch (event->reply_userdata) {
            case kTimePos: {
                const qint64 ms = has ? toMs(*static_cast<double*>(prop->data)) : 0;
                // Compared after rounding, so two reports within the same millisecond give one
                // signal. The field is stored before the signal, so a slot that asks positionMs()
                // gets the new value.
                if (ms != _positionMs) {
                    _positionMs = ms;
                    Q_EMIT positionChanged(ms);
                }
                break;
            }
            case kDuration: {
                const qint64 ms = has ? toMs(*static_cast<double*>(prop->data)) : 0;
                if (ms != _durationMs) {
                    _durationMs = ms;
                    Q_EMIT durationChanged(ms);
                }
                break;
            }
            case kPause: {
                // mpv reports "paused", this class keeps "playing": flag 0 is playing, and no
                // value counts as not playing.
                const bool playing = has && *static_cast<int*>(prop->data) == 0;
                if (playing != _playing) {
                    _playing = playing;
                    Q_EMIT playingChanged(playing);
                }
                break;
            }
            case kSpeed:
                // Speed and volume keep their last value when mpv reports none, unlike position
                // and duration, which fall back to 0.
                if (has && *static_cast<double*>(prop->data) != _rate) {
                    _rate = *static_cast<double*>(prop->data);
                    Q_EMIT rateChanged(_rate);
                }
                break;
            case kVolume:
                if (has && *static_cast<double*>(prop->data) != _volume) {
                    _volume = *static_cast<double*>(prop->data);
                    Q_EMIT volumeChanged(_volume);
                }
                break;
            case kEof:
                if (has && *static_cast<int*>(prop->data) != 0) {
                    // keep-open holds the last frame and pauses.
                    Q_EMIT endReached();
                }
                break;
            default:
                break;
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            _loaded = true;
            Q_EMIT fileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            // A stop is the next open replacing this one; everything else before the file
            // loaded (an unknown format, a playlist that was refused) means it does not play.
            if (end->reason == MPV_END_FILE_REASON_ERROR ||
                (!_loaded && end->reason != MPV_END_FILE_REASON_STOP)) {
                // One open() gives at most one loadFailed(), even when the command was refused and
                // an END_FILE follows.
                if (!_failed) {
                    _failed = true;
                    Q_EMIT loadFailed();
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

// Refuses while a context of either kind exists. _render is assigned only after creation
// succeeded, and before the callback is set, so that onRenderUpdate() finds it.
bool MpvPlayer::startRenderer(void* params) {
    if (!_mpv || _render) return false;
    mpv_render_context* ctx = nullptr;
    if (_api->renderCreate(&ctx, _mpv, static_cast<mpv_render_param*>(params)) < 0) return false;
    _render = ctx;
    _api->renderSetUpdateCallback(_render, &MpvPlayer::renderWakeup, this);
    return true;
}

// A queued call can still arrive after stopOpenGl(), hence the null test. Not every wake-up brings
// a frame; the flag returned by renderUpdate() tells.
void MpvPlayer::onRenderUpdate() {
    if (!_render) return;
    if (_api->renderUpdate(_render) & MPV_RENDER_UPDATE_FRAME) Q_EMIT frameReady();
}

// Creates its context on the first call and keeps it until the destructor. An empty image comes
// back without mpv, for an empty size, when attaching fails, or while an OpenGL context is in use.
QImage MpvPlayer::renderSoftware(const QSize& size) {
    if (!_mpv || size.isEmpty()) return {};
    // The host's output when it registered one, else the same drawing over the loaded library.
    static MpvSoftwareVideoOutput own(MpvRenderFunctions{_api->renderCreate, _api->render, _api->renderSetUpdateCallback});
    auto* registered = PluginRegistry::instance().get<VideoOutputPlugin>(PluginId::VideoOutput);
    VideoOutputPlugin* output = registered ? registered : &own;
    if (!_render) {
        _render = output->attach(_mpv, &MpvPlayer::renderWakeup, this);
        if (!_render) return {};
        _softwareRender = true;
    }
    if (!_softwareRender) return {};
    return output->frame(_render, size);
}

bool MpvPlayer::startOpenGl(void* (*getProcAddress)(void* ctx, const char* name), void* ctx) {
    mpv_opengl_init_params gl{getProcAddress, ctx};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (!startRenderer(params)) return false;
    // Set only after a successful start: a refused one must leave the flag of an existing software
    // context as it is.
    _softwareRender = false;
    return true;
}

void MpvPlayer::renderOpenGl(int fbo, int width, int height) {
    if (!_render || _softwareRender || width <= 0 || height <= 0) return;
    // The last 0 leaves the framebuffer's internal format unknown to mpv. FLIP_Y is needed because
    // OpenGL's default framebuffer has its origin at the bottom left.
    mpv_opengl_fbo target{fbo, width, height, 0};
    int flipY = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    _api->render(_render, params);
}

// Leaves a software context alone. Afterwards _render is null, so startOpenGl() can build a new
// context for the same player.
void MpvPlayer::stopOpenGl() {
    if (!_render || _softwareRender) return;
    _api->renderFree(_render);
    _render = nullptr;
}

} // namespace zelvora
