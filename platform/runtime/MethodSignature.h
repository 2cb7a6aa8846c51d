#pragma once
// The types of a method's arguments and result. Index 0 is the receiver ("@" or
// "#"), index 1 the selector (":"), explicit arguments start at index 2.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/runtime/TypeEncoding.h"

namespace lk {

class MethodSignature {
public:
    struct Type {
        std::string encoding;
        std::size_t size;
    };

    MethodSignature(Type returnType, std::vector<Type> arguments);

    // Signature of a method returning R and taking A... after the hidden arguments.
    template <class R, class... A> static MethodSignature of(bool classMethod = false) {
        return MethodSignature({std::string(encodingOf<R>()), slotSizeOf<R>()},
                               {{classMethod ? "#" : "@", sizeof(void*)},
                                {":", sizeof(void*)},
                                {std::string(encodingOf<A>()), slotSizeOf<A>()}...});
    }

    std::size_t numberOfArguments() const { return arguments_.size(); }
    const char* argumentTypeAtIndex(std::size_t index) const;
    std::size_t argumentSizeAtIndex(std::size_t index) const;
    const char* methodReturnType() const { return return_.encoding.c_str(); }
    std::size_t methodReturnLength() const { return return_.size; }
    // The return type followed by every argument type, as "@@:I".
    std::string types() const;

private:
    Type return_;
    std::vector<Type> arguments_;
};

} // namespace lk
