#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QPaintDevice;

namespace zelvora {

// A laid-out piece of text for a PDF page: wraps to a width (or elides to one line) and draws at
// a point. Copies share the layout.
class PdfTextBox {
  public:
    PdfTextBox() = default;
    PdfTextBox(QPaintDevice* device, const QString& text, const QFont& font, double width, bool wrap,
               const QList<QTextLayout::FormatRange>& formats = {}, int maxLines = 0,
               Qt::Alignment align = Qt::AlignLeft, double lineSpacing = 0);

    double height() const { return _height; }
    double naturalWidth() const { return _naturalWidth; }
    int lineCount() const { return _layout ? _layout->lineCount() : 0; }
    double lineHeight(int i) const { return _layout->lineAt(i).height(); }
    double lineTop(int i) const { return _layout->lineAt(i).y(); }
    // The lines from `first` on, `count` of them, drawn with their top at `at`.
    void draw(QPainter& p, QPointF at, const QColor& colour, int first = 0, int count = -1) const;

    // Whether the text holds a script that needs joining or reordering of its glyphs.
    static bool needsShaping(const QString& text);

  private:
    std::shared_ptr<QTextLayout> _layout;
    double _height = 0;
    double _naturalWidth = 0;
};

} // namespace zelvora
