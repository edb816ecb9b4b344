// The analysis items drawer of ReaderAnalysis. It lives apart from the rest of the class because
// it builds the views that themselves call back into ReaderAnalysis.
#include "ui/reader/reader_analysis.h"

#include "platform/preferences.h"
#include "services/library/bilingual_text.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/reader/suggestions/analysis_items_list.h"
#include "ui/reader/suggestions/analysis_source_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Read through Preferences on the first opening only; nothing in openItems writes it back.
constexpr const char* kAnalysisSlidePref = "zeq_slide_w";

} // namespace

// Needs a live page and a proposal shown for the paragraph, otherwise nothing opens. The view is
// chosen once, on opening.
void ReaderAnalysis::openItems(const Paragraph& paragraph) {
    if (!_page || !rowOf(paragraph.id)) return;
    if (!_slideLoaded) {
        // Set before the read, so a missing or rejected preference is not looked up again by this
        // object.
        _slideLoaded = true;
        const std::optional<double> stored = Preferences::instance().getDouble(QString::fromLatin1(kAnalysisSlidePref));
        // A share outside 0.3 to 0.95 is dropped, not clamped: 0.98 leaves 0, which selects the
        // automatic width.
        if (stored && *stored >= 0.3 && *stored <= 0.95) _slideW = *stored;
    }
    const double slideW = _slideW;
    // A talk open on another paragraph does not count: the plain list is shown then, even on a
    // wide window.
    const bool beside = revWide() && _talkParaId == paragraph.id;
    if (beside) setSrc3Mode(QStringLiteral("full"));
    const QColor status = revColor(paragraph.id);
    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("analysisItemsPanel"));
    panel->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(panel);
    const QString number = paragraph.number.value_or(QString()).trimmed();
    auto* title = new QLabel(koOrE("상세 분석 근거", "Analysis items") +
                                 (number.isEmpty() ? QString() : QStringLiteral(" \u00B7 \u00A7 ") + number),
                             panel);
    title->setStyleSheet(QStringLiteral("font-weight:700;color:%1;").arg(status.name()));
    column->addWidget(title);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    const double fs = 17;
    if (beside)
        scroll->setWidget(new AnalysisSourceView(this, paragraph, fs, QString(), false, false));
    else
        scroll->setWidget(new AnalysisItemsList(this, paragraph, fs, false));
    column->addWidget(scroll, 1);
    const QWidget* window = _page->window();
    // The shorter side decides: a 1200 by 500 window is not big and gets 0.86 of the width.
    const bool big = std::min(window->width(), window->height()) >= 600;
    // Captures copies, so the rule does not depend on this call's locals. At width 1000 a stored
    // 0.4 gives 400; without one, a big window gives 550.
    auto task = SideDrawer::open(_page->window(), panel, SideDrawer::Side::right, true, [big, slideW](int width) {
        return int(width * (slideW > 0 ? slideW : (big ? 0.55 : 0.86)));
    });
    Q_UNUSED(task);
}

} // namespace zelvora
