-- class.lua: the one class helper, and the globals the host relies on for
-- type tests and table keys.
--
--   local Ball = class()            -- a new class
--   local Fast = class(Ball)        -- a subclass; Fast.super is Ball
--   function Ball:init(x) ... end   -- called by Ball:new(x)
--
-- Instances have their class as metatable, so method lookup walks the
-- chain of classes through __index.

function class(base)
    local c = {}
    c.__index = c
    c.super = base
    setmetatable(c, {__index = base})

    function c:new(...)
        local object = setmetatable({}, self)
        if object.init then
            object:init(...)
        end
        return object
    end

    return c
end

-- The object when it is an instance of classTable or of a subclass of it,
-- nil otherwise.
function instanceOfClassType(object, classTable)
    if type(object) ~= "table" or classTable == nil then
        return nil
    end
    local c = getmetatable(object)
    while c ~= nil do
        if c == classTable then
            return object
        end
        c = c.super
    end
    return nil
end

-- Called as table:keys(t), so the table library itself comes first.
function table.keys(_, t)
    local keys = {}
    for k in pairs(t or {}) do
        keys[#keys + 1] = k
    end
    return keys
end
