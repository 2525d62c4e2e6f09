// Declaration statements: variables, functions and constants.
#pragma once

#include <cstdint>

#include "base/tstring.h"

// The modifiers written before a declaration (0 = absent, 1 = present),
// named at the call: ProcessVarDef({.isPublic = 1, .isDeclare = 1}).
struct TModifiers {
  std::uint16_t isExtern = 0;
  std::uint16_t isPublic = 0;
  std::uint16_t isStatic = 0;
  std::uint16_t isDeclare = 0;
};

// Compiles one declaration; Token is the first token after the modifiers.
// Returns with the ';' (or the '}' of a function body) as the current token.
void ProcessVarDef(TModifiers modifiers);
void DefineFunction(const TString& name, std::uint16_t resultType, std::uint16_t isPublic,
                    std::uint16_t isExtern);
void DeclareFunction(const TString& name, std::uint16_t resultType, std::uint16_t isPublic,
                     std::uint16_t isExtern, std::uint16_t isDeclare);
// The const statement; Token is the keyword const.
void ProcessConst();
