#include "ui/reader/suggestions/suggestion_history_list.h"

#include "models/app_database.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/settings/l10n_service.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/reader/suggestions/suggestion_review.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

QLabel* line(const QString& text, const QString& css, QWidget* parent, bool wrap = true) {
    QLabel* l = wrap ? new RevWrapLabel(text, parent) : new QLabel(text, parent);
    l->setStyleSheet(css);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

SuggestionHistoryList::SuggestionHistoryList(qint64 paragraphId, const QString& currentText,
                                             const QString& english, const QString& numberLabel,
                                             double baseFontSize, QWidget* parent)
    : QWidget(parent), _paragraphId(paragraphId), _current(currentText), _english(english),
      _number(numberLabel), _font(baseFontSize) {
    setObjectName(QStringLiteral("suggestionHistoryList"));
    setCursor(Qt::PointingHandCursor);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    connect(&suggestionOverlay(), &SuggestionOverlay::changed, this, [this] { _load(); });
    _load();
}

void SuggestionHistoryList::setParagraph(qint64 paragraphId, const QString& currentText,
                                         const QString& english, const QString& numberLabel) {
    const bool other = paragraphId != _paragraphId;
    _paragraphId = paragraphId;
    _current = currentText;
    _english = english;
    _number = numberLabel;
    if (other) _load();
}

void SuggestionHistoryList::_load() {
    if (!suggestionOverlay().has(_paragraphId)) {
        if (!_rows.isEmpty()) {
            _rows.clear();
            _rebuild();
        } else if (!_column->count()) {
            _rebuild();
        }
        return;
    }
    try {
        _rows = ParagraphSuggestionStore::suggestionHistoryFor(database(), _paragraphId);
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("history not read: ") + QString::fromUtf8(e.what()));
        return; // keeps what it showed
    }
    _rebuild();
}

void SuggestionHistoryList::_rebuild() {
    while (QLayoutItem* item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int px = int(std::lround(_font));
    const int small = int(std::lround(_font * 0.85));
    if (_rows.isEmpty()) {
        auto* none = line(L10nService::instance().tr(QStringLiteral("trkNone")),
                          QStringLiteral("color:#B0B7C0;font-size:%1px;").arg(small), this);
        none->setObjectName(QStringLiteral("trk-none"));
        _column->addWidget(none);
        return;
    }
    for (const ParagraphSuggestion& row : std::as_const(_rows)) {
        auto* entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("trk-entry-") + row.id);
        entry->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 2, 0, 4);
        column->setSpacing(2);
        const bool open = row.status == u"open";
        auto* meta = new QHBoxLayout;
        meta->setSpacing(6);
        meta->addWidget(suggestionStatusChip(row.status, entry));
        QString who;
        if (open) {
            who = row.authorName + QStringLiteral(" \u00B7 ") + sugWhen(row.createdAt);
        } else {
            if (!row.decidedName.isEmpty()) who = row.decidedName + QStringLiteral(" \u00B7 ");
            who += sugWhen(row.decidedAt);
        }
        auto* whoLabel = line(
            QString(),
            QStringLiteral("color:%1;font-size:%2px;").arg(palette::hex(palette::kCoolGrey600)).arg(small),
            entry, false);
        whoLabel->setText(whoLabel->fontMetrics().elidedText(who, Qt::ElideRight, 360));
        meta->addWidget(whoLabel, 1);
        column->addLayout(meta);
        if (!open)
            column->addWidget(line(L10nService::instance().tr(QStringLiteral("trkProposedBy")) + u' ' +
                                       row.authorName + QStringLiteral(" \u00B7 ") + sugWhen(row.createdAt),
                                   QStringLiteral("color:%1;font-size:%2px;")
                                       .arg(palette::hex(palette::kSuggestionAmber))
                                       .arg(small),
                                   entry));
        if (!row.note.trimmed().isEmpty())
            column->addWidget(
                line(L10nService::instance().tr(QStringLiteral("trkNote")) + QStringLiteral(": ") + row.note,
                     QStringLiteral("color:%1;font-style:italic;font-size:%2px;")
                         .arg(palette::hex(palette::kCoolGrey600))
                         .arg(small),
                     entry));
        QLabel* diff = suggestionDiffLabel(open ? _current : row.textBefore, row.textAfter, px, entry);
        diff->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(diff);
        auto* rule = new QFrame(entry);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kCoolGrey200)));
        column->addWidget(rule);
        _column->addWidget(entry);
    }
}

void SuggestionHistoryList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    (void)_openReview();
}

QCoro::Task<> SuggestionHistoryList::_openReview() {
    QCoro::Task<bool> review = showSuggestionReview(this, _current, _number, _paragraphId, _english, true);
    const bool changed = co_await std::move(review);
    // The list follows the overlay's notification.
    if (changed) suggestionOverlay().reload();
}

} // namespace zelvora
