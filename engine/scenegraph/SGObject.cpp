#include "engine/scenegraph/SGObject.h"

#include <GL/gl.h>

#include <vector>

namespace {

std::vector<SGObject*>& releasePool() {
    static std::vector<SGObject*> pool;
    return pool;
}

} // namespace

void SGObject::autorelease() { releasePool().push_back(this); }

void SGEmptyReleasePool() {
    std::vector<SGObject*>& pool = releasePool();
    // Indexing and re-reading the size lets destructors add entries mid-walk.
    for (std::size_t i = 0; i < pool.size(); ++i) pool[i]->release();
    pool.clear();
}

std::size_t SGReleasePoolSize() { return releasePool().size(); }

SGImage::~SGImage() { glDeleteTextures(1, &textureName); }
