/*
 * Collects the choices for an export and hands them over in one signal when the user confirms.
 * Chips write straight into _o as they are used, while the page fields stay plain text until
 * options() reads them. The static range() turns such texts into page indexes, so nothing typed is
 * checked in the dialog itself.
 */
#include "ui/pdf/pdf_as_seen_export_dialog.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/password_dialog_parts.h"
#include "ui/pdf/pdf_export_dialog_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

PdfAsSeenExportDialog::PdfAsSeenExportDialog(int pages, int currentPage, QWidget* parent) : QWidget(parent), _pages(pages) {
    QVBoxLayout* col = pdfExportDialogFrame(this, QStringLiteral("pfvAsSeenDialog"), QStringLiteral("pfvExpAsSeenTitle"));
    setMinimumWidth(400);
    // Set before the fields are built, because _last takes its text from here; the range thus
    // starts as the whole document.
    _o.last = QString::number(pages);
    const L10nService& l = L10nService::instance();
    auto* hint = new QLabel(l.tr(QStringLiteral("pfvExpAsSeenHint")), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #616161;"));
    col->addWidget(hint);

    auto* formats = new QHBoxLayout;
    // A button group is exclusive by default, so picking one format unchecks the others.
    auto* formatGroup = new QButtonGroup(this);
    for (const char* f : {"pdf", "docx", "rtf", "html"}) {
        const QString code = QString::fromLatin1(f);
        QPushButton* c = pdfExportChip(this, QStringLiteral("fmt_") + code, code.toUpper(), true);
        c->setChecked(code == _o.format);
        formatGroup->addButton(c);
        connect(c, &QPushButton::clicked, this, [this, code] { _o.format = code; });
        formats->addWidget(c);
    }
    formats->addStretch(1);
    col->addLayout(formats);

    auto* filters = new QHBoxLayout;
    // Captures by reference, which is fine only while the constructor runs. The connected function
    // instead copies the pointer, which points into _o and lives as long as the dialog.
    const auto filter = [&](const char* key, bool* flag) {
        QPushButton* c = pdfExportChip(this, QString::fromLatin1(key), l.tr(QString::fromLatin1(key)), true);
        c->setChecked(*flag);
        // Connected after the first setChecked(), since _syncLayoutChips() uses chips that are
        // made further down.
        connect(c, &QPushButton::toggled, this, [this, flag](bool on) {
            *flag = on;
            _syncLayoutChips();
        });
        filters->addWidget(c);
    };
    filter("pfvExpMulti", &_o.multi);
    filter("pfvExpBoxes", &_o.boxes);
    filter("pfvExpOnImage", &_o.onImage);
    filters->addStretch(1);
    col->addLayout(filters);

    auto* layoutRow = new QHBoxLayout;
    auto* layoutGroup = new QButtonGroup(this);
    _stackedChip = pdfExportChip(this, QStringLiteral("pfvExpStacked"), l.tr(QStringLiteral("pfvExpStacked")), true);
    _sideChip = pdfExportChip(this, QStringLiteral("pfvExpSideBySide"), l.tr(QStringLiteral("pfvExpSideBySide")), true);
    layoutGroup->addButton(_stackedChip);
    layoutGroup->addButton(_sideChip);
    _stackedChip->setChecked(_o.stacked);
    _sideChip->setChecked(!_o.stacked);
    connect(_stackedChip, &QPushButton::clicked, this, [this] { _o.stacked = true; });
    connect(_sideChip, &QPushButton::clicked, this, [this] { _o.stacked = false; });
    layoutRow->addWidget(_stackedChip);
    layoutRow->addWidget(_sideChip);
    layoutRow->addStretch(1);
    col->addLayout(layoutRow);

    auto* caption = new QLabel(l.tr(QStringLiteral("pfvExpPageRange")) + QStringLiteral(" (1–%1)").arg(pages), this);
    QFont cf = caption->font();
    cf.setBold(true);
    caption->setFont(cf);
    col->addWidget(caption);
    auto* rangeRow = new QHBoxLayout;
    _first = new QLineEdit(_o.first, this);
    _first->setObjectName(QStringLiteral("pfvExpFirst"));
    _last = new QLineEdit(_o.last, this);
    _last->setObjectName(QStringLiteral("pfvExpLast"));
    for (QLineEdit* f : {_first, _last}) {
        f->setFixedWidth(64);
        // Only a hint for on-screen keyboards. Other text can still be entered, and range() copes
        // with it.
        f->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    rangeRow->addWidget(_first);
    rangeRow->addWidget(new QLabel(QStringLiteral("~"), this));
    rangeRow->addWidget(_last);
    QPushButton* cur = pdfExportChip(this, QStringLiteral("pfvExpCurPage"), l.tr(QStringLiteral("pfvExpCurPage")), false);
    // The page is the one given at construction; it does not follow later page changes.
    connect(cur, &QPushButton::clicked, this, [this, currentPage] {
        _first->setText(QString::number(currentPage));
        _last->setText(QString::number(currentPage));
    });
    QPushButton* all = pdfExportChip(this, QStringLiteral("pfvExpAllPages"), l.tr(QStringLiteral("pfvExpAllPages")), false);
    connect(all, &QPushButton::clicked, this, [this] {
        _first->setText(QStringLiteral("1"));
        _last->setText(QString::number(_pages));
    });
    rangeRow->addSpacing(8);
    rangeRow->addWidget(cur);
    rangeRow->addWidget(all);
    rangeRow->addStretch(1);
    col->addLayout(rangeRow);

    QPushButton* go = pdfExportDialogButtons(this, col);
    connect(go, &QPushButton::clicked, this, [this] {
        emit chosen(options());
        ModalOverlay::finishFrom(this, QVariant(true));
    });
    // Brings the chips in line with the starting state: multi is off, so both are hidden.
    _syncLayoutChips();
}

void PdfAsSeenExportDialog::_syncLayoutChips() {
    // The layout choice matters only with the source beside the translation; it keeps its value.
    _stackedChip->setVisible(_o.multi);
    _sideChip->setVisible(_o.multi);
}

// The fields win over the copies in _o, which keep their starting texts. The texts are passed on
// as typed.
PdfAsSeenExportDialog::Options PdfAsSeenExportDialog::options() const {
    Options o = _o;
    o.first = _first->text();
    o.last = _last->text();
    return o;
}

// Gives null when no button has that name. Names are the label keys, or "fmt_" and the code for a
// format, such as "fmt_docx".
QPushButton* PdfAsSeenExportDialog::chip(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

// With 10 pages, "8" and "3" become 7 and 2 and are swapped to {2, 7}; "0" and "99" are clamped to
// {0, 9}; "abc" and an empty text fall back to {0, 9} too. Parsing in 64 bits lets a number too
// big for an int still be clamped instead of counting as no number.
std::pair<int, int> PdfAsSeenExportDialog::range(const QString& first, const QString& last, int pages) {
    bool okF = false, okL = false;
    const qint64 f = first.trimmed().toLongLong(&okF);
    const qint64 t = last.trimmed().toLongLong(&okL);
    qint64 a = (okF ? f : 1) - 1;
    qint64 b = (okL ? t : pages) - 1;
    // Without pages the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. Two empty fields then give {0, -1}, an empty range.
    if (pages > 0) {
        a = std::clamp<qint64>(a, 0, pages - 1);
        b = std::clamp<qint64>(b, 0, pages - 1);
        if (b < a) std::swap(a, b);
    }
    return {int(a), int(b)};
}

} // namespace zelvora
