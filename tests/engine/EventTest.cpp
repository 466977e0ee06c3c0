/*
 * Pins down the order and timing of event delivery: handlers run in the order added, a removal
 * takes out the latest matching entry, and changes made while invoking wait for the next call. It
 * also covers subscriptions tied to a scope and an invocation that collects exceptions instead of
 * stopping at the first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Event.h"

using namespace Korvane::Engine;

namespace {
// Other stores the negated value, so the recorded list shows which handler ran: 1 from On, -1 from
// Other.
struct Listener {
    std::vector<int> got;
    void On(int v) { got.push_back(v); }
    void Other(int v) { got.push_back(-v); }
};
}  // namespace

TEST(Event, MemberDelegatesAreRemovedByIdentityLastOccurrenceFirst) {
    Event<int> e;
    Listener a, b;
    e.Add(&a, &Listener::On);
    e.Add(&b, &Listener::On);
    e.Add(&a, &Listener::Other);
    e.Add(&a, &Listener::On);  // twice
    e.Invoke(1);
    EXPECT_EQ(a.got, (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(b.got, (std::vector<int>{1}));

    e.Remove(&a, &Listener::On);  // the last one goes
    e.Remove(&b, &Listener::Other);  // never added: nothing changes
    a.got.clear();
    b.got.clear();
    e.Invoke(2);
    EXPECT_EQ(a.got, (std::vector<int>{2, -2}));
    EXPECT_EQ(b.got, (std::vector<int>{2}));
    EXPECT_EQ(e.size(), 3u);
}

TEST(Event, ChangesDuringInvokeApplyToTheNextInvoke) {
    Event<> e;
    std::vector<std::string> order;
    DelegateKey second;
    e.Add([&] {
        order.push_back("first");
        // The key is captured by reference because it is assigned after this handler is added.
        e.Remove(second);
        e.Add([&] { order.push_back("late"); });
    });
    second = e.Add([&] { order.push_back("second"); });
    e.Invoke();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    order.clear();
    e.Invoke();
    // This call also adds a second late handler, which would first run in a third call.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "late"}));
}

TEST(Event, SubscriptionsEndWithTheirOwner) {
    Event<int> e;
    int calls = 0;
    {
        EventSubscription sub(e, [&](int) { ++calls; });
        e.Invoke(0);
    }
    e.Invoke(0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(e.empty());
}

TEST(DelegateSafeInvoke, CallsEveryoneAndReportsAllFailuresInOrder) {
    Event<int> e;
    std::vector<int> reached;
    e.Add([&](int v) { reached.push_back(v); });
    // A throwing handler mustn't keep the later ones from running.
    e.Add([](int) { throw std::runtime_error("second failed"); });
    e.Add([&](int v) { reached.push_back(v * 10); });
    e.Add([](int) { throw std::logic_error("fourth failed"); });
    try {
        DelegateSafeInvoke::SafeInvoke(e, 3);
        FAIL() << "expected an aggregate error";
    } catch (const AggregateException& ex) {
        EXPECT_EQ(ex.messages(), (std::vector<std::string>{"second failed", "fourth failed"}));
    }
    EXPECT_EQ(reached, (std::vector<int>{3, 30}));
    Event<int> quiet;
    EXPECT_NO_THROW(DelegateSafeInvoke::SafeInvoke(quiet, 1));
}
