#pragma once

#include "services/records/life_link_analysis.h"
#include "ui/common/painted_rows_view.h"

#include <QAbstractListModel>
#include <QSet>
#include <functional>

namespace zelvora {

// One found item as the list shows it: closed, or open with its whole text and the writings that
// cite it.
struct FoundRow {
    const FoundItem* item = nullptr;
    QString key;
    bool open = false;
};

class LifeInsightFoundModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<FoundRow> rows);
    // Opens or closes one row in place.
    void setOpen(int row, bool open);
    const QList<FoundRow>& rows() const { return _rows; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<FoundRow> _rows;
};

// The found items as painted rows: a click or Enter opens or closes a row; an open row shows up
// to eight lines of its text, up to twelve citing writings and a copy button (Ctrl+C copies too).
class LifeInsightFoundList : public PaintedRowsView {
    Q_OBJECT
  public:
    static constexpr int kTextLinesOpen = 8;
    static constexpr int kDocCap = 12;

    explicit LifeInsightFoundList(QWidget* parent = nullptr);
    void setRows(QList<FoundRow> rows);
    void setOpen(const QString& key, bool open);
    const QList<FoundRow>& rows() const { return _model->rows(); }
    // The citing writings an open row lists, and the "… n more" line under them (empty without).
    int docLines(int row) const;
    QString moreText(int row) const;
    // The copy button of an open row, in the view's coordinates; empty when the row is closed.
    QRect copyRect(int row) const;

    std::function<void(const QString& key)> onToggle;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _copy(int row) const;

    LifeInsightFoundModel* _model;
};

} // namespace zelvora
