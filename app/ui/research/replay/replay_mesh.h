#pragma once

#include "ui/research/replay/replay_dot.h"

#include <QString>
#include <optional>

namespace zelvora {

inline constexpr int kBbMeshMax = 1500;

// Lower-cased, with the accented Latin letters and curly quotes of titles made plain.
QString _bbFold(const QString& text);
// The scripture work an event's titles name, by the work table's aliases; none when no alias occurs.
std::optional<QString> _bbWorkKey(const ResearchEvent& event);
// Threads among the glyph dots of one list, as triples (i, j, kind): same work 0, spread 1, cross
// 2, Arabic chain 3, Latin chain 4. Empty when fewer than two dots are glyphs.
std::vector<qint32> _bbMesh(const BbDots& dots);

} // namespace zelvora
