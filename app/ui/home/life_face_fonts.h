#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QString>
#include <cmath>

// Header only: the host sets these fonts up while the application library loads.

namespace zelvora::life_face_fonts {

// A line of the life face: pixel size and weight over the application's font.
struct FaceType {
    double px;
    QFont::Weight weight;
};
inline constexpr FaceType kTitleType{18.5, QFont::Black};
inline constexpr FaceType kScriptureType{13, QFont::DemiBold};
inline constexpr FaceType kFaithDateType{21.5, QFont::Black};
inline constexpr FaceType kGregorianType{15.5, QFont::Normal};
inline constexpr FaceType kCalendarLinkType{14, QFont::DemiBold};
inline constexpr FaceType kNavItemType{11.5, QFont::DemiBold};

inline QFont pixelFont(const QFont& base, double px, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(weight);
    return f;
}

// The fonts the face's first frame draws with, over the application's font `base`.
inline QList<QFont> firstFrameFonts(const QFont& base) {
    QList<QFont> fonts{base};
    for (const FaceType& type :
         {kTitleType, kScriptureType, kFaithDateType, kGregorianType, kCalendarLinkType, kNavItemType})
        fonts << pixelFont(base, type.px, type.weight);
    return fonts;
}

// Makes the font ready for the face's lines on this thread: its engine, and the shaping of the
// scripts the face shows (Latin and digits, and Hangul for the Korean interface), whose plans and
// layout tables each engine loads at its first text. Qt keeps both per thread and engine.
inline void setUpForFirstFrame(const QFont& font) {
    const QFontMetrics metrics(font);
    (void)metrics.height();
    (void)metrics.horizontalAdvance(QStringLiteral("Aa1 \uAC00"));
}

} // namespace zelvora::life_face_fonts
