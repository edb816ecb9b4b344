#pragma once

#include "ui/shell/navigator.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace zelvora {


// One entry of the key menu: what its row (or card) shows and the desk tab it opens.
struct KeyMenuEntry {
    QString id;    // also the id of its desk tab
    QString icon;  // a key-menu icon name, also the tab's icon
    QColor color;
    std::function<QString()> text; // in the UI language of the moment it is called
    std::function<void()> action;
};

// A large card below the list: an icon on a gradient, a title, a subtitle and a chevron.
class KeyMenuCard : public QAbstractButton {
    Q_OBJECT
  public:
    KeyMenuCard(const QString& icon, const QColor& from, const QColor& to, const QString& title,
                const QString& subtitle, QWidget* parent = nullptr);
    QString subtitle() const { return _subtitle; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _icon;
    QColor _from;
    QColor _to;
    QString _subtitle;
};

// The key menu of the desk frame's side panel: every screen the application offers outside the
// scripture face, in two framed groups, then the reflection and scripture cards and the settings
// row. Each tap opens or refreshes the entry's desk tab, closes the pages above the home page and
// runs the home page's opener. Rebuilt whenever the library design option changes.
class KeyMenu : public QWidget {
    Q_OBJECT
  public:
    explicit KeyMenu(Navigator* home, QWidget* parent = nullptr);

    // The entry ids of a group (0 or 1), in row order.
    QStringList groupIds(int group) const;
    QAbstractButton* row(const QString& id) const;
    QFrame* groupFrame(int group) const;
    KeyMenuCard* reflectionCard() const { return _reflection; }
    KeyMenuCard* scriptureCard() const { return _scripture; }
    QAbstractButton* settingsRow() const { return _settings; }
    QLabel* header() const { return _header; }

    // A group frame's fill, left border and corners (style sheet declarations) for a design option.
    static QString groupStyle(int design, const QColor& tint, const QColor& accent);

  private:
    void _build();
    QList<KeyMenuEntry> _groupOne() const;
    QList<KeyMenuEntry> _groupTwo() const;
    QFrame* _group(const QColor& tint, const QColor& accent, const QList<KeyMenuEntry>& rows, int index);
    void _tap(const KeyMenuEntry& entry);

    NavigatorRef _home;
    QWidget* _content = nullptr;
    QLabel* _header = nullptr;
    QFrame* _groups[2] = {nullptr, nullptr};
    QStringList _ids[2];
    KeyMenuCard* _reflection = nullptr;
    KeyMenuCard* _scripture = nullptr;
    QAbstractButton* _settings = nullptr;
};

} // namespace zelvora
