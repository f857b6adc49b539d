#pragma once
// The --layout option of the commands: a built-in layout by its exact name.
#include "Lanternfig/Models/Layout.h"

#include <string>

namespace Lanternfig::App {

// The built-in layout of that name; a UsageError listing the names when there is none.
Models::Layout FindLayout(const std::string& wanted);

} // namespace Lanternfig::App
