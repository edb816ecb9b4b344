/*
 * Builds a sheet's top row around a stretching title, with leading parts inserted before it and
 * the close button appended after it. Clicks on either button are forwarded to one signal, so
 * nothing is closed here.
 */
#include "ui/common/sheets/sheet_header.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace zelvora {

SheetHeader::SheetHeader(QWidget* parent, int titlePixelSize) : QWidget(parent) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _title = new QLabel(this);
    QFont font = _title->font();
    font.setPixelSize(titlePixelSize);
    font.setBold(true);
    _title->setFont(font);
    // The stretch factor gives the title the spare width, which pushes whatever is appended later
    // to the trailing edge.
    _row->addWidget(_title, 1);
}

QLabel* SheetHeader::addIcon(const QPixmap& pixmap) {
    auto* icon = new QLabel(this);
    icon->setPixmap(pixmap);
    _row->insertWidget(0, icon);
    return icon;
}

QToolButton* SheetHeader::addBackButton() {
    auto* back = new QToolButton(this);
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &SheetHeader::closeRequested);
    // Index 0 puts the arrow before the title whenever this is called, and before an icon added
    // earlier.
    _row->insertWidget(0, back);
    return back;
}

QToolButton* SheetHeader::addCloseButton(const QIcon& icon) {
    auto* close = new QToolButton(this);
    if (icon.isNull()) close->setText(QStringLiteral("✕"));
    else close->setIcon(icon);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &SheetHeader::closeRequested);
    _row->addWidget(close);
    return close;
}

} // namespace zelvora
