#pragma once

#include "services/analysis/revision_overlay.h"
#include "ui/common/kept_picture.h"

#include <QLabel>
#include <array>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QScrollArea;
class QTextLayout;
class QVBoxLayout;

namespace zelvora {

// A word-wrapped label that keeps its height for a width until its text, font or style changes:
// a layout asks a label its height several times in one pass, and every ask lays the text out anew.
class RevWrapLabel : public QLabel {
  public:
    explicit RevWrapLabel(const QString& text = {}, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    bool _stale() const;
    mutable QString _for;
    // (width, height), newest first: a pass asks at the cell's width and at its minimum.
    mutable std::array<std::pair<int, int>, 4> _hfw{};
    mutable int _hfwCount = 0;
    mutable QSize _min;
};

// The rationale type the record cells show, for all of them; none shows every type.
class RevTypeFilter : public QObject {
    Q_OBJECT
  public:
    static RevTypeFilter& instance();
    std::optional<int> value() const { return _value; }
    void set(std::optional<int> type);

  Q_SIGNALS:
    void changed();

  private:
    std::optional<int> _value;
};
RevTypeFilter& revTypeFilter();

// What the research screen lends the item lines while it is open; empty otherwise.
struct RevResearchHooks {
    // The inline glossary editor under an item (item, size, paragraph id).
    std::function<QWidget*(const nlohmann::ordered_json&, double, qint64)> ratGloss;
    // Opens the glossary editor for an item's source term and new wording.
    std::function<void(const nlohmann::ordered_json&, qint64)> ratTap;
    // Opens the glossary editor for a term and a value.
    std::function<void(const nlohmann::ordered_json&, qint64, const QString& term, const QString& value)> ratGlossTap;
    // Whether a term is in no glossary.
    std::function<bool(const QString& term)> glMissing;
};
RevResearchHooks& srRatHooks();

// The revision record of one paragraph as the research grid shows it: every analysis suggestion
// but kept versions, with its marks, and under it its items, filtered by the shared type filter.
class RevisionRecordCell : public QWidget {
    Q_OBJECT
  public:
    explicit RevisionRecordCell(qint64 paragraphId, double baseSize = 18, QWidget* parent = nullptr);

    qint64 paragraphId() const { return _paragraphId; }
    // Folds or unfolds a row, as a tap on its header does.
    void toggle(const QString& sid);
    bool folded(const QString& sid) const { return _toggled.contains(sid); }
    // Whether every row is made: rows below the view are made in the turns after the first paint.
    bool complete() const { return _pending.isEmpty(); }

  private:
    void _rebuild();
    QWidget* _chips(const QMap<int, int>& counts, int total);
    // The header, note, item lines and divider of one row.
    QList<QWidget*> _row(const RevRow& row);
    // A row's height before it is made, for the space that holds the rows still to make.
    int _guess(const RevRow& row) const;
    // Makes waiting rows: for `height` pixels, or for a few milliseconds when 0, then again later.
    void _grow(int height);
    void _scheduleGrow();
    void _scrolled(int value);

    qint64 _paragraphId;
    double _b;
    QSet<QString> _toggled;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    QList<RevRow> _pending;
    QWidget* _tail = nullptr;
    bool _growing = false;
};

// The header line of one suggestion, painted as one: fold mark, status chip, the "EI" and review
// marks and the grey who-and-when text cut to the width. A tap, Space or Enter folds the row.
class RevRowHeader : public QWidget {
    Q_OBJECT
  public:
    RevRowHeader(const RevRow& row, int shown, bool folded, double baseSize, QWidget* parent = nullptr);

