-- Keeps a run counter in the saved-values file given with --save.
--   larkspin-lua --save PATH examples/services/save_counter.lua
-- The first run stores 1; every later run prints the stored value and stores it plus one.
if database == nil then
  print("no saved-values file: run with --save PATH")
  return
end

local stored = database.loadValueForKey("runs")
if stored == nil then
  database.storeValueForKey(1, "runs")
  print("first run: stored runs = 1")
else
  print("stored value read back: runs = " .. stored)
  database.storeValueForKey(tonumber(stored) + 1, "runs")
end
