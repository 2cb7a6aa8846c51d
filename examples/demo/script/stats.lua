-- stats.lua: counts of what the game holds, for soak runs. With the
-- environment variable LARKSPIN_DEMO_STATS naming a file, one line is
-- appended every second and at each visit of the title screen:
--
--   stats time=12.0 frame=720 scene=play visit=2 objects=153 textures=9 sources=1 luaKB=812
--
-- objects: live scene-graph handles made by the script (nodes, images and
-- sounds), counted through a weak table after a full collection; textures:
-- images the asset manager holds plus text nodes; sources: sound players
-- still holding an OpenAL source. visit marks title-screen lines.

Stats = {
    path = os.getenv("LARKSPIN_DEMO_STATS"),
    tracked = setmetatable({}, {__mode = "k"}),
    nextReport = 1,
    clock = 0,
    frames = 0,
}

if Stats.path == "" then
    Stats.path = nil
end

-- Wraps the scene graph constructors so every handle the script makes is
-- tracked. Only when a stats file is asked for.
if Stats.path ~= nil then
    local function track(kind)
        local original = kind.new
        kind.new = function(...)
            local handle = original(...)
            if handle ~= nil then
                Stats.tracked[handle] = true
            end
            return handle
        end
    end
    for _, name in ipairs({"renderEnvironmentNode", "attributeNode", "arithmeticNode", "assetLoaderNode",
                           "clearNode", "colorNode", "particleSystemNode", "replicatorNode",
                           "soundListenerNode", "soundPlayerNode", "spriteNode", "stringToImageNode",
                           "wrapNode", "sound"}) do
        if scenegraph[name] then
            track(scenegraph[name])
        end
    end
end

function Stats.counts()
    -- Twice: a handle finalised in one cycle stays a key of the weak table
    -- until the next.
    collectgarbage("collect")
    collectgarbage("collect")
    local objects, texts = 0, 0
    for handle in pairs(Stats.tracked) do
        objects = objects + 1
        if getmetatable(handle) == scenegraph.stringToImageNode then
            texts = texts + 1
        end
    end
    local images = AssetManager:liveCounts()
    return objects, images + texts, #Sound.players
end

function Stats.write(visit)
    if Stats.path == nil then
        return
    end
    local objects, textures, sources = Stats.counts()
    local file = io.open(Stats.path, "a")
    if file == nil then
        return
    end
    file:write(string.format("stats time=%.1f frame=%d scene=%s visit=%d objects=%d textures=%d sources=%d luaKB=%d\n",
        Stats.clock, Stats.frames, game and game.currentScene and game.currentScene.name or "none",
        visit or 0, objects, textures, sources, collectgarbage("count")))
    file:close()
end

function Stats.update(dt)
    Stats.clock = Stats.clock + dt
    Stats.frames = Stats.frames + 1
    if Stats.path ~= nil and Stats.clock >= Stats.nextReport then
        Stats.nextReport = Stats.nextReport + 1
        Stats.write(0)
    end
end

function Stats.titleVisit()
    Stats.write(game and game.titleVisits or 0)
end
