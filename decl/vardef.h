// Declaration statements: variables and functions.
#pragma once

#include <cstdint>

#include "base/tstring.h"

// Compiles one declaration; Token is the first token after the modifiers.
// Returns with the ';' (or the '}' of a function body) as the current token.
void ProcessVarDef(std::uint16_t isExtern, std::uint16_t isPublic, std::uint16_t isStatic,
                   std::uint16_t isDeclare);
void DefineFunction(const TString& name, std::uint16_t resultType, std::uint16_t isPublic,
                    std::uint16_t isExtern);
void DeclareFunction(const TString& name, std::uint16_t resultType, std::uint16_t isPublic,
                     std::uint16_t isExtern, std::uint16_t isDeclare);
