#pragma once
// Tests run statements of their own on a store's connection (to plant rows the operations refuse
// to write, or to read what they stored) through this one door to the store's lock.
#include "store/store.hpp"

namespace vornalith {

struct StoreTesting {
    static Result<StoreLock> lock(Store& store) { return store.lock_store_for_outside_statements(); }
};

}  // namespace vornalith
