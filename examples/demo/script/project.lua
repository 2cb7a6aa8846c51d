-- project.lua: the game project and the game.
--
-- Project:new() makes a project; project:load(path) reads <path>/game.xml
-- and each scene's XML, and makes the global `game`. The host reads
-- game.attributes.displaySize.width._value and .height._value,
-- game.resolutionIndependence and game.resolution, and calls
-- game:setNeedsToChangeScene(name, false) and game:switchToScene(nil).
--
-- game.xml holds <attributes> (each element a value or a group of values:
-- <displaySize><width>480</width>...</displaySize> becomes
-- attributes.displaySize.width._value = 480), <settings> (plain values the
-- environment may override, see util.environmentSetting) and <scenes>.

Project = class()

function Project:init()
    self.path = nil
    self.loaded = false
end

-- <width>480</width> -> {_value = 480}; an element with children -> a table
-- of its children by name.
local function attributeValue(element)
    local children = util.children(element)
    if #children == 0 then
        local text = util.text(element)
        return {_value = tonumber(text) or text}
    end
    local group = {}
    for _, child in ipairs(children) do
        group[child[0]] = attributeValue(child)
    end
    return group
end

local function readXML(path)
    local document = xml.loadFile(path)
    if type(document) ~= "table" then
        error("cannot read " .. path, 0)
    end
    return document
end

function Project:load(path)
    util.during("Project:load", function()
        self.path = path
        AssetManager:setBasePath(path)
        local document = readXML(path .. "/game.xml")
        if document[0] ~= "game" then
            error(path .. "/game.xml: the root element must be <game>", 0)
        end

        local attributes = attributeValue(util.child(document, "attributes") or {})
        local settings = {}
        for _, setting in ipairs(util.children(util.child(document, "settings"))) do
            settings[setting[0]] = util.text(setting)
        end
        local scenes = {}
        for _, scene in ipairs(util.children(util.child(document, "scenes"), "scene")) do
            scenes[scene.name] = {
                name = scene.name,
                class = scene.class,
                element = readXML(path .. "/" .. scene.file),
            }
        end
        game = Game:new(document.name or "Demo", attributes, settings, scenes, document.firstScene)
        self.loaded = true
        util.log("loaded %s: %d x %d", path, game.width, game.height)
    end)
end

Game = class()

function Game:init(name, attributes, settings, scenes, firstScene)
    self.name = name
    self.attributes = attributes
    local size = attributes.displaySize or {}
    self.width = (size.width and tonumber(size.width._value)) or 480
    self.height = (size.height and tonumber(size.height._value)) or 320
    self.resolutionIndependence = attributes.resolutionIndependence and
        tonumber(attributes.resolutionIndependence._value) or 0
    self.resolution = attributes.resolution and tonumber(attributes.resolution._value) or 1
    self.settings = settings
    self.scenes = scenes
    self.firstScene = firstScene or "title"
    self.currentScene = nil
    self.pendingScene = nil
    self.fadeTime = tonumber(settings.fadeTime) or 0.35
    self.lastScore = 0
    self.titleVisits = 0
end

-- A setting, from the environment first, then the game project.
function Game:setting(name)
    local value = util.environmentSetting(name)
    if value ~= nil then
        return value
    end
    return self.settings[name]
end

function Game:testMode()
    return util.truthy(self:setting("test"))
end

-- Test mode always plays by hand; otherwise the setting decides.
function Game:attractMode()
    return not self:testMode() and util.truthy(self:setting("attract"))
end

function Game:startingLives()
    if self:testMode() then
        return 1
    end
    return math.max(1, tonumber(self:setting("lives")) or 3)
end

-- Fades the current scene out and the named one in. With immediate true
-- the change happens at once.
function Game:setNeedsToChangeScene(name, immediate)
    if immediate then
        self:switchToScene(name)
        return
    end
    self.pendingScene = name
end

-- Ends the current scene and starts the named one; nil leaves no scene.
function Game:switchToScene(name)
    self.pendingScene = nil
    local old = self.currentScene
    self.currentScene = nil
    if old ~= nil then
        old:leave()
    end
    if name == nil then
        return
    end
    local description = self.scenes[name]
    if description == nil then
        util.log("no scene named %s", tostring(name))
        return
    end
    util.log("scene %s", name)
    local sceneClass = _G[description.class or ""] or Scene
    local scene = sceneClass:new(self, name, description.element)
    self.currentScene = scene
    scene:enter()
    scene:setOpacity(0)
    scene.fade = 1
end

function Game:update(dt)
    local scene = self.currentScene
    if scene == nil then
        return
    end
    if self.pendingScene ~= nil then
        -- Fade out, then switch; the new scene fades in from 0.
        scene.fade = -1
    end
    if scene.fade ~= 0 then
        local opacity = util.clamp(scene.opacity + scene.fade * dt / self.fadeTime, 0, 1)
        scene:setOpacity(opacity)
        if opacity >= 1 and scene.fade > 0 then
            scene.fade = 0
        elseif opacity <= 0 and scene.fade < 0 then
            self:switchToScene(self.pendingScene)
            return
        end
    end
    scene:update(dt)
end

-- Input goes to the current scene unless it is leaving.
function Game:input(method, ...)
    local scene = self.currentScene
    if scene ~= nil and self.pendingScene == nil and scene[method] then
        scene[method](scene, ...)
    end
end
