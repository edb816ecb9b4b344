#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace zelvora {

inline constexpr int kSrCols = 15;

// The research columns by index: names, default widths and accent colours (ARGB).
extern const std::array<const char*, kSrCols> kSrColNamesKo;
extern const std::array<const char*, kSrCols> kSrColNamesEn;
extern const std::array<double, kSrCols> kSrColDefaultW;
// The narrowest a column is fitted to the window, and the least share of its width it keeps.
inline constexpr double kSrColFitFloor = 160;
inline constexpr double kSrColFitLeast = 0.5;
extern const std::array<unsigned, kSrCols> kSrColColors;
extern const std::array<int, kSrCols> kSrColDefaultOrder;

// Column name in the UI language.
QString srColName(int i);

// Widths, visibility and order of the grid, as the user left them.
struct SrColLayout {
    QList<double> w;
    QList<bool> vis;
    QList<int> order;
    QList<double> wFit;
    bool fitWin = true;

    SrColLayout();
    // Sum of the shown columns' own widths.
    double wAll() const;
    // Shrinks the shown columns by one factor to `avail` when fitting is on, by half at most and
    // none under kSrColFitFloor or its own width; 48 to 2000 each.
    void fit(double avail);
    // A drag of `dx` on column i's edge: the edge follows the pointer at any fit factor.
    void resize(int i, double dx);
    void resetWidth(int i);
    // Puts `dragged` right in front of `target`; at the end when `target` is not listed.
    void moveCol(int dragged, int target);
};

// Stored lists, brought up to 15 entries from the older shorter forms. Anything that is not a
// JSON array of numbers (of booleans for visibility), of another length, with a non-finite
// width, or an order that is not a permutation of 0..14 gives none, and the default stays.
std::optional<QList<double>> srParseWidths(const QString& stored);
std::optional<QList<int>> srParseOrder(const QString& stored);
std::optional<QList<bool>> srParseVis(const QString& stored);

QString srWidthsJson(const QList<double>& w);
QString srOrderJson(const QList<int>& order);
QString srVisJson(const QList<bool>& vis);

} // namespace zelvora
