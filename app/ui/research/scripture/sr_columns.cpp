/*
 * Holds the per-column tables and the layout built on them, and turns that layout's lists into
 * stored text and back. A layout starts from the defaults; the parsers give either a complete list
 * of 15 entries or nothing, so a caller can replace a default list without checking it further.
 * `w` keeps the widths the user chose, while fit() derives `wFit` from `w` and `vis`. A change to
 * either shows in `wFit` only after fit() runs again, and resize() reads the `wFit` of the last
 * run.
 */
#include "ui/research/scripture/sr_columns.h"

#include "services/settings/l10n_service.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace zelvora {

const std::array<const char*, kSrCols> kSrColNamesKo = {
    "셀", "원문 / 번역", "키워드 · 설명", "단어 / 인명", "주제", "Contextual Meaning", "등장인물", "다른 경전 교차 인용",
    "주요 다른 사건 연계", "기타 세계사", "상세 분석 (제안 기록)", "번역가 노트", "상세 분석 제안", "상세분석 2차 수정",
    "검증 기록"};
const std::array<const char*, kSrCols> kSrColNamesEn = {"Cell",
                                                         "Text",
                                                         "Keywords · notes",
                                                         "Words / names",
                                                         "Themes",
                                                         "Contextual Meaning",
                                                         "People",
                                                         "Cross-references",
                                                         "Related events",
                                                         "Other world history",
                                                         "Detailed analysis (record)",
                                                         "Translator notes",
                                                         "Detailed analysis proposal",
                                                         "Detailed analysis 2nd revision",
                                                         "Verification record"};
const std::array<double, kSrCols> kSrColDefaultW = {78, 520, 260, 190, 150, 320, 190, 220,
                                                     230, 230, 380, 280, 560, 460, 460};
const std::array<unsigned, kSrCols> kSrColColors = {0xFF00695C, 0xFF00695C, 0xFF00695C, 0xFF5B6B8C, 0xFF6A4C93,
                                                     0xFF8C6D3F, 0xFF2E7D32, 0xFF1565C0, 0xFF8C6D3F, 0xFF6D4C1F,
                                                     0xFF5E35B1, 0xFF795548, 0xFF5E35B1, 0xFF00838F, 0xFF607D8B};
// Column indexes from left to right, not positions: column 12 stands third. It has to stay a
// permutation of 0 to 14, or a column would be missing or doubled in a new layout.
const std::array<int, kSrCols> kSrColDefaultOrder = {0, 1, 12, 10, 14, 13, 11, 2, 3, 4, 5, 6, 7, 8, 9};

QString srColName(int i) {
    L10nService& l10n = L10nService::instance();
    // at() throws std::out_of_range for an index outside 0 to 14, so unlike srColShort() this
    // needs a valid column.
    if (l10n.uiLanguage() == QLatin1String("ko")) return QString::fromUtf8(kSrColNamesKo.at(i));
    return l10n.tE(QString::fromUtf8(kSrColNamesEn.at(i)));
}

SrColLayout::SrColLayout() {
    for (int i = 0; i < kSrCols; ++i) {
        w << kSrColDefaultW[i];
        wFit << kSrColDefaultW[i];
        // Column 14 starts hidden, in line with srParseVis(), which hides it in stored layouts
        // too.
        vis << (i != 14);
        order << kSrColDefaultOrder[i];
    }
}

double SrColLayout::wAll() const {
    double t = 0;
    for (int i = 0; i < kSrCols; ++i)
        if (vis[i]) t += w[i];
    return t;
}

void SrColLayout::fit(double avail) {
    // Hidden columns take no part in the sum, so hiding one leaves more room for the others. The
    // `total > 0` test below keeps the division from running with no width at all.
    const double total = wAll();
    // Fitting never squeezes a column to under half its width nor under a few words a line (its
    // own width when narrower): what does not fit then scrolls sideways.
    const double scale = fitWin && total > avail && total > 0 ? std::max(avail / total, kSrColFitLeast) : 1.0;
    // With only columns of 520 and 260 shown and 390 available, the factor is 0.5: the first
    // becomes 260, the second would be 130 but is held at 160, and the 420 in total scrolls. A
    // column of 78 stays at 78, its own width being under the floor.
    for (int i = 0; i < kSrCols; ++i)
        wFit[i] = vis[i] ? std::clamp(std::max(w[i] * scale, std::min(w[i], kSrColFitFloor)), 48.0, 2000.0) : 0.0;
}

