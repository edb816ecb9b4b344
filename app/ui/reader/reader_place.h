#pragma once

#include <QObject>
#include <optional>

namespace zelvora {

struct ReaderPlace {
    qint64 bookId = 0;
    qint64 paragraphId = 0;
    bool operator==(const ReaderPlace&) const = default;
};

// The topmost visible paragraph last noted by any reader page.
std::optional<ReaderPlace>& readerLastPlace();
// Set just before a reader is recreated for a view change; consumed by the next page start.
bool& readerRestorePending();

// The English column's share in side-by-side cells, shared by every cell: 0.2..0.8, 0.5 at first.
class WqmColSplit : public QObject {
    Q_OBJECT
  public:
    static WqmColSplit& instance();
    double value() const { return _value; }
    // Clamped; notifies when it differs.
    void setValue(double value);

  Q_SIGNALS:
    void changed(double value);

  private:
    WqmColSplit() = default;
    double _value = 0.5;
};

// Once per process, from the preference "wqm_col_split"; errors are ignored.
void wqmLoadColSplit();
// The next load reads the preference again, as at process start.
void wqmForgetColSplitLoadForTests();
void wqmSaveColSplit();

} // namespace zelvora
