#pragma once

#include "services/records/life_link_analysis.h"

#include <QColor>
#include <QDateTime>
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

class LifeInsightPanel;

// The Korean text when the UI language is Korean, else the English text in the UI language.
QString _t(const QString& ko, const QString& en);
// As `_t`; the Korean text comes with its figures in place, the English template takes them.
QString _tf(const QString& ko, const QString& en, const QVariantList& args);
QString _areaName(const QString& area);
QColor lifeAreaColor(const QString& area);
QString lifeAreaIcon(const QString& area);
// Halves away from zero; 0 without items.
int lifeCitedPercent(int cited, int items);
// The year unpadded, the month and the day in two digits.
QString _ymd(const QDateTime& at);
QString _modeName(const QString& mode);
// The kinds of found items in their fixed order, with their names, icons and colours.
const QStringList& lifeFoundKinds();
QString lifeKindName(const QString& kind);
QString lifeKindIcon(const QString& kind);
QColor lifeKindColor(const QString& kind);
// A small badge tinted with the colour: the icon, the label and the value in bold.
QWidget* _chip(const QString& label, const QString& value, const QColor& colour, const QString& icon = {});
// A label that shows its text as plain text.
QLabel* lifeLabel(const QString& text, const QColor& colour = {}, int pt = 0, bool bold = false);

// What the user collected and searched for, and whether it turns up in the user's own writing.
// Builds a report when it opens and on request; reads only.
class LifeInsightScreen : public QWidget {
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
    QSet<QString>& openRows() { return _openRows; }
    // Taps a summary tile: opens its panel, or closes it when it is the open one.
    void tapTile(const QString& key);
    void closePanel();
    void toggleRow(const QString& key);

    QWidget* _card(const QString& title, QWidget* content, const QString& sub = {});
    static QWidget* _bar(const QColor& colour, double fraction);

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
    std::optional<LinkReport> _report;
    bool _busy = false;
    QString _stage;
    std::optional<QString> _panel;
    QSet<QString> _openRows;
    LinkBuildStop _stop;
};

} // namespace zelvora
