#pragma once
// One message send built up by hand: arguments set by index from raw buffers,
// sent to a target, the result read back.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/runtime/MethodSignature.h"
#include "platform/runtime/Object.h"

namespace lk {

class Invocation {
public:
    static constexpr std::size_t slotSize = 32;

    explicit Invocation(std::shared_ptr<const MethodSignature> signature);

    const MethodSignature& methodSignature() const { return *signature_; }
    void setSelector(Selector selector) { selector_ = selector; }
    Selector selector() const { return selector_; }

    // Copies the argument's size (from the signature) out of or into value.
    void setArgument(const void* value, std::size_t index);
    void getArgument(void* value, std::size_t index) const;
    // Sets an object argument and keeps it alive for as long as the invocation.
    void setObjectArgument(Ref<Object> object, std::size_t index);

    // Sends the selector to target (a class receives its class method). A target
    // that does not respond leaves the result zero; returns whether a method ran.
    bool invokeWithTarget(Object* target);

    void getReturnValue(void* value) const;
    Object* objectReturnValue() const;

    // Used by method implementations.
    const unsigned char* argumentBytes(std::size_t index) const;
    void setReturnBytes(const void* value, std::size_t size);
    // The invocation keeps the returned object alive until it is destroyed or invoked again.
    void setReturnedObject(Ref<Object> object);

private:
    struct alignas(16) Slot {
        unsigned char bytes[slotSize];
    };

    std::shared_ptr<const MethodSignature> signature_;
    Selector selector_;
    std::vector<Slot> arguments_;
    std::vector<Ref<Object>> keptArguments_;
    Slot return_{};
    Ref<Object> returnedObject_;
};

} // namespace lk
