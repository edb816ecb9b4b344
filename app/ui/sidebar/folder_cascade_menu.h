#pragma once

#include "models/library_tree_records.h"
#include "ui/theme/palette.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace zelvora {

// What one cascade of folder menus offers; made by the screen whose selection it moves.
struct FolderCascadeSpec {
    // The folder the selection is in now; its row carries the "current" tag.
    QString currentFolderId;
    // Folders left out together with everything below them.
    std::function<bool(const LibraryNode&)> isHiddenFolder;
    // Folders that may receive the selection; the others are shown disabled.
    std::function<bool(const LibraryNode&)> canPickFolder;
    std::function<void(const QString& folderId)> onPickFolder;
    // Opens the full move window.
    std::function<void()> onMoreWindow;
    // Told when the pointer enters (true) or leaves (false) one of the cascade's panels; may be empty.
    std::function<void(bool hovered)> onHoverPanel;
};

// A folder's title as the library screens show it: the fixed folders by their localised names,
// the others by the title in the UI language with the other one as fallback.
QString folderCascadeTitle(const LibraryNode& node);

struct FolderCascadeMenuStyle {
    QSize maximumSize;
    // Where the menu opens against its anchor: none below it, Qt::AlignTop | Qt::AlignRight
    // (the top end, mirrored in right-to-left UIs) beside it.
    std::optional<Qt::Alignment> alignment;
};

// 380 wide and 70 % of the screen tall, kept to 240..640 (800 taken as the screen height when
// there is none).
FolderCascadeMenuStyle folderCascadeMenuStyle(const QWidget* context,
                                              std::optional<Qt::Alignment> alignment = std::nullopt);

// One entry of a cascade panel.
struct FolderCascadeEntry {
    enum class Kind {
        item,    // a press runs onPress when enabled
        divider, // a line of height 1
        submenu, // opens the panel of folderId's children; a click on its label picks when enabled
        level,   // stands for the tiles of folderId's children, in place
    };
    Kind kind = Kind::item;
    QString key;
    QString label;
    QString tag;
    QString tooltip;
    QString icon;
    QColor iconColor;
    bool enabled = true;
    qreal textSize = 13;
    std::function<void()> onPress;
    QString folderId;
};

// The top panel's entries: the move-window item, a divider and the root's level.
QList<FolderCascadeEntry> folderCascadeMenuChildren(const FolderCascadeSpec& spec);

class FolderCascadeMenuController;

// One row of a panel. Its object name is the entry's key ("fsub-" and the folder id for folders).
class FolderCascadeTile : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 36;
    static constexpr int kLabelMaxWidth = 260;
    static constexpr int kTooltipDelayMs = 900;

    FolderCascadeTile(FolderCascadeMenuController* menu, int depth, FolderCascadeEntry entry,
                      QWidget* parent = nullptr);

    const FolderCascadeEntry& entry() const { return _entry; }
    bool hasSubmenu() const { return _entry.kind == FolderCascadeEntry::Kind::submenu; }
    // The label as drawn (elided), and where it lies.
    QString shownLabel() const;
    QRect labelRect() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QPointer<FolderCascadeMenuController> _menu;
    int _depth;
    FolderCascadeEntry _entry;
    bool _hover = false;
    QTimer* _tooltipTimer = nullptr;
};

// One floating panel of a cascade: the tiles of one folder's visible children (or, for the top
// panel, the entries of folderCascadeMenuChildren). It tells the cascade's onHoverPanel when the
// pointer enters or leaves it, and when it goes away while hovered.
class FolderCascadeLevel : public QFrame {
    Q_OBJECT
  public:
    FolderCascadeLevel(FolderCascadeMenuController* menu, int depth, const QString& parentId,
                       const QList<FolderCascadeEntry>& entries, QWidget* parent = nullptr);
    ~FolderCascadeLevel() override;

    // The tiles of the parent's visible children, or a single disabled "(no folders)" item.
    static QList<FolderCascadeEntry> entriesFor(const FolderCascadeSpec& spec, const QString& parentId);

    int depth() const { return _depth; }
    QString parentId() const { return _parentId; }
    bool hovered() const { return _hovered; }
    QList<FolderCascadeTile*> tiles() const;
    FolderCascadeTile* tile(const QString& key) const;
    // The size that shows every entry without scrolling.
    QSize naturalSize() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void _setHovered(bool hovered);

    QPointer<FolderCascadeMenuController> _menu;
    int _depth;
    QString _parentId;
    bool _hovered = false;
    QWidget* _column = nullptr;
};

