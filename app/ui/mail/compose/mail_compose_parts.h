#pragma once

// File-local pieces that the compose window's sources share.

#include "models/email_account.h"
#include "ui/icons/icon_painter.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QWidget>
#include <functional>

class QDialog;
class QPlainTextEdit;
class QPushButton;

namespace zelvora {

inline const QColor kComposeGrey(0x75, 0x75, 0x75);
inline const QColor kComposeErrorText(0xB7, 0x1C, 0x1C);
inline const QColor kComposeErrorFill(0xFD, 0xEC, 0xEA);

inline const QColor kComposeSavedGreen(0x2E, 0x7D, 0x32);
inline constexpr int kSignatureFaceWidth = 150;

QString accountLine(const EmailAccount& a);
// A window-modal dialog over the compose that deletes itself when closed.
QDialog* composeDialog(QWidget* parent, const QString& name, const QString& title);
// "commonCancel", which rejects the dialog, and the confirming button at the right; gives the
// confirming one.
QPushButton* composeDialogButtons(QDialog* dialog, const QString& confirmKey);
// Opens the dialog and completes when it closed.
QCoro::Task<> composeDialogRun(QDialog* dialog, QWidget* focus = nullptr);
// Wrapping a line of hundreds of thousands of characters takes the text layout minutes; such a
// text (an AI answer without line breaks) is shown unwrapped instead.
void composeFitWrap(QPlainTextEdit* edit, const QString& text);
// One edit of the body's undo history, so Ctrl+Z brings the text before it back.
void composeSetBody(QPlainTextEdit* body, const QString& text);
QIcon composeIcon(const char* name, const QColor& color, int px = 18, IconFamily family = IconFamily::line);

// The AI toolbar's row: under kSpanFrom it keeps its natural width and scrolls sideways, from
// there on it spans the width.
class ComposeAiStrip : public QScrollArea {
  public:
    static constexpr int kSpanFrom = 640;
    explicit ComposeAiStrip(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xE3, 0xF2, 0xFD));
        setPalette(p);
    }
    void setRow(QWidget* row) {
        if (QWidget* old = takeWidget()) old->deleteLater();
        setWidget(row);
        row->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        _fit();
    }
    bool scrolls() const { return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff; }
    QSize sizeHint() const override {
        const int rowHeight = widget() ? widget()->sizeHint().height() : 30;
        return {QScrollArea::sizeHint().width(), rowHeight + (scrolls() ? horizontalScrollBar()->sizeHint().height() : 0)};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        _fit();
    }

  private:
    void _fit() {
        if (!widget()) return;
        const bool narrow = width() < kSpanFrom;
        setHorizontalScrollBarPolicy(narrow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        widget()->setMinimumWidth(narrow ? widget()->sizeHint().width() : 0);
        setFixedHeight(sizeHint().height());
    }
};

// The placeholder bar: it lays itself out again when its width crosses kOneLineFrom.
class ComposePlaceholderBar : public QWidget {
  public:
    static constexpr int kOneLineFrom = 560;
    ComposePlaceholderBar(QWidget* parent, std::function<void()> relayout) : QWidget(parent), _relayout(std::move(relayout)) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xE1));
        setPalette(p);
    }
    bool wide() const { return width() >= kOneLineFrom; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if ((event->oldSize().width() >= kOneLineFrom) != wide() && _relayout) _relayout();
    }

  private:
    std::function<void()> _relayout;
};

} // namespace zelvora
