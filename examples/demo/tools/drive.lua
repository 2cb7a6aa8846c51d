-- drive.lua: plays the demo bundle without the player, doing what the
-- player does at start-up and then running frames by hand. For trying the
-- engine script and taking screenshots:
--
--   build/bin/larkspin-lua --gl --screenshot out.png examples/demo/tools/drive.lua \
--       build/demo/Demo.app [FRAMES] [EVENTS]
--
-- EVENTS is a list like "60:keyDown:space,120:keyDown:left,150:keyUp:left":
-- at frame 60 call keyDown("space"), and so on. Mouse events take x;y:
-- "90:mouseMoved:100;24".

function main(bundle, frames, events)
    local resources = (bundle or "build/demo/Demo.app") .. "/Contents/Resources"
    local chunk, message = loadfile(resources .. "/engine64.luo")
    if chunk == nil then
        error(message, 0)
    end
    chunk()

    local view = {}
    function view:lockContext() end
    function view:unlockContext() end
    function view:flushContext() end
    function view:setNeedsDisplay() end

    setLuaState(nil)
    project = Project:new()
    project:load(resources .. "/Demo.gameproj")
    reset()
    Renderer:setView(view)
    devices:setScreenSize(480, 320)
    play()

    local schedule = {}
    for frame, name, argument in (events or ""):gmatch("(%d+):(%a+):([^,]*)") do
        local list = schedule[tonumber(frame)] or {}
        list[#list + 1] = {name = name, argument = argument}
        schedule[tonumber(frame)] = list
    end

    for frame = 1, tonumber(frames) or 120 do
        for _, event in ipairs(schedule[frame] or {}) do
            local x, y = event.argument:match("^([%d.]+);([%d.]+)$")
            if x then
                _G[event.name](tonumber(x), tonumber(y))
            else
                _G[event.name](event.argument)
            end
        end
        update(1 / 60) -- runs the frame and draws it
    end
    local scene = game.currentScene
    local paddle = scene and scene.paddle
    print(string.format("result frames=%d scene=%s score=%s lives=%s paddle=%s sounds=%d images=%d visits=%d",
        Renderer.frames, scene and scene.name or "none", tostring(scene and scene.score or game.lastScore),
        tostring(scene and scene.lives), paddle and string.format("%.0f", paddle.x) or "none",
        Sound.started, AssetManager.imageLoads, game.titleVisits))
    -- Music and sounds end before the state closes, as in the player.
    stop()
end
