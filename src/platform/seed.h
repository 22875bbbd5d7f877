// The start-up's seed source can be pinned, for the headless twin: with a fixed
// uptime every run replays. The real program never pins it.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

void FixUptime(std::optional<int32_t> ms); // nullopt: the system's uptime again

} // namespace platform
