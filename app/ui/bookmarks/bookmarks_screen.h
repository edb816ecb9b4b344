#pragma once

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class QScrollArea;

namespace zelvora {

// The bookmarked or highlighted paragraphs of the workspace, book by book. As a page it removes
// single items at once and has a selection that is deleted or exported as a box file; compact (in
// the reader's marks drawer) it is a plain list for quick navigation.
class BookmarksScreen : public QWidget {
    Q_OBJECT
  public:
    using OpenAction = std::function<void(const Book& book, std::optional<qint64> chapterId)>;
    using ParagraphAction = std::function<void(const Book& book, qint64 paragraphId)>;

    // One listed paragraph.
    struct Item {
        qint64 paragraphId = 0;
        qint64 bookId = 0;
        std::optional<qint64> chapterId;
        QString bookTitle;
        QString number;
        QString text; // at most 90 characters and "…"
    };

    BookmarksScreen(OpenAction open, bool highlights, ParagraphAction paragraph = {}, bool compact = false,
                    QWidget* parent = nullptr);

    bool highlights() const { return _hl; }
    const QList<Item>& items() const { return _items; }
    bool loading() const { return _loading; }
    bool selecting() const { return _selecting; }
    const QList<qint64>& selected() const { return _selected; }
    // The colour square of a highlighted paragraph: its first highlight's colour, else yellow.
    static QColor swatchOf(qint64 paragraphId);

    QCoro::Task<> reload() { return _load(); }

  Q_SIGNALS:
    void loaded();
    void exported(const QString& path);

  private:
    QCoro::Task<> _load();
    void _rebuild();
    void _setContent(QWidget* content);
    QWidget* _header();
    void _buildCompact(QVBoxLayout* column, QWidget* content);
    QWidget* _card(const Item& item);
    QCoro::Task<> _open(Item item);
    void _enterSel(qint64 paragraphId);
    void _toggle(qint64 paragraphId);
    void _selectAll();
    void _leaveSel();
    QCoro::Task<> _remove(qint64 paragraphId);
    void _removeOne(qint64 paragraphId);
    QCoro::Task<> _deleteSelected();
    QCoro::Task<> _exportSelected(QWidget* context);
    QCoro::Task<> _back();

    OpenAction _openAction;
    bool _hl;
    ParagraphAction _paragraphAction;
    bool _compact;
    QList<Item> _items;
    bool _loading = true;
    bool _selecting = false;
    QList<qint64> _selected; // in the order of selection
    QScrollArea* _scroll = nullptr;
    QWidget* _headerHost = nullptr;
};

} // namespace zelvora
