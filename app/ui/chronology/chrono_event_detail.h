#pragma once

#include "services/records/chronology_events.h"

#include <QScrollArea>
#include <nlohmann/json.hpp>
#include <optional>

class QLabel;

namespace zelvora {

class ChronoPanelHost;

// One chronology event in full: era, date and track, both languages' title and note, people and
// places, sources linked to library paragraphs or journey stops, and web links. All its text can
// be selected; texts from documents and other devices stay plain text.
class ChronoEventDetail : public QScrollArea {
    Q_OBJECT
  public:
    ChronoEventDetail(ChronoPanelHost* host, EvPtr ev, QWidget* parent = nullptr);

    const EvPtr& event() const { return _ev; }
    // The offset of the detail this one takes the place of, once the content has its height.
    void keepOffset(int offset);
    // Scrolls `item` (inside the detail) to `alignment` of the view over `ms`, once laid out.
    void reveal(QWidget* item, double alignment, int ms);

    // The structured reference of a source line: the first "srcRefs" map whose "label" is it.
    static std::optional<nlohmann::ordered_json> _srcRefOf(const Ev& ev, const QString& source);
    // The first web address in a source line, without closing brackets after it.
    static QString webAddressIn(const QString& source);
    // A link chip's label: the host without "www.", or the link itself when it has none.
    static QString linkLabel(const QString& link);

  private:
    void _build();
    QWidget* _srcLinkLine(const QString& source, const nlohmann::ordered_json& ref);
    QWidget* _sourceLine(const QString& source);
    void _openHit(const nlohmann::ordered_json& ref);

    ChronoPanelHost* _host;
    EvPtr _ev;
    int _keptOffset = -1;
};

} // namespace zelvora
