-- util.lua: logging, numbers, settings from the environment and helpers
-- for the element tables that xml.loadFile returns (element name at [0],
-- attributes as string keys, children at [1], [2], ...; a text-only
-- element holds its text at [1]).

util = {}

-- Flushed at once: tests and tools follow the game by these lines.
function util.log(format, ...)
    io.stdout:write("demo: ", string.format(format, ...), "\n")
    io.stdout:flush()
end

function util.clamp(v, lo, hi)
    if v < lo then return lo end
    if v > hi then return hi end
    return v
end

function util.lerp(a, b, t)
    return a + (b - a) * t
end

-- Environment variables win over the game project's settings, so a test or
-- a soak run can change the game without editing the bundle.
local environmentNames = {
    attract = "LARKSPIN_DEMO_ATTRACT",
    test = "LARKSPIN_DEMO_TEST",
    lives = "LARKSPIN_DEMO_LIVES",
}

function util.environmentSetting(name)
    local variable = environmentNames[name]
    local value = variable and os.getenv(variable)
    if value == nil or value == "" then
        return nil
    end
    return value
end

function util.truthy(value)
    return value == true or value == "1" or value == "true" or value == "yes" or value == 1
end

-- Children of an element, all or those with the given name.
function util.children(element, name)
    local found = {}
    if type(element) ~= "table" then
        return found
    end
    for _, child in ipairs(element) do
        if type(child) == "table" and (name == nil or child[0] == name) then
            found[#found + 1] = child
        end
    end
    return found
end

function util.child(element, name)
    return util.children(element, name)[1]
end

function util.text(element)
    if type(element) == "table" and type(element[1]) == "string" then
        return element[1]:match("^%s*(.-)%s*$")
    end
    return nil
end

function util.number(value, default)
    return tonumber(value) or default
end

-- "1 0.5 0.25" or "1 0.5 0.25 0.8" to r, g, b, a.
function util.color(text, default)
    if type(text) ~= "string" then
        return unpack(default or {1, 1, 1, 1})
    end
    local parts = {}
    for part in text:gmatch("[^%s,]+") do
        parts[#parts + 1] = tonumber(part) or 1
    end
    return parts[1] or 1, parts[2] or 1, parts[3] or 1, parts[4] or 1
end

-- What the engine was doing, for stackTrace: the debug library is not open,
-- so the script keeps its own trail of the calls the host makes into it.
local trail = {}

function util.enter(what)
    trail[#trail + 1] = what
end

function util.leave()
    trail[#trail] = nil
end

-- Runs fn(...) with what on the trail; an error leaves the trail as it was
-- at the failure, for stackTrace to report, and is raised again.
function util.during(what, fn, ...)
    local depth = #trail
    util.enter(what)
    local results = {fn(...)}
    while #trail > depth do
        trail[#trail] = nil
    end
    return unpack(results)
end

function stackTrace()
    local lines = {"demo engine trail (innermost last):"}
    for i, what in ipairs(trail) do
        lines[#lines + 1] = string.format("  %d. %s", i, tostring(what))
    end
    if game and game.currentScene then
        lines[#lines + 1] = "  scene: " .. tostring(game.currentScene.name)
    end
    -- The trail belongs to the call that failed.
    trail = {}
    return table.concat(lines, "\n")
end
