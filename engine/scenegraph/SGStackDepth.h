#pragma once
// How much stack the calling thread has left, in three bands, so that graph
// walks which recurse through node computations can stop before the stack
// runs out and resume from a frame with room to spare. The bands are measured
// against the room the thread had at its first call here.

enum SGStackBand {
    SGStackShallow, // over three quarters of the room left
    SGStackMiddle,
    SGStackDeep, // under half of it left
};

SGStackBand SGStackDepth();
