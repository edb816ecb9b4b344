/*
 * Declares the two detail panes of the lexicon editor: one writes its entry to the database at the
 * given path, the other passes edits to its owner through callbacks. Both take their data by value
 * or copy it, so the caller's row and rule need not outlive the constructor.
 */
#pragma once

#include "services/glossary/lexicon/lexicon_editor_data.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelvora {

// Editor of one lexicon entry, or of a new one when no row is given.
class LexEntryDetail : public QWidget {
    Q_OBJECT
  public:
    using OnSaved = std::function<void(std::optional<QString> id)>;
    // Without `row` the pane adds an entry; `glossaries` and `defaultGlossary` matter just then.
    LexEntryDetail(QString dbPath, std::optional<LexEntryRow> row, std::optional<LexRule> rule, QStringList glossaries,
                   std::optional<QString> defaultGlossary, OnSaved onSaved, QWidget* parent = nullptr);

    void save();
    void toggleDelete();
    void pickMethod(const QString& method);
    // The question before restoring a deleted namesake; a test answers it.
    std::function<bool(QWidget*, const QString&)> ask;
    QString lastMessage() const { return _lastMessage; }

  private:
    void _snack(const QString& text);
    void _finish(const std::optional<QString>& error, const std::optional<QString>& id);
    QString _author() const;

    QString _dbPath;
    std::optional<LexEntryRow> _row;
    std::optional<LexRule> _rule;
    OnSaved _onSaved;
    QComboBox* _glossary = nullptr;
    QLineEdit* _term = nullptr;
    QPlainTextEdit* _value = nullptr;
    // Null for a new entry, like the method chips are empty without a rule.
    QLabel* _preview = nullptr;
    QPlainTextEdit* _note = nullptr;
    QLineEdit* _source = nullptr;
    QLineEdit* _authorField = nullptr;
    QLineEdit* _reason = nullptr;
    QList<QPushButton*> _methodChips;
    // Unset until a chip is clicked.
    std::optional<QString> _method;
    // Set while a write is under way; `save` and `toggleDelete` return at once if it is.
    bool _busy = false;
    QString _lastMessage;
};

// The detail of one candidate of New mode.
class LexNewDetail : public QWidget {
    Q_OBJECT
  public:
    LexNewDetail(const LexNewRow& row, const QString& value, std::function<void(const QString&)> onValue,
                 std::optional<LexRule> rule, std::optional<QString> method,
                 std::function<void(const QString&)> onMethod, QWidget* parent = nullptr);
    void setValue(const QString& value);
    void pickMethod(const QString& method);

  private:
    LexNewRow _row;
    std::optional<LexRule> _rule;
    // Either may be empty; both are tested before a call.
    std::function<void(const QString&)> _onValue, _onMethod;
    QLineEdit* _field = nullptr;
};

} // namespace zelvora
