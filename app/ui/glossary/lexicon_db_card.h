#pragma once

#include "services/glossary/lexicon/lexicon_db.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QList>
#include <QStringList>
#include <functional>

class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class LexLangChip;

// The in-app lexicon databases of the lexicon language beside the domain glossaries: their
// versions and backups, and the actions that bring their entries into the glossaries.
class LexiconDbCard : public QFrame {
    Q_OBJECT
  public:
    // `onBeforeAction` stores the glossary being edited; `onGlossariesChanged` reloads after an
    // apply or undo.
    LexiconDbCard(std::function<void()> onBeforeAction, std::function<void()> onGlossariesChanged,
                  QWidget* parent = nullptr);

    enum class SampleKind { added, changed, removed };
    static constexpr int kSamples = 5;
    static QString _sample(const LexLine& line, SampleKind kind);
    // The confirmation's lines after its first one.
    static QStringList _diffLines(const LexDiff& diff);

    bool busy() const { return _busy; }
    bool expanded() const { return _expanded; }
    void setExpanded(bool open);
    QString lastMessage() const { return _lastMessage; }

    QCoro::Task<> _update(LexFile file);
    QCoro::Task<> _undo();
    QCoro::Task<> _attach();
    QCoro::Task<> _backup(LexFile file);
    QCoro::Task<> _export(LexFile file);
    QCoro::Task<> _detach(LexFile file);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void _rebuild();
    void _setBusy(bool busy);
    void _message(const QString& text);
    QWidget* _row(const LexFile& file, QWidget* parent);
    static QLabel* _dot(QWidget* parent);
    static QCoro::Task<bool> _confirm(QWidget* from, QString title, QStringList lines, QString ok, int width);

    std::function<void()> _onBeforeAction;
    std::function<void()> _onGlossariesChanged;
    bool _busy = false;
    bool _expanded = false;
    bool _started = false;
    QString _lastMessage;

    QToolButton* _header = nullptr;
    QLabel* _headerDot = nullptr;
    QProgressBar* _ring = nullptr;
    LexLangChip* _chip = nullptr;
    QLabel* _subtitle = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyLayout = nullptr;
    QWidget* _rows = nullptr;
    QList<QWidget*> _actions;
};

} // namespace zelvora
