#pragma once

#include "services/research/tree/my_research_store.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/drop_picker.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;
class QToolButton;
class QScrollArea;

namespace zelvora {

class HoverPreview;

// One line of the reference list: a group (0), kind (1) or track (2) line, or a card (3).
struct _MrRow {
    int depth = 0;
    QString key;
    QString label;
    int count = 0;
    QColor color;
    const MrCard* card = nullptr;
    QList<const MrCard*> members;
};

class MrRefPanel;

class MrRefModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void reset(QList<_MrRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    const _MrRow* row(int i) const { return i >= 0 && i < _rows.size() ? &_rows[i] : nullptr; }
    const QList<_MrRow>& rows() const { return _rows; }

  private:
    QList<_MrRow> _rows;
};

class MrRefDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kGroupHeight = 30;
    static constexpr int kCardHeight = 58;
    static constexpr int kIndent = 12;
    enum class Part { none, row, addAll, tray };
    MrRefDelegate(const MrRefPanel* panel, QObject* parent) : QStyledItemDelegate(parent), _panel(panel) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QRect partRect(const QRect& rowRect, const _MrRow& row, Part part);
    static Part partAt(const QRect& rowRect, const _MrRow& row, const QPoint& at);

  private:
    const MrRefPanel* _panel;
};

// The research board's cards beside the My Research editor, as a tree of history group, kind and
// track: searched, filtered by years and people, read in a detail pane and put into the 💎 tray.
class MrRefPanel : public QWidget {
    Q_OBJECT
  public:
    using CardSource = std::function<QList<MrCard>()>;
    static constexpr int kListWidth = 360;
    static constexpr int kThumbWidth = 100;
    static constexpr int kImageWidth = 700;
    static constexpr int kAskAbove = 300;
    static constexpr int kMaxPeopleChips = 300;

    MrRefPanel(CardSource cards, std::function<void()> onClose, QWidget* parent = nullptr);
    ~MrRefPanel() override;

    // State as the user sees it.
    const QList<MrCard>& all() const { return _all; }
    const QList<const MrCard*>& shownCards() const { return _shown; }
    const QList<_MrRow>& rows() const { return _model->rows(); }
    const QSet<QString>& openKeys() const { return _open; }
    const std::optional<MrCard>& selected() const { return _sel; }
    bool thumbs() const { return _thumbs; }
    bool _filtering() const;
    QListView* list() const { return _list; }
    MrRefModel* model() const { return _model; }
    HoverPreview* hover() const { return _hover; }
    QLineEdit* search() const { return _search; }
    QWidget* detailPane() const { return _detailPane; }

    void reload();
    void setYears(const QSet<int>& years);
    void setPeople(const QStringList& people);
    void toggleOpen(const QString& key);
    void select(const MrCard& card);
    void closeDetail();
    void setThumbs(bool on);
    void _setLevel(int n);
    void _level(int n);
    bool _inTray(const MrCard& card) const;
    static RefTrayService::Record _item(const MrCard& card);
    void _add(const MrCard& card);
    void _addAll(QList<const MrCard*> cards);
    void _applyFilter();
    void _rebuildRows();
    void _pickYears();
    void _pickPeople();
    // The open picker, if any.
    DropPicker* picker() const { return _picker; }
    // The years with their number of cards, ascending, year 0 left out; the names by how often
    // the cards name them, most first.
    QList<QPair<int, int>> yearCounts() const;
    QList<QPair<QString, int>> peopleCounts() const;
    // The names the people picker shows for a query: at most 300.
    static QList<QPair<QString, int>> peopleShown(const QList<QPair<QString, int>>& counts, const QString& query);

    // The picture at `path` decoded `width` wide, once per path and width; none until it is
    // decoded (a null image when it cannot be read), `ready` runs then.
    std::optional<QImage> image(const QString& path, int width) const;
    int decoding() const { return _pending; }

  Q_SIGNALS:
    void imagesDecoded();

  private:
    void _build();
    void _controls();
    void _detail();
    void _tick();
    QWidget* _dropFoot(DropPicker* picker, std::function<void()> clear, std::function<QVariant()> value);
    void _pressed(const QModelIndex& index, const QPoint& at);
    QWidget* _preview() const;

    CardSource _cards;
    std::function<void()> _onClose;
    QList<MrCard> _all;
    QList<const MrCard*> _shown;
    QSet<QString> _open;
    QSet<int> _years;
    QStringList _people;
    bool _thumbs = true;
    std::optional<MrCard> _sel;
    // Every "#…" ending of the tray's full sources, made once per tray change.
    QSet<QString> _trayEnds;

    QHBoxLayout* _row = nullptr;
    QWidget* _listPane = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _thumbButton = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _chips = nullptr;
    QLayout* _chipRow = nullptr;
    QPointer<DropPicker> _picker;
    QListView* _list = nullptr;
    MrRefModel* _model = nullptr;
    HoverPreview* _hover = nullptr;
    int _hoverRow = -1;
    QPointer<QWidget> _detailPane;
    QPointer<QWidget> _divider;

    mutable QHash<QString, QImage> _images;
    mutable QSet<QString> _asked;
    mutable int _pending = 0;
    mutable QThreadPool _pool;
};

} // namespace zelvora
