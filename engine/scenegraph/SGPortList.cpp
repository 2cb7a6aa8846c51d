#include "engine/scenegraph/SGPortList.h"

#include <algorithm>

SGPortList::~SGPortList() {
    if (onHeap()) delete heap();
}

SGPortList& SGPortList::operator=(SGPortList&& other) noexcept {
    if (this == &other) return *this;
    if (onHeap()) delete heap();
    slot_ = other.slot_;
    other.slot_ = nullptr;
    return *this;
}

std::size_t SGPortList::size() const {
    if (onHeap()) return heap()->size();
    return slot_ != nullptr ? 1 : 0;
}

void SGPortList::push_back(SGPort* port) {
    if (onHeap()) {
        heap()->push_back(port);
    } else if (!slot_) {
        slot_ = port;
    } else {
        auto* entries = new std::vector<SGPort*>{slot_, port};
        slot_ = reinterpret_cast<SGPort*>(reinterpret_cast<std::uintptr_t>(entries) | kOnHeap);
    }
}

void SGPortList::removeFirst(SGPort* port) {
    if (!onHeap()) {
        if (slot_ == port) slot_ = nullptr;
        return;
    }
    std::vector<SGPort*>* entries = heap();
    auto found = std::find(entries->begin(), entries->end(), port);
    if (found == entries->end()) return;
    entries->erase(found);
    if (entries->size() > 1) return;
    slot_ = entries->empty() ? nullptr : (*entries)[0];
    delete entries;
}
