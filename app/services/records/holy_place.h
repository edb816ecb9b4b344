#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One holy place: built in, the user's own, or a journey stop. Fixed once made; an edit replaces it.
class HolyPlace {
  public:
    // Throws StateError when a value has the wrong JSON type ("reading" not a list, "lat" not a
    // number, "credit" not an object, a name that is not text).
    explicit HolyPlace(const nlohmann::ordered_json& j);

    QString id;
    QString nameEn;
    QString nameKo; // "name_en" when the place has no Korean name
    QString category;
    QString descriptionEn;
    QString descriptionKo;
    QString visitingNote;
    QString visitingNoteKo;
    QString reading; // the reading list joined with " · "
    QString readingKo;
    QString region;
    std::optional<double> lat;
    std::optional<double> lng;
    bool isCustom = false;
    QString city;
    QString cityKo;
    QString photoAssetPath;
    std::optional<nlohmann::ordered_json> credit;
    QString cover; // file name of the user's cover photo in the journal folder

    // "assets/pilgrimage/photos/<id>.jpg" unless the place names its own.
    QString photoAsset() const;
    // The Korean text in a Korean UI when there is one, else the English one.
    QString desc() const;
    QString visit() const;
    QString read() const;
    // "city_ko" in a Korean UI when given, else "city": read at each call, so it follows a switch.
    QString cityShown() const;
    // The icon name of the place's category: "star" (filled), "park", "fort", "house", "spa",
    // "account_balance" or, for any other category, "place" (all outlined).
    QString icon() const;
    // What is kept of a place of the user's own.
    nlohmann::ordered_json toCustomJson() const;
};

} // namespace zelvora
