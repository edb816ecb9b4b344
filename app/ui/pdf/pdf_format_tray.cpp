/*
 * Builds a narrow side panel that shows one block's source and translation in two selectable
 * fields, above a fixed note. setBlock() stores both texts and fills the labels; the stored copies
 * matter because an empty text is displayed as a dash. Each field opens a menu from fieldMenu(),
 * which sends either the selection or the whole stored text out through memoRequested. The close
 * button also only emits a signal, so hiding the panel is left to whoever listens.
 */
#include "ui/pdf/pdf_format_tray.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

constexpr QRgb kTrayInk = 0xFF16537E;
constexpr QRgb kTrayLabelSrc = 0xFF6B7280;
constexpr QRgb kTrayLabelTr = 0xFF00695C;

QString trayHex(QRgb c) {
    // The mask removes the alpha byte and the padding keeps leading zeros: 0xFF00695C becomes
    // #00695c, where an unpadded number would give just four digits.
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace

PdfFormatTray::PdfFormatTray(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pdfFormatTray"));
    setFixedWidth(kWidth);
    // A QWidget subclass does not paint a style sheet background without this attribute. The rule
    // names the object so that the colour is not passed on to child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#pdfFormatTray { background: #FAFBFC; }"));
    const L10nService& l = L10nService::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pdfTrayHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("#pdfTrayHeader { background: rgba(22, 83, 126, 20); }"));
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(12, 6, 6, 6);
    auto* title = new QLabel(l.tr(QStringLiteral("pfvTrayTitle")), header);
    title->setObjectName(QStringLiteral("pfvTrayTitle"));
    QFont tf = title->font();
    tf.setPointSizeF(12.5 * 0.75);
    tf.setPixelSize(13);
    tf.setWeight(QFont::ExtraBold);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(trayHex(kTrayInk)));
    hr->addWidget(title, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("pfvTrayClose"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor::fromRgba(kTrayInk), 14));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &PdfFormatTray::closeRequested);
    hr->addWidget(close);
    column->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the viewport, and with the horizontal bar off the labels wrap
    // instead of running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("pdfTrayBody"));
    body->setStyleSheet(QStringLiteral("#pdfTrayBody { background: #FAFBFC; }"));
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->setSpacing(6);
    _srcField = _trayField(inner, l.tr(QStringLiteral("pfvTrayCellSrc")), kTrayLabelSrc);
    _srcField->setObjectName(QStringLiteral("pfvTrayCellSrc"));
    inner->addSpacing(8);
    _trField = _trayField(inner, l.tr(QStringLiteral("pfvTrayCellTr")), kTrayLabelTr);
    _trField->setObjectName(QStringLiteral("pfvTrayCellTr"));
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    inner->addSpacing(6);
    inner->addWidget(line);
    auto* note = new QLabel(l.tr(QStringLiteral("pfvTrayNoBook")), body);
    note->setObjectName(QStringLiteral("pfvTrayNoBook"));
    note->setWordWrap(true);
    QFont nf = note->font();
    nf.setPixelSize(11);
    note->setFont(nf);
    note->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    inner->addWidget(note);
    // Takes up the spare height, so short texts stay at the top.
    inner->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

QLabel* PdfFormatTray::_trayField(QVBoxLayout* column, const QString& label, QRgb labelColor) {
    // Both labels are made without a parent; adding them to the column, which is already installed
    // on the body, gives them one that also deletes them.
    auto* caption = new QLabel(label);
    QFont cf = caption->font();
    cf.setPixelSize(12);
    cf.setWeight(QFont::ExtraBold);
    caption->setFont(cf);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(trayHex(labelColor)));
    column->addWidget(caption);
    auto* field = new QLabel;
    field->setWordWrap(true);
    // Text from a document may contain angle brackets, which automatic detection could take for
    // markup and hide.
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Replaces the label's built-in menu with the signal connected below.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont ff = field->font();
    ff.setPixelSize(13);
    field->setFont(ff);
    field->setStyleSheet(QStringLiteral("color: #1A1A2E; line-height: 140%;"));
    // The width hint is ignored, so a long word that cannot be broken does not push the field
    // wider than the column.
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(field, &QLabel::customContextMenuRequested, this, [this, field](const QPoint& at) {
        // The signal's point is relative to the field, while popup() expects screen coordinates.
        fieldMenu(field)->popup(field->mapToGlobal(at));
    });
    column->addWidget(field);
    return field;
}

void PdfFormatTray::_setField(QLabel* field, const QString& text) {
    // The dash exists only in the label; _src and _tr stay empty.
    field->setText(text.isEmpty() ? QStringLiteral("—") : text);
}

void PdfFormatTray::setBlock(const PdfLayoutJson& block) {
    // Taken as they stand in the block, without the leading spaces that the page pane adds for
    // indents.
    _src = PdfLayoutMapService::text(block, "t");
    _tr = PdfLayoutMapService::text(block, "tr");
    _setField(_srcField, _src);
    _setField(_trField, _tr);
}

QString PdfFormatTray::memoTextOf(const QLabel* field, const QString& wholeText) {
    // A selection of spaces alone counts as none. Selecting " net " gives "net", and with nothing
    // selected the whole text is used, trimmed.
    const QString sel = field->hasSelectedText() ? field->selectedText().trimmed() : QString();
    return sel.isEmpty() ? wholeText.trimmed() : sel;
}

QMenu* PdfFormatTray::fieldMenu(QLabel* field) {
    // Read from the stored text and not from the label, so that the dash of an empty field is not
    // passed on as its whole text.
    const QString whole = field == _srcField ? _src : _tr;
    auto* menu = new QMenu(field);
    menu->setObjectName(QStringLiteral("pdfTrayFieldMenu"));
    // The menu frees itself once closed; one that is never shown lives until its parent, the
    // field, is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString selected = field->selectedText();
    QAction* copy = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), field,
                                    [selected] { QApplication::clipboard()->setText(selected); });
    copy->setEnabled(field->hasSelectedText());
    menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), field,
                    [field] { field->setSelection(0, int(field->text().size())); });
    menu->addSeparator();
    // The text is taken when the menu opens: choosing an entry may clear the selection first.
    const QString memo = memoTextOf(field, whole);
    const L10nService& l = L10nService::instance();
    menu->addAction(l.tr(QStringLiteral("ctxMemoEditor")), this, [this, memo] { emit memoRequested(0, memo); })
        ->setObjectName(QStringLiteral("ctxMemoEditor"));
    menu->addAction(l.tr(QStringLiteral("ctxMemoFix")), this, [this, memo] { emit memoRequested(1, memo); })
        ->setObjectName(QStringLiteral("ctxMemoFix"));
    // Returned without being shown: the caller chooses the place and opens it.
    return menu;
}

} // namespace zelvora
