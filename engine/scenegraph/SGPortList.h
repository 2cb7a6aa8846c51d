#pragma once
// A list of port pointers sized for the usual case: a port marks none, one or
// two others, and most nodes have one or two outputs. Up to two entries live
// in place; a longer list moves to a vector on the heap.
#include <cstddef>
#include <cstdint>
#include <vector>

class SGPort;

class SGPortList {
public:
    SGPortList() = default;
    SGPortList(const SGPortList&) = delete;
    SGPortList& operator=(const SGPortList&) = delete;
    ~SGPortList();

    std::size_t size() const;
    bool empty() const { return slots_[0] == nullptr; }
    SGPort* operator[](std::size_t i) const { return begin()[i]; }
    SGPort* const* begin() const { return onHeap() ? heap()->data() : slots_; }
    SGPort* const* end() const { return begin() + size(); }

    // The port must not be null: null marks a free place.
    void push_back(SGPort* port);
    // Removes the first entry equal to port, keeping the order of the others.
    void removeFirst(SGPort* port);

private:
    // In place, slots_ hold the entries, filled from the front. On the heap,
    // slots_[0] holds the vector's address with the low bit set, which no port
    // address has.
    static constexpr std::uintptr_t kOnHeap = 1;
    bool onHeap() const { return (reinterpret_cast<std::uintptr_t>(slots_[0]) & kOnHeap) != 0; }
    std::vector<SGPort*>* heap() const {
        return reinterpret_cast<std::vector<SGPort*>*>(reinterpret_cast<std::uintptr_t>(slots_[0]) &
                                                       ~kOnHeap);
    }

    SGPort* slots_[2] = {nullptr, nullptr};
};
