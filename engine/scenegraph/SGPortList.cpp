/*
 * Switches a list of ports between two in-place slots and a heap vector: push_back moves to the
 * vector at the third entry and removeFirst moves back once two remain, so a vector kept between
 * calls holds at least three entries.
 */
#include "engine/scenegraph/SGPortList.h"

#include <algorithm>

SGPortList::~SGPortList() {
    if (onHeap()) delete heap();
}

std::size_t SGPortList::size() const {
    if (onHeap()) return heap()->size();
    return std::size_t(slots_[0] != nullptr) + std::size_t(slots_[1] != nullptr);
}

void SGPortList::push_back(SGPort* port) {
    if (onHeap()) {
        heap()->push_back(port);
    } else if (!slots_[0]) {
        slots_[0] = port;
    } else if (!slots_[1]) {
        slots_[1] = port;
    } else {
        auto* entries = new std::vector<SGPort*>{slots_[0], slots_[1], port};
        slots_[0] = reinterpret_cast<SGPort*>(reinterpret_cast<std::uintptr_t>(entries) | kOnHeap);
        slots_[1] = nullptr;
    }
}

void SGPortList::removeFirst(SGPort* port) {
    if (!onHeap()) {
        if (slots_[0] == port) {
            slots_[0] = slots_[1];
            slots_[1] = nullptr;
        } else if (slots_[1] == port) {
            slots_[1] = nullptr;
        }
        return;
    }
    std::vector<SGPort*>* entries = heap();
    auto found = std::find(entries->begin(), entries->end(), port);
    if (found == entries->end()) return;
    entries->erase(found);
    if (entries->size() > 2) return;
    // This write replaces the tagged address, so from here on the vector is reached, and finally
    // deleted, only through entries.
    slots_[0] = (*entries)[0];
    slots_[1] = (*entries)[1];
    delete entries;
}
