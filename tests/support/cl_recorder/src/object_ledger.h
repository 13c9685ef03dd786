// The reference counts of the objects seen passing through the recorder, and the misuses
// found on the way. Not thread-safe: the recorder's state guards it.
#pragma once

#include <CL/cl.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tests/support/cl_recorder/cl_objects.h"

namespace vekt::testing::detail {

// The call a change in the accounting comes from.
struct CallOrigin {
    SequenceNumber sequence = 0;
    std::string_view module;
    bool fromPlugin = false;
};

enum class ReferenceDirection {
    Retain,
    Release,
};

struct ReferenceChange {
    ObjectKind kind = ObjectKind::Kernel;
    const void* handle = nullptr;
    ReferenceDirection direction = ReferenceDirection::Release;
};

// A change counted before its call reached the runtime, to take back should the runtime
// reject the call.
struct AppliedChange {
    const void* handle = nullptr;
    SequenceNumber createdAt = 0;
    ReferenceDirection direction = ReferenceDirection::Release;
    bool pluginReference = false;
};

struct ChangeVerdict {
    // Empty when the call may go on to the runtime.
    std::optional<cl_int> refusal;
    std::optional<AppliedChange> applied;
};

class ObjectLedger {
public:
    void created(ObjectKind kind, const void* handle, const CallOrigin& origin);
    // Counted as the call begins: a released object's memory can be reused by another
    // thread's create call as soon as the runtime frees it.
    ChangeVerdict change(const ReferenceChange& change, const CallOrigin& origin);
    void revert(const AppliedChange& applied);
    void handOverToPlugin(const void* program);
    void forgetReleased();

    std::vector<LiveObject> alive(SequenceNumber createdSince) const;
    const std::vector<ObjectProblem>& problems() const { return problems_; }
    void forgetProblems() { problems_.clear(); }

private:
    struct Entry {
        ObjectKind kind;
        std::string creatingModule;
        SequenceNumber createdAt;
        cl_uint references;
        // The part of `references` that plug-ins hold.
        cl_uint pluginReferences;
    };

    void report(ObjectProblemKind kind, ObjectKind objectKind, const void* handle,
        const CallOrigin& origin, const Entry* entry);

    std::unordered_map<const void*, Entry> entries_;
    std::vector<ObjectProblem> problems_;
};

}  // namespace vekt::testing::detail
