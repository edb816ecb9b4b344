#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

// One typed value (type drop-down, value field, for links an open button, remove). The field is
// made from the value once: a row that outlives a rebuild keeps its caret and its text.
class FieldRowStateful : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(const QString& type)> onType;
        std::function<void(const QString& value)> onValue;
        std::function<void()> onRemove;
    };
    FieldRowStateful(const QString& type, const QString& value, const QStringList& choices, bool isUrl, Actions actions,
                     QWidget* parent = nullptr);

    // The drop-down's word: the type when it is a choice, else the first choice.
    static QString shownType(const QString& type, const QStringList& choices);
    // "iphone" reads "iPhone"; the words the app offers in the UI's language; others as stored.
    static QString typeLabel(const QString& type);
    // What the open button hands on: the trimmed text, "https://" before it without a scheme,
    // nothing for an empty text or one that is no URI.
    static QString openTarget(const QString& text);

    void showType(const QString& type);
    QLineEdit* editor() const { return _ctrl; }
    QComboBox* typeBox() const { return _type; }

  private:
    QStringList _choices;
    Actions _actions;
    QComboBox* _type = nullptr;
    QLineEdit* _ctrl = nullptr;
};

// One labelled part of an address, its field made from the text once.
class AdrFieldStateful : public QWidget {
    Q_OBJECT
  public:
    AdrFieldStateful(const QString& text, const QString& label, std::function<void(const QString&)> onChanged,
                     QWidget* parent = nullptr);
    QLineEdit* editor() const { return _ctrl; }

  private:
    QLineEdit* _ctrl = nullptr;
};

// A column of rows found again by key at each rebuild: a row whose key stays is kept as it is,
// one whose key is new is made, one whose key went is removed.
class KeyedRowColumn : public QWidget {
    Q_OBJECT
  public:
    explicit KeyedRowColumn(QWidget* parent = nullptr);
    // `rows` in order, each a key and the maker called only when the key is new.
    void rebuild(const QList<QPair<QString, std::function<QWidget*()>>>& rows);
    QWidget* row(const QString& key) const { return _rows.value(key); }
    QStringList keys() const { return _order; }

  private:
    QVBoxLayout* _layout = nullptr;
    QHash<QString, QPointer<QWidget>> _rows;
    QStringList _order;
};

} // namespace zelvora
