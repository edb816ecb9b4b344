#pragma once

#include "services/calendar/tavir_calendar.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace zelvora {

// The clock the landing page reads at every build; tests pin it.
using LifeClock = std::function<QDateTime()>;
LifeClock& lifeClock();

// What the life screens ask of the home page.
struct LifeNavActions {
    std::function<void()> goScripture;                 // the scripture face, pages above closed
    std::function<void()> pickLanguage;                // the language picker
    std::function<void(const QString& itemId)> go;     // a navigation item
    std::function<void()> openCalendar;                // the landing page's link
};

// The nine-petal logo drawn size × size: the branding image when the assets hold it, else the
// flower drawn in the brand colour.
class NinePetalLogo : public QWidget {
    Q_OBJECT
  public:
    static constexpr char kAsset[] = "assets/branding/tavir_flower.png";
    explicit NinePetalLogo(int size, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap _image;
};

// Today in the faith's calendar and in the Gregorian one, and the link to the calendar.
class TavirLanding : public QWidget {
    Q_OBJECT
  public:
    explicit TavirLanding(std::function<void()> openCalendar, QWidget* parent = nullptr);

    // The texts for the UI language now.
    static QString monthText(const TavirDate& date);
    static QString faithDateLine(const TavirDate& date);
    static QString gregorianLine(const QDate& date);

    QLabel* faithLabel() const { return _faith; }
    QLabel* gregorianLabel() const { return _gregorian; }
    QPushButton* calendarLink() const { return _link; }
    // Reads the clock again.
    void refresh();

  private:
    QLabel* _faith = nullptr;
    QLabel* _gregorian = nullptr;
    QPushButton* _link = nullptr;
};

// The row of the four everyday pages; the current item is tinted and takes no tap.
class LifeNavBar : public QWidget {
    Q_OBJECT
  public:
    static const QStringList& itemIds(); // "calendar", "mail", "friends", "agenda"
    LifeNavBar(LifeNavActions actions, std::optional<QString> current, QWidget* parent = nullptr);

    std::optional<QString> current() const { return _current; }
    QToolButton* item(const QString& id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<QString> _current;
};

// The strip on top of the pages the home page opens: the product's name, the way back to the
// scriptures and the language chip.
class LifeTopStrip : public QWidget {
    Q_OBJECT
  public:
    explicit LifeTopStrip(LifeNavActions actions, QWidget* parent = nullptr);

    QPushButton* scriptureButton() const { return _scripture; }
    QToolButton* languageChip() const { return _lang; }
    // The UI language's base code in capitals ("zh_TW" gives "ZH").
    static QString languageBadge(const QString& uiLanguage);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPushButton* _scripture = nullptr;
    QToolButton* _lang = nullptr;
};

// A page of the home page between the life strip and the life navigation bar, with a swipe
// from the left edge that closes it when it may close.
class LifeNavWrapper : public QWidget {
    Q_OBJECT
  public:
    LifeNavWrapper(QWidget* page, std::optional<QString> current, LifeNavActions actions,
                   QWidget* parent = nullptr);

    QWidget* page() const { return _page; }
    LifeTopStrip* topStrip() const { return _strip; }
    LifeNavBar* navBar() const { return _bar; }
    QWidget* swipe() const { return _swipe; }

  private:
    QPointer<QWidget> _page;
    LifeTopStrip* _strip = nullptr;
    LifeNavBar* _bar = nullptr;
    QWidget* _swipe = nullptr;
};

// The life face of the home page: the header with the product's name, the landing page with
// today's date and the navigation bar without a current item.
class LifeFace : public QWidget {
    Q_OBJECT
  public:
    static constexpr char kKey[] = "life";

    explicit LifeFace(LifeNavActions actions, QWidget* parent = nullptr);

    // The fonts the face's first frame draws with, over the application's font `base`.
    static QList<QFont> firstFrameFonts(const QFont& base);
    // Sets one of them up on the calling thread (Qt keeps a thread's fonts for that thread): a
    // fontconfig match and, for a new weight, a font file opened, which the face's first build
    // then finds done.
    static void setUpFirstFrameFont(const QFont& font);
    // Has the line icons of the face's first frame drawn on a worker, for its first build to take.
    static void drawFirstFrameIconsAhead();

    QPushButton* scriptureButton() const { return _scripture; }
    QToolButton* languageButton() const { return _lang; }
    TavirLanding* landing() const { return _landing; }
    LifeNavBar* navBar() const { return _bar; }
    // Texts and dates again, for a rebuild of the home page.
    void retranslate();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPushButton* _scripture = nullptr;
    QToolButton* _lang = nullptr;
    TavirLanding* _landing = nullptr;
    LifeNavBar* _bar = nullptr;
    LifeNavActions _actions;
};

} // namespace zelvora
