#include "engine/scenegraph/SGPortList.h"

#include <algorithm>

namespace {

std::uintptr_t word(SGPort* port) { return reinterpret_cast<std::uintptr_t>(port); }

} // namespace

SGPortList::~SGPortList() {
    if (onHeap()) delete heap();
}

std::size_t SGPortList::size() const {
    if (onHeap()) return heap()->size();
    return std::size_t(words_[0] != 0) + std::size_t(words_[1] != 0);
}

SGPort* SGPortList::operator[](std::size_t i) const {
    return onHeap() ? (*heap())[i] : reinterpret_cast<SGPort*>(words_[i]);
}

void SGPortList::push_back(SGPort* port) {
    if (onHeap()) {
        heap()->push_back(port);
    } else if (words_[0] == 0) {
        words_[0] = word(port);
    } else if (words_[1] == 0) {
        words_[1] = word(port);
    } else {
        auto* entries = new std::vector<SGPort*>{(*this)[0], (*this)[1], port};
        words_[0] = reinterpret_cast<std::uintptr_t>(entries) | kOnHeap;
        words_[1] = 0;
    }
}

void SGPortList::removeFirst(SGPort* port) {
    if (!onHeap()) {
        if (words_[0] == word(port)) {
            words_[0] = words_[1];
            words_[1] = 0;
        } else if (words_[1] == word(port)) {
            words_[1] = 0;
        }
        return;
    }
    std::vector<SGPort*>* entries = heap();
    auto found = std::find(entries->begin(), entries->end(), port);
    if (found == entries->end()) return;
    entries->erase(found);
    if (entries->size() > 2) return;
    words_[0] = word((*entries)[0]);
    words_[1] = word((*entries)[1]);
    delete entries;
}
