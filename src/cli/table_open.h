// Opening a song table for a verb that only reads it.
#pragma once

#include "db/table_handle.h"

#include <memory>

namespace plinka::cli {

// Opens the table at `path` read-only into a new handle with `open`
// (mapped unless told otherwise); on failure says why on standard error and
// gives nothing. Warns when the folder cannot lock.
std::unique_ptr<db::TableHandle> openTable(const char* path, bool (*open)(db::TableHandle&));
std::unique_ptr<db::TableHandle> openTable(const char* path);

}  // namespace plinka::cli
