-- main.lua: the globals the host calls.
--
-- Start-up: setLuaState(state), Project:new(), project:load(path), reset(),
-- Renderer:setView(view), then play() on the Lua state's background
-- thread. play() starts an LKTimer there that calls update(seconds) 60
-- times a second; update runs the game and draws the frame (renderer.lua).

Engine = {
    luaState = nil,
    timer = nil,
    paused = false,
    frameRate = 60,
}

function setLuaState(state)
    Engine.luaState = state
    if state == nil then
        stopTimer()
    end
end

function stopTimer()
    if Engine.timer ~= nil then
        Engine.timer:stop()
        Engine.timer = nil
    end
end

local function startTimer()
    if Engine.timer ~= nil or Engine.luaState == nil or luaObjc == nil then
        return
    end
    local timer = luaObjc.class("LKTimer"):alloc():init()
    if timer == nil then
        util.log("no LKTimer: nothing drives the frames")
        return
    end
    timer:setLuaState_(Engine.luaState)
    timer:startWithFramerate_luaFunction_(Engine.frameRate, "update")
    Engine.timer = timer
end

function reset()
    util.during("reset", function()
        math.randomseed(os.time())
        Sound.stopAll()
        if game ~= nil then
            game:switchToScene(game.firstScene)
        end
    end)
end

function play()
    util.during("play", function()
        if game ~= nil and game.currentScene == nil then
            game:switchToScene(game.firstScene)
        end
        Engine.paused = false
        Sound.resumeMusic()
        startTimer()
        util.log("playing")
    end)
end

function pause()
    Engine.paused = true
    Sound.pauseMusic()
end

function stop()
    stopTimer()
    Engine.paused = false
    Sound.stopAll()
    Sound.stopMusic()
    if game ~= nil then
        game:switchToScene(nil)
    end
end

-- One frame. Long gaps (a stalled machine, a debugger) count as one short
-- frame so that the ball does not jump through walls.
function update(seconds)
    util.during("update", function()
        local dt = util.clamp(tonumber(seconds) or 0, 0, 0.1)
        if not Engine.paused and game ~= nil then
            game:update(dt)
        end
        Sound.update()
        Stats.update(dt)
        Renderer:drawFrame()
    end)
end

-- Input. Positions arrive in view units, origin lower left.

function keyDown(key)
    util.during("keyDown " .. tostring(key), function()
        Input.keys[key] = true
        if game then game:input("keyDown", key) end
    end)
end

function keyUp(key)
    Input.keys[key] = nil
    if game then game:input("keyUp", key) end
end

function mouseDown(x, y)
    x, y = devices:toGame(x, y)
    Input.mouseX, Input.mouseY = x, y
    if game then game:input("mouseDown", x, y) end
end

function mouseUp(x, y)
    x, y = devices:toGame(x, y)
    if game then game:input("mouseUp", x, y) end
end

function mouseMoved(x, y)
    x, y = devices:toGame(x, y)
    Input.mouseX, Input.mouseY = x, y
    Input.mouseMovedAt = Stats.clock
    if game then game:input("mouseMoved", x, y) end
end

-- Touches act like the mouse, so the game plays on touch screens too.
function touchDown(x, y) mouseDown(x, y) end
function touchUp(x, y) mouseUp(x, y) end
function touchMoved(x, y) mouseMoved(x, y) end

function accelerated() end
function deviceOrientationChanged() end

-- Landscape (the game is 480 x 320).
function getInterfaceOrientation()
    return 3
end

Input = {
    keys = {},
    mouseX = nil,
    mouseY = nil,
    mouseMovedAt = nil,
}

-- Contacts go to the scene that owns the world.
local function contact(method, a, b)
    local scene = game and game.currentScene
    if scene and scene[method] then
        scene[method](scene, a, b)
    end
end

function fixtureCollisionBegan(a, b)
    contact("collisionBegan", a, b)
end

function fixtureCollisionEnded(a, b)
    contact("collisionEnded", a, b)
end
