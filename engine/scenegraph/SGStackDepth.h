#pragma once
// How much of the calling thread's stack is in use, in three bands, so that
// graph walks which recurse through node computations can stop before the
// stack runs out and resume from a frame with room to spare.

enum SGStackBand {
    SGStackShallow, // under a quarter used
    SGStackMiddle,
    SGStackDeep, // over half used
};

SGStackBand SGStackDepth();
