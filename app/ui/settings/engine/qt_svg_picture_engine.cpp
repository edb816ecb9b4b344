/*
 * Renders SVG bytes into a painter through QSvgRenderer, exporting an ABI number and the render
 * function's pointer under C names; invalid SVG returns false before anything is painted.
 */
#include "ui/settings/svg_picture_engine.h"

#include <QSvgRenderer>

namespace {

bool renderSvg(const QByteArray& svg, QPainter* painter, const QRectF& bounds) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return false;
    renderer.render(painter, bounds);
    return true;
}

} // namespace

extern "C" Q_DECL_EXPORT int zelvora_svg_picture_abi() {
    return zelvora::kSvgPictureEngineAbi;
}

extern "C" Q_DECL_EXPORT ZelvoraSvgPictureRenderFn zelvora_svg_picture_engine() {
    return &renderSvg;
}
