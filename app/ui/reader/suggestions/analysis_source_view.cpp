/*
 * Shows the source side of a paragraph as a row of tabs over a single content widget. The
 * constructor reads the tab mode, colour and window width from ReaderAnalysis and builds only the
 * content of the current mode. A tab click changes the mode there, not here: the view does not
 * listen for changes, so another tab's content appears only once a new view is built. Text
 * selections are passed on to ReaderAnalysis too, as the selected text and as a question for the
 * talk.
 */
#include "ui/reader/suggestions/analysis_source_view.h"

#include "services/library/bilingual_text.h"
#include "ui/reader/paragraph_final_text.h"
#include "ui/reader/suggestions/analysis_items_list.h"
#include "ui/reader/suggestions/analysis_talk_log.h"
#include "ui/reader/reader_analysis.h"

#include "services/workspace/paragraph_extras_service.h"
#include "ui/reader/highlight_spans.h"
#include "ui/reader/ruby_text_view.h"
#include "ui/theme/palette.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

AnalysisSourceView::AnalysisSourceView(ReaderAnalysis* analysis, const Paragraph& paragraph, double fontSize,
                                       const QString& fontFamily, bool dark, bool withLog, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("analysisSource"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor status = analysis->revColor(paragraph.id);
    const QString mode = analysis->src3Mode();
    const bool wide = analysis->revWide();

    auto* tabs = new QFrame(this);
    tabs->setObjectName(QStringLiteral("src3Tabs"));
    tabs->setStyleSheet(QStringLiteral("#src3Tabs{border:1px solid %1;border-radius:8px;}").arg(status.name()));
    auto* row = new QHBoxLayout(tabs);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    QList<std::pair<QString, QString>> modes{{QStringLiteral("ko"), koOrE("한글", "Korean")},
                                            {QStringLiteral("en"), koOrE("영문", "English")},
                                            {QStringLiteral("full"), koOrE("상세 내용", "Details")}};
    if (withLog) modes.append({QStringLiteral("log"), koOrE("대화록", "Talk log")});
    const Paragraph p = paragraph;
    for (const auto& [id, label] : modes) {
        auto* b = new QPushButton(label, tabs);
        b->setObjectName(QStringLiteral("src3Tab_") + id);
        // tab() finds a button by this property, so it has to hold the plain mode id.
        b->setProperty("mode", id);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        QColor fill = status;
        fill.setAlphaF(0.16f);
        // The fill is a 16 % shade of the status colour. It needs HexArgb, as the plain name()
        // drops the alpha and would paint the tab solid.
        b->setStyleSheet(id == mode ? QStringLiteral("QPushButton{background:%1;color:%2;font-weight:800;border-radius:6px;padding:3px 8px;}")
                                          .arg(fill.name(QColor::HexArgb), status.name())
                                    : QStringLiteral("QPushButton{padding:3px 8px;}"));
        // A named copy for the lambda, since C++17 does not allow capturing a structured binding.
        const QString tabId = id;
        connect(b, &QPushButton::clicked, analysis, [analysis, p, tabId, wide] {
            // On a narrow window the details open through openItems and the stored mode stays as
            // it is, so the tab marked as current does not change.
            if (tabId == u"full" && !wide) {
                analysis->openItems(p);
                return;
            }
            analysis->setSrc3Mode(tabId);
        });
        _tabs << b;
        row->addWidget(b);
    }
    row->addStretch(1);
    column->addWidget(tabs);

    // The text with the paragraph's highlights in its language; a finished selection offers the
    // analysis check first, or only copying.
    const auto textLabel = [&](const QString& text, bool talkMenu, const QString& lang = QStringLiteral("en")) {
        auto* view = new RubyTextView(this);
        view->setSelectable(true);
        QFont f = view->font();
        if (!fontFamily.isEmpty()) f.setFamily(fontFamily);
        f.setPixelSize(std::max(10, int(std::lround(0.9 * fontSize))));
        f.setWeight(QFont::Medium);
        view->setFont(f);
        view->setLineHeight(1.5);
        view->setTextColour(dark ? palette::kReaderInkDark : palette::kReaderInk);
        RubyTextContent content;
        content.text = text;
        // The highlights are built from the very string that is displayed. Ranges made for the
        // untrimmed body would sit too far right by the number of leading blanks.
        content.formats = HighlightSpans::formatRanges(HighlightSpans::build(
            paragraph.id, text, lang, ParagraphExtrasService::instance().highlightsOf(paragraph.id), std::nullopt));
        view->setContent(content);
        // The connections hang on this view, not on the ReaderAnalysis, which may be gone first;
        // each use therefore checks the guard, also after the menu's own event loop.
        const QPointer<ReaderAnalysis> guard(analysis);
        connect(view, &RubyTextView::selectionChanged, this, [guard](const QString& selected) {
            if (guard) guard->setSelText(selected);
        });
        connect(view, &RubyTextView::selectionFinished, this, [guard, view, paragraph, talkMenu](QPoint, QPoint below) {
            // Read before the menu opens, so both actions work on the text that was selected when
            // the drag ended.
            const QString selected = view->selectedText();
            if (selected.isEmpty()) return;
            QMenu menu(view);
            QAction* talk = talkMenu ? menu.addAction(koOrE("분석 검증", "Analysis check")) : nullptr;
            QAction* copy = menu.addAction(L10nService::instance().tr(QStringLiteral("readerContextCopy")));
            QAction* chosen = menu.exec(below);
            // The test of chosen matters when the talk entry is left out: a dismissed menu returns
            // null, which would equal the null talk and open it. copy is never null and needs no
            // such test.
            if (chosen && chosen == talk && guard) guard->openRevTalk(paragraph, ReaderAnalysis::questionFor(selected));
            else if (chosen == copy)
                if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selected);
        });
        return view;
    };
    if (mode == u"ko") {
        _content = textLabel(paragraphFinalText(paragraph), true, finalTextLanguage());
    } else if (mode == u"full" && wide) {
        _content = new AnalysisItemsList(analysis, paragraph, fontSize, dark, this);
    } else if (mode == u"full") {
        // Reached when the stored mode is "full" but the window is narrow: the English text stands
        // in, with copying only.
        _content = textLabel(paragraph.bodyEn.trimmed(), false);
    } else if (mode == u"log" && withLog) {
        _content = new AnalysisTalkLog(analysis, paragraph, dark, this);
    } else {
        // Also the fallback for a mode not handled above, such as "log" in a view built without
        // the log.
        _content = textLabel(paragraph.bodyEn.trimmed(), true);
    }
    // The items list and the talk log name themselves and keep their names; a content without one
    // becomes "src3Text".
    _content->setObjectName(_content->objectName().isEmpty() ? QStringLiteral("src3Text") : _content->objectName());
    column->addWidget(_content);
}

// Null for a mode without a tab, as "log" is when the view was built without it.
QPushButton* AnalysisSourceView::tab(const QString& mode) const {
    for (QPushButton* b : _tabs)
        if (b->property("mode").toString() == mode) return b;
    return nullptr;
}

} // namespace zelvora
