#pragma once

#include "services/pdf/pdf_layout_map_service.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zelvora {

// The cell tray at the format viewer's right edge: one block's source and translation as
// selectable text, each field with the memo actions in its context menu.
class PdfFormatTray : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 330;

    explicit PdfFormatTray(QWidget* parent = nullptr);

    // Shows the block's "t" and "tr" (a value that is not text by its text form).
    void setBlock(const PdfLayoutJson& block);
    QString sourceText() const { return _src; }
    QString translationText() const { return _tr; }
    QLabel* sourceField() const { return _srcField; }
    QLabel* translationField() const { return _trField; }

    // What a memo action of a field sends: the field's selection trimmed, else its whole text.
    static QString memoTextOf(const QLabel* field, const QString& wholeText);
    // The context menu of a field, as it is shown.
    QMenu* fieldMenu(QLabel* field);

  signals:
    void closeRequested();
    void memoRequested(int list, const QString& text);

  private:
    QLabel* _trayField(QVBoxLayout* column, const QString& label, QRgb labelColor);
    void _setField(QLabel* field, const QString& text);

    QString _src;
    QString _tr;
    QLabel* _srcField = nullptr;
    QLabel* _trField = nullptr;
};

} // namespace zelvora