// Opens, stacks and closes the panels of one cascade over the window of its anchor. A press
// outside every panel and outside the anchor, or Esc, closes the whole cascade.
class FolderCascadeMenuController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kSubmenuDelayMs = 180;

    explicit FolderCascadeMenuController(QObject* parent = nullptr);
    ~FolderCascadeMenuController() override;

    void open(QWidget* anchor, const FolderCascadeSpec& spec, const FolderCascadeMenuStyle& style,
              const QList<FolderCascadeEntry>& entries, QPoint offset = {});
    void close();
    bool isOpen() const { return !_panels.isEmpty(); }
    const FolderCascadeSpec& spec() const { return _spec; }
    QList<FolderCascadeLevel*> panels() const;

    // Opens the panel of `folderId`'s children beside `tile` of the panel at `depth`, closing
    // deeper panels first; at once, or after the hover delay.
    void openSubmenu(FolderCascadeTile* tile, int depth, const QString& folderId);
    void hoverTile(FolderCascadeTile* tile, int depth);
    void unhoverTile(FolderCascadeTile* tile);
    // Runs an entry's action: the cascade's own actions close it.
    void press(const FolderCascadeEntry& entry);

  Q_SIGNALS:
    void openChanged(bool open);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FolderCascadeLevel* _addPanel(int depth, const QString& parentId, const QList<FolderCascadeEntry>& entries);
    void _closeFrom(int depth);
    QRect _placeBeside(QRect besideHost, QSize size, bool endSide) const;
    bool _insideCascade(QPoint global) const;

    FolderCascadeSpec _spec;
    FolderCascadeMenuStyle _style;
    QPointer<QWidget> _anchor;
    QPointer<QWidget> _host;
    QList<QPointer<FolderCascadeLevel>> _panels;
    QTimer* _submenuTimer = nullptr;
    QPointer<FolderCascadeTile> _pendingTile;
    int _pendingDepth = 0;
    bool _filtering = false;
};

// A control of the library browser's selection header that opens the cascade under itself.
class FolderCascadeAnchor : public QWidget {
    Q_OBJECT
  public:
    // Makes the visible control; `onPressed` toggles the menu and is empty when disabled.
    using Builder = std::function<QWidget*(QWidget* context, std::function<void()> onPressed)>;

    FolderCascadeAnchor(FolderCascadeSpec spec, bool enabled, Builder builder, QWidget* parent = nullptr);

    FolderCascadeMenuController* menu() const { return _menu; }
    QWidget* control() const { return _control; }
    bool anchorEnabled() const { return _enabled; }
    void setSpec(FolderCascadeSpec spec) { _spec = std::move(spec); }
    void setAnchorEnabled(bool enabled);
    void toggle();

  private:
    void _build();
    FolderCascadeSpec _wrapped();

    FolderCascadeSpec _spec;
    bool _enabled;
    Builder _builder;
    FolderCascadeMenuController* _menu = nullptr;
    QWidget* _control = nullptr;
};

class FolderCascadePopupEntry;

// The popup entry whose cascade is open, if any; one in the whole process.
class FolderCascadeOpenOwner : public QObject {
    Q_OBJECT
  public:
    FolderCascadePopupEntry* value() const { return _entry; }
    void setValue(FolderCascadePopupEntry* entry);

  Q_SIGNALS:
    void changed();

  private:
    QPointer<FolderCascadePopupEntry> _entry;
};

FolderCascadeOpenOwner& folderCascadeOpenOwner();

// An entry of a popup menu that opens the cascade beside itself on hover or tap and closes it
// again half a second after the pointer has left both the entry and every panel.
class FolderCascadePopupEntry : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCloseDelayMs = 500;
    static inline const QColor kIconColor = palette::kBrand;

    FolderCascadePopupEntry(const QString& icon, const QColor& iconColor, const QString& label,
                            FolderCascadeSpec spec, bool enabled = true, int height = 48,
                            QWidget* parent = nullptr);
    ~FolderCascadePopupEntry() override;

    // It never stands for a value of its popup menu.
    bool representsValue(const QVariant&) const { return false; }

    FolderCascadeMenuController* menu() const { return _menu; }
    QString label() const { return _label; }
    bool entryEnabled() const { return _enabled; }
    int hoveredPanels() const { return _hoveredPanels; }
    bool closeScheduled() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _open();
    void _scheduleClose();
    void _onPanelHover(bool hovered);
    void _finish(const std::function<void()>& action);
    void _ownerChanged();

    QString _icon;
    QColor _iconColor;
    QString _label;
    FolderCascadeSpec _spec;
    bool _enabled;
    int _height;
    FolderCascadeMenuController* _menu = nullptr;
    QTimer* _closeTimer = nullptr;
    bool _pointerOnEntry = false;
    int _hoveredPanels = 0;
    bool _listening = false;
    bool _dying = false;
    QMetaObject::Connection _ownerConnection;
};

} // namespace zelvora
