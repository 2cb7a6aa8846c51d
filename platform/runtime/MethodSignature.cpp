/*
 * Answers queries about the argument types fixed at construction, throwing ProgrammingError for an
 * index past the end, and joins the encodings into one string.
 */
#include "platform/runtime/MethodSignature.h"

#include "platform/runtime/ProgrammingError.h"

namespace lk {

MethodSignature::MethodSignature(Type returnType, std::vector<Type> arguments)
    : return_(std::move(returnType)), arguments_(std::move(arguments)) {}

const char* MethodSignature::argumentTypeAtIndex(std::size_t index) const {
    if (index >= arguments_.size()) programmingError("argument index beyond the method signature");
    // The pointer belongs to this signature and must not be used after it is destroyed.
    return arguments_[index].encoding.c_str();
}

std::size_t MethodSignature::argumentSizeAtIndex(std::size_t index) const {
    if (index >= arguments_.size()) programmingError("argument index beyond the method signature");
    return arguments_[index].size;
}

std::string MethodSignature::types() const {
    std::string text = return_.encoding;
    for (const Type& type : arguments_) text += type.encoding;
    return text;
}

} // namespace lk
