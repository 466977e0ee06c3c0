#pragma once
// Templates of the catalogue's airstrike items: at each item's in-match resource path, the held radio with
// its arms; the map view it opens (an orthographic camera looking straight down, a target mark and the
// launch button); and one missile of its volley. Values come from the row's "Airstrike",
// "AirstrikeInstance" and "AirstrikeMissleInstance" parameters.
namespace Korvane {

// Registers the three templates for every catalogue entry with airstrike parameters whose path has none
// yet; returns how many items. Bad values are logged and left at their defaults.
int RegisterAirstrikeTemplates();

}  // namespace Korvane
