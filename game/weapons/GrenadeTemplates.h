#pragma once
// Templates of the catalogue's hand grenades: at each grenade's in-match resource path the held item (the
// grenade in the first-person hand with its pull-and-throw animation), and "GrenadeInstance:<ID>", the
// thrown grenade: a networked physics body with its fuse, blast particles and explosion sound.
namespace Korvane::Tessary {

// Registers the templates of every catalogue entry with grenade parameters whose path has none yet;
// returns how many.
int RegisterGrenadeTemplates();

}  // namespace Korvane::Tessary
