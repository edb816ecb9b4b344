/*
 * Plays a video in a widget with its own controls. MediaSurface shows the player's frames, either
 * through an OpenGL child widget or as images it paints itself, and can leave its parent for a
 * full-screen window. MediaPreview owns the player and the surface. Its controls only send
 * requests to the player; the player's signals update the stored position, duration, rate and
 * volume, and applyState then redraws the controls from them. The player must outlive the
 * surface's renderer.
 */
#include "ui/preview/media_surface.h"

#include "services/library/file_format.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gl/gl_surface.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QOpenGLContext>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

constexpr int kCornerRadius = 12;

// Renders the player into the surface's framebuffer.
GlSurfaceHooks glHooks(MpvPlayer* player) {
    // The hooks can be called after the player is gone, so each one checks this guarded pointer
    // first.
    const QPointer<MpvPlayer> guard(player);
    GlSurfaceHooks hooks;
    hooks.initialize = [guard] {
        if (!guard) return;
        guard->startOpenGl(
            [](void*, const char* name) -> void* {
                QOpenGLContext* ctx = QOpenGLContext::currentContext();
                return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
            },
            nullptr);
    };
    hooks.render = [guard](int framebuffer, const QSize& pixels) {
        if (guard) guard->renderOpenGl(framebuffer, pixels.width(), pixels.height());
    };
    // Reports whether a renderer still exists that has to be released.
    hooks.holdsGl = [guard] { return guard && guard->hasRenderer(); };
    hooks.release = [guard] {
        if (guard) guard->stopOpenGl();
    };
    return hooks;
}

// Tries once to create a context and keeps the answer, success or failure, for the rest of the
// run.
bool openGlAvailable() {
    static const bool available = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    return available;
}

// The controls' icons, drawn on a 24-unit grid in the text colour.
void paintMediaIcon(QPainter& p, const QString& name, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fills the loudspeaker body, then puts back the outline pen and the empty brush, so that the
    // waves or the cross drawn after it come out as strokes.
    auto speaker = [&] {
        QPolygonF body{{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}};
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawPolygon(body);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    if (name == QLatin1String("play_arrow")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{8, 5}, {19, 12}, {8, 19}});
    } else if (name == QLatin1String("pause")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRect(QRectF(6, 5, 4, 14));
        p.drawRect(QRectF(14, 5, 4, 14));
    } else if (name == QLatin1String("replay_10") || name == QLatin1String("forward_10")) {
        const bool back = name == QLatin1String("replay_10");
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. Both arcs
        // start at the top, 90 degrees, and run three quarters round: positive, so anticlockwise,
        // for back and negative for forward. The arrowhead sits at that start, (12, 4).
        p.drawArc(QRectF(4, 4, 16, 16), back ? 90 * 16 : 90 * 16, back ? 270 * 16 : -270 * 16);
        const QPointF tip(12, 4);
        p.setBrush(color);
        p.drawPolygon(back ? QPolygonF{tip + QPointF(3, -2.5), tip + QPointF(3, 2.5), tip + QPointF(-1, 0)}
                           : QPolygonF{tip + QPointF(-3, -2.5), tip + QPointF(-3, 2.5), tip + QPointF(1, 0)});
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(4, 7, 16, 10), Qt::AlignCenter, QStringLiteral("10"));
    } else if (name == QLatin1String("volume_off")) {
        speaker();
        p.drawLine(QPointF(15, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(15, 15));
    } else if (name == QLatin1String("volume_down")) {
        speaker();
        p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
    } else if (name == QLatin1String("volume_up")) {
        speaker();
        p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(10, 4, 11, 16), -60 * 16, 120 * 16);
    } else if (name == QLatin1String("speed")) {
        // The upper half of a circle centred on (12, 14), the point where the needle begins.
        p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
        p.drawLine(QPointF(12, 14), QPointF(16.5, 8.5));
    } else if (name == QLatin1String("check")) {
        p.drawPolyline(QPolygonF{{5, 12.5}, {10, 17.5}, {19, 7}});
    } else if (name == QLatin1String("fullscreen")) {
        p.drawPolyline(QPolygonF{{4, 9}, {4, 4}, {9, 4}});
        p.drawPolyline(QPolygonF{{15, 4}, {20, 4}, {20, 9}});
        p.drawPolyline(QPolygonF{{20, 15}, {20, 20}, {15, 20}});
        p.drawPolyline(QPolygonF{{9, 20}, {4, 20}, {4, 15}});
    }
}

