#pragma once

#include "models/library_tables.h"

#include <QWidget>

class QPushButton;

namespace zelvora {

class ReaderAnalysis;

// The source side of a paragraph under review, by tab: its Korean final text, its English text,
// the details (the items on a wide window) and, with the log, its analysis talk.
class AnalysisSourceView : public QWidget {
    Q_OBJECT
  public:
    AnalysisSourceView(ReaderAnalysis* analysis, const Paragraph& paragraph, double fontSize, const QString& fontFamily,
                       bool dark, bool withLog = true, QWidget* parent = nullptr);

    QPushButton* tab(const QString& mode) const;
    QWidget* content() const { return _content; }

  private:
    QWidget* _content = nullptr;
    QList<QPushButton*> _tabs;
};

} // namespace zelvora
