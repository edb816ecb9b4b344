#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QWidget;

namespace zelvora {

class SrCardBatch;

// The confirmation of a card batch: counts, engine, estimate and limit, then Start or Cancel.
QWidget* srCardBatchConfirm(const SrCardBatch& batch);

// Card analysis over `cards`: asks once, then runs them in the floating panel. The grid passes
// its book title, a chapter code's label and the batch's scope ("§12", a chapter, "whole book").
QCoro::Task<> srCardRunBatch(QWidget* context, QList<SrCell> cards, QString bookTitle,
                             std::function<QString(const QString&)> chapterLabel, QString scope);

} // namespace zelvora
