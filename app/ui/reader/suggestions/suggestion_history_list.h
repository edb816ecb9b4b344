#pragma once

#include "services/analysis/paragraph_suggestion_store.h"
#include "ui/common/kept_picture.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QTextDocument;

namespace zelvora {

// The compact, read-only suggestion history of one paragraph, newest first. It follows the
// suggestion overlay: a paragraph the overlay does not know shows nothing. A click opens the
// review as a dialog; a decision there reloads the overlay. One painted widget: a grid shows one
// per row, and a widget per line was most of making and painting a row.
class SuggestionHistoryList : public QWidget {
    Q_OBJECT
  public:
    // When the rows are read: at once on the caller's thread, or by a worker (a grid row is made
    // within a frame), showing nothing until they come or what the worker read before.
    enum class Read { now, ahead };

    SuggestionHistoryList(qint64 paragraphId, const QString& currentText, const QString& english,
                          const QString& numberLabel, double baseFontSize = 13, QWidget* parent = nullptr,
                          Read read = Read::now);
    ~SuggestionHistoryList() override;

    // Another paragraph: loads again.
    void setParagraph(qint64 paragraphId, const QString& currentText, const QString& english,
                      const QString& numberLabel);
    const QList<ParagraphSuggestion>& rows() const { return _rows; }
    // Whether its rows are still being read.
    bool waiting() const { return _waiting; }
    // What each entry shows, top to bottom: status, who and when, proposer, note, the new text;
    // the "none" line alone when there is no suggestion.
    QStringList texts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Entry;
    void _load();
    void _rebuild();
    void _paint(QPainter& painter, const QRect& area) const;
    // Lays the entries out for `width`: the blocks' text and their places.
    int _layout(int width) const;
    QCoro::Task<> _openReview();

    qint64 _paragraphId;
    Read _read;
    bool _waiting = false;
    // The paragraph whose rows are shown.
    qint64 _shownFor = 0;
    QString _current;
    QString _english;
    QString _number;
    double _font;
    QList<ParagraphSuggestion> _rows;
    std::vector<std::unique_ptr<Entry>> _entries;
    std::unique_ptr<QTextDocument> _none;
    mutable int _laidFor = -1;
    mutable int _height = 0;
    // (width, height) of the widths asked lately, newest first: a grid row's layout asks at its
    // guessed width and at its real one, turn about, and each ask laid the text out anew.
    mutable std::array<std::pair<int, int>, 4> _heights{};
    mutable int _heightCount = 0;
    quint64 _gen = 0;
    struct Look {
        quint64 gen = 0;
        int laidFor = 0;
        qint64 palette = 0;
        bool operator==(const Look&) const = default;
    };
    KeptPicture<Look> _kept;
};

} // namespace zelvora
