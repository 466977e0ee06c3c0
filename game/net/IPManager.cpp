/*
 * Finds this device's IPv4 address by resolving its own host name, and logs a line when there is
 * none.
 */
#include "game/net/IPManager.h"

#include "engine/core/Log.h"
#include "netcode/EnetTransport.h"

namespace Korvane {

std::optional<std::string> IPManager::GetLocalIPAddress() {
    auto address = Netcode::ResolveFirstIPv4(Netcode::LocalHostName());
    if (!address) Engine::Log::Info("No network adapters with an IPv4 address in the system!");
    return address;
}

}  // namespace Korvane
