#pragma once

#include "ui/common/painted_rows_view.h"

#include <QAbstractListModel>
#include <QDate>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace zelvora {

// One intention of the chosen day as the list shows it.
struct PrayerIntentRow {
    nlohmann::ordered_json intent;
    QString who;
    QString sub; // the note and the repeat rule
    bool done = false;
};

class PrayerIntentModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<PrayerIntentRow> rows);
    const std::vector<PrayerIntentRow>& rows() const { return _rows; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<PrayerIntentRow> _rows;
};

// The day's intentions as painted cards: the box at the left marks the day done or not, the rest
// of the card opens the intention; Space marks, Enter opens.
class PrayerIntentList : public PaintedRowsView {
    Q_OBJECT
  public:
    static constexpr int kGap = 10;
    static constexpr int kBoxSide = 20;

    explicit PrayerIntentList(QWidget* parent = nullptr);
    void setRows(std::vector<PrayerIntentRow> rows);
    const std::vector<PrayerIntentRow>& rows() const { return _model->rows(); }
    // The done box of a row, in the view's coordinates.
    QRect boxRect(int row) const;

    std::function<void(const nlohmann::ordered_json&)> onToggle;
    std::function<void(const nlohmann::ordered_json&)> onOpen;

  private:
    PrayerIntentModel* _model;
};

} // namespace zelvora
