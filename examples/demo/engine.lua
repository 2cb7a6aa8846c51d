-- A small engine script: it shows what the engine state gives a script.
print("larkspin demo engine script")
print(string.format("numbers are single precision: 0.1 + 0.2 = %.9g", 0.1 + 0.2))

local t = createTable(8, 4)
for i = 1, 8 do t[i] = i * i end
print("createTable filled: " .. table.concat(t, " "))
print("createTableT copy is empty: " .. tostring(next(createTableT(t)) == nil))
print("typeCode of nil, true, 1, 'x', {}, print: " ..
      table.concat({typeCode(nil), typeCode(true), typeCode(1), typeCode("x"), typeCode({}), typeCode(print)}, ", "))

Project = {}
function Project:new() return setmetatable({}, {__index = self}) end
function Project:load(path) print("project loaded from " .. tostring(path)) end

print("callbacks library: " .. type(callbacks) .. ", ending the game")
callbacks.gameDidEnd()
print("not reached when the host ends the game")
