#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QToolButton>
#include <functional>
#include <optional>

namespace zelvora {

// A chip of the lexicon editor's bar that opens the domain glossaries of one feature ("translate"
// or "refine") in the lexicon language. It only reports the choice; it changes no setting.
class GlossaryFeaturePicker : public QToolButton {
    Q_OBJECT
  public:
    struct Item {
        QString name;
        bool active = false;
        bool current = false;
        int lines = 0; // non-blank lines of the glossary's text
        bool operator==(const Item&) const = default;
    };

    GlossaryFeaturePicker(QString feature, std::optional<QString> current, std::function<void(const QString&)> onPick,
                          QWidget* parent = nullptr);

    static QColor featureColour(const QString& feature);
    // The menu's entries, made when it opens.
    static QList<Item> _items(const QString& feature, const std::optional<QString>& current);
    static int _nonBlankLines(const QString& text);
    // A box, filled and ticked for an active glossary.
    static QIcon _checkIcon(bool ticked, const QColor& colour);

    const QString& feature() const { return _feature; }
    void setCurrent(std::optional<QString> current) { _current = std::move(current); }
    // Opens the menu below the chip; its entry's name is handed to `onPick`.
    void _openMenu();

  private:
    QString _feature;
    std::optional<QString> _current;
    std::function<void(const QString&)> _onPick;
};

} // namespace zelvora
