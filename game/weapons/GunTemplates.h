#pragma once
// Templates of the catalogue's guns: at each gun's in-match resource path, an equipment object with its
// Gun (configured from the catalogue row), first-person model, muzzle flash and tracer; and a
// third-person model with its BaseGun_TP for every peer.
namespace Korvane::Tessary {

// Registers a template for every catalogue entry with gun parameters whose path has none yet; returns
// how many. Rows with bad values are still registered, with each bad value logged and left at its default.
int RegisterGunTemplates();

}  // namespace Korvane::Tessary
