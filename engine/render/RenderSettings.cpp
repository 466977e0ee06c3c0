#include "engine/render/RenderSettings.h"

#include "engine/core/Peer.h"

namespace Korvane::Engine {

RenderSettings& RenderSettings::Current() { return Peer::Current().Statics<RenderSettings>(); }

}  // namespace Korvane::Engine
