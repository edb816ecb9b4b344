#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>
#include <QToolButton>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QLabel;

namespace zelvora {

struct SrcLinkHit;

// Opens a card's link: a local research document or a web address in the desk's browser when the
// desk offers it, else a web address in the system browser, a checked local file in the desktop's
// application; any other text only gets the question about the link. Never fails.
void rsOpenLink(QWidget* context, const QString& link);

// The chip of one link; `onPress` is called with nothing (callers open the link through
// rsOpenLink). The tooltip is the whole link.
QToolButton* rsLinkChip(const QString& link, std::function<void()> onPress, QWidget* parent = nullptr);

// A source line that cites a paragraph of the library: green and underlined once the reference
// resolves, grey with a broken link when it does not. A press opens the paragraph at the cited
// passage.
class RsSrcLink : public QFrame {
    Q_OBJECT
  public:
    enum class State { resolving, resolved, missing };

    RsSrcLink(QString label, nlohmann::ordered_json ref, QString cardTitle, QString cardId, QWidget* parent = nullptr);
    ~RsSrcLink() override;

    const QString label;
    const nlohmann::ordered_json ref;
    const QString cardTitle;
    const QString cardId;

    State state() const { return _state; }
    // What a press does; the press itself runs it without waiting.
    QCoro::Task<> press();

  Q_SIGNALS:
    void resolvedChanged();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void _resolve();
    void _paintState();

    State _state = State::resolving;
    std::unique_ptr<SrcLinkHit> _hit;
    QLabel* _icon = nullptr;
    QLabel* _text = nullptr;
};

} // namespace zelvora
