#pragma once

#include <QByteArray>
#include <QRectF>

class QPainter;

// The SVG renderer is a library of its own beside the application, loaded when the first SVG
// picture is drawn, so that a start does not load Qt SVG.

namespace zelvora {

// Raised whenever the entries below change, so that an engine library left from another build is
// refused instead of misread.
inline constexpr int kSvgPictureEngineAbi = 1;

} // namespace zelvora

// The engine library's entries, found by name.
extern "C" {
using ZelvoraSvgPictureAbiFn = int (*)();
// Draws the SVG document `svg` into `bounds`; false, and nothing drawn, when it is no valid SVG.
using ZelvoraSvgPictureRenderFn = bool (*)(const QByteArray& svg, QPainter* painter, const QRectF& bounds);
using ZelvoraSvgPictureEngineFn = ZelvoraSvgPictureRenderFn (*)();
}
