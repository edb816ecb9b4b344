/*
 * Gives each track name a colour that stays the same from run to run. A name is looked up first
 * among the fixed colours, then among the built-in tracks that own a palette place, and any other
 * name is hashed onto the palette. Both tables are built on first use and kept.
 */
#include "ui/research/board/page/rs_page_host.h"

#include "services/research/board/research_tracks.h"

#include <QHash>
#include <array>

namespace zelvora {

namespace {

// The order matters: places and hashes are indexes into it, so moving or adding an entry recolours
// tracks.
const std::array<QRgb, 18> kRsPalette = {0xFF4A148C, 0xFF6D4C41, 0xFF00838F, 0xFF2B5C8F, 0xFF00897B, 0xFF9A7B00,
                                         0xFF1565C0, 0xFF00695C, 0xFF2E7D32, 0xFFC62828, 0xFFEF6C00, 0xFF6A1B9A,
                                         0xFF455A64, 0xFF283593, 0xFF8E24AA, 0xFF37474F, 0xFFAD1457, 0xFF795548};

const QHash<QString, QRgb>& fixedTrackColors() {
    static const QHash<QString, QRgb> fixed = {
        {QStringLiteral("오케브의 일대기"), 0xFF8D6E63},
        {QStringLiteral("솔바르의 유배"), 0xFF6A1B9A},
        {QStringLiteral("솔바르의 저작 — 계시된 곳과 때"), 0xFF2B5C8F},
        {QStringLiteral("메로넬의 서방 여행"), 0xFF00897B},
        {QStringLiteral("메로넬의 런던"), 0xFF00695C},
        {QStringLiteral("메로넬의 파리"), 0xFF26A69A},
        {QStringLiteral("메로넬의 유럽·이집트 여행"), 0xFF4DB6AC},
        {QStringLiteral("수호자 단노르의 일대기"), 0xFF1565C0},
        {QStringLiteral("10년 세계 성전 목표 (1953–1963)"), 0xFFB07A2A},
    };
    return fixed;
}

// The built-in tracks without a fixed colour, each to its palette place.
const QHash<QString, int>& paletteTracks() {
    static const QHash<QString, int> places = [] {
        QHash<QString, int> out;
        for (const QString& t : kRsTracks())
            if (!fixedTrackColors().contains(t)) out.insert(t, int(out.size()));
        return out;
    }();
    return places;
}

} // namespace

QColor RsPageHost::_trackColor(const QString& track) {
    if (const auto fixed = fixedTrackColors().constFind(track); fixed != fixedTrackColors().constEnd())
        return QColor::fromRgba(*fixed);
    // The place is used as an index without wrapping, so it must stay below the palette's 18
    // entries.
    if (const auto place = paletteTracks().constFind(track); place != paletteTracks().constEnd())
        return QColor::fromRgba(kRsPalette[size_t(*place)]);
    // The same hash on every device: over UTF-16 code units, kept to 31 bits.
    quint32 hash = 7;
    // For "A" this is 7 * 31 + 65 = 282, and 282 % 18 = 12 picks 0xFF455A64. An empty name keeps
    // 7. Unsigned wrap-around does not disturb the low 31 bits.
    for (const QChar c : track) hash = (hash * 31u + c.unicode()) & 0x7FFFFFFFu;
    return QColor::fromRgba(kRsPalette[hash % kRsPalette.size()]);
}

} // namespace zelvora
