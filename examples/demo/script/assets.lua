-- assets.lua: AssetManager loads images and sounds of the game project by
-- name and keeps them until freeGLAssets. Asset loader nodes in the scene
-- graph call imageForName / soundForName when they compute; scripts call
-- them too. Names are file names: "ball.png" is images/ball.png and
-- "hit.ogg" is sounds/hit.ogg inside the game project folder.

AssetManager = {
    basePath = nil,
    images = {},   -- name -> {image = handle, width = w, height = h}
    sounds = {},   -- name -> sound handle, or false once loading failed
    imageLoads = 0,
}

function AssetManager:setBasePath(path)
    self.basePath = path
end

function AssetManager:pathFor(folder, name)
    return (self.basePath or ".") .. "/" .. folder .. "/" .. name
end

local function loadImage(path)
    if platformWrappers and platformWrappers.loadImageFromFile then
        return platformWrappers.loadImageFromFile(path)
    end
    return nil
end

function AssetManager:imageEntry(name)
    if type(name) ~= "string" or name == "" then
        return nil
    end
    local entry = self.images[name]
    if entry == nil then
        local image, width, height = loadImage(self:pathFor("images", name))
        if image == nil then
            return nil
        end
        entry = {image = image, width = width, height = height}
        self.images[name] = entry
        self.imageLoads = self.imageLoads + 1
    end
    return entry
end

function AssetManager:imageForName(name)
    local entry = self:imageEntry(name)
    return entry and entry.image
end

-- Width and height of an image in pixels, or the defaults when it is not
-- loaded (no GL context yet, or no image support in the host).
function AssetManager:imageSize(name, defaultWidth, defaultHeight)
    local entry = self:imageEntry(name)
    if entry then
        return entry.width, entry.height
    end
    return defaultWidth, defaultHeight
end

function AssetManager:soundForName(name)
    if type(name) ~= "string" or name == "" then
        return nil
    end
    local sound = self.sounds[name]
    if sound == nil then
        sound = scenegraph.sound.new(self:pathFor("sounds", name)) or false
        if not sound then
            util.log("cannot load sound %s", name)
        end
        self.sounds[name] = sound
    end
    return sound or nil
end

-- Drops every texture this manager holds. Called with the view's GL context
-- current, so the collected images delete their textures in it. Loader
-- nodes fetch again the next time they are read.
function AssetManager:freeGLAssets()
    self.images = {}
    collectgarbage("collect")
    scenegraph.assetLoaderNode.updateAll()
end

function AssetManager:liveCounts()
    local images, sounds = 0, 0
    for _ in pairs(self.images) do images = images + 1 end
    for _, sound in pairs(self.sounds) do
        if sound then sounds = sounds + 1 end
    end
    return images, sounds
end
