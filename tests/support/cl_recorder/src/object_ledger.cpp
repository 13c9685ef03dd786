/*
 * Follows each object's references from creation to last release, tracks which share plug-ins
 * hold, and collects misuses. An entry starts at one reference; change adjusts it ahead of the
 * real call and returns either a refusal or a receipt that revert can undo. Entries at zero stay
 * until forgetReleased or a new object at the same address, because they are what reveals a second
 * release.
 */
#include "tests/support/cl_recorder/src/object_ledger.h"

#include <algorithm>
#include <stdexcept>

namespace vekt::testing::detail {

namespace {

// Picks the standard OpenCL error for the kind, so that a refused call looks to its caller like a
// rejection by the runtime.
cl_int invalidHandleError(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Kernel: return CL_INVALID_KERNEL;
    case ObjectKind::Program: return CL_INVALID_PROGRAM;
    case ObjectKind::MemObject: return CL_INVALID_MEM_OBJECT;
    }
    return CL_INVALID_VALUE;
}

}  // namespace

void ObjectLedger::created(ObjectKind kind, const void* handle, const CallOrigin& origin)
{
    const cl_uint pluginReferences = origin.fromPlugin ? 1 : 0;
    // The runtime may reuse the address of a freed object, so a new object must replace the old
    // entry, counts included.
    entries_.insert_or_assign(
        handle, Entry{kind, std::string{origin.module}, origin.sequence, 1, pluginReferences});
}

ChangeVerdict ObjectLedger::change(const ReferenceChange& change, const CallOrigin& origin)
{
    const auto found = entries_.find(change.handle);
    // An entry of another kind at this address counts as unknown.
    const bool known = found != entries_.end() && found->second.kind == change.kind;
    const bool retain = change.direction == ReferenceDirection::Retain;
    if (!known) {
        if (!retain) {
            report(ObjectProblemKind::ReleaseOfUnknownHandle, change.kind, change.handle, origin,
                nullptr);
        }
        // Neither refused nor counted: the call goes on, and there is nothing to revert. Only the
        // release of an unknown handle is reported, not the retain.
        return {};
    }

    Entry& entry = found->second;
    if (entry.references == 0) {
        report(retain ? ObjectProblemKind::RetainedAfterLastRelease
                      : ObjectProblemKind::ReleasedTwice,
            change.kind, change.handle, origin, &entry);
        // Refusing keeps the dead handle away from the runtime.
        return {invalidHandleError(change.kind), std::nullopt};
    }

    AppliedChange applied{change.handle, entry.createdAt, change.direction, origin.fromPlugin};
    if (retain) {
        ++entry.references;
        if (origin.fromPlugin) {
            ++entry.pluginReferences;
        }
        return {std::nullopt, applied};
    }

    if (origin.fromPlugin) {
        if (entry.pluginReferences == 0) {
            report(ObjectProblemKind::PluginReleasedHostObject, change.kind, change.handle,
                origin, &entry);
            // The plug-in held no reference here, so a revert must not give it one.
            applied.pluginReference = false;
        } else {
            --entry.pluginReferences;
        }
    }
    // With 3 references, all held by plug-ins, a host release leaves 2 and 2; with only 1 held by
    // plug-ins it leaves 2 and 1.
    --entry.references;
    // A host releasing what a plug-in holds leaves the plug-in no more than what is left.
    entry.pluginReferences = std::min(entry.pluginReferences, entry.references);
    return {std::nullopt, applied};
}

void ObjectLedger::revert(const AppliedChange& applied)
{
    const auto found = entries_.find(applied.handle);
    // The address may belong to a newer object by now; the creation number tells them apart, and
    // the newer one's counts stay untouched.
    if (found == entries_.end() || found->second.createdAt != applied.createdAt) {
        return;
    }
    Entry& entry = found->second;
    const bool retained = applied.direction == ReferenceDirection::Retain;
    entry.references = retained ? entry.references - 1 : entry.references + 1;
    if (applied.pluginReference) {
        entry.pluginReferences = retained ? entry.pluginReferences - 1 : entry.pluginReferences + 1;
    }
}

void ObjectLedger::handOverToPlugin(const void* program)
{
    const auto found = entries_.find(program);
    if (found == entries_.end() || found->second.kind != ObjectKind::Program
        || found->second.references == 0) {
        throw std::invalid_argument("handOverToPlugin: the program is not alive");
    }
    Entry& entry = found->second;
    if (entry.pluginReferences == entry.references) {
        throw std::invalid_argument("handOverToPlugin: plug-ins already hold every reference");
    }
    // The total stays the same, since a host reference only changes owner: 2 references with 1
    // held by plug-ins become 2 with 2.
    ++entry.pluginReferences;
}

void ObjectLedger::forgetReleased()
{
    // Into a new table, so that the buckets the forgotten entries needed go too.
    std::unordered_map<const void*, Entry> alive;
    for (auto& [handle, entry] : entries_) {
        if (entry.references > 0) {
            alive.emplace(handle, std::move(entry));
        }
    }
    entries_ = std::move(alive);
}

std::vector<LiveObject> ObjectLedger::alive(SequenceNumber createdSince) const
{
    std::vector<LiveObject> objects;
    for (const auto& [handle, entry] : entries_) {
        if (entry.references > 0 && entry.createdAt >= createdSince) {
            objects.push_back(
                {entry.kind, handle, entry.creatingModule, entry.references, entry.createdAt});
        }
    }
    // The hash map has no useful order, so sorting by creation makes the result predictable.
    std::ranges::sort(objects, {}, &LiveObject::createdAt);
    return objects;
}

void ObjectLedger::report(ObjectProblemKind kind, ObjectKind objectKind, const void* handle,
    const CallOrigin& origin, const Entry* entry)
{
    // origin.module is only a view, so the stored problem needs its own string.
    problems_.push_back({kind, objectKind, handle, std::string{origin.module},
        entry != nullptr ? entry->creatingModule : std::string{}, origin.sequence});
}

}  // namespace vekt::testing::detail