    QString sid() const { return _sid; }
    bool folded() const { return _folded; }
    // The texts of the line in their order: fold mark, status, the marks present, then the grey text.
    QStringList texts() const;
    QString info() const { return _info; }
    bool ei() const { return _ei; }
    bool needsReview() const { return _review; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    void tapped();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Part {
        QString text;
        QFont font;
        int width = 0;
        int height = 0;
    };
    // Widths of the marks, measured when first asked: most headers are never seen.
    void _measure() const;
    void _paint(QPainter& painter) const;
    struct HeaderLook {
        bool hover = false, focus = false;
        qint64 palette = 0;
        QFont font;
        bool operator==(const HeaderLook&) const = default;
    };
    KeptPicture<HeaderLook> _kept;

    QString _sid;
    QString _status;
    QString _info;
    bool _folded;
    bool _ei;
    bool _review;
    double _b;
    mutable bool _measured = false;
    mutable Part _fold, _chip, _eiMark, _reviewMark;
    mutable QFont _infoFont;
    mutable int _height = 0;
    bool _pressed = false;
};

// The item lines of one suggestion painted as one list: badge, wording, reason and the marks that
// lead on (talk, glossary, note) are links in the line. Lines are laid out for the width they get.
class RevItemLines : public QWidget {
    Q_OBJECT
  public:
    RevItemLines(const QList<nlohmann::ordered_json>& shown, const QList<nlohmann::ordered_json>& all, qint64 paragraphId,
                 const RevRow& row, QWidget* parent = nullptr);
    ~RevItemLines() override;

    int count() const { return int(_lines.size()); }
    // The text line `i` shows and the links in it, in their order.
    QString text(int i) const;
    QStringList links(int i) const;
    QString tip(int i, const QString& href) const;
    // Where a link of line `i` is drawn, in this widget; empty when the line has no such link.
    QRect linkRect(int i, const QString& href) const;
    // Follows a link of line `i`, as a click on it does.
    void open(int i, const QString& href);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  public:
    struct Line;

  private:
    // Places the lines for `width`, laid out or with a guessed height; returns the total height.
    int _layout(int width) const;
    void _exact(Line& line, int width) const;
    Line& _built(int i) const;
    // Lays out the lines not yet laid out, a few at a time in later turns of the event loop.
    void _refine();
    void _scheduleRefine();
    // (line, href) of the link at `pos`; line -1 for none.
    std::pair<int, QString> _linkAt(const QPoint& pos) const;
    void _paintLines(QPainter& painter, const QRect& area, int width) const;

    // Taller than this, the lines are drawn as they come into sight instead of kept as a picture.
    static constexpr int kKeptHeight = 1600;
    struct LinesLook {
        quint64 laid = 0;
        qint64 palette = 0;
        QFont font;
        bool operator==(const LinesLook&) const = default;
    };
    KeptPicture<LinesLook> _kept;
    // Counts the layouts made, so a kept picture knows when a line was laid out anew.
    mutable quint64 _laidGen = 0;

    std::vector<std::unique_ptr<Line>> _lines;
    qint64 _pid;
    RevRow _row;
    mutable int _laidWidth = -1;
    mutable int _height = 0;
    QString _pressed;
    int _pressedLine = -1;
    bool _refining = false;
};

// The views of the shown item lines, each item's position taken from all of the row's items; the lines
// split where the research screen puts an editor under an item.
QList<QWidget*> revRationaleList(const QList<nlohmann::ordered_json>& shown, const QList<nlohmann::ordered_json>& all,
                                 qint64 paragraphId, const RevRow& row, QWidget* parent);
// (term, first value, line) of each glossary line of an item's glossary text.
QList<std::tuple<QString, QString, QString>> revGlossaryParts(const QString& glossary);
bool revNeedsReview(const RevRow& row);
QLabel* revEiChip(double size, QWidget* parent = nullptr);
QLabel* revReviewChip(double size, QWidget* parent = nullptr);
// "M-dd HH:mm" in local time; empty for a text that is no time.
QString _when(const QString& stored);
// Long texts as their first 70 and last 50 characters.
QString _revShort(const QString& text);
// Whether an item's source term gets the "not in glossary" chip (the hook asked last).
bool _missingTermCandidate(const QString& en);

} // namespace zelvora
