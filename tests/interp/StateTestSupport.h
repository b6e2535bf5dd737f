#pragma once
// Shared helpers of the state-file tests (tool table, coordinate systems,
// parameters, interpreter state).

#include <cstdio>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace StateTestSupport
{

// tests/interp/data/state/<name>.
inline std::filesystem::path FixturePath(const char* name)
{
    return TestSupport::FixturePath("interp", std::string("state/") + name);
}

// Parses text as the table parses a file with that content.
template <typename Table>
int ParseText(Table& table, const std::string& text)
{
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    return table.ParseFile(f);
}

} // namespace StateTestSupport
