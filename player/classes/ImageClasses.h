#pragma once
// Registers the image, bitmap and colour classes under the names scripts use.

namespace lk {

void registerImageClasses();

} // namespace lk
