#pragma once

#include "services/analysis/paragraph_suggestion_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace zelvora {

// The compact, read-only suggestion history of one paragraph, newest first. It follows the
// suggestion overlay: a paragraph the overlay does not know shows nothing. A click opens the
// review as a dialog; a decision there reloads the overlay.
class SuggestionHistoryList : public QWidget {
    Q_OBJECT
  public:
    SuggestionHistoryList(qint64 paragraphId, const QString& currentText, const QString& english,
                          const QString& numberLabel, double baseFontSize = 13, QWidget* parent = nullptr);

    // Another paragraph: loads again.
    void setParagraph(qint64 paragraphId, const QString& currentText, const QString& english,
                      const QString& numberLabel);
    const QList<ParagraphSuggestion>& rows() const { return _rows; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void _load();
    void _rebuild();
    QCoro::Task<> _openReview();

    qint64 _paragraphId;
    QString _current;
    QString _english;
    QString _number;
    double _font;
    QList<ParagraphSuggestion> _rows;
    QVBoxLayout* _column = nullptr;
};

} // namespace zelvora
