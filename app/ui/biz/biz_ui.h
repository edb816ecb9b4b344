#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

// The finance screens' font: the base at a pixel size, bold or not.
QFont bizFontPx(const QFont& base, int px, bool bold);

// Groups a whole amount in a line edit as it is typed ("1,234,567"), keeping the caret after the
// same digit. An input method's composition passes untouched until it commits.
class ThousandsInputFormatter : public QObject {
    Q_OBJECT
  public:
    explicit ThousandsInputFormatter(QLineEdit* edit);

    struct Result {
        QString text;
        int caret = 0;
    };
    // The formatted text of an edit and where its caret goes.
    static Result format(const QString& text, int caret);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _edited(const QString& text);

    QLineEdit* _edit;
    bool _composing = false;
};

// Asks a yes-or-no question over the page; true only for the OK action.
QCoro::Task<bool> bizConfirm(QWidget* context, const QString& message);

// A key-figure card: an optional coloured dot and the label, the value scaled to fit, a sub-line.
class BizKpi : public QWidget {
    Q_OBJECT
  public:
    BizKpi(const QString& label, const QString& value, const QString& sub = {},
           std::optional<QColor> dot = std::nullopt, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    QString label() const { return _label; }
    QString value() const { return _value; }
    QString sub() const { return _sub; }
    // The pixel size the value is drawn at in the current width.
    qreal valuePixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString _label, _value, _sub;
    std::optional<QColor> _dot;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// Cards laid out by a rule of the available width; the cards keep their order.
class BizCardFlow : public QWidget {
    Q_OBJECT
  public:
    // Takes ownership of the cards.
    explicit BizCardFlow(const QList<QWidget*>& cards, QWidget* parent = nullptr);

    // The cards' places at this width, each row as high as `rowHeight`.
    virtual QList<QRect> rectsFor(int width, int rowHeight) const = 0;
    const QList<QWidget*>& cards() const { return _cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    int rowHeight() const;

  private:
    QList<QWidget*> _cards;
};

// All cards in one row above 900 px, two columns above 520 px, else one; 12 px apart.
class BizKpiRow : public BizCardFlow {
    Q_OBJECT
  public:
    using BizCardFlow::BizCardFlow;
    static int columnsFor(int width, int count);
    static QList<QRect> place(int count, int width, int rowHeight);
    QList<QRect> rectsFor(int width, int rowHeight) const override { return place(int(cards().size()), width, rowHeight); }
};

// A key-figure row from 520 px; narrower, two cards a row 10 px apart, an odd last card full width.
class RfKpiGrid : public BizCardFlow {
    Q_OBJECT
  public:
    using BizCardFlow::BizCardFlow;
    static QList<QRect> place(int count, int width, int rowHeight);
    QList<QRect> rectsFor(int width, int rowHeight) const override { return place(int(cards().size()), width, rowHeight); }
};

// A titled white card around a child, with an optional subtitle and trailing view.
class BizSection : public QWidget {
    Q_OBJECT
  public:
    BizSection(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* child, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The bar at the top of a finance page: icon, title over subtitle, actions and a close button.
// Below 560 px with actions, the actions move to a scrollable row of their own.
class BizPageHeader : public QWidget {
    Q_OBJECT
  public:
    BizPageHeader(const QString& icon, const QColor& accent, const QString& title, const QString& subtitle,
                  const QList<QWidget*>& actions, std::function<void()> onClose = {}, QWidget* parent = nullptr);

    bool isStacked() const { return _stacked; }
    QScrollArea* actionScroller() const { return _scroller; }
    QToolButton* closeButton() const { return _close; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void _arrange(bool stacked);

    QList<QWidget*> _actions;
    QHBoxLayout* _topRow = nullptr;
    QHBoxLayout* _actionRow = nullptr;
    QScrollArea* _scroller = nullptr;
    QToolButton* _close = nullptr;
    bool _stacked = false;
    bool _arranged = false;
};

// "‹ T.E. 182 ›": the chevrons call the action with the year before or after; no bounds.
class BizYearStepper : public QWidget {
    Q_OBJECT
  public:
    BizYearStepper(int year, std::function<void(int)> onChange, const QString& prefix, QWidget* parent = nullptr);

    QLabel* yearLabel() const { return _label; }

  private:
    QLabel* _label;
};

} // namespace zelvora
