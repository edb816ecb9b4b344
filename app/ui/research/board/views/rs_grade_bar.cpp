/*
 * Builds the grade bar: a bordered strip with an icon, a pill for all grades, one counted pill per
 * grade and a sort pill. The pills are set up from the shared view state as it stands during the
 * build. A tap changes that shared state rather than the bar, and the change is handed to the page
 * state's rebuild when there is one. The frame reports the width of a single line, while its flow
 * layout places the pills.
 */
#include "ui/research/board/views/rs_grade_bar.h"

#include "services/research/board/research_cells.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/cards/rs_pill.h"
#include "ui/research/board/views/rs_tl_order.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>

namespace zelvora {

// Only `name` is checked against the line family; `fallback` is used as given, so it has to be a
// name that family can draw.
QPixmap rsBoardIcon(const char* name, const char* fallback, const QColor& color, int px) {
    const QString n = QString::fromLatin1(name);
    const QString use = IconPainter::knows(IconFamily::line, n) ? n : QString::fromLatin1(fallback);
    return IconPainter::pixmap(IconFamily::line, use, color, px);
}

namespace {

// The grade's dot ahead of its pill's label.
class RsGradeDot : public QWidget {
  public:
    RsGradeDot(QColor color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(10, 10); }
    QSize sizeHint() const override { return {10, 10}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(QRectF(0, 0, 10, 10));
    }

  private:
    QColor _color;
};

// Asks for the room of one line; squeezed, its pills wrap.
class RsGradeBarFrame : public QFrame {
  public:
    using QFrame::QFrame;
    // Sums the direct children only, so a widget nested inside a pill counts through that pill's
    // own hint.
    QSize sizeHint() const override {
        int w = 0;
        int h = 0;
        for (QWidget* c : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QSize s = c->sizeHint();
            // The 6 matches the spacing passed to the flow layout in _gradeBar; change both
            // together.
            w += s.width() + 6;
            h = std::max(h, s.height());
        }
        const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
        // The border the style sheet draws lies inside the frame too.
        const QMargins border = contentsMargins();
        // Takes back the gap added after the last child. Children 16, 50 and 60 wide sum to 144,
        // less 6 is 138; margins of 8 and 8, borders of 1 and 1 and the spare 4 make 160.
        return {w - 6 + m.left() + m.right() + border.left() + border.right() + 4, std::max(28, h + m.top() + m.bottom())};
    }
};

QLabel* iconLabel(const QPixmap& pm, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(pm);
    // A pixmap's size is in device pixels: 32 at a ratio of 2 gives a 16 px label.
    l->setFixedSize(pm.size() / pm.devicePixelRatio());
    return l;
}

QColor rsGradeHintOf(const QWidget* w) {
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55f);
    return c;
}

} // namespace

// `state` may be null: the counts are then zero and taps still change the view state, without a
// rebuild. The tap handlers keep it as a plain pointer, so it must outlive them.
QWidget* _gradeBar(TavirResearchPageState* state, QWidget* parent) {
    const L10nService& l10n = L10nService::instance();
    const bool ko = l10n.uiLanguage() == QLatin1String("ko");
    auto* bar = new RsGradeBarFrame(parent);
    bar->setObjectName(QStringLiteral("rsGradeBar"));
    // QLabel is a QFrame too, so without the object name in the selector the icon labels would get
    // the border as well.
    bar->setStyleSheet(QStringLiteral("QFrame#rsGradeBar{border:1px solid #E6E9EE;border-radius:14px}"));
    bar->setMinimumHeight(28);
    auto* flow = new FlowLayout(bar, 6, 4);
    flow->setContentsMargins(8, 3, 8, 3);
    flow->addWidget(iconLabel(rsBoardIcon("military_tech", "diamond", rsGradeHintOf(bar), 16), bar));

    const std::array<int, 4> counts = state ? rsTlState(state)->_gradeCounts.of(researchStore().events) : std::array<int, 4>{};
    // Refers to the live set and is read only while building; the handlers fetch the set again
    // through rsView().
    const QSet<int>& on = rsView().gradeOn;
    const auto rebuild = [state](std::function<void()> change) {
        if (state)
            state->rebuild(std::move(change));
        else
            change();
    };

    // An empty set stands for all grades, so this pill is lit when no grade is picked, and tapping
    // it clears the set.
    auto* all = new RsPill({.on = on.isEmpty(),
                            .color = QColor::fromRgba(0xFF5B6B7B),
                            .label = ko ? QStringLiteral("전체") : l10n.tE(QStringLiteral("All")),
                            .onTap = [rebuild] { rebuild([] { rsView().gradeOn.clear(); }); }},
                           bar);
    all->setObjectName(QStringLiteral("rsGradeAll"));
    flow->addWidget(all);

    // These arrays and `counts` are indexed by grade, with 0 for no grade; the loop order alone
    // puts that pill last.
    static const quint32 colors[4] = {0xFF5B6B7B, 0xFFC0392B, 0xFF2E6DB4, 0xFF7F8C8D};
    static const char* const koNames[4] = {"없음", "1 세계", "2 국가", "3 지역·개인"};
    static const char* const enNames[4] = {"No grade", "1 World", "2 National", "3 Local"};
    for (int g : {1, 2, 3, 0}) {
        const QColor color = QColor::fromRgba(colors[g]);
        const QString name = ko ? QString::fromUtf8(koNames[g]) : l10n.tE(QString::fromLatin1(enNames[g]));
        auto* pill = new RsPill({.on = on.contains(g),
                                 .color = color,
                                 .leading = g ? new RsGradeDot(color, bar) : nullptr,
                                 .label = name + QStringLiteral("  ") + QString::number(counts[size_t(g)]),
                                 .onTap =
                                     [rebuild, g] {
                                         rebuild([g] {
                                             QSet<int>& set = rsView().gradeOn;
                                             // remove() returns false when the grade was absent,
                                             // which makes this a toggle. From {1, 3}, tapping 3
                                             // leaves {1}; tapping 1 then leaves the empty set,
                                             // which is "All" again.
                                             if (!set.remove(g)) set.insert(g);
                                         });
                                     }},
                                bar);
        pill->setObjectName(QStringLiteral("rsGrade%1").arg(g));
        flow->addWidget(pill);
    }

    const QColor sortInk = QColor::fromRgba(0xFF5B6B7B);
    QLabel* sortIcon = iconLabel(rsBoardIcon("sort", "checklist", sortInk, 14), bar);
    if (!rsGradeSort()) {
        // Dims the icon while sorting is off; the label takes ownership of the effect.
        auto* fade = new QGraphicsOpacityEffect(sortIcon);
        fade->setOpacity(0.7);
        sortIcon->setGraphicsEffect(fade);
    }
    // rsGradeSort() gives access to the shared flag itself, so the handler flips it in place,
    // independently of the grades picked.
    auto* sort = new RsPill({.on = rsGradeSort(),
                             .color = sortInk,
                             .leading = sortIcon,
                             .label = ko ? QStringLiteral("번호순") : l10n.tE(QStringLiteral("By number")),
                             .onTap = [rebuild] { rebuild([] { rsGradeSort() = !rsGradeSort(); }); }},
                            bar);
    sort->setObjectName(QStringLiteral("rsGradeSort"));
    sort->setToolTip(ko ? QStringLiteral("같은 칸·같은 시기 안에서 1 → 2 → 3 → 없음 순")
                        : l10n.tE(QStringLiteral("1 → 2 → 3 → none within each cell")));
    flow->addWidget(sort);
    return bar;
}

} // namespace zelvora
