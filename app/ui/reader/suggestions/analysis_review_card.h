#pragma once

#include "models/library_tables.h"

#include <QFrame>
#include <functional>

class QLabel;
class QPlainTextEdit;

namespace zelvora {

class ReaderAnalysis;

// The review card of a paragraph's analysis proposal: the decision buttons of an open proposal,
// who and when, the proposal as a word diff (or the edit box), the summary and the talk, edit and
// items pills.
class AnalysisReviewCard : public QFrame {
    Q_OBJECT
  public:
    AnalysisReviewCard(ReaderAnalysis* analysis, const Paragraph& paragraph, double fontSize, bool dark,
                       QWidget* parent = nullptr);

    QLabel* diffLabel() const { return _diff; }
    QPlainTextEdit* editBox() const { return _edit; }

    // The proposal against its reference as HTML: unchanged words plain, added words bold blue,
    // removed words left out.
    static QString diffHtml(const QString& reference, const QString& proposal, bool dark);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // A swipe to the left opens the items on a narrow window.
    std::function<void()> _onSwipeLeft;
    QPointF _pressAt;
    qint64 _pressMs = 0;
    QLabel* _diff = nullptr;
    QPlainTextEdit* _edit = nullptr;
};

} // namespace zelvora
