#pragma once
// The base of scene objects and components: an identity, a name, deferred destruction, and weak handles
// (Ref<T>) that read null once the object is gone.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Korvane::Engine {

class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint64_t instanceId() const { return instanceId_; }
    // Marked for destruction at the end of the frame; still usable until then.
    bool destroyPending() const { return destroyPending_; }

    virtual const std::string& name() const = 0;

    // Destroys a scene object (with its children and components) or a component at the end of the frame.
    static void Destroy(Object* object);

    std::shared_ptr<const bool> aliveToken() const { return alive_; }

protected:
    Object();
    void MarkDestroyPending() { destroyPending_ = true; }

private:
    friend class SceneObject;
    std::shared_ptr<bool> alive_;
    std::uint64_t instanceId_;
    bool destroyPending_ = false;
};

// A weak handle to an engine object (or to an interface that one implements).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) {
            if constexpr (std::is_base_of_v<Object, T>) {
                alive_ = static_cast<const Object*>(p)->aliveToken();
            } else {
                const Object* o = dynamic_cast<const Object*>(p);
                if (o) alive_ = o->aliveToken();
                else ptr_ = nullptr;
            }
        }
    }
    template <class U>
    Ref(const Ref<U>& other) requires std::is_convertible_v<U*, T*> : Ref(other.get()) {}

    T* get() const { return alive_ && *alive_ ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<const bool> alive_;
};

}  // namespace Korvane::Engine
