-- Minimal: the smallest complete game for larkspin-player. One screen, a hero
-- moved by the arrow keys, a sound at each step, and a saved value that counts
-- how often the game was started. docs/writing-a-game.md walks through it.

local sg = scenegraph

local width, height = 480, 320
local speed = 160 -- pixels a second

local hero = {x = width / 2, y = height / 2, size = 32}
local held = {} -- arrow key name -> true while held
local hostState, timer, gamePath, scene, sprite

-- Lines for the terminal: stderr is written at once, stdout may be buffered.
local function say(format, ...)
    io.stderr:write("minimal: ", string.format(format, ...), "\n")
end

-- The game's display size: the player sizes its window from these fields.
game = {
    attributes = {displaySize = {width = {_value = width}, height = {_value = height}}},
    resolutionIndependence = 0,
    resolution = 0,
}
function game:switchToScene(name) end
function game:setNeedsToChangeScene(name, now) end

-- The project: the player hands load() the path of Minimal.gameproj.
Project = {}
function Project:new()
    local project = {}
    function project:load(path) gamePath = path end
    return project
end

-- The host's Lua state object; LKTimer needs it. nil when a host tears the game
-- down (the desktop player never does: quitting just ends the process).
function setLuaState(state)
    hostState = state
    if state == nil and timer ~= nil then
        timer:stop()
        timer = nil
    end
end

-- Images and sounds by file name, from the game project. Asset loader nodes
-- call imageForName when they compute.
AssetManager = {images = {}, sounds = {}}
function AssetManager:imageForName(name)
    if self.images[name] == nil then
        self.images[name] = platformWrappers.loadImageFromFile(gamePath .. "/images/" .. name)
    end
    return self.images[name]
end
function AssetManager:soundForName(name)
    if self.sounds[name] == nil then
        self.sounds[name] = sg.sound.new(gamePath .. "/sounds/" .. name) or false
    end
    return self.sounds[name] or nil
end
function AssetManager:freeGLAssets()
    self.images = {}
    collectgarbage()
end

-- The view's size: the window's, or the screen's in full screen (with --scale
-- the player keeps it at the game's size). The world stays width x height,
-- scaled by the largest whole factor that fits (less when even 1 does not),
-- centred, with black around it; fit holds that scale and the world's
-- lower-left corner in view pixels.
local fit = {scale = 1, x = 0, y = 0, width = width, height = height}
devices = {}
function devices:setScreenSize(w, h)
    local fits = math.min(w / width, h / height)
    fit.scale = fits >= 1 and math.floor(fits) or fits
    fit.x = math.floor((w - width * fit.scale) / 2)
    fit.y = math.floor((h - height * fit.scale) / 2)
    fit.width, fit.height = w, h
end

local function colorNode(r, g, b)
    local node = sg.colorNode.new()
    node:setValueForPort(r, sg.colorNode.r, true)
    node:setValueForPort(g, sg.colorNode.g, true)
    node:setValueForPort(b, sg.colorNode.b, true)
    node:setValueForPort(1, sg.colorNode.a, true)
    return node
end

-- The scene: a clear to black, the world's dark blue ground, then the hero's
-- sprite. Built on first draw, when the view's OpenGL context is current.
local function buildScene()
    scene = sg.renderEnvironmentNode.new()
    local clear = sg.clearNode.new()
    clear:connectPortTo(0, colorNode(0, 0, 0), sg.colorNode.output)
    scene:addRenderNode(clear)
    local ground = sg.spriteNode.new()
    ground:setValueForPort(width / 2, sg.spriteNode.x, true)
    ground:setValueForPort(height / 2, sg.spriteNode.y, true)
    ground:setValueForPort(width, sg.spriteNode.width, true)
    ground:setValueForPort(height, sg.spriteNode.height, true)
    ground:connectPortTo(sg.spriteNode.color, colorNode(0.05, 0.05, 0.2), sg.colorNode.output)
    scene:addRenderNode(ground)
    sprite = sg.spriteNode.new()
    sprite:setValueForPort(hero.size, sg.spriteNode.width, true)
    sprite:setValueForPort(hero.size, sg.spriteNode.height, true)
    local loader = sg.assetLoaderNode.new(sg.IMAGE)
    loader:setValueForPort("hero.png", sg.assetLoaderNode.name, true)
    sprite:connectPortTo(sg.spriteNode.image, loader, sg.assetLoaderNode.asset)
    scene:addRenderNode(sprite)
