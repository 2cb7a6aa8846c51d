#include "engine/scenegraph/SGObject.h"

#include <GL/gl.h>

#include <vector>

namespace {

std::vector<SGObject*>& releasePool() {
    static std::vector<SGObject*> pool;
    return pool;
}

} // namespace

// A destructor may drop the last reference to other objects (a node to its
// upstream nodes, an environment to its children). Those are deleted after it
// returns, in the order they were released, so a long chain is taken down in
// a loop rather than one destructor nested inside the next.
void SGObject::destroy() {
    thread_local bool destroying = false;
    thread_local std::vector<SGObject*> released;
    if (destroying) {
        released.push_back(this);
        return;
    }
    destroying = true;
    delete this;
    for (std::size_t i = 0; i < released.size(); ++i) delete released[i];
    released.clear();
    destroying = false;
}

void SGObject::autorelease() { releasePool().push_back(this); }

void SGEmptyReleasePool() {
    std::vector<SGObject*>& pool = releasePool();
    // Indexing and re-reading the size lets destructors add entries mid-walk.
    for (std::size_t i = 0; i < pool.size(); ++i) pool[i]->release();
    pool.clear();
}

std::size_t SGReleasePoolSize() { return releasePool().size(); }

// A shared texture is not the image's to delete; its owner leaves the name 0.
SGImage::~SGImage() {
    if (textureName != 0) glDeleteTextures(1, &textureName);
}
