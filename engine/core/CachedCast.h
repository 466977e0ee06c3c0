#pragma once
// dynamic_cast for the casts that finding components makes by the thousand each frame. Whether an object
// is a T, and where its T part lies, depends only on the object's most-derived type, so the answer is
// remembered per type. (A failed dynamic_cast compares type names as strings, and most casts made while
// searching an object's components fail.)
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Korvane::Engine {

template <class T, class From>
T* CachedCast(From* from) {
    static_assert(std::is_polymorphic_v<From>);
    if (!from) return nullptr;
    struct Known {
        const std::type_info* type;
        std::ptrdiff_t offset;  // of the T part from `from`
        bool isT;
    };
    // Per thread, as peers may run on threads of their own.
    thread_local std::vector<Known> known;
    const std::type_info* type = &typeid(*from);
    const auto address = reinterpret_cast<std::uintptr_t>(from);
    for (const Known& k : known)
        if (k.type == type) return k.isT ? reinterpret_cast<T*>(address + static_cast<std::uintptr_t>(k.offset)) : nullptr;
    T* t = dynamic_cast<T*>(from);
    const std::ptrdiff_t offset = t ? static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(t) - address) : 0;
    known.push_back({type, offset, t != nullptr});
    return t;
}

}  // namespace Korvane::Engine
