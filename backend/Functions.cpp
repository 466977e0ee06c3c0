/*
 * Keeps a table of handlers by name, where adding a name again replaces its entry.
 */
#include "backend/Functions.h"

namespace Korvane::Backend {

void Functions::Add(std::string name, Access kind, Handler handler) {
    entries_.insert_or_assign(std::move(name), Entry{kind, std::move(handler)});
}

const Functions::Entry* Functions::Find(const std::string& name) const {
    auto it = entries_.find(name);
    // The pointer aims into the map, so adding the name again changes the entry it shows.
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace Korvane::Backend
