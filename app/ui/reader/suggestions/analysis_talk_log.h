#pragma once

#include "models/library_tables.h"

#include <QWidget>

namespace zelvora {

class ReaderAnalysis;

// The stored talk messages of a paragraph and its proposal, with their count and cost.
class AnalysisTalkLog : public QWidget {
    Q_OBJECT
  public:
    AnalysisTalkLog(ReaderAnalysis* analysis, const Paragraph& paragraph, bool dark, QWidget* parent = nullptr);
    int messageCount() const { return _count; }

  private:
    int _count = 0;
};

} // namespace zelvora
