#pragma once
// The connections of one node's ports: for each port that has any, the port
// it takes its value from and the ports that take theirs from it. Most ports
// have none, so they live here, made on the first connection, rather than in
// every port.
#include <vector>

#include "engine/scenegraph/SGPortList.h"

class SGPort;

class SGPortLinks {
public:
    struct Entry {
        const SGPort* port;
        SGPort* source = nullptr;
        SGPortList destinations;
    };

    // The port's entry, or null.
    Entry* find(const SGPort* port);
    // The port's entry, made if it has none.
    Entry& entryFor(const SGPort* port);
    // Forgets the port's entry once it holds nothing.
    void dropIfEmpty(const SGPort* port);

private:
    std::vector<Entry> entries_;
};