QIcon mediaIcon(const QString& name, const QColor& color, int px) {
    return gridIcon(px, [&](QPainter& p) { paintMediaIcon(p, name, color); });
}

void setMediaIcon(QToolButton* button, const QString& name, int px) {
    // applyState runs with each position report, so an icon already showing is not drawn again.
    // Only the name is compared, so a button has to keep to one size.
    if (button->property("iconName").toString() == name) return;
    button->setProperty("iconName", name);
    button->setIcon(mediaIcon(name, button->palette().color(QPalette::ButtonText), px));
    button->setIconSize(QSize(px, px));
}

QToolButton* mediaButton(QWidget* parent, const QString& objectName, const QString& icon, int px) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    // The buttons never take the focus, so Space and the arrow keys keep going to MediaPreview.
    // The sliders are set the same way, or the arrows would move them instead.
    b->setFocusPolicy(Qt::NoFocus);
    setMediaIcon(b, icon, px);
    return b;
}

// A spacer is a widget so that it can go into the flow through the same loop as the controls, with
// its own width.
QWidget* mediaGap(QWidget* parent, int width) {
    auto* w = new QWidget(parent);
    w->setFixedSize(width, 1);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

QString mediaText(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

} // namespace

QIcon gridIcon(int px, const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    // Draws the icon once per pixel ratio so it stays sharp on dense screens: for 20 pixels, a
    // pixmap of 20 and one of 40. With the ratio set before painting, the scale of 20/24 fits the
    // 24-unit grid into both.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(int(px * dpr), int(px * dpr));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.scale(px / 24.0, px / 24.0);
        paint(p);
        // The painter must let go of the pixmap before it is copied into the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

MediaSurface::MediaSurface(MpvPlayer* player, Renderer renderer, QWidget* parent)
    : QWidget(parent), _player(player) {
    setObjectName(QStringLiteral("mediaSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(160, 90);
    // Software drawing is used when asked for, and also when no OpenGL context can be created.
    _software = renderer == Renderer::software || !openGlAvailable();
    // Without a player there is nothing to connect, and the surface stays a black rectangle.
    if (!_player) return;
    if (!_software) {
        _gl = makeGlSurface(glHooks(player), this);
        // Without its GL engine the surface draws the player's frames itself.
        _software = !_gl;
    }
    // With OpenGL a new frame only schedules a repaint of the child widget, which draws through
    // the render hook, and _frame stays null. Otherwise renderFrame fetches an image and
    // paintEvent draws it.
    if (_gl) {
        connect(player, &MpvPlayer::frameReady, _gl, qOverload<>(&QWidget::update));
    } else {
        connect(player, &MpvPlayer::frameReady, this, &MediaSurface::renderFrame);
        // The renderer exists before any file opens: a file opened first could wait for good on a
        // video output that had nothing to draw into.
        (void)_player->renderSoftware(QSize(1, 1));
    }
}

MediaSurface::~MediaSurface() = default;

void MediaSurface::renderFrame() {
    if (!_player || width() <= 0 || height() <= 0) return;
    const qreal dpr = devicePixelRatioF();
    // The frame is asked for in device pixels: 320 by 180 at a ratio of 1.5 gives 480 by 270.
    // Setting the same ratio on the image makes it cover the widget's logical size again.
    QImage frame = _player->renderSoftware(QSize(int(width() * dpr), int(height() * dpr)));
    // When the player returns no image, the last frame stays on screen.
    if (frame.isNull()) return;
    frame.setDevicePixelRatio(dpr);
    _frame = std::move(frame);
    update();
}

void MediaSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The widget is marked opaque, so Qt does not clear it beforehand. The corners outside the
    // rounded clip need the window colour painted here.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    const int radius = _fullscreen ? 0 : kCornerRadius;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(clip);
    p.fillRect(rect(), Qt::black);
    if (!_frame.isNull()) p.drawImage(QPointF(0, 0), _frame);
}

void MediaSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_gl) {
        _gl->setGeometry(rect());
        // The OpenGL child covers whatever paintEvent clips, so the corners are rounded with a
        // mask on the surface instead. Full screen takes the mask away.
        if (!_fullscreen) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
            setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else {
            clearMask();
        }
    }
    // The kept image has the old size, so a new one is rendered at once; a paused video may bring
    // no new frame by itself.
    if (_software) renderFrame();
}

void MediaSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MediaSurface::keyPressEvent(QKeyEvent* event) {
    // Reached in full screen, where the surface is a window with the focus. Back in its place it
    // takes no focus and the preview handles the keys.
    if (_fullscreen && event->key() == Qt::Key_Escape) {
        toggleFullscreen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MediaSurface::toggleFullscreen() {
    if (!_fullscreen) {
        // The surface leaves its place for a window of its own and comes back to it.
        _homeParent = parentWidget();
        _homeGeometry = geometry();
        _fullscreen = true;
        // A new parent hides the widget and takes it out of its layout, so it has to be shown
        // again, and on the way back inserted again. The focus policy changes along with it, so
        // that Escape works in the window.
        setParent(nullptr, Qt::Window);
        setFocusPolicy(Qt::StrongFocus);
        showFullScreen();
        setFocus();
    } else {
        _fullscreen = false;
        setFocusPolicy(Qt::NoFocus);
        setParent(_homeParent);
        if (_homeParent && _homeParent->layout()) {
            // Index 0 with stretch 1 is where MediaPreview first placed the surface, above the
            // position slider.
            if (auto* box = qobject_cast<QVBoxLayout*>(_homeParent->layout())) box->insertWidget(0, this, 1);
        }
        setGeometry(_homeGeometry);
        show();
        if (_homeParent) _homeParent->setFocus();
    }
    // The corners and the mask depend on _fullscreen as well as on the size. Calling the handler
    // directly applies them even if the size did not change.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
}

MediaPreview::MediaPreview(const QString& path, const MpvPlayer::Options& options, MediaSurface::Renderer renderer,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("videoPreview"));
    setFocusPolicy(Qt::StrongFocus);
    // Other kinds of file get no player: the controls are still built but do nothing, and
    // failureText supplies the message.
    if (isVideoPath(path)) _player = new MpvPlayer(options, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _surface = new MediaSurface(_player, renderer, this);
    column->addWidget(_surface, 1);
    _failure = new QLabel(_surface);
    _failure->setObjectName(QStringLiteral("mediaFailure"));
    _failure->setAlignment(Qt::AlignCenter);
    _failure->setWordWrap(true);
    _failure->setStyleSheet(QStringLiteral("color: #e8e8e8; background: transparent;"));
    _failure->hide();
    // The surface takes no focus on a click, so the preview claims it here to make the keys work
    // afterwards.
    connect(_surface, &MediaSurface::clicked, this, [this] {
        setFocus();
        togglePlay();
    });

    _position_slider = new QSlider(Qt::Horizontal, this);
    _position_slider->setObjectName(QStringLiteral("mediaPosition"));
    _position_slider->setFocusPolicy(Qt::NoFocus);
    _position_slider->setRange(0, 1);
    column->addWidget(_position_slider);
    // Each value change is a seek, so code that only wants to show a position must block the
    // slider's signals, as applyState does.
    connect(_position_slider, &QSlider::valueChanged, this, [this](int ms) {
        if (_player) _player->seek(ms);
    });

    auto* row = new QWidget(this);
    row->setFocusPolicy(Qt::NoFocus);
    auto* flow = new FlowLayout(row, 2, 2);
    flow->setContentsMargins(8, 0, 8, 8);
    _back = mediaButton(row, QStringLiteral("mediaBack10"), QStringLiteral("replay_10"), 20);
    _back->setToolTip(mediaText("mediaBack10"));
    connect(_back, &QToolButton::clicked, this, [this] { seekBy(-10); });
    _play = mediaButton(row, QStringLiteral("mediaPlayPause"), QStringLiteral("play_arrow"), 24);
    _play->setFixedSize(30, 30);
    _play->setToolTip(mediaText("mediaPlayPause"));
    connect(_play, &QToolButton::clicked, this, &MediaPreview::togglePlay);
    _forward = mediaButton(row, QStringLiteral("mediaForward10"), QStringLiteral("forward_10"), 20);
    _forward->setToolTip(mediaText("mediaForward10"));
    connect(_forward, &QToolButton::clicked, this, [this] { seekBy(10); });
    _time = new QLabel(row);
    _time->setObjectName(QStringLiteral("mediaTime"));
    QFont timeFont = _time->font();
    timeFont.setPixelSize(12);
    _time->setFont(timeFont);
    _mute = mediaButton(row, QStringLiteral("mediaMute"), QStringLiteral("volume_up"), 20);
    connect(_mute, &QToolButton::clicked, this, &MediaPreview::toggleMute);
    _volume_slider = new QSlider(Qt::Horizontal, row);
    _volume_slider->setObjectName(QStringLiteral("mediaVolume"));
    _volume_slider->setFocusPolicy(Qt::NoFocus);
    _volume_slider->setRange(0, 100);
    _volume_slider->setFixedWidth(90);
    connect(_volume_slider, &QSlider::valueChanged, this, [this](int v) { setVolume(v); });
    _speed = mediaButton(row, QStringLiteral("mediaSpeed"), QStringLiteral("speed"), 18);
    _speed->setToolTip(mediaText("mediaSpeed"));
    _speed->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _speed->setPopupMode(QToolButton::InstantPopup);
    QFont speedFont = _speed->font();
    speedFont.setPixelSize(13);
    speedFont.setWeight(QFont::DemiBold);
    _speed->setFont(speedFont);
    _speedMenu = new QMenu(_speed);
    _speedMenu->setObjectName(QStringLiteral("mediaSpeedMenu"));
    _speed->setMenu(_speedMenu);
    _full = mediaButton(row, QStringLiteral("mediaFullscreen"), QStringLiteral("fullscreen"), 20);
    _full->setToolTip(mediaText("mediaFullscreen"));
    connect(_full, &QToolButton::clicked, this, &MediaPreview::toggleFullscreen);
    for (QWidget* w : std::initializer_list<QWidget*>{_back, _play, _forward, mediaGap(row, 8), _time,
                                                      mediaGap(row, 16), _mute, _volume_slider, mediaGap(row, 4),
                                                      _speed, mediaGap(row, 4), _full})
        flow->addWidget(w);
    column->addWidget(row);

    // The signals are connected before the file is opened, so none sent while opening is missed.
    if (_player) {
        connect(_player, &MpvPlayer::positionChanged, this, [this](qint64 ms) {
            _position = ms;
            applyState();
        });
        connect(_player, &MpvPlayer::durationChanged, this, [this](qint64 ms) {
            _duration = ms;
            applyState();
        });
        connect(_player, &MpvPlayer::playingChanged, this, [this](bool playing) {
            _playing = playing;
            applyState();
        });
        connect(_player, &MpvPlayer::rateChanged, this, [this](double rate) {
            _rate = rate;
            applyState();
        });
        connect(_player, &MpvPlayer::volumeChanged, this, [this](double volume) {
            _volume = volume;
            applyState();
        });
        // No flag is stored here: applyState asks the player itself through failureText.
        connect(_player, &MpvPlayer::loadFailed, this, &MediaPreview::applyState);
        _player->open(path);
    }
    // Gives the controls their first contents, and shows the failure message when there is no
    // player.
    applyState();
}

// Left to the base destructor, the surface would be deleted among the other children, with no
// order stated here. In full screen it has no parent, so this delete is also what frees it.
MediaPreview::~MediaPreview() {
    // The surface's OpenGL renderer goes before the player it draws.
    delete _surface;
    _surface = nullptr;
}

// Whole seconds only, with hours shown when there are some: 65000 gives 01:05 and 3725000 gives
// 1:02:05. Negative input counts as zero.
QString MediaPreview::formatDuration(qint64 ms) {
    const qint64 total = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const QString mmss = QStringLiteral("%1:%2")
                             .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(total % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(mmss) : mmss;
}

const QList<double>& MediaPreview::rates() {
    static const QList<double> list{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    return list;
}

// Keeps at least one decimal, so that 1 reads 1.0x, while 1.25 stays 1.25x.
QString MediaPreview::rateText(double rate) {
    QString text = QString::number(rate, 'g', 6);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

QString MediaPreview::failureText() const {
    // A missing player, one that could not be set up and a file that failed to load share one
    // message. An empty result means no failure, and applyState hides the label.
    if (!_player || !_player->isValid() || _player->failed()) return mediaText("mediaCannotPlay");
    return {};
}

void MediaPreview::seekBy(int seconds) {
    if (!_player) return;
    // Counts from the last position the player reported. At 4000 ms a step of -10 gives -6000,
    // which becomes 0.
    qint64 target = _position + qint64(seconds) * 1000;
    if (target < 0) target = 0;
    // A duration of 0 means none has been reported yet, so the upper limit applies only once it is
    // known.
    if (_duration > 0 && target > _duration) target = _duration;
    _player->seek(target);
}

void MediaPreview::togglePlay() {
    if (_player) _player->playOrPause();
}

void MediaPreview::setRate(double rate) {
    if (_player) _player->setRate(rate);
}

void MediaPreview::setVolume(double volume) {
    if (!_player) return;
    const double v = std::clamp(volume, 0.0, 100.0);
    _player->setVolume(v);
    // Only levels above zero are remembered, so pulling the slider down to 0 still leaves
    // toggleMute something to restore.
    if (v > 0) _lastVolume = v;
}

void MediaPreview::toggleMute() {
    if (!_player) return;
    // Muting is a volume of 0, not a separate state. At 70 the first call stores 70 and sets 0;
    // once the player has reported that 0, the next call brings 70 back. With nothing remembered
    // it goes to 100.
    if (_volume > 0) {
        _lastVolume = _volume;
        _player->setVolume(0);
    } else {
        _player->setVolume(_lastVolume > 0 ? _lastVolume : 100.0);
    }
}

void MediaPreview::toggleFullscreen() {
    if (_player && _surface) _surface->toggleFullscreen();
}

void MediaPreview::applyState() {
    // The slider works in int milliseconds, so the duration is capped at INT_MAX, about 24.8 days.
    // The lower limit of 1 gives the slider a real range before the duration is known.
    const int max = int(std::clamp<qint64>(_duration, 1, INT_MAX));
    {
        // With its signals blocked the slider can follow the player; otherwise each position
        // report would come back as a seek.
        const QSignalBlocker block(_position_slider);
        _position_slider->setRange(0, max);
        _position_slider->setValue(int(std::clamp<qint64>(_position, 0, max)));
    }
    setMediaIcon(_play, _playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), 24);
    _time->setText(formatDuration(_position) + QStringLiteral(" / ") + formatDuration(_duration));
    // Silence shows the crossed-out speaker, anything below 50 one wave, and 50 or more two.
    setMediaIcon(_mute,
                 _volume <= 0  ? QStringLiteral("volume_off")
                 : _volume < 50 ? QStringLiteral("volume_down")
                                : QStringLiteral("volume_up"),
                 20);
    _mute->setToolTip(mediaText(_volume > 0 ? "mediaMute" : "mediaUnmute"));
    {
        // Blocked for the same reason, and because of rounding: a volume of 49.6 shows as 50 and
        // would otherwise be sent back to the player as 50.
        const QSignalBlocker block(_volume_slider);
        _volume_slider->setValue(int(std::lround(std::clamp(_volume, 0.0, 100.0))));
    }
    _speed->setText(rateText(_rate));
    buildSpeedMenu();
    const QString failure = failureText();
    _failure->setText(failure);
    _failure->setVisible(!failure.isEmpty());
    // The message is fitted to the surface here, 16 pixels in from each side, since no layout
    // manages it.
    _failure->setGeometry(_surface->rect().adjusted(16, 16, -16, -16));
}

void MediaPreview::buildSpeedMenu() {
    // Clearing deletes the actions the menu owns, and their connections go with them, so
    // rebuilding does not pile up handlers.
    _speedMenu->clear();
    const QColor color = palette().color(QPalette::ButtonText);
    for (double r : rates()) {
        // The rate comes back from the player as a double, so it is compared with a small
        // tolerance. A rate outside the list leaves every entry unchecked.
        const bool current = std::abs(r - _rate) < 1e-9;
        QAction* a = _speedMenu->addAction(mediaIcon(current ? QStringLiteral("check") : QStringLiteral("speed"), color, 16),
                                           rateText(r));
        a->setCheckable(true);
        a->setChecked(current);
        a->setData(r);
        connect(a, &QAction::triggered, this, [this, r] { setRate(r); });
        if (current) _speedMenu->setActiveAction(a);
    }
    _speedMenu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 40px; padding: 4px 12px 4px 8px; }"));
}

void MediaPreview::keyPressEvent(QKeyEvent* event) {
    // Holding Space down would otherwise flip between play and pause over and over, and a held
    // arrow would pile up seeks.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        togglePlay();
        break;
    case Qt::Key_Left:
        seekBy(-10);
        break;
    case Qt::Key_Right:
        seekBy(10);
        break;
    default:
        // The base class leaves the key unaccepted, so Escape and others go on to the parent
        // widget. The return skips the accept below, which would stop them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MediaPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing asks for the focus; later ones leave it where the user put it.
    if (_focusAsked) return;
    _focusAsked = true;
    // After the first frame, as long as the view is still shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) setFocus(Qt::OtherFocusReason);
    });
}

} // namespace zelvora