void SrColLayout::resize(int i, double dx) {
    const double e = wFit[i];
    // The drag is measured on the fitted width but stored in the full one. A 520 column drawn at
    // 260 has factor 2, so a drag of 10 adds 20. A hidden column has a fitted width of 0 and takes
    // the drag as it is.
    const double factor = e > 0 ? w[i] / e : 1.0;
    w[i] = std::clamp(w[i] + dx * factor, 56.0, 1600.0);
}

void SrColLayout::resetWidth(int i) { w[i] = kSrColDefaultW[i]; }

void SrColLayout::moveCol(int dragged, int target) {
    // Removing comes first, so the target's place is looked up in the shortened list. In 0, 1, 12,
    // 10, moving 0 to 10 leaves 1, 12, 10 and then gives 1, 12, 0, 10.
    order.removeAll(dragged);
    const qsizetype at = order.indexOf(target);
    if (at < 0) order.append(dragged);
    else order.insert(at, dragged);
}

namespace {

std::optional<QJsonArray> arrayOf(const QString& stored) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &err);
    // Empty text is a parse error as well, so a setting that was never stored also gives none.
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

void insertAfter(QList<int>& list, int value, int after) {
    const qsizetype at = list.indexOf(after);
    list.insert(at < 0 ? 0 : at + 1, value);
}

} // namespace

std::optional<QList<double>> srParseWidths(const QString& stored) {
    const auto a = arrayOf(stored);
    if (!a) return std::nullopt;
    QList<double> w;
    for (const QJsonValue& v : *a) {
        // One bad entry rejects the whole list, since dropping it alone would shift the later
        // widths to other columns.
        if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
        w << v.toDouble();
    }
    static constexpr std::array<double, 4> kAppended = {380, 280, 560, 460};
    for (int n = 11; n <= 14; ++n)
        if (w.size() == n) w << kAppended[n - 11];
    if (w.size() != kSrCols) return std::nullopt;
    return w;
}

std::optional<QList<int>> srParseOrder(const QString& stored) {
    const auto a = arrayOf(stored);
    if (!a) return std::nullopt;
    QList<int> order;
    for (const QJsonValue& v : *a) {
        // The range is checked on the double, before the cast to int, so a huge number cannot
        // overflow it. A fraction such as 2.5 fails the floor test.
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d != std::floor(d) || d < 0 || d >= kSrCols) return std::nullopt;
        order << int(d);
    }
    if (order.size() == 11 && !order.contains(10)) insertAfter(order, 10, 1);
    if (order.size() == 12 && !order.contains(11)) insertAfter(order, 11, 10);
    if (order.size() == 13 && !order.contains(12)) insertAfter(order, 12, 1);
    if (order.size() == 13 && !order.contains(13)) insertAfter(order, 13, 10);
    if (order.size() == 14 && !order.contains(14)) insertAfter(order, 14, 10);
    if (order.size() != kSrCols) return std::nullopt;
    // Sorting a copy keeps the user's order for the result. With 15 entries, place i must hold i:
    // a second 3 would stand at place 4 and be turned down.
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kSrCols; ++i)
        if (sorted[i] != i) return std::nullopt;
    return order;
}

std::optional<QList<bool>> srParseVis(const QString& stored) {
    const auto a = arrayOf(stored);
    if (!a) return std::nullopt;
    QList<bool> vis;
    // An entry that is not a boolean reads as hidden here and does not reject the list.
    for (const QJsonValue& v : *a) vis << (v.isBool() && v.toBool());
    if (vis.size() >= 11 && vis.size() < kSrCols)
        while (vis.size() < kSrCols) vis << true;
    if (vis.size() != kSrCols) return std::nullopt;
    // This comes before the test below, so a list that shows column 14 alone counts as showing
    // nothing.
    vis[14] = false;
    // A layout with no column left to show is no layout the user made.
    if (!vis.contains(true)) return std::nullopt;
    return vis;
}

QString srWidthsJson(const QList<double>& w) {
    QStringList parts;
    for (double d : w) {
        // 17 significant digits bring a double back unchanged when it is parsed. A whole number
        // gets a decimal part, so 520 is stored as 520.0.
        QString s = QString::number(d, 'g', 17);
        if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
        parts << s;
    }
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString srOrderJson(const QList<int>& order) {
    QStringList parts;
    for (int i : order) parts << QString::number(i);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString srVisJson(const QList<bool>& vis) {
    QStringList parts;
    for (bool b : vis) parts << (b ? QStringLiteral("true") : QStringLiteral("false"));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace zelvora
