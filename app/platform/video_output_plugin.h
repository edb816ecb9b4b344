#pragma once

#include "platform/native_plugin.h"

#include <QImage>
#include <QSize>
#include <mpv/render.h>

namespace zelvora {

// libmpv's render functions as the caller reaches them (linked, or loaded at run time).
struct MpvRenderFunctions {
    decltype(&mpv_render_context_create) create = nullptr;
    decltype(&mpv_render_context_render) render = nullptr;
    decltype(&mpv_render_context_set_update_callback) setUpdateCallback = nullptr;
};

// Draws a libmpv player's video into a view.
class VideoOutputPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::VideoOutput; }
    QString registrarName() const override { return QStringLiteral("VideoOutputPlugin"); }

    // A renderer on `mpv`, or null when none can be made; the caller frees it with
    // mpv_render_context_free. `onUpdate(ctx)` runs, on any thread, when mpv has news to draw.
    virtual mpv_render_context* attach(mpv_handle* mpv, void (*onUpdate)(void*), void* ctx) = 0;
    // The current frame scaled into `size` (RGBX, black around it); null when it cannot be drawn.
    virtual QImage frame(mpv_render_context* renderer, const QSize& size) = 0;
};

// Through mpv's software render API, which needs no OpenGL context. The host registers one over
// the libmpv it links; a player makes its own over the library it loaded where none is registered.
class MpvSoftwareVideoOutput final : public VideoOutputPlugin {
  public:
    explicit MpvSoftwareVideoOutput(const MpvRenderFunctions& fns) : _fns(fns) {}

    mpv_render_context* attach(mpv_handle* mpv, void (*onUpdate)(void*), void* ctx) override {
        if (!mpv || !_fns.create) return nullptr;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context* renderer = nullptr;
        if (_fns.create(&renderer, mpv, params) < 0) return nullptr;
        _fns.setUpdateCallback(renderer, onUpdate, ctx);
        return renderer;
    }

    QImage frame(mpv_render_context* renderer, const QSize& size) override {
        if (!renderer || size.isEmpty()) return {};
        QImage image(size, QImage::Format_RGBX8888);
        image.fill(Qt::black);
        int sizeArg[2] = {size.width(), size.height()};
        size_t stride = size_t(image.bytesPerLine());
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sizeArg},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (_fns.render(renderer, params) < 0) return {};
        return image;
    }

  private:
    MpvRenderFunctions _fns;
};

} // namespace zelvora
