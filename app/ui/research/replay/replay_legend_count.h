#pragma once

#include <QColor>
#include <QRgb>
#include <QString>
#include <vector>

namespace zelvora {

// How many values of an ascending list are ≤ x, by binary search; a value unordered with x (NaN)
// counts as above it.
int _bbUb(const std::vector<double>& list, double x);
int _bbUbI(const std::vector<int>& list, int x);

// What a legend chip says of its track: not picked (only while a pick exists), not yet arrived,
// present, a dot in flight, all landed.
enum BbChipState { kBbChipNotPicked = -2, kBbChipNone = -1, kBbChipPresent = 0, kBbChipArriving = 1, kBbChipDone = 2 };

// How one chip of the legend looks when its animations have settled.
struct BbChipLook {
    QString track;
    int state = kBbChipNone;
    bool picked = false;
    bool arriving = false;
    bool strong = false;
    // The track's count while every category is listed, else -1.
    int count = -1;
    double opacity = 1;
    QRgb fill = 0;
    QRgb border = 0;
    double borderW = 0.8;
    // The dot: the track's colour (a quarter toward white while arriving) at 0.85, with a glow.
    QRgb dot = 0;
    bool glow = false;
    QRgb label = 0;
    int weight = 600;
};
// `colour` is the orbit's colour of the track.
BbChipLook _bbLegChip(const QString& track, int state, bool showAll, bool picked, QColor colour, int count);

} // namespace zelvora
