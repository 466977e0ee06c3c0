#pragma once
// The enabled components of one kind on a peer, in the order they were enabled, each linked to the next
// through a member of its own. The frame reaches them in about that order, so a component at work can ask
// for the memory of the ones after it.
namespace Korvane::Engine {

template <class T>
class EnabledChain {
public:
    class Link {
    public:
        T* next() const { return next_; }

    private:
        friend class EnabledChain;
        T* previous_ = nullptr;
        T* next_ = nullptr;
    };

    // `t.*link` is t's link into this chain. Join on enable, Leave on disable.
    void Join(T& t, Link T::*link) {
        Link& l = t.*link;
        l.previous_ = last_;
        l.next_ = nullptr;
        (last_ ? (last_->*link).next_ : first_) = &t;
        last_ = &t;
    }
    void Leave(T& t, Link T::*link) {
        Link& l = t.*link;
        (l.previous_ ? (l.previous_->*link).next_ : first_) = l.next_;
        (l.next_ ? (l.next_->*link).previous_ : last_) = l.previous_;
        l = {};
    }

private:
    T* first_ = nullptr;
    T* last_ = nullptr;
};

}  // namespace Korvane::Engine
