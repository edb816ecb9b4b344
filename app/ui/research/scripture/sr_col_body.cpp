/*
 * Answers, for one card and a column index, what is shown of that column outside the grid: an item
 * count, a content widget, a short name and a symbol. The counts come from the card itself or from
 * lookups by its paragraph uid or pid. The content comes from a row factory made for the one call.
 * An index outside 0 to 14 gives zero, an empty widget or an empty string, so callers need no
 * range check of their own.
 */
#include "ui/research/scripture/sr_col_body.h"

#include "services/analysis/revision_overlay.h"
#include "services/research/grid/scripture_research_types.h"
#include "services/research/grid/sr_user_links.h"
#include "services/settings/l10n_service.h"
#include "ui/research/scripture/sr_columns.h"
#include "ui/research/scripture/sr_grid.h"
#include "ui/research/scripture/sr_judge_items.h"
#include "ui/research/sr_rev_box.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// This table and the two below are read by column index. Too few entries would still compile,
// since std::array fills the rest with null pointers, so a new column needs its entry at the same
// place in each.
const std::array<const char*, kSrCols> kShortKo = {"셀", "원문", "키워드", "단어", "주제", "의미", "인물", "교차 인용",
                                                   "사건", "연결", "상세 분석", "번역가 노트", "분석 제안", "2차 수정", "검증 기록"};
const std::array<const char*, kSrCols> kShortEn = {"Cell", "Text", "Keywords", "Words", "Themes", "Meaning", "People",
                                                   "Cross-refs", "Events", "Links", "Analysis", "Translator notes",
                                                   "Proposal", "2nd revision", "Checks"};
const std::array<const char*, kSrCols> kIcons = {"#", "¶", "🏷", "文", "◆", "💡", "👥", "⑂", "⏱", "🔗", "✔", "✎", "✉", "↻", "✓"};

} // namespace

int srColCount(const SrCell& c, int i) {
    switch (i) {
    case 2:
        // Terms win over the plain keywords. Without terms the longer of the two language lists
        // counts: 3 English and 5 Korean keywords give 5, not 8.
        return c.terms.isEmpty() ? int(std::max(c.keywordsEn.size(), c.keywordsKo.size())) : int(c.terms.size());
    case 3: {
        int n = 0;
        // Blank lines are left out, so an empty term map counts 0 although split() still yields
        // one empty part.
        for (const QString& line : c.termMap.trimmed().split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) ++n;
        return n;
    }
    case 4:
        return int(std::max(c.themesEn.size(), c.themesKo.size()));
    case 5:
        return c.meaningEn.trimmed().isEmpty() && c.meaningKo.trimmed().isEmpty() ? 0 : 1;
    case 6:
        return int(c.people.size());
    case 7:
        return int(c.crossrefs.size());
    case 8:
        return int(c.events.size());
    case 9:
        return int(SrUserLinks::of(c.paraUid).size());
    case 10:
        return c.pid >= 1 ? int(RevisionOverlay::instance().byPara().value(c.pid).size()) : 0;
    case 11:
        return int(srJudgeItems(c).size());
    case 12:
        return c.pid >= 1 && srRevShown(c.pid) ? 1 : 0;
    case 13:
        return c.pid >= 1 ? 1 : 0;
    default:
        return 0;
    }
}

QWidget* srColBody(SrPageState* page, const SrCell& cell, int i, QWidget* parent, const QString& scope) {
    Q_UNUSED(scope);
    if (i == 0 || i == 1 || i == 14 || i < 0 || i >= kSrCols) return new QWidget(parent);
    SrRowFactory rows(page);
    QWidget* body = rows.colBody(cell, i, parent);
    return body ? body : new QWidget(parent);
}

QLabel* srMiniTag(const QString& text, unsigned argb, QWidget* parent) {
    const QColor c = QColor::fromRgba(argb);
    auto* tag = new QLabel(text, parent);
    tag->setObjectName(QStringLiteral("srMiniTag"));
    // The alpha of `argb` is dropped, as fill and border set their own. 0xFF00695C gives the text
    // #00695c and both others rgba(0, 105, 92, ...), since one arg() call fills each place its
    // number stands.
    tag->setStyleSheet(QStringLiteral("QLabel { border-radius: 6px; padding: 1px 5px; font-weight: bold; font-size: 9.5pt; "
                                      "color: %1; background: rgba(%2, %3, %4, 0.08); border: 1px solid rgba(%2, %3, %4, 0.4); }")
                           .arg(c.name())
                           .arg(c.red())
                           .arg(c.green())
                           .arg(c.blue()));
    return tag;
}

QString srColShort(int i) {
    if (i < 0 || i >= kSrCols) return {};
    if (L10nService::instance().uiLanguage() == QLatin1String("ko")) return QString::fromUtf8(kShortKo[i]);
    return L10nService::instance().tE(QString::fromLatin1(kShortEn[i]));
}

QString srColIcon(int i) { return i >= 0 && i < kSrCols ? QString::fromUtf8(kIcons[i]) : QString(); }

} // namespace zelvora
