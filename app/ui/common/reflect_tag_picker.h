#pragma once

#include "services/records/tag_suggestions.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class FlowLayout;
struct ReflectTag;
class TopicCard;
class SuggestionSection;

// What a caller tells the topic panel about one item key.
struct TagItemRef {
    QString icon;
    QString label;
    // None when the item cannot be opened from the panel.
    std::function<QCoro::Task<>()> open;
};
using TagItemRefs = QHash<QString, TagItemRef>;
// Opens or starts the reflection writing of a topic.
using OpenTopicNote = std::function<void(const ReflectTag&)>;

struct PickTagsOptions {
    TagItemRefs items;
    OpenTopicNote onOpenNote;
};

// The topic panel: in the picking use (an item key) the user selects and deselects topics,
// creates new ones and saves the selection as the item's topics; in the managing use (no key)
// the same panel lists every topic and nothing is selected for an item. Closing without saving
// stores nothing.
class ReflectTagPicker : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGripWidth = 10;
    static constexpr int kFoldedItems = 8;
    static constexpr int kFilterFrom = 31;

    ReflectTagPicker(QString itemKey, QString title, PickTagsOptions options = {}, QWidget* parent = nullptr);
    ~ReflectTagPicker() override;

    const QStringList& selection() const { return _selection; }
    bool managing() const { return _itemKey.isEmpty(); }
    // The panel's width on a screen this wide, stored width or not.
    static double widthFor(int screenWidth, std::optional<double> stored);
    // A stored width that is a usable number, else none.
    static std::optional<double> storedWidth();
    // The width the panel takes on a screen this wide now.
    double currentWidthFor(int screenWidth) const { return widthFor(screenWidth, _width); }
    const std::optional<double>& draggedWidth() const { return _width; }

    // The resolved reference of an item key: the caller's, a gem or bookmark, else a plain one.
    TagItemRef refOf(const QString& itemKey);
    static TagItemRef plainRef(const QString& itemKey);
    // Where later panels take their suggestions from; none restores tagSuggestions.
    static void setSuggestionSourceForTests(std::function<QList<SuggestionGroup>()> source);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class TopicCard;
    void _rebuild();
    void _rebuildChips();
    void _rebuildCards();
    void _orderCards();
    void _refreshSuggestions();
    void _addName(const QString& text);
    void _toggle(const QString& id);
    void _save();
    void _closeUnsaved();
    QCoro::Task<> _delete(QString id);
    QCoro::Task<> _openRef(TagItemRef ref);
    void _openNote(const QString& id);
    void _dragGrip(int globalX, bool start);
    void _releaseGrip();
    void _applyWidth();

    QString _itemKey;
    PickTagsOptions _options;
    QStringList _selection;
    std::optional<double> _width;
    QString _filter;
    bool _showSuggestions = true;
    bool _showCards = true;
    QSet<QString> _expanded;
    std::optional<QHash<QString, TagItemRef>> _linkable;
    QList<SuggestionGroup> _suggestions;
    QHash<QString, bool> _groupOpen;

    QLineEdit* _field = nullptr;
    QLabel* _badge = nullptr;
    QWidget* _chipBox = nullptr;
    FlowLayout* _chips = nullptr;
    QToolButton* _cardsHead = nullptr;
    QWidget* _cardBox = nullptr;
    QVBoxLayout* _cardColumn = nullptr;
    QHash<QString, TopicCard*> _cards;
    SuggestionSection* _sugBox = nullptr;
    QWidget* _grip = nullptr;
    QScrollArea* _scroll = nullptr;

    struct Sample {
        qreal x;
        quint64 at;
    };
    QList<Sample> _swipe;
    std::optional<int> _gripFrom;
    double _gripStartWidth = 0;
};

// Shows the panel for `itemKey` over `context`; completes when it closes.
QCoro::Task<> pickReflectTags(QWidget* context, QString itemKey, QString title, PickTagsOptions options = {});
// The managing use: every topic, without an item.
QCoro::Task<> openReflectTopicPanel(QWidget* context, TagItemRefs items = {}, OpenTopicNote onOpenNote = {});

} // namespace zelvora
