#pragma once
// Lua helpers shared by the xml module's tests.
#include <string>

namespace lk::test {

// Defines dump(v): a canonical text of a value, tables with their keys in a fixed
// order (numbers ascending, then strings sorted), strings quoted with %q.
inline const std::string dumpScript = R"lua(
function dump(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) end
  local numbers, names = {}, {}
  for k in pairs(v) do
    if type(k) == "number" then numbers[#numbers + 1] = k else names[#names + 1] = k end
  end
  table.sort(numbers)
  table.sort(names)
  local parts = {}
  for _, k in ipairs(numbers) do parts[#parts + 1] = "[" .. k .. "]=" .. dump(v[k]) end
  for _, k in ipairs(names) do parts[#parts + 1] = k .. "=" .. dump(v[k]) end
  return "{" .. table.concat(parts, ",") .. "}"
end
)lua";

} // namespace lk::test
