#pragma once

#include "models/library_tables.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zelvora {

class ReaderAnalysis;

// The reader's labels and colours of the analysis item types (its own table, with English labels).
QString readerTypeLabel(int type);
QColor readerTypeColour(int type);
// "M-d HH:mm" in local time of an ISO-8601 text; empty when it does not parse.
QString reviewWhen(const QString& iso);

// The items of a paragraph's analysis proposal: type chips that filter every list of the reader,
// the summary, one line per item and the earlier versions. It follows the review state.
class AnalysisItemsList : public QWidget {
    Q_OBJECT
  public:
    AnalysisItemsList(ReaderAnalysis* analysis, const Paragraph& paragraph, double fontSize, bool dark,
                      QWidget* parent = nullptr);

    QList<QLabel*> itemLines() const { return _lines; }

  private:
    void _rebuild();

    ReaderAnalysis* _analysis;
    Paragraph _paragraph;
    double _fontSize;
    bool _dark;
    QVBoxLayout* _column;
    QList<QLabel*> _lines;
};

} // namespace zelvora
