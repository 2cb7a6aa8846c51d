#pragma once
// A list of port pointers sized for the usual case: a port marks none or one
// other, and most nodes have one output. One entry lives in place; a longer
// list moves to a vector on the heap.
#include <cstddef>
#include <cstdint>
#include <vector>

class SGPort;

class SGPortList {
public:
    SGPortList() = default;
    SGPortList(const SGPortList&) = delete;
    SGPortList& operator=(const SGPortList&) = delete;
    SGPortList(SGPortList&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
    SGPortList& operator=(SGPortList&& other) noexcept;
    ~SGPortList();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    SGPort* operator[](std::size_t i) const { return begin()[i]; }
    SGPort* const* begin() const { return onHeap() ? heap()->data() : &slot_; }
    SGPort* const* end() const { return begin() + size(); }

    // The port must not be null: null marks a free place.
    void push_back(SGPort* port);
    // Removes the first entry equal to port, keeping the order of the others.
    void removeFirst(SGPort* port);

private:
    // In place, slot_ holds the entry or null. On the heap, it holds the
    // vector's address with the low bit set, which no port address has.
    static constexpr std::uintptr_t kOnHeap = 1;
    bool onHeap() const { return (reinterpret_cast<std::uintptr_t>(slot_) & kOnHeap) != 0; }
    std::vector<SGPort*>* heap() const {
        return reinterpret_cast<std::vector<SGPort*>*>(reinterpret_cast<std::uintptr_t>(slot_) & ~kOnHeap);
    }

    SGPort* slot_ = nullptr;
};
