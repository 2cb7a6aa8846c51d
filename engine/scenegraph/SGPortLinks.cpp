#include "engine/scenegraph/SGPortLinks.h"

#include <algorithm>

SGPortLinks::Entry* SGPortLinks::find(const SGPort* port) {
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [port](const Entry& e) { return e.port == port; });
    return found == entries_.end() ? nullptr : &*found;
}

SGPortLinks::Entry& SGPortLinks::entryFor(const SGPort* port) {
    if (Entry* entry = find(port)) return *entry;
    entries_.push_back(Entry{port, nullptr, SGPortList()});
    return entries_.back();
}

void SGPortLinks::dropIfEmpty(const SGPort* port) {
    Entry* entry = find(port);
    if (!entry || entry->source || !entry->destinations.empty()) return;
    if (entry != &entries_.back()) *entry = std::move(entries_.back());
    entries_.pop_back();
}
