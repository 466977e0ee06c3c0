/*
 * Keeps a list of subscribers and an optional source function, but never stores the value itself.
 * Subscribers join and leave through the nested EventHandlers object, which forwards to its owner;
 * joining calls the source once for the newcomer alone, while Invoke passes the publisher's
 * argument to everyone. Errors on either path end in the log.
 */
#pragma once
// An observable value for screens: a late subscriber gets the current value at once (pulled from the
// data source), and a failing subscriber neither stops the others nor reaches the publisher.
#include <functional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Log.h"

namespace Korvane::Utilities {

template <class T>
class DataSyncEventHandler {
public:
    using DataSource = std::function<T()>;
    using DataSyncEventHandlerType = Engine::Delegate<const T&>;

    explicit DataSyncEventHandler(DataSource source = {}) : dataSource(std::move(source)) {}
    // EventHandlers holds a reference to its owner, so a copied one would still point at the
    // original. Declaring this also rules out moving.
    DataSyncEventHandler(const DataSyncEventHandler&) = delete;

    // handler.EventHandlers.Add(this, &Screen::OnCredits) / .Remove(this, &Screen::OnCredits)
    class Subscribers {
    public:
        explicit Subscribers(DataSyncEventHandler& owner) : owner_(owner) {}
        void Add(DataSyncEventHandlerType value) { owner_.Subscribe(std::move(value)); }
        template <class C>
        void Add(C* object, void (C::*method)(const T&)) {
            Add(DataSyncEventHandlerType::Bind(object, method));
        }
        // Returns the key because a lambda has no object and method pair to be removed by; the
        // caller must keep it to unsubscribe.
        template <class F>
        Engine::DelegateKey Add(F&& callable) requires std::is_invocable_v<F, const T&> {
            auto d = DataSyncEventHandlerType::FromCallable(std::forward<F>(callable));
            // The key is copied before the delegate is moved away on the next line.
            auto key = d.key;
            Add(std::move(d));
            return key;
        }
        void Remove(const Engine::DelegateKey& key) { owner_.eventHandlers.Remove(key); }
        template <class C>
        void Remove(C* object, void (C::*method)(const T&)) {
            Remove(Engine::DelegateKey::Of(object, method));
        }
        std::size_t size() const { return owner_.eventHandlers.size(); }

    private:
        DataSyncEventHandler& owner_;
    };
    // Built before eventHandlers exists, which is fine because the constructor only stores the
    // reference.
    Subscribers EventHandlers{*this};

    // Publishes `arg` to every subscriber.
    void Invoke(const T& arg) {
        // The call walks a snapshot, so a subscriber may add or remove handlers while it is being
        // notified.
        auto list = eventHandlers.Snapshot();
        if (list->empty()) return;
        try {
            Engine::DelegateSafeInvoke::SafeInvoke(*list, arg);
        } catch (const Engine::AggregateException& e) {
            Engine::Log::Error(std::string("DataSyncEventHandler.Invoke() exceptions: ") + e.what());
        }
    }

private:
    // The subscriber is registered before the source is asked, so it stays subscribed even when
    // the source or its own first call throws. Without a source it hears nothing until the next
    // Invoke.
    void Subscribe(DataSyncEventHandlerType value) {
        eventHandlers.Add(value);
        if (!dataSource) return;
        try {
            value.call(dataSource());
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("DataSyncEventHandler.EventHandlers.add expectation: ") + e.what());
        } catch (...) {
            Engine::Log::Error("DataSyncEventHandler.EventHandlers.add expectation: unknown error");
        }
    }

    DataSource dataSource;
    Engine::Event<const T&> eventHandlers;
};

}  // namespace Korvane::Utilities
