/*
 * Shows the analysis-check talk of one paragraph as a scrolling list of message boxes under a line
 * with their number and total cost. Everything is read and built once in the constructor; new
 * messages need a new widget. Without messages a single notice takes the place of both parts.
 */
#include "ui/reader/suggestions/analysis_talk_log.h"

#include "services/library/bilingual_text.h"
#include "ui/reader/suggestions/analysis_items_list.h"
#include "ui/reader/revision/mobile_rev_talk_panel.h"
#include "ui/reader/reader_analysis.h"
#include "ui/theme/palette.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

AnalysisTalkLog::AnalysisTalkLog(ReaderAnalysis* analysis, const Paragraph& paragraph, bool dark, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("analysisTalkLog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const std::optional<ParagraphSuggestion> row = analysis->rowOf(paragraph.id);
    // A paragraph without a proposal is still looked up, by its own id and with an empty proposal
    // id.
    const QList<RevTalkRow> rows = revTalkLog(paragraph.id, {row ? row->id : QString()});
    // Set before the early return, so it is 0 for an empty log as well.
    _count = int(rows.size());
    if (rows.isEmpty()) {
        auto* empty = new QLabel(koOrE("분석 검증 대화가 아직 없습니다", "No analysis-check talk yet"), this);
        empty->setObjectName(QStringLiteral("talkLogEmpty"));
        empty->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kGrey600)));
        column->addWidget(empty);
        return;
    }
    double usd = 0;
    for (const RevTalkRow& r : rows)
        usd += r.usd;
    // The sum runs over all rows, questions included, and is rounded to three decimals: 0.0123 +
    // 0.004 reads "$0.016".
    auto* head = new QLabel(koOrE("대화", "Messages") + u' ' + QString::number(rows.size()) + QStringLiteral(" \u00B7 $") +
                                QString::number(usd, 'f', 3),
                            this);
    head->setObjectName(QStringLiteral("talkLogHead"));
    head->setStyleSheet(QStringLiteral("font-weight:700;"));
    column->addWidget(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    const int screenH = screen() ? screen()->availableGeometry().height() : 800;
    // 60 % of the usable screen height, held between 300 and 800: 1080 gives 648, 400 gives 300
    // and 2000 gives 800. With no screen the assumed 800 leads to 480.
    scroll->setFixedHeight(std::clamp(int(0.6 * screenH), 300, 800));
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setSpacing(6);
    // The stretch comes first, so a short talk sits at the bottom of the area.
    listColumn->addStretch(1);
    for (const RevTalkRow& r : rows) {
        const bool user = r.role == u"user";
        QString headLine = user ? koOrE("질문", "Question")
                                : QStringLiteral("EI") + (r.engine.isEmpty() ? QString() : QStringLiteral(" \u00B7 ") + r.engine);
        headLine += QStringLiteral(" \u00B7 ") + reviewWhen(r.at);
        // The item's change is added only if its old text is known.
        if (!r.itemOld.isEmpty()) headLine += QStringLiteral(" \u00B7 ") + r.itemOld + QStringLiteral(" \u2192 ") + r.itemNew;
        auto* box = new QLabel(list);
        box->setObjectName(QStringLiteral("talkLogMessage"));
        box->setWordWrap(true);
        box->setTextFormat(Qt::RichText);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Head line and content are escaped before markup is added, as the label renders rich text
        // and a "<" in a message would otherwise be read as a tag.
        box->setText(QStringLiteral("<span style='color:%1;font-weight:700;font-size:small'>")
                         .arg(palette::hex(palette::kPurple800)) +
                     headLine.toHtmlEscaped() + QStringLiteral("</span><br>") +
                     r.content.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        // The last number is an alpha out of 255, so 15 is about 6 % purple for questions and 25
        // about 10 % white for dark-mode answers.
        const QString bg = user ? QStringLiteral("rgba(106,27,154,15)")
                                : (dark ? QStringLiteral("rgba(255,255,255,25)") : QStringLiteral("#F7F9FA"));
        box->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:9px;padding:6px 8px;}").arg(bg));
        listColumn->addWidget(box);
    }
    scroll->setWidget(list);
    column->addWidget(scroll);
    // The scroll range is known only after the layout has run, so the jump to the newest row waits
    // for the event loop. With scroll as context, the call is dropped if the area is destroyed
    // first.
    QTimer::singleShot(0, scroll, [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
}

} // namespace zelvora
