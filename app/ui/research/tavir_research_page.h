#pragma once

#include "services/research/tree/my_research_store.h"
#include "ui/research/board/research_page_state.h"
#include "ui/study/my_research_tree.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace zelvora {

class FlowLayout;


// The research board page. So far it shows the My Research tree; outside My Research mode the
// board is not available yet.
class TavirResearchPage : public QWidget {
    Q_OBJECT
  public:
    explicit TavirResearchPage(std::function<void()> onExit = {}, QWidget* parent = nullptr);
    ~TavirResearchPage() override;

    // Pushes the page as a full page over `from`'s navigator; completes when it is left.
    static QCoro::Task<> push(QWidget* from);

    MyResearchTree* tree() const { return _tree; }
    QWidget* header() const { return _header; }
    // The cards of the research board as the tree's reference panel takes them.
    QList<MrCard> _mrCards() const { return {}; }

    void rebuild();
    void _goMyResearch();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void _buildHeader();
    void _buildBody();

    std::function<void()> _onExit;
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    QWidget* _body = nullptr;
    QPointer<MyResearchTree> _tree;
    bool _firstFrame = true;
};

} // namespace zelvora
