#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;
class QListWidget;

namespace zelvora {

class ResearchEvent;
class TavirResearchPageState;

// The first whole number (optional minus) in the trimmed text.
std::optional<int> rsYjFirstInt(const QString& text);
// 1844 with the given years, distinct, ascending.
QList<int> rsYjSorted(const QList<int>& years);
// A year row's text: "기원전 500" in Korean, "500 BC" otherwise.
QString rsYjLabel(int year);
// Where the list opens: the current year third from the top when two years precede it.
int rsYjOffset(int index);

// The year picker: a text field for any year and the list of offered years. It closes on a
// row, on Enter with a number in the field, or without a choice on a click outside or Esc.
class RsYearPicker : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kW = 200;
    static constexpr int kH = 420;
    static constexpr int kRowH = 34;

    RsYearPicker(const QList<int>& years, int current, QWidget* parent = nullptr);

    const QList<int>& years() const { return _years; }
    std::optional<int> choice() const { return _choice; }
    QLineEdit* field() const { return _field; }
    QListWidget* list() const { return _list; }
    // Opens with its top-left at `pos`, kept on the screen.
    void openAt(QPoint pos);
    void choose(std::optional<int> year);

  Q_SIGNALS:
    void closed();

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void _enter();

    QList<int> _years;
    int _current;
    QLineEdit* _field = nullptr;
    QListWidget* _list = nullptr;
    std::optional<int> _choice;
    bool _done = false;
};

// The year-jump button and the "Center 1844" button of a header.
QWidget* rsYearJumpBox(TavirResearchPageState* state, QWidget* parent);
QWidget* rsAnchorBtn(TavirResearchPageState* state, QWidget* parent);

} // namespace zelvora
