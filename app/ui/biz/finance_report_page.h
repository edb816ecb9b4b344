#pragma once

#include "services/finance/frp_records.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class BizPageHeader;

// Option summaries shown by the report screen.
QString frpTypeLabel(const QString& type);
QString frpKindLabel(const QString& kind);
QString frpRangeSummary(const FrpOptions& options);
QString _listSummary(const QStringList& texts);
QString frpFilterSummary(const FrpOptions& options);
// The notes under the preview that explain the report.
QStringList frpNotes(const FrpReport& report, const QString& currency);

// The finance report screen: its settings panel beside (700 px and wider) or above the preview of
// key figures, chart, table and notes; the options are kept under "uvb_finance_report_v1".
class FinanceReportPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kPrefsKey = "uvb_finance_report_v1";

    FinanceReportPage(std::function<void(const FinanceEntry&)> onOpenEntry, std::function<void()> onClose = {},
                      QWidget* parent = nullptr);

    const FrpOptions& options() const { return _options; }
    const FrpReport& report() const { return _report; }
    bool busy() const { return _busy; }
    bool phoneLayout() const { return _phone; }
    // Every control changes the options here: the report is built again and the options stored.
    void _change(const std::function<void(FrpOptions&)>& change);
    void _openEntry(const FinanceEntry& entry);
    void _export(bool pdf);
    // Reads the stored options; bad or missing ones leave the defaults.
    void _loadPrefs();
    void _savePrefs() const;
    // The clock the reports are built on; an empty value restores the real one.
    static void setNowForTests(std::optional<QDateTime> now);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _rebuild();
    void _layoutBody();
    QWidget* _settings();
    QWidget* _preview();
    QWidget* _header();
    QWidget* _step(const QString& number, const QString& title);
    QWidget* _label(const QString& text);
    QWidget* _switch(const QString& key, bool value, const QString& title, const std::function<void(bool)>& onChange,
                     const QString& sub = {});
    QWidget* _dateField(const QString& key, const QString& label, const QString& value,
                        const std::function<void(const QString&)>& onChange);

    std::function<void(const FinanceEntry&)> _onOpenEntry;
    std::function<void()> _onClose;
    FrpOptions _options;
    FrpReport _report;
    QString _currency;
    bool _busy = false;
    bool _phone = false;
    bool _settingsOpen = false;
    bool _built = false;
    QVBoxLayout* _column = nullptr;
    QWidget* _headerWidget = nullptr;
    QWidget* _body = nullptr;
};

} // namespace zelvora
