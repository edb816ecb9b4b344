#pragma once

#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_talk_room.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

struct RevApplyResult;

// One analysis talk: its stored history, the engine choices and the sending of questions. The
// widgets of the reader and of the desktop show it; it never touches a widget.
class RevTalkSession : public QObject {
    Q_OBJECT
  public:
    static inline const QString kDeskEnginePref = QStringLiteral("rev_talk_engine");

    explicit RevTalkSession(RevTalkRoom room, QObject* parent = nullptr);

    // Engines and history; failures leave the history empty (and, for engines, an error line).
    void load();
    // Starts a question. False, with the input to keep, when nothing was sent: empty text, an
    // answer still awaited, no engine, or an engine the talk cannot use.
    bool send(const QString& text);
    void pickEngine(const QString& id);
    // After the AI settings closed: the choices again; a failure leaves none and says why.
    void reloadEngines();
    // Applies the agreement of the answer at `index` (the desktop's "Apply to analysis"); a failure
    // becomes a warning note. Does nothing while that answer is being applied or once it is.
    void applyAt(int index);
    bool applying(int index) const;

    const RevTalkRoom& room() const { return _room; }
    const QList<RevTalkMessage>& messages() const { return _messages; }
    bool ready() const { return _ready; }
    bool busy() const { return _busy; }
    QString error() const { return _error; }
    void clearError();
    const QList<RevEngine>& engines() const { return _engines; }
    QString chosenId() const { return _chosenId; }
    std::optional<RevEngine> chosen() const;
    double totalUsd() const;

    // The request messages: user and assistant messages in order, the material before the first.
    static QList<std::pair<QString, QString>> requestMessages(const QList<RevTalkMessage>& messages,
                                                              const QString& material);
    // The last ```text block of an answer, trimmed; empty without one.
    static QString correctedParagraph(const QString& answer);
    // "엔진 오류" / "Engine error", ": " and the failure without its first "Exception: ".
    static QString engineError(const QString& failure);

    // What the reader's talk tells the engine.
    static QString readerSystemText();
    static QString readerMaterial(const QString& cell, const QString& english, const QString& finalText,
                                  const QString& proposal, const QString& items);
    // What the desktop talk tells the engine about the whole paragraph or one item.
    static QString deskSystemText();

  Q_SIGNALS:
    void changed();

  private:
    void _loadEngines();
    void _loadEnginesOrNone();
    QCoro::Task<> _ask(RevEngine engine);
    QCoro::Task<> _applyButton(int index);
    void _store(RevTalkMessage& message, const QString& engine);
    void _took(int index, const RevApplyResult& result);

    RevTalkRoom _room;
    QList<RevTalkMessage> _messages;
    QList<RevEngine> _engines;
    QString _chosenId;
    bool _ready = false;
    bool _busy = false;
    QString _error;
    QSet<int> _applying;
};

} // namespace zelvora
