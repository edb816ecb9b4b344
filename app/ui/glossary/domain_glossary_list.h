#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QRect>
#include <array>
#include <functional>

namespace zelvora {

// One line of the domain glossary list: a language folder or a glossary, with what it shows.
struct DomainListRow {
    bool header = false;
    // folder
    QString lang;
    QString title;
    int count = 0;
    bool open = false;
    // glossary
    QString name;
    QString display;
    bool active = false;
    bool custom = false;
    bool current = false;
    int lines = 0;
    std::array<bool, 3> features{};  // translate, refine, chat
    bool hasPair = false;
    QString src;
    QString tgt;
};

class DomainListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<DomainListRow> rows);
    const QList<DomainListRow>& rows() const { return _rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<DomainListRow> _rows;
};

// The glossaries in their folders, drawn by the view; a press reports the row and the part hit.
class DomainGlossaryList : public QListView {
    Q_OBJECT
  public:
    struct Feature {
        const char* key;
        const char* label;
        QColor colour;
    };
    static const std::array<Feature, 3>& features();
    // The label a pair drop-down shows for a code.
    static QString pairLabel(const QString& code);

    explicit DomainGlossaryList(QWidget* parent = nullptr);
    void setRows(QList<DomainListRow> rows);
    const QList<DomainListRow>& rows() const { return _model->rows(); }
    int indexOf(const QString& name) const;
    // A part of a line in viewport coordinates: "row", "tick", "name", "lines", "menu", a feature
    // key, "src" or "tgt"; empty when the line has no such part.
    QRect partRect(int row, const QString& part) const;

    std::function<void(int row, const QString& part, const QRect& rect)> onPress;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    DomainListModel* _model = nullptr;
};

} // namespace zelvora
