#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace zelvora {

// A request that the study page move to a reference; the number is the reference line's, if any.
struct StudyJump {
    std::optional<QString> refNumber;

    // The digits after the first "#" that is followed by ASCII digits, if the line has any.
    static StudyJump fromReferenceLine(const QString& line);
};

// Carries nothing: the listener only learns that a jump was asked for.
struct TavirStudyJumpRequest {};

// Holds the last study jump posted; every post notifies, also one equal to the last.
class StudyJumpBus : public QObject {
    Q_OBJECT
  public:
    const std::optional<StudyJump>& value() const { return _value; }
    void post(const StudyJump& request);

  Q_SIGNALS:
    void changed();

  private:
    std::optional<StudyJump> _value;
};

class TavirStudyJumpBus : public QObject {
    Q_OBJECT
  public:
    const std::optional<TavirStudyJumpRequest>& value() const { return _value; }
    void post(const TavirStudyJumpRequest& request);

  Q_SIGNALS:
    void changed();

  private:
    std::optional<TavirStudyJumpRequest> _value;
};

StudyJumpBus& studyJumpRequest();
TavirStudyJumpBus& tavirStudyJumpRequest();

// The study page's title: "Tavir Study" in a Korean UI, else the UI-language "Tavir Glossary".
QString studyTitle();
// Outside a Korean UI the study page offers only its two glossary tabs.
bool studyGlossaryOnly();

} // namespace zelvora
