// Holds a T that is never destroyed: OpenCL calls made while the process exits, from other
// modules' static destructors, may still reach the recorder's state.
#pragma once

namespace vekt::testing::detail {

template <class T>
class Immortal {
public:
    Immortal() : value_{} {}
    // Deliberately leaves value_ alive.
    ~Immortal() {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return value_; }

private:
    union {
        T value_;
    };
};

}  // namespace vekt::testing::detail
