#pragma once
// Multicast events. A subscriber is a Delegate: a callable plus an identity, so that the same
// object-and-method can be removed again (and may be subscribed more than once, like any delegate).
// Invoke walks a snapshot of the list: subscribing or unsubscribing inside a callback affects the next
// Invoke, never the current one. Add and Remove are thread-safe; invoking never allocates.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Korvane::Engine {

// Who a delegate is: the target object and the bytes of its member-function pointer, or a unique token
// for a free callable.
struct DelegateKey {
    const void* target = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> method{};

    bool operator==(const DelegateKey&) const = default;

    template <class C, class M>
    static DelegateKey Of(const C* object, M memberFunction) {
        static_assert(sizeof(M) <= sizeof(method), "member function pointer too large");
        DelegateKey key;
        key.target = object;
        std::memcpy(key.method.data(), &memberFunction, sizeof(M));
        return key;
    }
    static DelegateKey Unique() {
        static std::atomic<std::uintptr_t> next{1};
        DelegateKey key;
        std::uintptr_t id = next.fetch_add(1);
        std::memcpy(key.method.data(), &id, sizeof(id));
        return key;
    }
};

template <class... Args>
struct Delegate {
    DelegateKey key;
    std::function<void(Args...)> call;

    template <class C>
    static Delegate Bind(C* object, void (C::*method)(Args...)) {
        return {DelegateKey::Of(object, method), [object, method](Args... args) { (object->*method)(args...); }};
    }
    template <class F>
    static Delegate FromCallable(F&& f) {
        return {DelegateKey::Unique(), std::function<void(Args...)>(std::forward<F>(f))};
    }
};

template <class... Args>
class Event {
public:
    using DelegateType = Delegate<Args...>;
    using List = std::vector<DelegateType>;

    Event() : list_(std::make_shared<const List>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(DelegateType d) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*list_);
        next->push_back(std::move(d));
        list_ = std::move(next);
    }
    template <class C>
    void Add(C* object, void (C::*method)(Args...)) {
        Add(DelegateType::Bind(object, method));
    }
    // Subscribes a free callable; the returned key removes it again.
    template <class F>
    DelegateKey Add(F&& f) requires std::is_invocable_v<F, Args...> {
        DelegateType d = DelegateType::FromCallable(std::forward<F>(f));
        DelegateKey key = d.key;
        Add(std::move(d));
        return key;
    }

    // Removes the last subscription with this identity; removing an absent one changes nothing.
    void Remove(const DelegateKey& key) {
        std::lock_guard lock(mutex_);
        for (auto i = list_->size(); i-- > 0;) {
            if ((*list_)[i].key == key) {
                auto next = std::make_shared<List>(*list_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                list_ = std::move(next);
                return;
            }
        }
    }
    template <class C>
    void Remove(C* object, void (C::*method)(Args...)) {
        Remove(DelegateKey::Of(object, method));
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        list_ = std::make_shared<const List>();
    }

    // The subscribers as they are now, in subscription order.
    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    bool empty() const { return Snapshot()->empty(); }
    std::size_t size() const { return Snapshot()->size(); }

    // Calls every subscriber in order; an exception from one stops the walk and propagates.
    void Invoke(Args... args) const {
        auto list = Snapshot();
        for (const DelegateType& d : *list) d.call(args...);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_;
};

// Removes a callable's subscription when it goes out of scope, so the callback cannot outlive its owner.
class EventSubscription {
public:
    EventSubscription() = default;
    template <class... Args, class F>
    EventSubscription(Event<Args...>& event, F&& f) {
        DelegateKey key = event.Add(std::forward<F>(f));
        remove_ = [&event, key] { event.Remove(key); };
    }
    EventSubscription(EventSubscription&& o) noexcept : remove_(std::move(o.remove_)) { o.remove_ = nullptr; }
    EventSubscription& operator=(EventSubscription&& o) noexcept {
        if (this != &o) {
            Reset();
            remove_ = std::move(o.remove_);
            o.remove_ = nullptr;
        }
        return *this;
    }
    ~EventSubscription() { Reset(); }
    void Reset() {
        if (remove_) remove_();
        remove_ = nullptr;
    }

private:
    std::function<void()> remove_;
};

// The failures of a guarded multicast call, in the order they happened.
class AggregateException : public std::runtime_error {
public:
    explicit AggregateException(std::vector<std::string> messages)
        : std::runtime_error(Join(messages)), messages_(std::move(messages)) {}
    const std::vector<std::string>& messages() const { return messages_; }

private:
    static std::string Join(const std::vector<std::string>& messages) {
        std::string out = "One or more errors occurred.";
        for (const std::string& m : messages) out += " (" + m + ")";
        return out;
    }
    std::vector<std::string> messages_;
};

struct DelegateSafeInvoke {
    // Calls every subscriber, collecting failures instead of stopping at the first; then throws one
    // AggregateException carrying them all when any failed.
    template <class... Args, class... CallArgs>
    static void SafeInvoke(const Event<Args...>& event, CallArgs&&... args) {
        SafeInvoke(*event.Snapshot(), std::forward<CallArgs>(args)...);
    }
    template <class... Args, class... CallArgs>
    static void SafeInvoke(const std::vector<Delegate<Args...>>& list, CallArgs&&... args) {
        std::vector<std::string> errors;
        for (const auto& d : list) {
            try {
                d.call(args...);
            } catch (const std::exception& e) {
                errors.emplace_back(e.what());
            } catch (...) {
                errors.emplace_back("unknown error");
            }
        }
        if (!errors.empty()) throw AggregateException(std::move(errors));
    }
};

}  // namespace Korvane::Engine
