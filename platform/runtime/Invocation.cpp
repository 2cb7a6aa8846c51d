/*
 * Carries one hand-built call as raw bytes in zeroed 32-byte slots, with argument sizes taken from
 * the signature. The caller sets selector and arguments and then invokes; the method reads
 * arguments and writes its result through this same object, and the caller reads the result
 * afterwards. Slots hold bare pointers, so the object setters also store an owning reference.
 */
#include "platform/runtime/Invocation.h"

#include "platform/runtime/Class.h"
#include "platform/runtime/ProgrammingError.h"

namespace lk {

Invocation::Invocation(std::shared_ptr<const MethodSignature> signature)
    : signature_(std::move(signature)), arguments_(signature_ ? signature_->numberOfArguments() : 0) {
    for (Slot& slot : arguments_) std::memset(slot.bytes, 0, slotSize);
}

void Invocation::setArgument(const void* value, std::size_t index) {
    std::size_t size = signature_->argumentSizeAtIndex(index);
    if (size > slotSize) programmingError("argument too large for an invocation slot");
    std::memcpy(arguments_[index].bytes, value, size);
}

void Invocation::getArgument(void* value, std::size_t index) const {
    std::memcpy(value, arguments_[index].bytes, signature_->argumentSizeAtIndex(index));
}

void Invocation::setObjectArgument(Ref<Object> object, std::size_t index) {
    Object* pointer = object.get();
    setArgument(&pointer, index);
    // Reached only once setArgument has accepted the index. Setting the same index again leaves
    // the earlier object kept as well.
    keptArguments_.push_back(std::move(object));
}

bool Invocation::invokeWithTarget(Object* target) {
    // Cleared before the early returns, so a send that fails cannot show the previous call's
    // result.
    std::memset(return_.bytes, 0, slotSize);
    returnedObject_ = nullptr;
    if (!target || !selector_) return false;
    std::shared_ptr<const Method> method = target->methodForSelector(selector_);
    if (!method) return false;
    // Slots 0 and 1 are the hidden receiver and selector, filled here on each send, so the
    // signature must have at least two arguments.
    std::memcpy(arguments_[0].bytes, &target, sizeof target);
    std::memcpy(arguments_[1].bytes, &selector_, sizeof selector_);
    method->implementation(target, *this);
    return true;
}

void Invocation::getReturnValue(void* value) const {
    std::memcpy(value, return_.bytes, signature_->methodReturnLength());
}

Object* Invocation::objectReturnValue() const {
    Object* object;
    std::memcpy(&object, return_.bytes, sizeof object);
    return object;
}

const unsigned char* Invocation::argumentBytes(std::size_t index) const {
    if (index >= arguments_.size()) programmingError("argument index beyond the method signature");
    return arguments_[index].bytes;
}

void Invocation::setReturnBytes(const void* value, std::size_t size) {
    // Bytes beyond slotSize are dropped; a shorter value leaves the rest of the slot unchanged.
    std::memcpy(return_.bytes, value, size < slotSize ? size : slotSize);
}

void Invocation::setReturnedObject(Ref<Object> object) {
    Object* pointer = object.get();
    setReturnBytes(&pointer, sizeof pointer);
    returnedObject_ = std::move(object);
}

} // namespace lk
