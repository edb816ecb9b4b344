#pragma once

#include "services/records/life_link_analysis.h"
#include "ui/records/insight/life_insight_kit.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class QStackedWidget;
class QScrollArea;

namespace zelvora {

class LifeInsightFoundTab;
class LifeInsightPanel;
class LifeInsightSearchTab;

// What the user collected and searched for, and whether it turns up in the user's own writing.
// Builds a report when it opens and on request; reads only.
class LifeInsightScreen : public LifeInsightHost {
    Q_OBJECT
  public:
    using Builder = std::function<QCoro::Task<std::optional<LinkReport>>(std::function<void(const QString&)>, LinkBuildStop)>;
    // What `_run` builds with; tests put a controllable build here.
    static Builder& builder();

    explicit LifeInsightScreen(QWidget* parent = nullptr);
    ~LifeInsightScreen() override;

    void _run();
    bool busy() const { return _busy; }
    const QString& stage() const { return _stage; }
    const std::optional<LinkReport>& report() const { return _report; }
    const std::optional<QString>& panel() const { return _panel; }
    QTabBar* tabBar() const { return _tab; }
    // Taps a summary tile: opens its panel, or closes it when it is the open one.
    void tapTile(const QString& key);
    void closePanel() override;
    void toggleRow(const QString& key) override;

    void setUseFilter(const QString& value) override;
    void setKindFilter(const QString& value) override;

  Q_SIGNALS:
    void reportShown();

  private:
    QCoro::Task<> _build();
    void _rebuild();
    QWidget* _summary(const LinkReport& r);
    QWidget* _lifeTab(const LinkReport& r);
    QWidget* _areaRow(const AreaStat& a, int maxDocs, int maxCites);

    QTabBar* _tab = nullptr;
    QLabel* _stageLabel = nullptr;
    QToolButton* _rerun = nullptr;
    QLabel* _ring = nullptr;
    QVBoxLayout* _body = nullptr;
    QWidget* _bodyContent = nullptr;
    QPointer<LifeInsightFoundTab> _foundTab;
    QPointer<LifeInsightSearchTab> _searchTab;
    std::optional<LinkReport> _report;
    bool _busy = false;
    QString _stage;
    std::optional<QString> _panel;
    QString _shownPanel;
    LinkBuildStop _stop;
};

} // namespace zelvora