end

-- Draws one frame into the view; the player calls it for redraws, update for
-- every frame.
Renderer = {}
function Renderer:setView(view) self.view = view end
function Renderer:removeCurrentView() self.view = nil end
function Renderer:updateCurrentView(view)
    view = view or self.view
    if view == nil then return end
    view:lockContext()
    if scene == nil then buildScene() end
    -- The sprite's x, y is its centre.
    sprite:setValueForPort(hero.x, sg.spriteNode.x, true)
    sprite:setValueForPort(hero.y, sg.spriteNode.y, true)
    -- The world units at the view's edges.
    local s = fit.scale
    sg.loadOrthoProjection(-fit.x / s, (fit.width - fit.x) / s, -fit.y / s, (fit.height - fit.y) / s,
                           -1, 1, 0, 0)
    scene:compute()
    view:flushContext()
    view:unlockContext()
end

-- Sound players still sounding: a player must be kept until it is done.
local players = {}

local function playSound(name)
    local sound = AssetManager:soundForName(name)
    if sound == nil then return end
    local SP = sg.soundPlayerNode
    local player = SP.new()
    player:setValueForPort(sound, SP.sound, true)
    player:setValueForPort(true, SP.trigger, true)
    player:compute()
    player:setValueForPort(false, SP.trigger, false)
    players[#players + 1] = player
end

-- Once a frame: finished players give back their OpenAL sources.
local function updateSounds()
    local kept = {}
    for _, player in ipairs(players) do
        player:compute()
        if player:valueForPort(sg.soundPlayerNode.playing) ~= 0 then
            kept[#kept + 1] = player
        else
            sg.soundPlayerNode.releaseSource(player)
        end
    end
    players = kept
end

function reset()
    hero.x, hero.y = width / 2, height / 2
end

-- Runs on the Lua state's background thread: the frame timer started here
-- calls update there, 60 times a second.
function play()
    local starts = (tonumber(database.loadValueForKey("starts")) or 0) + 1
    database.storeValueForKey(starts, "starts")
    say("start %d", starts)
    if Renderer.view ~= nil then
        -- Frames are drawn by update from now on, not by the player's redraws.
        Renderer.view:setIsDrawingOnSeperateThread_(1)
    end
    timer = luaObjc.class("LKTimer"):alloc():init()
    timer:setLuaState_(hostState)
    timer:startWithFramerate_luaFunction_(60, "update")
end

function pause() end
function stop() end

local moves = {left = {-1, 0}, right = {1, 0}, up = {0, 1}, down = {0, -1}}

function update(seconds)
    for key in pairs(held) do
        local dx, dy = unpack(moves[key])
        hero.x = math.max(0, math.min(width, hero.x + dx * speed * seconds))
        hero.y = math.max(0, math.min(height, hero.y + dy * speed * seconds))
    end
    updateSounds()
    Renderer:updateCurrentView()
end

function keyDown(key)
    if moves[key] then
        held[key] = true
        playSound("step.wav")
    end
end

function keyUp(key)
    if moves[key] then
        held[key] = nil
        say("hero at %d %d", hero.x, hero.y)
    end
end

-- Mouse positions are in view pixels, origin at the lower-left corner: a click
-- puts the hero there, mapped back into the world.
function mouseDown(x, y)
    hero.x, hero.y = (x - fit.x) / fit.scale, (y - fit.y) / fit.scale
    say("hero at %d %d", hero.x, hero.y)
end
function mouseUp(x, y) end
function mouseMoved(x, y) end
