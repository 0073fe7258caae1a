#pragma once

// What the JSON writers of the report, the comparison and the index share.

#include <optional>

#include <nlohmann/json.hpp>

namespace quillon::analysis {

// A figure that may be missing: its value, or null where it was not recorded or not computed,
// so that the key is there in every document.
template <typename T>
nlohmann::json orNull(const std::optional<T>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace quillon::analysis
