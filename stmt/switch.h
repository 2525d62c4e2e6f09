// The switch statement.
#pragma once

#include <cstdint>

