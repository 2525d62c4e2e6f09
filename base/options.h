// The options of one compilation live in its TOptions (Options()).
#pragma once

#include "base/compilation.h"
