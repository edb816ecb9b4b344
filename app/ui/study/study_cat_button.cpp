/*
 * Builds the category filter row of a study list and runs the panel behind its button. A click
 * starts a coroutine that opens the panel and waits; a tapped line ends the overlay with its key,
 * the key comes back as a QVariant, and the caller's callback receives it. An empty key stands for
 * the line that covers all rows, while a missing value means that nothing was chosen. The row is
 * built once from the values passed in, so a new choice shows in the caption only when the caller
 * builds the row again.
 */
#include "ui/study/study_cat_button.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/side_drawer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

QString StudyCatButton::caption(const QString& allLabel, const QString& selected,
                                const QList<StudyCategory>& categories, int total) {
    if (selected.isEmpty()) return allLabel + QLatin1Char(' ') + QString::number(total);
    // The match is on the key and the text comes from the label: key "a" with label "Notes" and
    // count 4 gives "Notes 4".
    for (const StudyCategory& c : categories)
        if (c.key == selected) return c.label + QLatin1Char(' ') + QString::number(c.count);
    // A key no category has any more still names the filter that is on.
    return selected + QLatin1Char(' ') + QString::number(0);
}

int StudyCatButton::panelWidth(int windowWidth) {
    // Four fifths of the window, cut to a whole number and capped: a width of 400 gives 320, and
    // from 425 upwards the result stays at 340.
    return std::min(int(windowWidth * 0.8), 340);
}

namespace {
// The box must be the widget that was handed to the overlay, since finishFrom ends the overlay
// through it. The line captures its own copy of the key, so it doesn't depend on the category list
// it was built from.
QPushButton* catPanelLine(QWidget* box, const QString& text, bool marked, const QString& key) {
    auto* line = new QPushButton((marked ? QStringLiteral("✓ ") : QStringLiteral("   ")) + text, box);
    line->setObjectName(QStringLiteral("studyCatLine"));
    line->setProperty("catKey", key);
    line->setProperty("marked", marked);
    line->setFlat(true);
    line->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; %1 }")
                            .arg(marked ? QStringLiteral("font-weight: bold;") : QString()));
    QObject::connect(line, &QPushButton::clicked, box, [box, key] { ModalOverlay::finishFrom(box, key); });
    return line;
}
} // namespace

// The strings and the list are taken by value because a coroutine keeps its parameters in its
// frame; references could dangle while the panel is open.
QCoro::Task<std::optional<QString>> StudyCatButton::openPanel(QWidget* page, QString allLabel, QString selected,
                                                              QList<StudyCategory> categories, int total) {
    auto& l10n = L10nService::instance();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("studyCatPanel"));
    box->setAccessibleName(QStringLiteral("cats"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(2);
    auto* title = new QLabel(l10n.tE(QStringLiteral("List")), box);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    column->addWidget(title);
    auto* scroll = new QScrollArea(box);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* lines = new QVBoxLayout(inner);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(catPanelLine(box, allLabel + QStringLiteral("  ") + QString::number(total), selected.isEmpty(),
                                  QString()));
    // The test for an empty selection keeps a category whose own key is empty from being ticked
    // together with the all line.
    for (const StudyCategory& c : categories)
        lines->addWidget(catPanelLine(box, c.label + QStringLiteral("  ") + QString::number(c.count),
                                      !selected.isEmpty() && c.key == selected, c.key));
    lines->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    auto opened = SideDrawer::open(page, box, SideDrawer::Side::right, true, &StudyCatButton::panelWidth);
    const QVariant answer = co_await std::move(opened);
    // Test validity here, not emptiness: the all line answers with an empty string, which is a
    // real choice and must reach the caller as "".
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

QWidget* StudyCatButton::_catListButton(QWidget* page, const QString& allLabel, const QString& selected, Pick pick,
                                        const QList<StudyCategory>& categories, int total) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("studyCatRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* button = new QPushButton(L10nService::instance().tE(QStringLiteral("List")), row);
    button->setObjectName(QStringLiteral("studyCatButton"));
    button->setIcon(row->style()->standardIcon(QStyle::SP_FileDialogListView));
    line->addWidget(button);
    auto* text = new QLabel(caption(allLabel, selected, categories, total), row);
    text->setObjectName(QStringLiteral("studyCatCaption"));
    // With the Ignored policy a long category label doesn't widen the row; the caption takes just
    // the space the button leaves.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(text, 1);
    QPointer<QWidget> pagePtr(page);
    QObject::connect(button, &QPushButton::clicked, row, [pagePtr, allLabel, selected, pick, categories, total] {
        if (!pagePtr) return;
        // This inner lambda captures nothing and gets its data as parameters, which are copied
        // into the coroutine frame. Captures would belong to the temporary lambda object, which is
        // gone once the coroutine first suspends. The callback may therefore rebuild or delete the
        // row without touching data still in use here.
        [](QPointer<QWidget> host, QString all, QString sel, Pick run, QList<StudyCategory> cats,
           int count) -> QCoro::Task<> {
            auto opened = openPanel(host.data(), all, sel, cats, count);
            const std::optional<QString> chosen = co_await std::move(opened);
            // The page may have gone while the panel was open.
            if (chosen && host && run) run(*chosen);
        }(pagePtr, allLabel, selected, pick, categories, total);
    });
    return row;
}

} // namespace zelvora
