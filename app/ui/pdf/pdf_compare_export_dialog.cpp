/*
 * Builds a form of chips for a comparison export and emits the chosen format and layout together
 * on confirmation. Two local helpers make the controls: group() for choices where one chip
 * excludes the others, and filter() for independent switches. Every chip writes directly into
 * _format or _layout, so the confirm button has nothing to gather. The choices sit in a scroll
 * area, with the confirm button outside it.
 */
#include "ui/pdf/pdf_compare_export_dialog.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/password_dialog_parts.h"
#include "ui/pdf/pdf_export_dialog_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace zelvora {

PdfCompareExportDialog::PdfCompareExportDialog(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* col = pdfExportDialogFrame(this, QStringLiteral("pfvCompareDialog"), QStringLiteral("readerCompareExportTitle"));
    // Set before the chips are made, because the switches take their first state from these
    // values. Columns, both font sizes and line spacing have no control here, so they reach the
    // receiver just as set.
    _layout.columns = 1;
    _layout.fontSize = 10;
    _layout.titleSize = 14;
    _layout.lineSpacing = 1.0;
    _layout.showTitle = true;
    _layout.pageNumbers = false;
    _layout.labelColumn = true;
    _layout.zebra = false;
    const L10nService& l = L10nService::instance();

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("pfvCompareContent"));
    // The selector names this one widget, so the white background is not applied to the chips and
    // labels inside it.
    content->setStyleSheet(QStringLiteral("#pfvCompareContent { background: white; }"));
    // The width is fixed, and the scroll area's minimum of 384 leaves 4 pixels more. With the
    // horizontal bar switched off, wider content could not be scrolled into view.
    content->setFixedWidth(380);
    auto* cc = new QVBoxLayout(content);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(6);

    // One group per choice: a bold caption and its chips, the first one given checked.
    struct Choice {
        QString name;
        QString text;
        std::function<void()> pick;
        // Only sets which chip looks checked; pick does not run until a click. A new choice must
        // therefore start checked on the value its field already holds. The checked chip need not
        // be the first: for margins it is the second, Normal.
        bool start;
    };
    const auto group = [&](const char* captionKey, const QList<Choice>& choices) {
        auto* caption = new QLabel(l.tr(QString::fromLatin1(captionKey)), content);
        QFont cf = caption->font();
        cf.setBold(true);
        caption->setFont(cf);
        cc->addWidget(caption);
        auto* row = new QHBoxLayout;
        // Each call makes its own exclusive group, so a pick in one row leaves the other rows
        // alone.
        auto* buttons = new QButtonGroup(content);
        for (const Choice& c : choices) {
            QPushButton* chip = pdfExportChip(content, c.name, c.text, true);
            chip->setChecked(c.start);
            buttons->addButton(chip);
            // The connection keeps its own copy of pick, so the list of choices may go away when
            // group() returns.
            connect(chip, &QPushButton::clicked, this, c.pick);
            row->addWidget(chip);
        }
        row->addStretch(1);
        cc->addLayout(row);
    };
    const auto tr = [&l](const char* key) { return l.tr(QString::fromLatin1(key)); };
    group("pfvExpFormat", {{QStringLiteral("cmp_docx"), QStringLiteral("DOCX"), [this] { _format = NoteExportFormat::docx; }, true},
                           {QStringLiteral("cmp_pdf"), QStringLiteral("PDF"), [this] { _format = NoteExportFormat::pdf; }, false},
                           {QStringLiteral("cmp_rtf"), QStringLiteral("RTF"), [this] { _format = NoteExportFormat::rtf; }, false}});
    group("pfvExpLayout", {{QStringLiteral("cmp_side"), tr("pfvExpSideBySide"), [this] { _layout.stacked = false; }, true},
                           {QStringLiteral("cmp_stacked"), tr("pfvExpStacked"), [this] { _layout.stacked = true; }, false}});
    group("pfvExpBorder",
          {{QStringLiteral("cmp_border_all"), tr("pfvExpBorderAll"), [this] { _layout.border = NoteExportBorder::all; }, true},
           {QStringLiteral("cmp_border_rows"), tr("pfvExpBorderRows"), [this] { _layout.border = NoteExportBorder::rowsOnly; }, false},
           {QStringLiteral("cmp_border_none"), tr("pfvExpBorderNone"), [this] { _layout.border = NoteExportBorder::none; }, false}});
    group("pfvExpPaper", {{QStringLiteral("cmp_a4"), QStringLiteral("A4"), [this] { _layout.paper = NoteExportPaper::a4; }, true},
                          {QStringLiteral("cmp_letter"), l.tE(QStringLiteral("Letter")),
                           [this] { _layout.paper = NoteExportPaper::letter; }, false}});
    group("pfvExpOrient",
          {{QStringLiteral("cmp_portrait"), tr("pfvExpPortrait"), [this] { _layout.orientation = NoteExportOrientation::portrait; }, true},
           {QStringLiteral("cmp_landscape"), tr("pfvExpLandscape"),
            [this] { _layout.orientation = NoteExportOrientation::landscape; }, false}});
    group("pfvExpMargin",
          {{QStringLiteral("cmp_narrow"), tr("pfvExpNarrow"), [this] { _layout.margin = NoteExportMargin::narrow; }, false},
           {QStringLiteral("cmp_normal"), tr("pfvExpNormal"), [this] { _layout.margin = NoteExportMargin::normal; }, true},
           {QStringLiteral("cmp_wide"), tr("pfvExpWide"), [this] { _layout.margin = NoteExportMargin::wide; }, false}});

    auto* filters = new QHBoxLayout;
    // No button group here, so any mix of switches can be on. The pointer leads into _layout, a
    // member, and so stays valid after the constructor ends.
    const auto filter = [&](const char* key, bool* flag) {
        QPushButton* chip = pdfExportChip(content, QString::fromLatin1(key), tr(key), true);
        chip->setChecked(*flag);
        connect(chip, &QPushButton::toggled, this, [flag](bool on) { *flag = on; });
        filters->addWidget(chip);
    };
    filter("pfvExpTitle", &_layout.showTitle);
    filter("pfvExpPageNum", &_layout.pageNumbers);
    filter("pfvExpLabelCol", &_layout.labelColumn);
    filter("pfvExpZebra", &_layout.zebra);
    filters->addStretch(1);
    cc->addSpacing(4);
    cc->addLayout(filters);
    cc->addStretch(1);
    scroll->setWidget(content);
    scroll->setMinimumWidth(384);
    // Measured only now, as the size hint needs all rows in place. Content 430 high gives a
    // minimum of 434, while 700 is held at 520 and the rest is scrolled to.
    scroll->setMinimumHeight(std::min(520, content->sizeHint().height() + 4));
    col->addWidget(scroll, 1);

    QPushButton* go = pdfExportDialogButtons(this, col);
    connect(go, &QPushButton::clicked, this, [this] {
        // The only place that emits chosen, and it does so before the overlay is told to finish,
        // so receivers run while the dialog is still open.
        emit chosen(_format, _layout);
        ModalOverlay::finishFrom(this, QVariant(true));
    });
}

// Looks through all descendants, so it also finds the chips inside the scroll area, for example
// "cmp_pdf" or "pfvExpZebra". An unknown name gives null.
QPushButton* PdfCompareExportDialog::chip(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

} // namespace zelvora
